/*
 * Writes the support log under the local application data folder and keeps server host names out
 * of it. Each line passes LabelServerHosts before it reaches disk. The first Log call of an
 * instance also rewrites the current and the previous file, so lines written earlier lose their
 * hosts too. When the file grows past DiagnosticsLogLimit it becomes the single ".previous" file,
 * replacing the older one.
 */
#include "Diagnostics.h"

#include "platform/AppFolders.h"
#include "platform/AtomicReplace.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "servers/ServerTable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// The separator between hours, minutes and seconds in the user's locale.
QChar LocaleTimeSeparator()
{
    // Computed once per process from the short time format: the first character after an "h" or
    // "H" that is not a letter, not a blank and not another "h". "HH.mm" gives "." and "h:mm AP"
    // gives ":". A format without such a character falls back to ":".
    static const QChar separator = [] {
        const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
        for (qsizetype i = 1; i < format.size(); ++i) {
            if (format.at(i - 1).toLower() == u'h' && format.at(i).toLower() != u'h' && !format.at(i).isLetter() &&
                !format.at(i).isSpace())
                return format.at(i);
        }
        return QChar(u':');
    }();
    return separator;
}

}  // namespace

QString DiagnosticsLogPath()
{
    QString folder = LocalAppDataFolder();
    // Without a local data folder the name is relative, so it resolves against the current working
    // folder. The result of mkpath is not checked here; a later open fails instead.
    folder = folder.isEmpty() ? QStringLiteral("QelbixUpdater") : folder + QStringLiteral("/QelbixUpdater");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/diagnostics.log");
}

void SanitizeLogFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    const QString text = DecodeMarkedText(file.readAll());
    file.close();
    const QString sanitised = LabelServerHosts(text);
    // A file that already names no host is left untouched, with no write at all.
    if (sanitised == text)
        return;
    // The process id in the temporary name keeps two running instances from writing to the same
    // temporary file.
    const QString temporary = path + QStringLiteral(".sanitize-") + QString::number(QCoreApplication::applicationPid());
    try {
        QFile output(temporary);
        // The sanitised text is always written as UTF-8, whatever encoding the old file used.
        if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(sanitised.toUtf8()) < 0 ||
            !output.flush())
            throw Exception(output.errorString());
        output.close();
        MoveFileReplacing(temporary, path);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    QFile::remove(temporary);
}

QString DiagnosticsLine(const QString& message)
{
    const QChar separator = LocaleTimeSeparator();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh%1mm%1ss").arg(separator));
    QString text = LabelServerHosts(message);
    // "a\r\nb" becomes "a  b" with two blanks, which keeps each message on one line of the log.
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return stamp + u' ' + text + QStringLiteral("\r\n");
}

void TDiagnosticsLog::Log(const QString& message) noexcept
{
    QMutexLocker locker(&FLock);
    try {
        const QString path = DiagnosticsLogPath();
        // The flag is set only after both files were sanitised. If either one raises, this line is
        // lost and the next call tries again.
        if (!FOldLogsSanitised) {
            SanitizeLogFile(path);
            SanitizeLogFile(path + QStringLiteral(".previous"));
            FOldLogsSanitised = true;
        }
        // A missing file has size 0 and is never rotated. Past the limit the older previous file
        // is removed first; if that removal or the rename fails, the line is dropped rather than
        // appended to the oversized file.
        if (QFileInfo(path).size() > DiagnosticsLogLimit) {
            const QString previous = path + QStringLiteral(".previous");
            if (QFile::exists(previous) && !QFile::remove(previous))
                return;
            if (!QFile::rename(path, previous))
                return;
        }
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(DiagnosticsLine(message).toUtf8());
    } catch (...) {
        // The log must never disturb its caller: the line is lost.
    }
}

void LogDiagnostics(const QString& message) noexcept
{
    // There is one instance per process, so its lock and its sanitised flag are shared by every
    // caller.
    static TDiagnosticsLog processLog;
    processLog.Log(message);
}
