/*
 * Moves a full ZIP run's extracted files into the product folder, one job per entry on the worker
 * thread of RunBundlePass, and clears part files left by a killed run. Each job first checks that
 * the target's deepest existing folder, with links resolved, lies in the canonical product folder.
 * It then creates the target's folders and replaces the target with a write-through rename. When
 * the work folder is on another volume, it copies into a sibling part file instead. That part file
 * is noted in the work folder's list before it is written, so the start-up clean-up can still find
 * it after a kill.
 */
#include "BundleInstallPass.h"

#include "BundlePassThread.h"
#include "BundleWorkFolder.h"
#include "DownloadStopped.h"
#include "platform/AtomicReplace.h"
#include "platform/Exceptions.h"
#include "platform/FolderPath.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SystemError.h"
#include "platform/WritableFile.h"
#include "shell/FileError.h"
#include "shell/UiLanguages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

// Copies use a 1 MiB buffer (1 << 20 bytes), so a stop request is seen at least once per MiB
// copied.
constexpr std::size_t CopyPieceSize = 1 << 20;

// Compares whole path components: with folder "/a/b", both "/a/b" and "/a/b/c" match but "/a/bc"
// does not, because a slash is appended unless the folder already ends with one.
bool IsInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// The deepest folder of the target's path that exists, with every link on the way resolved, must
// still lie in the product folder.
bool TargetInsideProduct(const QString& target, const QString& productFolder)
{
    // Walks up from the target's parent until a path exists; the root's parent is the root itself,
    // which ends the loop. Example: for product/new/sub/f.txt where only product exists, the loop
    // stops at product.
    QString existing = QFileInfo(target).path();
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    // canonicalFilePath resolves every link and gives an empty text for a path that does not
    // exist, and an empty text fails the test against a non-empty product folder.
    return IsInside(QFileInfo(existing).canonicalFilePath(), productFolder);
}

void CheckTargetInsideProduct(const QString& target, const QString& productFolder)
{
    // The message starts with the target's path, so the user sees which file was refused.
    if (!TargetInsideProduct(target, productFolder))
        throw Exception(target + QStringLiteral("\r\n\r\n") +
                        Translate(QStringLiteral("A folder on the way to this file is a link that leads outside the product folder.")));
}

// Removes the temporary on every way out.
class TTemporaryFile {
public:
    // Removing in the constructor clears a part file of the same name left from before, so the
    // copy starts with no file in place.
    explicit TTemporaryFile(QString path) : FPath(std::move(path)) { QFile::remove(FPath); }
    // After a successful replace the part has already been moved onto the target; after a failure
    // or a stop, this removes the partial copy.
    ~TTemporaryFile() { QFile::remove(FPath); }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    const QString& Path() const { return FPath; }

private:
    QString FPath;
};

// Returns 0 or the platform error number.
int CopyFileData(const QString& source, const QString& target, const std::function<bool()>& stopRequested)
{
    TReadOnlyFile input;
    TWritableFile output;
    if (const int error = input.Open(source); error != 0)
        return error;
    if (const int error = output.CreateNew(target); error != 0)
        return error;
    std::vector<char> buffer(CopyPieceSize);
    // Reads by explicit offset. A count of 0 means end of file, and the output's close result
    // becomes the return value, so a failure while closing still counts as an error.
    for (int64_t offset = 0;;) {
        // Raises EDownloadStopped between pieces; the temporary's destructor then removes the
        // partial copy.
        CheckNotStopped(stopRequested);
        int error = 0;
        const std::ptrdiff_t count = input.ReadAt(buffer.data(), buffer.size(), offset, error);
        // A negative count is a read failure, with its number in error.
        if (count < 0)
            return error;
        if (count == 0)
            return output.Close();
        if (const int writeError = output.Write(buffer.data(), static_cast<std::size_t>(count)); writeError != 0)
            return writeError;
        offset += count;
    }
}

// Tries a direct write-through replace first, and only a cross-volume error leads to the copy. Any
// other error, or an error from the copy or the second replace, is raised with the target's path.
// Example: with the work folder on the system disk and the destination on another drive, the
// rename fails as cross-volume, the data goes to target.bundle-part, and that part then replaces
// the target within its own volume.
void InstallFile(const QString& filesFolder, const QString& source, const QString& target,
                 const std::function<bool()>& stopRequested)
{
    TTemporaryFile temporary(target + QLatin1String(BundlePartSuffix));
    int error = ReplaceFileWriteThrough(source, target);
    if (IsCrossVolumeError(error)) {
        // Noted before the copy creates the file, so a kill in the middle of the copy still leaves
        // the part listed.
        NoteBundlePart(filesFolder, temporary.Path());
        error = CopyFileData(source, temporary.Path(), stopRequested);
        if (error == 0)
            error = ReplaceFileWriteThrough(temporary.Path(), target);
    }
    if (error != 0)
        RaiseFileError(target, error);
}

}  // namespace

// The destination is made absolute and cleaned, then created with any missing parents. Its
// canonical form is taken after creation, so links within the destination path itself are accepted
// and only links below it are checked per file.
void InstallBundle(const QList<TBundleEntry>& entries, const QString& filesFolder, const QString& destination,
                   const TBundleCallbacks& callbacks)
{
    const QString folder = QDir::cleanPath(QDir(destination).absolutePath());
    if (const int error = CreateFolderPath(folder); error != 0)
        RaiseFileError(folder, error);
    const QString productFolder = QFileInfo(folder).canonicalFilePath();

    TBundlePass pass;
    for (const TBundleEntry& entry : entries)
        pass.Paths.append(entry.Path);
    pass.DoneState = zsInstalled;
    // Captures by reference, which holds because RunBundlePass waits for the worker before it
    // returns.
    pass.Job = [&](qsizetype index, const std::function<bool()>& stopRequested) {
        const QString& path = entries[index].Path;
        const QString target = folder + u'/' + path;
        // Checked before CreateFolderPath, so no folder is created through a link that leads out
        // of the product folder.
        CheckTargetInsideProduct(target, productFolder);
        const QString targetFolder = QFileInfo(target).path();
        if (const int error = CreateFolderPath(targetFolder); error != 0)
            RaiseFileError(targetFolder, error);
        // The source is the same relative path below the extracted files folder.
        InstallFile(filesFolder, filesFolder + u'/' + path, target, stopRequested);
    };
    RunBundlePass(pass, callbacks);
}

// A part file is removed only where its target passes the same link check as installing, so a path
// cannot reach outside the product folder through a link.
void RemoveStaleBundleParts(const QStringList& paths, const QString& destination)
{
    const QString folder = QDir::cleanPath(QDir(destination).absolutePath());
    const QString productFolder = QFileInfo(folder).canonicalFilePath();
    if (productFolder.isEmpty())
        return;  // no product folder yet, so nothing was ever installed there
    for (const QString& path : paths) {
        const QString target = folder + u'/' + path;
        if (TargetInsideProduct(target, productFolder))
            QFile::remove(target + QLatin1String(BundlePartSuffix));
    }
}
