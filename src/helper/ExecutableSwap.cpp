/*
 * Replaces an executable in steps, each logging what it did through the step callback.
 * RecoverLeftovers tidies up after a cut-short run, and KeepBackup gives the current file its
 * backup name. InstallFrom writes the new build to the part path and moves it over the executable.
 * RestoreBackup or DropBackup then ends the swap one way or the other. Every failing system call
 * raises through RaiseLastOSError.
 */
#include "ExecutableSwap.h"

#include "platform/AtomicReplace.h"
#include "platform/Exceptions.h"
#include "platform/InstallFiles.h"
#include "platform/PrivateSourceFile.h"

#include <QByteArray>

namespace {
// InstallFrom copies the source in 1 MiB pieces.
constexpr std::size_t CopyPiece = 1 << 20;
}

TExecutableSwap::TExecutableSwap(QString executable, TStepLog step)
    : FExecutable(std::move(executable)), FStep(std::move(step))
{
}

void TExecutableSwap::RecoverLeftovers()
{
    // A leftover part file is never a finished build, so it is always removed.
    if (PathEntryExists(PartPath())) {
        RemoveOrRaise(PartPath());
        FStep(QStringLiteral("removed the unfinished copy ") + PartPath());
    }
    if (!PathEntryExists(BackupPath()))
        return;
    // The backup goes back in place only when no regular file stands under the executable's name
    // and the backup is one; otherwise the backup is removed.
    if (RegularFileMode(FExecutable) < 0 && RegularFileMode(BackupPath()) >= 0) {
        MoveFileReplacing(BackupPath(), FExecutable);
        FStep(QStringLiteral("put the backup of an earlier run back in place as ") + FExecutable);
    } else {
        RemoveOrRaise(BackupPath());
        FStep(QStringLiteral("removed the backup of an earlier run ") + BackupPath());
    }
}

void TExecutableSwap::KeepBackup()
{
    if (const int error = LinkOrCopyFile(FExecutable, BackupPath()); error != 0)
        RaiseLastOSError(error);
    FStep(QStringLiteral("kept the current build as ") + BackupPath());
}

void TExecutableSwap::InstallFrom(const TPrivateSourceFile& source, int mode)
{
    TNewFile part;
    if (const int error = part.Create(PartPath()); error != 0)
        RaiseLastOSError(error);
    try {
        FStep(QStringLiteral("writing the new build to ") + PartPath());
        QByteArray buffer(static_cast<qsizetype>(CopyPiece), Qt::Uninitialized);
        int64_t copied = 0;
        for (;;) {
            int error = 0;
            // Reads by offset until a read returns 0; the total is then compared with the size, so
            // a source that grew or shrank while being copied fails.
            const std::ptrdiff_t count = source.ReadAt(buffer.data(), CopyPiece, copied, error);
            if (count < 0)
                RaiseLastOSError(error);
            if (count == 0)
                break;
            if (const int writeError = part.Write(buffer.constData(), static_cast<std::size_t>(count)); writeError != 0)
                RaiseLastOSError(writeError);
            copied += count;
        }
        if (copied != source.Size())
            throw Exception(QStringLiteral("the new build changed while it was copied (%1 of %2 bytes)").arg(copied).arg(source.Size()));
        if (const int error = part.Finish(mode); error != 0)
            RaiseLastOSError(error);
        // The mode is logged as four octal digits, so 493 appears as 0755.
        FStep(QStringLiteral("wrote and flushed %1 bytes with mode %2").arg(copied).arg(mode, 4, 8, QLatin1Char('0')));
        MoveFileReplacing(PartPath(), FExecutable);
    } catch (...) {
        // Any failure, the final rename included, removes the part file and rethrows the original
        // error; the removal's own result is ignored.
        RemoveFileEntry(PartPath());
        throw;
    }
    FStep(QStringLiteral("the new build is in place as ") + FExecutable);
}

void TExecutableSwap::RestoreBackup()
{
    MoveFileReplacing(BackupPath(), FExecutable);
    FStep(QStringLiteral("restored the previous build as ") + FExecutable);
}

void TExecutableSwap::DropBackup()
{
    RemoveOrRaise(BackupPath());
    FStep(QStringLiteral("removed the backup ") + BackupPath());
}

void TExecutableSwap::RemoveOrRaise(const QString& path)
{
    if (const int error = RemoveFileEntry(path); error != 0)
        RaiseLastOSError(error);
}
