/*
 * Tests installing a product from a ZIP bundle. The archive is built in a work folder of its own
 * for each run and checked against the manifest's table of paths, sizes and CRCs. It is then
 * extracted and verified in one pass and installed into the product folder in a second.
 * TRecordingFrontEnd records each callback as the window would show it and notes any that arrive
 * off the main thread. The Run helper wraps one whole run and checks afterwards that no work
 * folder is left. Further tests cover refused archives, stops, install failures, links out of the
 * product folder, stale .bundle-part files and the hand-over of states from a pass's worker.
 */
#include "check/FileHash.h"
#include "downloads/BundleInstallPass.h"
#include "downloads/BundlePassThread.h"
#include "downloads/BundleWorkFolder.h"
#include "downloads/DownloadStopped.h"
#include "downloads/EntryExtraction.h"
#include "downloads/ProductBundle.h"
#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"
#include "platform/StorageVolumes.h"
#include "TestFiles.h"
#include "ZipFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <zip.h>
#include <zlib.h>

#include <functional>
#include <random>

namespace {

// zlib's crc32 seeded with 0 gives the CRC-32 that ZIP stores for the data.
uint32_t CrcOf(const QByteArray& data)
{
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
}

// A fixed seed gives the same bytes on each run; such bytes hardly compress, unlike
// CompressibleData.
QByteArray RandomBytes(qsizetype size, uint32_t seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// Manifest rows as a server lists them: the path, the size in decimal and the CRC as a signed
// 32-bit number in text, so a CRC of FFFFFFFF reads -1.
QList<TBundleFile> ManifestFor(const QList<TZipMember>& members)
{
    QList<TBundleFile> files;
    for (const TZipMember& member : members)
        files.append({QString::fromUtf8(member.Name), QString::number(member.Data.size()),
                      HashText(static_cast<int32_t>(CrcOf(member.Data)))});
    return files;
}

// The front end's side of a run, as the window will keep it: a state per file, the active file,
// status texts and the bar, each event in the order it came. On a failure other than a stop, the
// active file's row shows state 4.
class TRecordingFrontEnd {
public:
    // The latest state of each path; Events keeps every change in order.
    QMap<QString, int> States;
    QList<QPair<QString, int>> Events;
    QStringList StatusTexts;
    QString Active;
    int Progress = 0;
    int MessageRounds = 0;
    int Ticks = 0;  // progress ticks: the front end may redraw the blinking active row
    // Set if any callback ran off the main thread; Run fails the test when it is set.
    bool CalledFromAnotherThread = false;
    // Never stops unless a test replaces it.
    std::function<bool()> Stop = [] { return false; };

    TBundleCallbacks Callbacks()
    {
        TBundleCallbacks callbacks;
        // An empty path is a progress tick with no state. Otherwise the state is recorded, and the
        // active path is the one last set to processing until any other state clears it.
        callbacks.State = [this](const QString& path, TZipState state) {
            NoteThread();
            if (path.isEmpty()) {
                ++Ticks;
                return;
            }
            States[path] = state;
            Events.append({path, state});
            Active = state == zsProcessing ? path : QString();
        };
        callbacks.StopRequested = [this] {
            NoteThread();
            return Stop();
        };
        callbacks.Status = [this](const QString& text) {
            NoteThread();
            StatusTexts.append(text);
        };
        callbacks.Progress = [this](int position) {
            NoteThread();
            Progress = position;
        };
        // Counts the rounds and lets Qt deliver pending events, as the window would while a pass
        // runs.
        callbacks.ProcessMessages = [this] {
            NoteThread();
            ++MessageRounds;
            QCoreApplication::processEvents();
        };
        return callbacks;
    }

    // Marks the active row failed unless the error is a stop; with no active path nothing changes.
    void Failed(const std::exception& error)
    {
        if (!Active.isEmpty() && !dynamic_cast<const EDownloadStopped*>(&error))
            States[Active] = zsFailed;
    }

    // All states one path went through, in order.
    QList<int> EventsOf(const QString& path) const
    {
        QList<int> states;
        for (const auto& event : Events)
            if (event.first == path)
                states.append(event.second);
        return states;
    }

private:
    // Compared with the application's main thread, so a callback from a worker is noticed even
    // when its effect looks right.
    void NoteThread()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            CalledFromAnotherThread = true;
    }
};

// Every file below a folder with its content.
QMap<QString, QByteArray> TreeOf(const QString& folder)
{
    QMap<QString, QByteArray> tree;
    // Hidden and system files are included, so nothing left behind escapes the comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path), ReadBytes(path));
    }
    return tree;
}

