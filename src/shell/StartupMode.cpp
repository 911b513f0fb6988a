#include "StartupMode.h"

#include "platform/AppFolders.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString Quoted(const QString& path)
{
    return u'"' + path + u'"';
}

}  // namespace

bool IsStartupLaunch(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument.compare(QLatin1String(StartupSwitch), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString StartupCommand(const QString& executablePath)
{
    return Quoted(executablePath) + u' ' + QLatin1String(StartupSwitch);
}

bool IsOwnStartupCommand(const QString& value, const QString& executablePath)
{
    return value.compare(Quoted(executablePath), Qt::CaseInsensitive) == 0 ||
           value.compare(StartupCommand(executablePath), Qt::CaseInsensitive) == 0;
}

QString AutostartEntryPath()
{
    return ConfigHomeFolder() + QStringLiteral("/autostart/QelbixUpdater.desktop");
}

std::optional<QString> ReadAutostartCommand()
{
    QFile file(AutostartEntryPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5)).trimmed();
    }
    return QString();
}

void WriteAutostartCommand(const QString& command)
{
    QSaveFile file(AutostartEntryPath());
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(file.errorString());
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=QelbixNet Updater\nExec=" + command.toUtf8() +
                             "\nX-GNOME-Autostart-enabled=true\n";
    file.write(entry);
    if (!file.commit())
        throw Exception(file.errorString());
}

void RemoveAutostartEntry()
{
    QFile file(AutostartEntryPath());
    if (file.exists() && !file.remove())
        throw Exception(file.errorString());
}

void MigrateStartupEntry(const QString& executablePath)
{
    if (!QFileInfo(QFileInfo(AutostartEntryPath()).absolutePath()).isDir())
        return;
    const std::optional<QString> command = ReadAutostartCommand();
    if (command && command->compare(Quoted(executablePath), Qt::CaseInsensitive) == 0)
        WriteAutostartCommand(StartupCommand(executablePath));
}
