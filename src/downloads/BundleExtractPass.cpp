/*
 * Extracts each checked bundle entry under the files folder and verifies it. It builds a
 * TBundlePass holding the paths, the done state, a status callback and a job per index, then hands
 * it to RunBundlePass. The archive is opened once and shared by all jobs. Each job creates the
 * folder, extracts the entry, then checks its size, CRC and the manifest hash.
 */
#include "BundleExtractPass.h"

#include "BundlePassThread.h"
#include "EntryExtraction.h"
#include "check/FileHash.h"
#include "platform/Exceptions.h"
#include "platform/FolderPath.h"
#include "platform/ReadOnlyFile.h"
#include "shell/FileError.h"
#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

#include <QFileInfo>

namespace {

[[noreturn]] void RaiseVerificationFailed()
{
    throw Exception(Translate(QStringLiteral("Extracted file verification failed")));
}

void ExtractAndVerify(const TReadOnlyFile& archive, const TBundleEntry& entry, const QString& target,
                      const std::function<bool()>& stopRequested)
{
    const QString folder = QFileInfo(target).path();
    // Parent folders are created first, because entry paths may contain subfolders.
    if (const int error = CreateFolderPath(folder); error != 0)
        RaiseFileError(folder, error);
    const TExtractedData data = ExtractEntryData(archive, entry, target, stopRequested);
    // The checksum summed while writing fails early; the file on disk is then hashed as it is.
    if (data.Size != entry.Size || data.Crc != entry.Crc)
        RaiseVerificationFailed();
    // The whole file is hashed again and compared with the manifest's hash text, which the CRC
    // check does not cover.
    if (HashText(FileHash(target)) != entry.Hash)
        RaiseVerificationFailed();
}

}  // namespace

void ExtractBundle(const QString& archive, const QList<TBundleEntry>& entries, const QString& filesFolder,
                   const TBundleCallbacks& callbacks)
{
    TReadOnlyFile file;
    if (const int error = file.Open(archive); error != 0)
        RaiseFileError(archive, error);

    TBundlePass pass;
    for (const TBundleEntry& entry : entries)
        pass.Paths.append(entry.Path);
    pass.DoneState = zsExtracted;
    pass.Announce = [&](qsizetype index) {
        // The index is zero-based, so the first file shows as 1 / N.
        callbacks.Status(FillPlaceholders(Translate(QStringLiteral("Extracting and verifying: %d / %d files")),
                                          {QString::number(index + 1), QString::number(entries.size())}));
    };
    pass.Job = [&](qsizetype index, const std::function<bool()>& stopRequested) {
        const TBundleEntry& entry = entries[index];
        ExtractAndVerify(file, entry, filesFolder + u'/' + entry.Path, stopRequested);
    };
    RunBundlePass(pass, callbacks);
}