class ProductBundleTest : public TempFolderTest {
protected:
    // cache holds the work folders of the runs, and product is the install target; both are made
    // anew for each test.
    QString Cache() const { return PathOf(QStringLiteral("cache")); }
    QString Product() const { return PathOf(QStringLiteral("product")); }

    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(Cache()));
        ASSERT_TRUE(QDir().mkpath(Product()));
    }

    // One whole run after the download: a work folder of its own, the archive made in it by
    // build, the manifest's table, the passes. Returns the failure's message, empty on success.
    QString Run(const std::function<void(const QString& archive)>& build, const QList<TBundleFile>& manifest,
                TRecordingFrontEnd& frontEnd, bool* extracted = nullptr, const QString& product = {})
    {
        QString workPath;
        QString message;
        try {
            // The work folder lives only in this scope, so it must be gone on success and on
            // failure alike; the checks after the catch confirm it.
            const TBundleWorkFolder work(Cache());
            workPath = work.Path();
            build(work.ArchivePath());
            try {
                const TBundleEntryTable table(manifest);
                InstallBundleArchive(work.ArchivePath(), table, work.FilesFolder(), product.isEmpty() ? Product() : product,
                                     frontEnd.Callbacks());
            } catch (...) {
                if (extracted)
                    *extracted = QFileInfo::exists(work.FilesFolder());
                throw;
            }
        } catch (const Exception& error) {
            frontEnd.Failed(error);
            message = error.Message();
        }
        EXPECT_FALSE(QFileInfo::exists(workPath)) << "the work folder outlives its run";
        EXPECT_TRUE(QDir(Cache()).isEmpty());
        EXPECT_FALSE(frontEnd.CalledFromAnotherThread) << "a callback came from the worker thread";
        return message;
    }
};

// Covers compressible, random stored, empty, 3 MiB and stored text data, and one file whose CRC is
// all ones, in nested folders.
QList<TZipMember> GoodSpecs()
{
    TZipMember minusOne{"lib/minus-one.dat", DataWithCrc(QByteArray("crc of all ones"), 0xFFFFFFFF)};
    return {{"Main.lua", CompressibleData(5000, 1)},
            {"lib/Core.dll", RandomBytes(70000, 2), true},
            {"lib/deep/empty.txt", QByteArray()},
            {"Data/big.bin", CompressibleData(3 << 20, 3)},
            minusOne,
            {"Data/stored-text.txt", CompressibleData(40000, 4), true}};
}

TEST_F(ProductBundleTest, GoodArchiveInstallsEveryFileAndLeavesNoWorkFolder)
{
    const QList<TZipMember> members = GoodSpecs();
    const QList<TBundleFile> manifest = ManifestFor(members);
    ASSERT_EQ(manifest[4].Hash, QStringLiteral("-1")) << "a manifest hash of -1 stands for CRC FFFFFFFF";

    // Runs once with a plain central directory and once after the archive is rewritten with ZIP64
    // records.
    for (const bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "ZIP64 directory" : "plain directory");
        QDir(Product()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Product() + QStringLiteral("/lib")));
        // The old Main.lua must be overwritten, while keep.txt, which is not in the bundle, must
        // be left alone.
        WriteBytes(Product() + QStringLiteral("/Main.lua"), "old main");
        WriteBytes(Product() + QStringLiteral("/keep.txt"), "not in the bundle");

        TRecordingFrontEnd frontEnd;
        const QString failure = Run(
            [&](const QString& archive) {
                // The archive may spell a path in another case and with "\"; the file is
                // installed where the manifest says, which is where the next check looks.
                QList<TZipMember> stored = members;
                stored[3].Name = "data\\BIG.bin";
                BuildZip(archive, stored);
                if (zip64) {
                    TZipBytes bytes(archive);
                    bytes.ConvertToZip64();
                    bytes.Save();
                }
            },
            manifest, frontEnd);
        ASSERT_EQ(failure, QString());

        QMap<QString, QByteArray> expected{{QStringLiteral("keep.txt"), "not in the bundle"}};
        for (const TZipMember& member : members)
            expected.insert(QString::fromUtf8(member.Name), member.Data);
        EXPECT_EQ(TreeOf(Product()), expected) << "every file installed, nothing else, no .bundle-part";

        QStringList extracting;
        for (qsizetype i = 0; i < members.size(); ++i) {
            const QString path = QString::fromUtf8(members[i].Name);
            EXPECT_EQ(frontEnd.States.value(path), zsInstalled) << path.toStdString();
            // Each file goes to processing and then extracted in the first pass, then to
            // processing and installed in the second.
            EXPECT_EQ(frontEnd.EventsOf(path), (QList<int>{zsProcessing, zsExtracted, zsProcessing, zsInstalled})) << path.toStdString();
            // Archive order within each pass, and every file extracted before the first is installed.
            EXPECT_EQ(frontEnd.Events[2 * i], qMakePair(path, int(zsProcessing)));
            EXPECT_EQ(frontEnd.Events[2 * i + 1], qMakePair(path, int(zsExtracted)));
            EXPECT_EQ(frontEnd.Events[2 * (members.size() + i) + 1], qMakePair(path, int(zsInstalled)));
            // One status text per extracted file, counted from 1, then the completion text once.
            extracting << QStringLiteral("Extracting and verifying: %1 / %2 files").arg(i + 1).arg(members.size());
        }
        EXPECT_EQ(frontEnd.StatusTexts, extracting + QStringList{"Download complete"});
        // The bar ends at its maximum and events were processed at least once during the run.
        EXPECT_EQ(frontEnd.Progress, BundleProgressMaximum);
        EXPECT_GT(frontEnd.MessageRounds, 0);
    }
}

