/*
 * Joins manifest paths to a product folder once SafeArchivePath accepts them, turns bot save names
 * into relative paths, and collects skipped unsafe entries for the log and the status line.
 */
#include "ProductFilePaths.h"

#include "SafeArchivePath.h"
#include "shell/Diagnostics.h"
#include "shell/UiLanguages.h"

#include <QDir>

namespace {

const QString AppDirPlaceholder = QStringLiteral("{AppDir}");

// Control characters (a NUL among them) shown as \xNN, so a path can be logged and shown.
QString VisibleText(const QString& text)
{
    QString visible;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            visible += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            visible += c;
    }
    return visible;
}

}  // namespace

QString ProductFilePath(const QString& folder, const QString& relative)
{
    const QString safe = SafeArchivePath(relative);
    // A separator is added only when the folder lacks one, so the join never doubles it.
    const QString base = folder.endsWith(u'/') || folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
    return base + QDir::toNativeSeparators(safe);
}

QString BotSaveRelative(const QString& saveName)
{
    QString relative = saveName;
    const bool leading = relative.startsWith(AppDirPlaceholder);
    relative.remove(AppDirPlaceholder);
    // "{AppDir}/bin/x" gives "bin/x", while "a/{AppDir}/x" gives "a//x", which SafeArchivePath
    // then refuses for its empty part.
    if (leading && (relative.startsWith(u'/') || relative.startsWith(u'\\')))
        relative.remove(0, 1);
    return relative;
}

void TUnsafeEntries::Skip(const QString& productName, const QString& path)
{
    const QString visible = VisibleText(path);
    LogDiagnostics(QStringLiteral("Unsafe path skipped: ") + productName + QStringLiteral(": ") + visible);
    // Every skip is logged, but each distinct visible path is listed only once in the status.
    if (!FPaths.contains(visible))
        FPaths << visible;
}

QString TUnsafeEntries::StatusWith(const QString& status) const
{
    return status + QStringLiteral(" | ") + Translate(QStringLiteral("Unsafe archive path")) + QStringLiteral(": ") +
           FPaths.join(QStringLiteral(", "));
}
