// The check pass of a full ZIP: both archive readers and the entry rules. Input is the manifest's
// files, one "path|size|checksum" per line, a line "=====", then the archive.
#include "FuzzSupport.h"
#include "downloads/BundleCheckPass.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [listing, archive] = SplitFuzzInput(FuzzInput(data, size), "\n=====\n");
    QList<TBundleFile> files;
    // Only lines with exactly three bar-separated fields become files, so "a|1" and "a|1|2|3" are
    // dropped.
    for (const QByteArray& line : listing.split('\n')) {
        const QList<QByteArray> fields = line.split('|');
        if (fields.size() == 3)
            files.append({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2])});
    }
    // The checker reads a path, so the archive goes to the same scratch file each run, and the
    // write truncates it.
    const QString path = FuzzScratchPath(QStringLiteral("bundle.zip"));
    WriteFuzzFile(path, archive);

    // The callbacks do nothing, and StopRequested always answers false so the pass never stops
    // early; only Progress checks its value.
    TBundleCallbacks callbacks;
    callbacks.State = [](const QString&, TZipState) {};
    callbacks.StopRequested = [] { return false; };
    callbacks.Status = [](const QString&) {};
    callbacks.Progress = [](int position) { FuzzCheck(position >= 0 && position <= BundleProgressMaximum, "progress in range"); };
    callbacks.ProcessMessages = [] {};
    // A refused list or a rejected archive throws, and the properties below apply only to an
    // accepted archive.
    try {
        const TBundleEntryTable table(files);
        const QList<TBundleEntry> entries = CheckBundleArchive(path, table, callbacks);
        // An accepted archive has one entry for each row of the table.
        FuzzCheck(entries.size() == table.Count(), "an accepted archive holds every listed file");
        for (const TBundleEntry& entry : entries)
            FuzzCheck(entry.DataOffset + entry.CompressedSize <= static_cast<uint64_t>(archive.size()),
                      "an accepted entry lies inside the archive");
    } catch (const Exception&) {
    }
    return 0;
}