// A table of archives and manifests that must be refused with nothing installed.
struct TRefusal {
    const char* Label;
    std::function<void(const QString& archive, QList<TBundleFile>& manifest)> Make;
    const char* Expected;
    bool Extracting;  // refused while extracting, after the check pass accepted the directory
};

// Three members: deflated compressible data, a stored file and random data in a subfolder, so the
// refusals hit different kinds of entry.
QList<TZipMember> ThreeSpecs()
{
    return {{"a.dll", CompressibleData(20000, 11)}, {"b.dll", CompressibleData(9000, 12), true}, {"c/d.dll", RandomBytes(3000, 13)}};
}

void BuildThree(const QString& archive, QList<TBundleFile>& manifest, const std::function<void(QList<TZipMember>&)>& change = {})
{
    QList<TZipMember> members = ThreeSpecs();
    // The manifest is taken before change edits the members, so any change makes the archive
    // disagree with the manifest.
    manifest = ManifestFor(members);
    if (change)
        change(members);
    BuildZip(archive, members);
}

// Edits the raw ZIP bytes after building, for lies a ZIP writer would not produce; the manifest
// still describes the honest archive unless the edit changes it too.
void EditThree(const QString& archive, QList<TBundleFile>& manifest, const std::function<void(TZipBytes&)>& edit)
{
    BuildThree(archive, manifest);
    TZipBytes bytes(archive);
    edit(bytes);
    bytes.Save();
}

// Renames only the second member, so its path alone is at fault; such a name must be refused
// before extraction.
TRefusal UnsafeName(const char* name)
{
    return {name, [name](const QString& archive, QList<TBundleFile>& manifest) {
                BuildThree(archive, manifest, [name](QList<TZipMember>& members) { members[1].Name = name; });
            },
            "Unsafe archive path", false};
}

// Sets the Unix mode or DOS attributes of the third member; any type other than a regular file is
// refused in the check pass.
TRefusal Attributes(const char* label, std::optional<uint32_t> unixMode, std::optional<uint32_t> dos)
{
    return {label, [=](const QString& archive, QList<TBundleFile>& manifest) {
                BuildThree(archive, manifest, [=](QList<TZipMember>& members) {
                    members[2].UnixMode = unixMode;
                    members[2].DosAttributes = dos;
                });
            },
            "Archive entry is not a regular file", false};
}

