/*
 * Checks the helper's four command-line arguments, which are two distinct absolute file paths, a
 * process id and a language index, and returns them parsed. A bad argument raises EHelperUsage
 * with a message naming it.
 */
#include "HelperArguments.h"

#include "shell/UiLanguages.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>

namespace {

QString CheckedPath(const QString& text, const char* role)
{
    // Rejects empty and relative paths, paths ending in a slash and paths without a file name; the
    // result is normalized by cleanPath, so the equality test below compares cleaned forms.
    if (text.isEmpty() || !QDir::isAbsolutePath(text) || text.endsWith(u'/') || QFileInfo(text).fileName().isEmpty())
        throw EHelperUsage(QStringLiteral("the %1 \"%2\" is not an absolute file path").arg(QLatin1String(role), text));
    return QDir::cleanPath(text);
}

}  // namespace

THelperArguments ParseHelperArguments(const QStringList& arguments)
{
    if (arguments.size() != 4)
        throw EHelperUsage(QStringLiteral("expected 4 arguments, got %1").arg(arguments.size()));
    THelperArguments parsed;
    parsed.RunningUpdater = CheckedPath(arguments[0], "running updater");
    parsed.NewUpdater = CheckedPath(arguments[1], "new updater");
    if (parsed.RunningUpdater == parsed.NewUpdater)
        throw EHelperUsage(QStringLiteral("the running and the new updater are the same file"));

    // Allows one to ten digits with no sign or spaces; ids 0 and 1 and any value beyond the int
    // range fail.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,10}$"));
    bool converted = false;
    const qint64 processId = arguments[2].toLongLong(&converted);
    if (!decimal.match(arguments[2]).hasMatch() || !converted || processId <= 1 ||
        processId > std::numeric_limits<int>::max())
        throw EHelperUsage(QStringLiteral("\"%1\" is not a process id").arg(arguments[2]));
    parsed.UpdaterProcessId = processId;

    // A single digit, so the index lies in 0..9 before the UiLanguageCount check, and toInt on it
    // always succeeds.
    static const QRegularExpression digit(QStringLiteral("^[0-9]$"));
    const int language = arguments[3].toInt();
    if (!digit.match(arguments[3]).hasMatch() || language >= UiLanguageCount)
        throw EHelperUsage(QStringLiteral("\"%1\" is not a language index 0..%2").arg(arguments[3]).arg(UiLanguageCount - 1));
    parsed.Language = language;
    return parsed;
}

QString HelperUsageText()
{
    return QStringLiteral("usage: updater <running updater path> <new updater path> <updater process id> <language 0-5>");
}
