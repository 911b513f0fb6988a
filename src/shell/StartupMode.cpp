/*
 * Manages the session's autostart desktop entry that starts the updater with the start-up switch.
 * Reading and migration split the file into lines that keep their own breaks, find the Exec key of
 * the [Desktop Entry] group and take the command after it. Migration rewrites only that line and
 * joins the rest back byte for byte. Writes go through QSaveFile, so the entry is replaced whole
 * or not at all.
 */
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

// The entry's lines, each with its own line break, so that a rewrite keeps every other byte.
QList<QByteArray> EntryLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        // A last line without a break runs to the end, e.g. "a\nb" gives "a\n" and "b"; empty
        // input gives no lines at all.
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        lines.append(bytes.mid(start, next - start));
        start = next;
    }
    return lines;
}

// The length of the "Exec=" part of a line (blanks around "=" included), or 0 for another line.
qsizetype ExecKeyLength(const QByteArray& line)
{
    if (!line.startsWith("Exec"))
        return 0;
    // Scanning starts after the four letters of "Exec", so a key such as "ExecFoo=" fails the "="
    // test below and counts as another line.
    qsizetype at = 4;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at >= line.size() || line[at] != '=')
        return 0;
    ++at;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    return at;
}

// The Exec= line of the [Desktop Entry] group; other groups (actions) have commands of their own.
qsizetype ExecLineIndex(const QList<QByteArray>& lines)
{
    bool inEntryGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimmed, so indented headers and keys still match; lines before any header belong to no
        // group and are never taken.
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('['))
            inEntryGroup = line == "[Desktop Entry]";
        else if (inEntryGroup && ExecKeyLength(line) > 0)
            return i;
    }
    return -1;
}

QString ExecCommand(const QByteArray& line)
{
    return QString::fromUtf8(line.mid(ExecKeyLength(line))).trimmed();
}

void SaveEntry(const QByteArray& bytes)
{
    QSaveFile file(AutostartEntryPath());
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(file.errorString());
    file.write(bytes);
    if (!file.commit())
        throw Exception(file.errorString());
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
    // Both the bare quoted path and the full start-up command count as this updater's own,
    // compared ignoring case.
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
    const QList<QByteArray> lines = EntryLines(file.readAll());
    const qsizetype exec = ExecLineIndex(lines);
    // An entry with no Exec line in its main group reads as an empty command, which differs from
    // the nullopt of a missing or unreadable file.
    return exec < 0 ? QString() : ExecCommand(lines[exec].trimmed());
}

void WriteAutostartCommand(const QString& command)
{
    SaveEntry("[Desktop Entry]\nType=Application\nName=QelbixNet Updater\nExec=" + command.toUtf8() +
              "\nX-GNOME-Autostart-enabled=true\n");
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
    QFile file(AutostartEntryPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QList<QByteArray> lines = EntryLines(file.readAll());
    file.close();
    const qsizetype exec = ExecLineIndex(lines);
    // Only an entry whose command is exactly the quoted path, ignoring case, is rewritten; one
    // that already carries the switch or names another program stays.
    if (exec < 0 || ExecCommand(lines[exec].trimmed()).compare(Quoted(executablePath), Qt::CaseInsensitive) != 0)
        return;
    // Only the command changes: whether the entry is switched on, and every other line, is the
    // user's.
    QByteArray& line = lines[exec];
    const qsizetype indent = line.indexOf("Exec");  // the blanks before the key stay too
    // The line's own break is kept, so an entry written with CRLF lines stays CRLF throughout.
    const QByteArray ending = line.endsWith("\r\n") ? "\r\n" : line.endsWith('\n') ? "\n" : "";
    // Indent plus key length keeps the indent, the key and the blanks around "=", e.g. "
    // Exec=\"/a\"\n" becomes "  Exec=\"/a\" --startup\n".
    line = line.left(indent + ExecKeyLength(line.mid(indent))) + StartupCommand(executablePath).toUtf8() + ending;
    SaveEntry(lines.join());
}