TEST_F(ProductBundleTest, HostileAndLyingArchivesAreRefusedWithNothingInstalled)
{
    const TRefusal refusals[] = {
        {"one extra entry",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest, [](QList<TZipMember>& members) { members.append(TZipMember("extra.dll", "x")); });
         },
         "Archive file list mismatch", false},
        {"one entry fewer",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest, [](QList<TZipMember>& members) { members.removeLast(); });
         },
         "Archive file list mismatch", false},
        {"same count, another name",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest, [](QList<TZipMember>& members) { members[1].Name = "z.dll"; });
         },
         "Unexpected archive entry", false},
        {"one path twice, differing in case",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             // Renaming b.dll to A.dll gives a.dll twice once case is ignored, so the count still
             // matches and the second entry is unexpected.
             EditThree(archive, manifest, [](TZipBytes& bytes) { bytes.SetName(1, "A.dll"); });
         },
         "Unexpected archive entry", false},
        UnsafeName("../b.dll"),
        UnsafeName("C:/b.dll"),
        UnsafeName("a/./b.dll"),
        UnsafeName("b.dll."),
        UnsafeName("b.dll "),
        UnsafeName("/b.dll"),
        UnsafeName("c//b.dll"),
        UnsafeName("c\\..\\..\\b.dll"),
        UnsafeName("c/"),
        {"manifest size differs",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest);
             // One byte more in the manifest than in the directory is caught in the check pass and
             // reported as a checksum mismatch.
             manifest[1].SizeText = QString::number(manifest[1].SizeText.toLongLong() + 1);
         },
         "Archive entry checksum mismatch", false},
        {"manifest hash differs",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest);
             // Flips the lowest bit of the signed hash.
             manifest[2].Hash = QString::number(manifest[2].Hash.toLongLong() ^ 1);
         },
         "Archive entry checksum mismatch", false},
        {"manifest hash is no number",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest);
             // The hash is parsed as an integer, so text that is no number fails with the
             // conversion's own message.
             manifest[0].Hash = QStringLiteral("abc");
         },
         "'abc' is not a valid integer value", false},
        Attributes("symbolic link", 0120777, std::nullopt),
        Attributes("character device", 0020644, std::nullopt),
        Attributes("named pipe", 0010644, std::nullopt),
        Attributes("folder made on DOS", std::nullopt, 0x10),
        {"encrypted entry",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest, [](QList<TZipMember>& members) { members[0].Encryption = ZIP_EM_TRAD_PKWARE; });
         },
         "Archive entry is encrypted", false},
        {"AES-encrypted entry",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest, [](QList<TZipMember>& members) { members[2].Encryption = ZIP_EM_AES_256; });
         },
         "Archive entry is encrypted", false},
        {"unsupported compression method",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest, [](QList<TZipMember>& members) { members[1].Method = ZIP_CM_BZIP2; });
         },
         "Archive entry uses an unsupported compression method", false},
        {"two entries share one local header",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             // Points the second entry's directory record at the first entry's local header.
             EditThree(archive, manifest, [](TZipBytes& bytes) { bytes.SetLocalOffset(1, static_cast<uint32_t>(bytes.LocalOffset(0))); });
         },
         "Archive is damaged", false},
        {"an entry's header lies inside another entry's data",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             // The first entry's stored data is a whole second entry, header included; the
             // directory points the second entry there.
             const TZipMember inner{"b.dll", CompressibleData(9000, 12), true};
             BuildZip(archive, {inner});
             const TZipBytes innerBytes(archive);
             const QByteArray innerEntry = innerBytes.Bytes().left(static_cast<qsizetype>(innerBytes.DirectoryOffset()));
             const QList<TZipMember> members{{"a.dll", innerEntry, true}, inner};
             manifest = ManifestFor(members);
             BuildZip(archive, members);
             TZipBytes bytes(archive);
             // DataOffset(0) is where the stored bytes of a.dll begin, and they hold the inner
             // entry's header, so b.dll's header lies inside a.dll's data.
             bytes.SetLocalOffset(1, static_cast<uint32_t>(bytes.DataOffset(0)));
             bytes.Save();
         },
         "Archive entries overlap", false},
        {"not an archive",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest);
             // Overwrites the built archive with random bytes while the manifest stays correct.
             WriteBytes(archive, RandomBytes(5000, 99));
         },
         "Archive is damaged", false},
        {"entry lies about its CRC",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             EditThree(archive, manifest, [&](TZipBytes& bytes) {
                 // Directory and manifest agree on the same false CRC, so only a CRC of the
                 // extracted bytes catches it.
                 const uint32_t lie = static_cast<uint32_t>(manifest[0].Hash.toLongLong()) ^ 0x00F00F00u;
                 bytes.SetCrc(0, lie);
                 manifest[0].Hash = HashText(static_cast<int32_t>(lie));
             });
         },
         "Extracted file verification failed", true},
        {"deflated entry claims fewer bytes than it inflates to",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             EditThree(archive, manifest, [&](TZipBytes& bytes) {
                 // Declares 100 bytes fewer than the 20000 the data inflates to, and the manifest
                 // agrees, so the excess only shows while inflating.
                 bytes.SetSize(0, 20000 - 100);
                 manifest[0].SizeText = QStringLiteral("19900");
             });
         },
         "Archive entry is larger than its declared size", true},
        {"deflated entry claims more bytes than it inflates to",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             EditThree(archive, manifest, [&](TZipBytes& bytes) {
                 // Declares 100 bytes more than the 3000 the data inflates to; the shortfall shows
                 // when the file is verified.
                 bytes.SetSize(2, 3000 + 100);
                 manifest[2].SizeText = QStringLiteral("3100");
             });
         },
         "Extracted file verification failed", true},
        {"stored entry holds more than its declared size",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             EditThree(archive, manifest, [&](TZipBytes& bytes) {
                 // The stored member of 9000 bytes is declared as 4000, so the excess shows while
                 // it is copied.
                 bytes.SetSize(1, 4000);
                 manifest[1].SizeText = QStringLiteral("4000");
             });
         },
         "Archive entry is larger than its declared size", true},
        {"deflated data cut short",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             // Only 100 compressed bytes are left, so the deflate stream ends early.
             EditThree(archive, manifest, [&](TZipBytes& bytes) { bytes.SetCompressedSize(0, 100); });
         },
         "Archive is damaged", true},
        {"manifest hash in unsigned form",
         [](const QString& archive, QList<TBundleFile>& manifest) {
             BuildThree(archive, manifest, [&](QList<TZipMember>& members) {
                 // A file made to have CRC FFFFFFF0, which is -16 as a signed number.
                 members[1].Data = DataWithCrc("unsigned", 0xFFFFFFF0);
                 manifest = ManifestFor(members);
                 manifest[1].Hash = QStringLiteral("4294967280");  // same low 32 bits, other text
             });
         },
         "Extracted file verification failed", true},
    };

    // Each refusal starts from a product folder holding only an old a.dll. It must leave that
    // folder and the whole temporary tree unchanged byte for byte.
    for (const TRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.Label);
        QDir(Product()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Product()));
        WriteBytes(Product() + QStringLiteral("/a.dll"), "old a");
        const QMap<QString, QByteArray> before = TreeOf(Product());
        const QMap<QString, QByteArray> outside = TreeOf(Folder());

        TRecordingFrontEnd frontEnd;
        QList<TBundleFile> manifest;
        bool extracted = false;
        const QString message = Run([&](const QString& archive) { refusal.Make(archive, manifest); }, manifest, frontEnd, &extracted);
        EXPECT_EQ(message, QString::fromUtf8(refusal.Expected));
        EXPECT_EQ(TreeOf(Product()), before) << "something was installed";
        EXPECT_EQ(TreeOf(Folder()), outside) << "something was written outside the work folder";
        EXPECT_EQ(extracted, refusal.Extracting) << "extraction began: " << extracted;
        // No row may get past extracted, so no file was reported installed.
        for (const auto& event : frontEnd.Events)
            EXPECT_LE(event.second, zsExtracted) << event.first.toStdString();
        if (refusal.Extracting) {
            // A refusal during extraction marks exactly one row failed; a refusal in the check
            // pass sends no event at all.
            EXPECT_EQ(frontEnd.States.values().count(zsFailed), 1) << "the failing file's row shows state 4";
        } else {
            EXPECT_TRUE(frontEnd.Events.isEmpty()) << "the check pass changes no row";
        }
    }
}

