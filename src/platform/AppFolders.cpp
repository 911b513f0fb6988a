/*
 * Picks the per-user data and configuration folders from environment variables, falling back to
 * folders under the home folder.
 */
#include "AppFolders.h"

#include <QDir>
#include <QtGlobal>

QString LocalAppDataFolder()
{
    // LOCALAPPDATA wins whenever it is set, even when it is empty or relative, while XDG_DATA_HOME
    // must be an absolute path.
    if (qEnvironmentVariableIsSet("LOCALAPPDATA"))
        return qEnvironmentVariable("LOCALAPPDATA");
    const QString xdgData = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdgData.isEmpty() && QDir::isAbsolutePath(xdgData))
        return xdgData;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString ConfigHomeFolder()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, just as an empty one is.
    return !configured.isEmpty() && QDir::isAbsolutePath(configured) ? configured : QDir::homePath() + QStringLiteral("/.config");
}
