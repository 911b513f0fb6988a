#pragma once

#include <QString>

#include <functional>

class TPrivateSourceFile;

// Puts a new build in place of an installed executable so that, at every moment, the executable's
// name holds the whole old or the whole new file, and the old one can be put back. Nothing is ever
// deleted before its replacement is whole: the backup is a second name of the old file, the new
// build is written and flushed beside the executable and then renamed over it. The backup and that
// sibling have fixed names, so a run that was cut short is found and tidied by the next one.
// Failures raise EOSError.
class TExecutableSwap final {
public:
    using TStepLog = std::function<void(const QString& step)>;

    TExecutableSwap(QString executable, TStepLog step);

    QString BackupPath() const { return FExecutable + QStringLiteral(".update-backup"); }
    QString PartPath() const { return FExecutable + QStringLiteral(".update-part"); }

    // Removes the sibling of a cut-short run; removes its backup when the executable is in place,
    // else puts the backup back under the executable's name.
    void RecoverLeftovers();
    void KeepBackup();
    // Writes the source beside the executable with the permission bits, then renames it over.
    void InstallFrom(const TPrivateSourceFile& source, int mode);
    void RestoreBackup();
    void DropBackup();

private:
    void RemoveOrRaise(const QString& path);

    QString FExecutable;
    TStepLog FStep;
};