TEST_F(ProductBundleTest, StopDuringExtractionInstallsNothing)
{
    QList<TZipMember> members;
    // Four files of 2 MiB each, so the run lasts long enough for the stop to land in the middle.
    for (int i = 0; i < 4; ++i)
        members.append({QByteArray("file") + QByteArray::number(i) + ".bin", CompressibleData(2 << 20, 20 + i)});
    WriteBytes(Product() + QStringLiteral("/file0.bin"), "old");

    // The user presses "Stop" once the second file is being extracted.
    TRecordingFrontEnd frontEnd;
    // Stop is asked from the moment file1.bin becomes active, so file0.bin is extracted but never
    // installed.
    frontEnd.Stop = [&] { return frontEnd.States.value(QStringLiteral("file1.bin")) >= zsProcessing; };
    const QString message = Run([&](const QString& archive) { BuildZip(archive, members); }, ManifestFor(members), frontEnd);
    EXPECT_EQ(message, QStringLiteral("Download stopped"));
    EXPECT_EQ(TreeOf(Product()), (QMap<QString, QByteArray>{{QStringLiteral("file0.bin"), "old"}}));
    EXPECT_EQ(frontEnd.States.value(QStringLiteral("file0.bin")), zsExtracted);
    for (const auto& event : frontEnd.Events)
        EXPECT_LE(event.second, zsExtracted) << event.first.toStdString();
    // A stop is not a failure, so Failed leaves every row as it was.
    EXPECT_EQ(frontEnd.States.values().count(zsFailed), 0) << "a stop marks no row as failed";
}

