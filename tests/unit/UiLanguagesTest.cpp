/*
 * Tests the translation layer. SetCurrentLanguage switches one shared current language, Translate
 * looks a key up in that language's column, and TranslateTo looks it up in a chosen one. The tests
 * pin exact rows and show that English and unknown text pass through unchanged. They check that
 * every table row keeps its placeholders, edge blanks and product words, that readers on other
 * threads see only whole translations while the language changes, and that language captions stay
 * in English.
 */
#include "shell/UiLanguages.h"
#include "shell/UiLanguagesTable.h"
#include "ScopedLanguage.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The tests switch the language freely; the guard puts back the one they found.
class UiLanguagesTest : public ::testing::Test {
protected:
    // Each test begins with ulEnglish given to the guard, so no test depends on the language an
    // earlier one left behind.
    ScopedLanguage FLanguage{ulEnglish};
};

TEST_F(UiLanguagesTest, TellingRowsExactly)
{
    // Texts holds one column per non-English language: column 0 is language 1, so a row is read
    // with Texts[language - 1].
    const struct {
        const char* Key;
        const char* Texts[5];
    } rows[] = {
        {"Check", {"Verificar", "Comprobar", "检查", "확인", "Έλεγχος"}},
        {"Download", {"Baixar", "Descargar", "下载", "다운로드", "Λήψη"}},
        {"Downloaded", {"Baixado", "Descargado", "已下载", "다운로드 완료", "Λήφθηκε"}},
        {"Stop", {"Parar", "Detener", "停止", "중지", "Διακοπή"}},
        {"Update available", {"Atualização disponível", "Actualización disponible", "有可用更新", "업데이트 가능", "Διατίθεται ενημέρωση"}},
        {"Full ZIP (all files)", {"ZIP completo (todos os arquivos)", "ZIP completo (todos los archivos)", "完整 ZIP（所有文件）", "전체 ZIP (모든 파일)", "Πλήρες ZIP (όλα τα αρχεία)"}},
        {"Status: select product / script", {"Status: selecione produto / script", "Estado: selecciona producto / script", "状态：请选择产品 / 脚本", "상태: 제품 / 스크립트 선택", "Κατάσταση: επιλέξτε προϊόν / script"}},
        {"Last updated: ", {"Última atualização: ", "Última actualización: ", "最后更新：", "최근 업데이트: ", "Τελευταία ενημέρωση: "}},
        {"Last update: ", {"Última atualização: ", "Última actualización: ", "最后更新：", "최근 업데이트: ", "Τελευταία ενημέρωση: "}},
        {"Last update from: ", {"Última atualização: ", "Última actualización: ", "最后更新：", "최근 업데이트: ", "Τελευταία ενημέρωση: "}},
        {"Server 3", {"Servidor 3", "Servidor 3", "服务器 3", "서버 3", "Διακομιστής 3"}},
        {"Server 1", {"Servidor 1", "Servidor 1", "服务器 1", "서버 1", "Διακομιστής 1"}},
        {"Automatic", {"Automático", "Automático", "自动", "자동", "Αυτόματα"}},
    };
    // Each row is checked in every translated language, switching the shared language before each
    // lookup.
    for (const auto& row : rows) {
        // Starts at 1 because English (0) has no column and returns keys unchanged.
        for (int language = 1; language < UiLanguageCount; ++language) {
            SetCurrentLanguage(language);
            EXPECT_EQ(Translate(QString::fromUtf8(row.Key)), QString::fromUtf8(row.Texts[language - 1]))
                << row.Key << " in language " << language;
        }
    }
    SetCurrentLanguage(ulPortuguese);
    // The key is translated without a trailing blank, so appending " A" gives "Licença A" with
    // exactly one space.
    EXPECT_EQ(Translate(QStringLiteral("License")) + QStringLiteral(" A"), QStringLiteral("Licença A"));
}

// Lookup is exact: a lower-case key, a trailing blank, an unlisted server number, a bare "Server "
// and the empty string all miss the table and come back as given, in every language.
TEST_F(UiLanguagesTest, EnglishAndUnknownTextsComeBackUnchanged)
{
    for (int language = 0; language < UiLanguageCount; ++language) {
        SetCurrentLanguage(language);
        for (const char* text : {"check", "Check ", "readme.txt", "Downloading: 3 / 7 files", "Server 4", "Server ", ""})
            EXPECT_EQ(Translate(QString::fromUtf8(text)), QString::fromUtf8(text)) << language << " " << text;
    }
    SetCurrentLanguage(ulEnglish);
    // English leaves even the listed server labels as they are.
    EXPECT_EQ(Translate(QStringLiteral("Server 3")), QStringLiteral("Server 3"));
    // A language number past the last one is not kept: the current language falls back to English.
    SetCurrentLanguage(42);
    EXPECT_EQ(CurrentLanguage(), ulEnglish);
}

