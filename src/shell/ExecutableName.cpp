/*
 * Strips the program name from a command line, and renames the running executable to its expected
 * name before restarting it from there. EnsureExecutableName moves any file already at the target
 * aside to a backup, moves itself onto the target and then starts the new copy. Each failure puts
 * back what was moved before raising.
 */
#include "ExecutableName.h"

#include "platform/Exceptions.h"
#include "platform/FileOperations.h"
#include "platform/Guid.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>

QString CommandLineTail(const QString& commandLine)
{
    qsizetype at = 0;
    // A quoted name ends after its closing quote: `"a b.exe" -s` gives " -s", and an unclosed
    // quote gives empty text. An unquoted name ends at the first character with code 32 or below,
    // which includes tabs and control characters.
    if (commandLine.startsWith(u'"')) {
        const qsizetype closing = commandLine.indexOf(u'"', 1);
        at = closing < 0 ? commandLine.size() : closing + 1;
    } else {
        while (at < commandLine.size() && commandLine.at(at).unicode() > 32)
            ++at;
    }
    return commandLine.mid(at);
}

bool EnsureExecutableName(const QString& executablePath, const QStringList& arguments,
                          const std::function<void()>& releaseInstance,
                          const std::function<bool(const QString& program, const QStringList& arguments)>& startProcess)
{
    const QFileInfo running(executablePath);
    if (running.fileName().compare(QLatin1String(ExpectedExecutableName), Qt::CaseInsensitive) == 0)
        return false;
    const QString target = running.absolutePath() + u'/' + QLatin1String(ExpectedExecutableName);

    QString backup;
    // The backup name carries a fresh GUID, so it cannot collide with a leftover from an earlier
    // run.
    if (QFileInfo::exists(target)) {
        backup = target + u'.' + NewGuidText() + QStringLiteral(".rename-backup");
        if (const int error = RenameFile(target, backup); error != 0)
            RaiseLastOSError(error);
    }
    if (const int error = RenameFile(executablePath, target); error != 0) {
        if (!backup.isEmpty())
            RenameFile(backup, target);
        RaiseLastOSError(error);
    }
    releaseInstance();
    if (startProcess(target, arguments)) {
        if (!backup.isEmpty())
            QFile::remove(backup);
        return true;
    }
    const int lastError = LastSystemError();
    // A failed start that leaves no system error behind is reported as not executable.
    const int error = lastError != 0 ? lastError : NotExecutableError();
    // The backup goes back only when the executable itself was moved back, so it is never renamed
    // onto a name that is still taken.
    if (RenameFile(target, executablePath) == 0 && !backup.isEmpty())
        RenameFile(backup, target);
    RaiseLastOSError(error);
}