TEST_F(ProductBundleTest, StopTakesEffectInsideALongEntry)
{
    const QByteArray data = CompressibleData(3 << 20, 5);
    for (const bool stored : {false, true}) {
        const QString archive = PathOf(QStringLiteral("long.zip"));
        BuildZip(archive, {{"long.bin", data, stored}});
        // A hand-made entry lets ExtractEntryData be driven directly, once for stored and once for
        // deflated data.
        TBundleEntry entry;
        entry.Path = QStringLiteral("long.bin");
        entry.Size = data.size();
        entry.Crc = CrcOf(data);
        // ZIP method 0 is stored and 8 is deflate.
        entry.Method = stored ? 0 : 8;
        const TZipBytes bytes(archive);
        entry.DataOffset = bytes.DataOffset(0);
        // With a single member, its compressed data runs from its data offset up to the central
        // directory.
        entry.CompressedSize = bytes.DirectoryOffset() - entry.DataOffset;
        TReadOnlyFile file;
        ASSERT_EQ(file.Open(archive), 0);

        const QString whole = PathOf(stored ? QStringLiteral("whole-stored") : QStringLiteral("whole"));
        const TExtractedData all = ExtractEntryData(file, entry, whole, [] { return false; });
        EXPECT_EQ(all.Size, data.size());
        EXPECT_EQ(all.Crc, entry.Crc);
        EXPECT_EQ(ReadBytes(whole), data);
        EXPECT_THROW(ExtractEntryData(file, entry, whole, [] { return false; }), EOSError) << "an existing target is refused";

        int asked = 0;
        const QString part = PathOf(stored ? QStringLiteral("part-stored") : QStringLiteral("part"));
        // The stop callback answers true from its fourth call on, so the stop must be checked
        // again and again within one entry; part of the file is written when it throws.
        EXPECT_THROW(ExtractEntryData(file, entry, part, [&] { return ++asked > 3; }), EDownloadStopped);
        EXPECT_GT(QFileInfo(part).size(), 0);
        EXPECT_LT(QFileInfo(part).size(), data.size()) << "the stop came in the middle of the entry";
    }
}

// The parameter tells whether the product folder lies on another volume than the cache.
class InstallFailureTest : public ProductBundleTest, public ::testing::WithParamInterface<bool> {};

