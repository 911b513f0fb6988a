// Relative paths from manifests and archives: each line is checked on its own, then all lines
// together build the entry table of a full ZIP.
#include "FuzzSupport.h"
#include "downloads/BundleEntryTable.h"
#include "downloads/SafeArchivePath.h"
#include "platform/Exceptions.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text is split only at LF, so a CR, a blank line or a trailing empty piece becomes a path
    // of its own.
    const QString text = QString::fromUtf8(FuzzInput(data, size));
    QList<TBundleFile> files;
    for (const QString& line : text.split(u'\n')) {
        // Every line joins the table's list before its own check, so lines that SafeArchivePath
        // rejects reach the table as well; the size "1" and checksum "0" are the same for each
        // line.
        files.append({line, QStringLiteral("1"), QStringLiteral("0")});
        // A rejected path throws, and only an accepted path faces the three properties.
        try {
            const QString safe = SafeArchivePath(line);
            FuzzCheck(!safe.isEmpty() && !safe.startsWith(u'/') && !safe.contains(u'\\') && !safe.contains(u':'),
                      "a safe path is relative, with \"/\" separators, no drive or stream");
            FuzzCheck(QDir::cleanPath(safe) == safe && !safe.split(u'/').contains(QStringLiteral("..")),
                      "a safe path stays below its folder");
            // Running the result through SafeArchivePath again must give it back unchanged.
            FuzzCheck(SafeArchivePath(safe) == safe, "a safe path stays safe");
        } catch (const Exception&) {
        }
    }
    // If the table refuses the list, or SafeArchivePath throws for an unsafe line inside the loop,
    // the lookups end in this catch.
    try {
        const TBundleEntryTable table(files);
        for (const TBundleFile& file : files)
            FuzzCheck(table.Find(SafeArchivePath(file.Save)).has_value(), "every listed path is found");
    } catch (const Exception&) {
    }
    return 0;
}