TEST_F(UiLanguagesTest, EveryRowKeepsPlaceholdersBlanksAndProductWords)
{
    // 286 keys: the table's rows plus the two "Last update" aliases and the three server labels.
    // 127 of the rows came later than the first 159 keys: the full ZIP's archive errors, the
    // self-update, the one-workflow lock, the signed-manifest errors, the file reading errors, the
    // download worker's own errors and the headless program's help, progress, summary and error lines.
    EXPECT_EQ(TranslationRowCount + 5, 286);
    // "%s", "%d" and "%.0f" are filled in order; "%1", "%2" by number, so their order may differ.
    const QRegularExpression placeholder(QStringLiteral("%(\\.0f|[sd]|[1-9])"));
    // Returns the ordered placeholders as found, followed by the numbered ones sorted. For example
    // "%2 of %1" gives ["%1", "%2"], the same as a key "%1 ... %2", since numbered placeholders
    // may move.
    const auto placeholders = [&](const QString& text) {
        QStringList ordered;
        QStringList numbered;
        for (auto it = placeholder.globalMatch(text); it.hasNext();) {
            const QString found = it.next().captured();
            (found.back().isDigit() ? numbered : ordered) << found;
        }
        numbered.sort();
        return ordered + numbered;
    };
    QSet<QString> keys;
    for (int row = 0; row < TranslationRowCount; ++row) {
        const QString key = QString::fromUtf8(TranslationRows[row].Key);
        // A duplicate key would make one of its rows unreachable.
        EXPECT_FALSE(keys.contains(key)) << "duplicate " << key.toStdString();
        keys.insert(key);
        for (int column = 0; column < 5; ++column) {
            const QString text = QString::fromUtf8(TranslationRows[row].Texts[column]);
            const std::string where = key.toStdString() + " in language " + std::to_string(column + 1);
            // ASSERT stops the test here, because an empty text would make the checks below pass
            // or fail for the wrong reason.
            ASSERT_FALSE(text.isEmpty()) << where;
            EXPECT_EQ(placeholders(text), placeholders(key)) << where;
            EXPECT_EQ(text.startsWith(u' '), key.startsWith(u' ')) << where;
            // Chinese may end a key's ": " with a full-width colon and no blank, e.g. "Last
            // updated: " becomes "最后更新：". Only then is the trailing-blank check skipped.
            const bool chineseColon = column == ulChinese - 1 && key.endsWith(QStringLiteral(": ")) && text.endsWith(u'：');
            if (!chineseColon) {
                EXPECT_EQ(text.endsWith(u' '), key.endsWith(u' ')) << where;
            }
            // Product and library names must appear untranslated in every column whose key
            // contains them.
            for (const char* word : {"QelbixNet Updater", "Kestrovane Bot", "ZIP", "WinINet"}) {
                if (key.contains(QLatin1String(word))) {
                    EXPECT_TRUE(text.contains(QLatin1String(word))) << where << " lacks " << word;
                }
            }
        }
    }
}

TEST_F(UiLanguagesTest, ReadersOnManyThreadsWhileTheLanguageChanges)
{
    // Atomic because reader threads write it and the main thread reads it after the joins.
    std::atomic<bool> wrong{false};
    std::vector<std::thread> readers;
    const QString key = QStringLiteral("Download stopped");
    // Any whole translation of the key is acceptable, since the language may change between
    // lookups. A result outside this set would be a mixed or broken read.
    QSet<QString> allowed{key};
    for (int language = 1; language < UiLanguageCount; ++language)
        allowed.insert(TranslateTo(language, key));
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                if (!allowed.contains(Translate(key)))
                    wrong = true;
            }
        });
    }
    for (int i = 0; i < 20000; ++i)
        SetCurrentLanguage(i % UiLanguageCount);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_FALSE(wrong.load());
}

TEST_F(UiLanguagesTest, CaptionsAreNotTranslated)
{
    SetCurrentLanguage(ulKorean);
    // The current language is Korean, yet captions come back in English.
    EXPECT_EQ(LanguageCaption(ulEnglish), QStringLiteral("English (EN)"));
    EXPECT_EQ(LanguageCaption(ulPortuguese), QStringLiteral("Portuguese (BR)"));
    EXPECT_EQ(LanguageCaption(ulGreek), QStringLiteral("Greek (GR)"));
    // Language 6 is one past the last, so it has no caption and gives an empty string.
    EXPECT_EQ(LanguageCaption(6), QString());
}

}  // namespace