// The second file's target is a folder with content, which no move can replace. The first file
// stays installed, the failing one shows state 4, the third is untouched, and no ".bundle-part"
// is left. With the work folder on another volume the files are copied through ".bundle-part".
TEST_P(InstallFailureTest, EarlierFilesStayInstalledAndTheTemporaryIsRemoved)
{
    const bool otherVolume = GetParam();
    std::optional<QTemporaryDir> memoryFolder;
    QString product = Product();
    if (otherVolume) {
        // A folder under /dev/shm is tried as the other volume; the case is skipped when it cannot
        // be made or shares the cache's volume.
        memoryFolder.emplace(QStringLiteral("/dev/shm/qelbix-test-XXXXXX"));
        if (!memoryFolder->isValid() || VolumeRootOf(memoryFolder->path()) == VolumeRootOf(Cache()))
            GTEST_SKIP() << "no second volume for the product folder";
        product = memoryFolder->path() + QStringLiteral("/product");
    }
    const QList<TZipMember> members{{"first.dll", CompressibleData(300000, 31)}, {"second.dll", RandomBytes(5000, 32)},
                                {"third.dll", RandomBytes(7000, 33)}};
    // second.dll is a folder with content, so no move or copy can replace it.
    ASSERT_TRUE(QDir().mkpath(product + QStringLiteral("/second.dll/inside")));
    WriteBytes(product + QStringLiteral("/first.dll"), "old first");
    WriteBytes(product + QStringLiteral("/third.dll"), "old third");

    TRecordingFrontEnd frontEnd;
    QString message;
    {
        const QString failure = Run([&](const QString& archive) { BuildZip(archive, members); }, ManifestFor(members), frontEnd, nullptr, product);
        message = failure;
    }
    const QString target = product + QStringLiteral("/second.dll");
    // The message starts with the target path and a blank line, then gives the system error with
    // its code.
    EXPECT_TRUE(message.startsWith(target + QStringLiteral("\r\n\r\n"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Error code: "))) << message.toStdString();
    EXPECT_EQ(ReadBytes(product + QStringLiteral("/first.dll")), members[0].Data);
    EXPECT_EQ(ReadBytes(product + QStringLiteral("/third.dll")), QByteArray("old third"));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/inside")).isDir());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".bundle-part")));
    EXPECT_EQ(frontEnd.States.value(QStringLiteral("first.dll")), zsInstalled);
    EXPECT_EQ(frontEnd.States.value(QStringLiteral("second.dll")), zsFailed);
    // third.dll was extracted, but its install never began.
    EXPECT_EQ(frontEnd.States.value(QStringLiteral("third.dll")), zsExtracted);
}

INSTANTIATE_TEST_SUITE_P(Volumes, InstallFailureTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // Names the two instances after the volume case they test.
                             return param.param ? std::string("WorkFolderOnAnotherVolume") : std::string("SameVolume");
                         });

TEST_F(ProductBundleTest, InstallingFollowsNoLinkOutOfTheProductFolder)
{
    const QString outside = PathOf(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(Product() + QStringLiteral("/real")));
    // escape links out of the product folder, while inner links to a folder inside it.
    ASSERT_TRUE(QFile::link(outside, Product() + QStringLiteral("/escape")));
    ASSERT_TRUE(QFile::link(Product() + QStringLiteral("/real"), Product() + QStringLiteral("/inner")));

    // A link that stays inside the product folder is followed.
    const QList<TZipMember> inside{{"inner/x.dll", "inside"}, {"y.dll", "why"}};
    TRecordingFrontEnd insideRun;
    EXPECT_EQ(Run([&](const QString& archive) { BuildZip(archive, inside); }, ManifestFor(inside), insideRun), QString());
    EXPECT_EQ(ReadBytes(Product() + QStringLiteral("/real/x.dll")), QByteArray("inside"));

    // Both an existing folder behind the link and a path that would need new folders below it are
    // refused.
    for (const char* name : {"escape/x.dll", "escape/new/deeper/x.dll"}) {
        const QList<TZipMember> members{{"y.dll", "why not"}, {name, "planted"}};
        TRecordingFrontEnd frontEnd;
        const QString message = Run([&](const QString& archive) { BuildZip(archive, members); }, ManifestFor(members), frontEnd);
        EXPECT_EQ(message, Product() + u'/' + QString::fromUtf8(name) +
                               QStringLiteral("\r\n\r\nA folder on the way to this file is a link that leads outside the product folder."));
        EXPECT_TRUE(QDir(outside).isEmpty()) << name;
        EXPECT_EQ(frontEnd.States.value(QString::fromUtf8(name)), zsFailed);
        // The file installed before the refused one stays with its new content.
        EXPECT_EQ(ReadBytes(Product() + QStringLiteral("/y.dll")), QByteArray("why not")) << "the files before it stay installed";
    }
}

// What an install pass cut short by a kill left beside its targets goes before the product's next
// full ZIP, but never through a link out of the product folder.
TEST_F(ProductBundleTest, StaleBundlePartsGoOnlyInsideTheProductFolder)
{
    const QString outside = PathOf(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(Product() + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::link(outside, Product() + QStringLiteral("/escape")));
    for (const char* name : {"/a.dll", "/a.dll.bundle-part", "/sub/b.dll.bundle-part", "/other.dll.bundle-part"})
        WriteBytes(Product() + QString::fromLatin1(name), "x");
    WriteBytes(outside + QStringLiteral("/c.dll.bundle-part"), "not ours");

    // Only a part beside a listed path inside the product goes. a.dll itself stays,
    // other.dll.bundle-part is not listed, escape leads outside, and missing has no folder.
    RemoveStaleBundleParts({"a.dll", "sub/b.dll", "escape/c.dll", "missing/d.dll"}, Product());
    EXPECT_EQ(TreeOf(Product()), (QMap<QString, QByteArray>{{QStringLiteral("a.dll"), "x"}, {QStringLiteral("other.dll.bundle-part"), "x"}}));
    EXPECT_EQ(ReadBytes(outside + QStringLiteral("/c.dll.bundle-part")), QByteArray("not ours"));
    // A product folder that does not exist is no error and is not created.
    EXPECT_NO_THROW(RemoveStaleBundleParts({"a.dll"}, PathOf(QStringLiteral("no-product-yet"))));
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("no-product-yet"))));
}

