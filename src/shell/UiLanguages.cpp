/*
 * Holds the process-wide interface language in an atomic and translates English texts through the
 * static table, found by a hash from English key to row that is built once on first use. Server
 * labels and the two last-update aliases are handled before the lookup; English, an out-of-range
 * language or a text without a row comes back as given.
 */
#include "UiLanguages.h"

#include "UiLanguagesTable.h"

#include <QHash>

#include <atomic>

namespace {

std::atomic<int> currentLanguage{ulEnglish};

const QHash<QString, int>& RowIndex()
{
    // A function-local static is initialised exactly once even with concurrent first callers, so
    // the lookup can be used from any thread.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> byKey;
        byKey.reserve(TranslationRowCount);
        for (int row = 0; row < TranslationRowCount; ++row)
            byKey.insert(QString::fromUtf8(TranslationRows[row].Key), row);
        return byKey;
    }();
    return index;
}

bool IsServerLabel(const QString& text)
{
    return text == QLatin1String("Server 1") || text == QLatin1String("Server 2") || text == QLatin1String("Server 3");
}

bool IsLastUpdatedAlias(const QString& text)
{
    return text == QLatin1String("Last update: ") || text == QLatin1String("Last update from: ");
}

}  // namespace

QString LanguageCaption(int language)
{
    static const char* const captions[UiLanguageCount] = {"English (EN)", "Portuguese (BR)", "Spanish (ES)",
                                                          "Chinese (CN)", "Korean (KR)", "Greek (GR)"};
    return language >= 0 && language < UiLanguageCount ? QString::fromLatin1(captions[language]) : QString();
}

int CurrentLanguage()
{
    return currentLanguage.load(std::memory_order_relaxed);
}

void SetCurrentLanguage(int language)
{
    currentLanguage.store(language >= 0 && language < UiLanguageCount ? language : ulEnglish,
                          std::memory_order_relaxed);
}

QString Translate(const QString& english)
{
    return TranslateTo(CurrentLanguage(), english);
}

QString TranslateTo(int language, const QString& english)
{
    if (language <= ulEnglish || language >= UiLanguageCount)
        return english;
    // The table's columns hold languages 1..5, so Portuguese (1) reads column 0.
    const int column = language - 1;
    if (IsServerLabel(english))
        return QString::fromUtf8(ServerPrefixTexts[column]) + english.back();
    const QString key = IsLastUpdatedAlias(english) ? QStringLiteral("Last updated: ") : english;
    const auto found = RowIndex().constFind(key);
    if (found == RowIndex().constEnd())
        return english;
    return QString::fromUtf8(TranslationRows[*found].Texts[column]);
}