// The worker may finish any number of files between two looks of the calling thread; the states
// still come one file after another, 1 then done, and a failure comes after its file was active.
TEST(BundlePassTest, StatesComeInOrderOnTheCallingThreadWhateverTheWorkersPace)
{
    // -1 means no job fails; 0, 37 and 199 fail at the first, a middle and the last of 200 files.
    for (const qsizetype failing : {qsizetype(-1), qsizetype(0), qsizetype(37), qsizetype(199)}) {
        TBundlePass pass;
        for (int i = 0; i < 200; ++i)
            pass.Paths << QStringLiteral("f%1").arg(i);
        pass.DoneState = zsInstalled;
        QList<qsizetype> announced;
        pass.Announce = [&](qsizetype index) { announced << index; };
        std::atomic<int> ran{0};
        // Runs on the worker; every 50th file sleeps 15 ms, so the calling thread may find several
        // files done at one look.
        pass.Job = [&](qsizetype index, const std::function<bool()>&) {
            ++ran;
            if (index == failing)
                throw Exception(QStringLiteral("job %1 failed").arg(index));
            if (index % 50 == 0)
                QThread::msleep(15);  // some files take longer than the calling thread's slice
        };
        TRecordingFrontEnd frontEnd;
        QString message;
        try {
            RunBundlePass(pass, frontEnd.Callbacks());
        } catch (const Exception& error) {
            message = error.Message();
            frontEnd.Failed(error);
        }
        // Jobs run up to and including the failing one, so with failing 37 exactly 38 jobs ran.
        const qsizetype reached = failing < 0 ? 200 : failing + 1;
        EXPECT_EQ(message, failing < 0 ? QString() : QStringLiteral("job %1 failed").arg(failing));
        EXPECT_EQ(ran.load(), reached) << "no job runs after a failure";
        ASSERT_EQ(announced.size(), reached);
        QList<QPair<QString, int>> expected;
        for (qsizetype i = 0; i < reached; ++i) {
            EXPECT_EQ(announced[i], i);
            expected.append({pass.Paths[i], zsProcessing});
            // The failing file gets processing but no done state; its failed state comes from
            // Failed.
            if (i != failing)
                expected.append({pass.Paths[i], zsInstalled});
        }
        EXPECT_EQ(frontEnd.Events, expected);
        if (failing >= 0) {
            EXPECT_EQ(frontEnd.States.value(pass.Paths[failing]), zsFailed);
        }
        EXPECT_FALSE(frontEnd.CalledFromAnotherThread);
    }
}

TEST(BundlePassTest, StopReachesTheJobAndAStopBeforeThePassStartsNothing)
{
    TBundlePass pass;
    pass.Paths = {QStringLiteral("long"), QStringLiteral("next")};
    std::atomic<bool> jobSawStop{false};
    pass.Job = [&](qsizetype index, const std::function<bool()>& stopRequested) {
        // The first job polls the stop callback it was handed, for at most 20000 rounds of 1 ms,
        // and then throws the stop through CheckNotStopped.
        if (index == 0) {
            // Works until it is told to stop, for at most 20 s.
            for (int round = 0; round < 20000 && !stopRequested(); ++round)
                QThread::msleep(1);
            jobSawStop = true;
            CheckNotStopped(stopRequested);
        }
    };
    // The user stops once the long entry has been active for a few ticks: ticks keep coming while
    // one entry takes long, so its row keeps blinking.
    TRecordingFrontEnd frontEnd;
    frontEnd.Stop = [&] { return frontEnd.States.value(QStringLiteral("long")) == zsProcessing && frontEnd.Ticks >= 5; };
    EXPECT_THROW(RunBundlePass(pass, frontEnd.Callbacks()), EDownloadStopped);
    EXPECT_TRUE(jobSawStop);
    // The second path never starts, so the only event is the first file becoming active.
    EXPECT_EQ(frontEnd.Events, (QList<QPair<QString, int>>{{QStringLiteral("long"), zsProcessing}}));

    TRecordingFrontEnd stopped;
    // With a stop already asked before the pass, no job runs and no event is sent.
    stopped.Stop = [] { return true; };
    bool ran = false;
    pass.Job = [&](qsizetype, const std::function<bool()>&) { ran = true; };
    EXPECT_THROW(RunBundlePass(pass, stopped.Callbacks()), EDownloadStopped);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(stopped.Events.isEmpty());
}

}  // namespace
