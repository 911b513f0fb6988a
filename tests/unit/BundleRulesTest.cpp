/*
 * Unit tests of the rules a full ZIP download applies. They cover how archive paths are normalised
 * or refused and when two manifest paths count as one destination. They also cover what the
 * manifest reader takes from a Product element, and how sizes are parsed and bounded. Further
 * tests check how message placeholders are filled, which exception a stopped download raises and
 * how much free disk space is demanded. FailureOf turns failures into their messages, and the
 * tests compare that text. The disk space rules run against a table of invented volumes, and once
 * against a real tmpfs mount when the system allows mounting.
 */
#include "downloads/BundleEntryTable.h"
#include "downloads/BundleManifest.h"
#include "downloads/DiskSpace.h"
#include "downloads/DownloadStopped.h"
#include "downloads/SafeArchivePath.h"
#include "platform/Exceptions.h"
#include "shell/PlaceholderText.h"
#include "TestFiles.h"

#include <QDir>
#include <QHash>
#include <QProcess>

#include <functional>
#include <limits>

namespace {

// Turns a thrown Exception into its message so tests can compare failure text. A step that does
// not throw yields "(no failure)", which then shows in the test output. Exceptions of other types
// are not caught here.
QString FailureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const Exception& error) {
        return error.Message();
    }
    return QStringLiteral("(no failure)");
}

const QString Unsafe = QStringLiteral("Unsafe archive path");

TEST(SafeArchivePathTest, SeparatorsAreNormalisedAndUnsafeNamesRefused)
{
    // Accepted paths show that backslashes become "/" and that dots inside a name are kept.
    // Refused paths cover an empty path, "." and ".." components, drive letters and any ":", a
    // leading "/" or "\\", and empty components. They also cover a trailing "/" and a component
    // that ends in "." or starts or ends with white space, including tab, U+0085 and U+3000.
    const struct {
        const char16_t* Path;
        const char16_t* Safe;  // nullptr: unsafe
    } cases[] = {
        {u"readme.txt", u"readme.txt"},
        {u"Scripts\\Lib\\core.dll", u"Scripts/Lib/core.dll"},
        {u"a/b\\c.txt", u"a/b/c.txt"},
        {u".hidden", u".hidden"},
        {u"a..b/c", u"a..b/c"},
        {u"name with inner blank.txt", u"name with inner blank.txt"},
        {u"",  nullptr},
        {u"../x.dll", nullptr},
        {u"a/../../x.dll", nullptr},
        {u"..\\x.dll", nullptr},
        {u"C:/x.dll", nullptr},
        {u"C:x.dll", nullptr},
        {u"file.txt:stream", nullptr},
        {u"a/./b.dll", nullptr},
        {u"./b.dll", nullptr},
        {u"/etc/passwd", nullptr},
        {u"\\\\server\\share\\x.dll", nullptr},
        {u"a//b.dll", nullptr},
        {u"folder/", nullptr},
        {u"x.dll.", nullptr},
        {u"folder./x.dll", nullptr},
        {u"x.dll ", nullptr},
        {u" x.dll", nullptr},
        {u"folder /x.dll", nullptr},
        {u"x.dll\t", nullptr},
        {u"x\u0085", nullptr},
        {u"x.dll\u3000", nullptr},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf16(c.Path);
        if (c.Safe)
            EXPECT_EQ(SafeArchivePath(path), QString::fromUtf16(c.Safe)) << path.toStdString();
        else
            EXPECT_EQ(FailureOf([&] { SafeArchivePath(path); }), Unsafe) << path.toStdString();
    }
    // A NUL cannot go in the table, because fromUtf16 on a bare char16_t pointer stops at the
    // first NUL.
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral(".dll");
    EXPECT_EQ(FailureOf([&] { SafeArchivePath(withNul); }), Unsafe);
}

TEST(BundleEntryTableTest, PathsThatMeetIgnoringCaseOrSeparatorAreDuplicates)
{
    const QString duplicate = QStringLiteral("Duplicate destination in manifest");
    // The first three pairs differ only in case or separator and clash; the fourth pair is
    // accepted. In the fifth pair the second path is refused, so the path error is reported.
    const struct {
        const char* First;
        const char* Second;
        const char* Expected;  // nullptr: accepted
    } cases[] = {
        {"Lib/Core.dll", "lib/core.DLL", "Duplicate destination in manifest"},
        {"lib/core.dll", "lib\\core.dll", "Duplicate destination in manifest"},
        {"LIB\\Core.dll", "lib/core.dll", "Duplicate destination in manifest"},
        {"lib/core.dll", "lib/core2.dll", nullptr},
        {"lib/core.dll", "../core.dll", "Unsafe archive path"},
    };
    for (const auto& c : cases) {
        // Each TBundleFile here is built from a path, a size text and a hash text.
        const QList<TBundleFile> files{{QString::fromUtf8(c.First), "1", "0"}, {QString::fromUtf8(c.Second), "2", "0"}};
        if (c.Expected) {
            EXPECT_EQ(FailureOf([&] { TBundleEntryTable table(files); }), QString::fromUtf8(c.Expected)) << c.Second;
        } else {
            const TBundleEntryTable table(files);
            EXPECT_EQ(table.Count(), 2);
            // Lookups ignore case: an upper-case query finds the entry stored as "lib/core2.dll",
            // and a path not in the table gives an empty optional.
            ASSERT_TRUE(table.Find(QStringLiteral("LIB/CORE2.DLL")).has_value());
            EXPECT_EQ(table.Find(QStringLiteral("LIB/CORE2.DLL"))->Path, QStringLiteral("lib/core2.dll"));
            EXPECT_EQ(table.Find(QStringLiteral("LIB/CORE2.DLL"))->SizeText, QStringLiteral("2"));
            EXPECT_FALSE(table.Find(QStringLiteral("lib/core3.dll")).has_value());
        }
    }
    // The table keeps the manifest's spelling with "/" separators.
    const TBundleEntryTable table({{QStringLiteral("Scripts\\Main.lua"), "5", "7"}});
    EXPECT_EQ(table.Find(QStringLiteral("scripts/main.lua"))->Path, QStringLiteral("Scripts/Main.lua"));
}

TEST(BundleManifestTest, ReadsTheArchiveAttributesAndOnlyTheFileChildren)
{
    pugi::xml_document document;
    // Only children named exactly File count. Doc and lower-case file are skipped, leaving two
    // files, and the second keeps its backslash as written.
    ASSERT_TRUE(document.load_string(R"(<Product name="P" zipUrl="/zip/p.zip" zipSize="1234" zipHash="-5">
        <File save="a.lua" size="10" hash="1" url="/a"/><Doc save="readme.txt" size="3" hash="2"/>
        <File save="b\c.lua" size="20" hash="-3"/><file save="lower.lua" size="1" hash="4"/></Product>)"));
    const TBundleManifest manifest = ReadBundleManifest(document.child("Product"));
    EXPECT_TRUE(manifest.HasZipUrl);
    EXPECT_EQ(manifest.ZipUrl, QStringLiteral("/zip/p.zip"));
    EXPECT_EQ(manifest.ZipSizeText, QStringLiteral("1234"));
    EXPECT_EQ(manifest.ZipHash, QStringLiteral("-5"));
    ASSERT_EQ(manifest.Files.size(), 2);
    EXPECT_EQ(manifest.Files[1].Save, QStringLiteral("b\\c.lua"));
    EXPECT_EQ(manifest.Files[1].SizeText, QStringLiteral("20"));
    EXPECT_EQ(manifest.Files[1].Hash, QStringLiteral("-3"));

    ASSERT_TRUE(document.load_string(R"(<Product name="P" zipSize="1"/>)"));
    EXPECT_FALSE(ReadBundleManifest(document.child("Product")).HasZipUrl);
    ASSERT_TRUE(document.load_string(R"(<Product name="P" zipUrl=""/>)"));
    // HasZipUrl records whether the attribute is present, not whether it has a value.
    EXPECT_TRUE(ReadBundleManifest(document.child("Product")).HasZipUrl) << "present though empty";
}

TEST(BundleSizesTest, SignedSizesWithinTheLimit)
{
    const QString limit = QString::number(MaximumBundleSize);
    // half is one more than half the limit, so two such files sum to more than the limit and are
    // refused although each fits alone.
    const QString half = QString::number(MaximumBundleSize / 2 + 1);
    // The limit itself is accepted for both the archive and a file. Refused are a negative size, a
    // sum above the limit, a sum that would overflow int64, and an archive size outside 0 to the
    // limit. Text that is no integer, including "2.5" and 2^63, is reported with the text quoted.
    // FilesSum is the expected sum for accepted rows.
    const struct {
        QString Archive;
        QStringList Files;
        const char* Expected;  // nullptr: accepted
        int64_t FilesSum;
    } cases[] = {
        {"40", {"10", "20", "0"}, nullptr, 30},
        {"0", {}, nullptr, 0},
        {limit, {limit}, nullptr, MaximumBundleSize},
        {"1", {"5", "-1"}, "Invalid manifest size", 0},
        {"1", {half, half}, "Invalid manifest size", 0},
        {"1", {limit, "1"}, "Invalid manifest size", 0},
        {"1", {"9223372036854775807", "9223372036854775807"}, "Invalid manifest size", 0},
        {"-1", {"1"}, "Invalid archive size", 0},
        {QString::number(MaximumBundleSize + 1), {"1"}, "Invalid archive size", 0},
        {"abc", {"1"}, "'abc' is not a valid integer value", 0},
        {"", {"1"}, "'' is not a valid integer value", 0},
        {"1", {"1", "2.5"}, "'2.5' is not a valid integer value", 0},
        {"1", {"9223372036854775808"}, "'9223372036854775808' is not a valid integer value", 0},
        {"-1", {"x"}, "'x' is not a valid integer value", 0},  // the files are read before the archive is bounded
    };
    for (const auto& c : cases) {
        TBundleManifest manifest;
        manifest.ZipSizeText = c.Archive;
        for (const QString& size : c.Files)
            manifest.Files.append({QStringLiteral("f"), size, QStringLiteral("0")});
        if (c.Expected) {
            EXPECT_EQ(FailureOf([&] { ReadBundleSizes(manifest); }), QString::fromUtf8(c.Expected)) << c.Archive.toStdString();
        } else {
            const TBundleSizes sizes = ReadBundleSizes(manifest);
            EXPECT_EQ(sizes.ArchiveSize, c.Archive.toLongLong());
            EXPECT_EQ(sizes.FilesSize, c.FilesSum);
        }
    }
}

TEST(PlaceholderTextTest, FillsInOrderInOnePass)
{
    // %d, %s and %.0f take the values in order. An inserted value is not scanned again, so "/a%d"
    // stays as it is. Placeholders left without a value stay as written, and "%x" or a lone "%" is
    // left alone.
    EXPECT_EQ(FillPlaceholders(QStringLiteral("Extracting and verifying: %d / %d files"), {"3", "7"}),
              QStringLiteral("Extracting and verifying: 3 / 7 files"));
    EXPECT_EQ(FillPlaceholders(QStringLiteral("on %s. Need %.0f MB, available %.0f MB."), {"/a%d", "5", "6"}),
              QStringLiteral("on /a%d. Need 5 MB, available 6 MB."));
    EXPECT_EQ(FillPlaceholders(QStringLiteral("%d of %d"), {"1"}), QStringLiteral("1 of %d"));
    EXPECT_EQ(FillPlaceholders(QStringLiteral("100% done %x"), {"1"}), QStringLiteral("100% done %x"));
}

TEST(DownloadStoppedTest, IsTheQuietAbortWithItsText)
{
    try {
        // A callback returning true means the download was stopped: the exception is caught as
        // EAbort, while its dynamic type is EDownloadStopped.
        CheckNotStopped([] { return true; });
        FAIL();
    } catch (const EAbort& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Download stopped"));
        EXPECT_NE(dynamic_cast<const EDownloadStopped*>(&error), nullptr);
    }
    EXPECT_NO_THROW(CheckNotStopped([] { return false; }));
}

// Volumes by folder prefix: the longest matching mount point wins, as on a real system.
class TTableVolumes final : public TVolumeQuery {
public:
    QHash<QString, int64_t> Available;  // mount point → bytes available
    QStringList Existing;               // folders that exist
    mutable QStringList Asked;          // folders whose space was asked

    bool FolderExists(const QString& path) const override { return Existing.contains(path); }
    // A key matches the folder itself, any folder below it at a "/" boundary, or, for "/", every
    // folder, and the longest key wins. "/home/u/cache" with keys "/" and "/home" gives "/home",
    // while "/homework" matches only "/". With no key at all, the method throws EOSError.
    QString VolumeOf(const QString& folder) const override
    {
        QString best;
        for (auto it = Available.constBegin(); it != Available.constEnd(); ++it)
            if ((folder == it.key() || folder.startsWith(it.key() + u'/') || it.key() == QLatin1String("/")) && it.key().size() > best.size())
                best = it.key();
        if (best.isEmpty())
            throw EOSError(QStringLiteral("no volume"), 2);
        return best;
    }
    int64_t AvailableBytes(const QString& folder) const override
    {
        // Records each folder whose space is asked for, so tests can check which folders were
        // measured and how often.
        Asked << folder;
        return Available.value(VolumeOf(folder));
    }
};

constexpr int64_t MiB = 1 << 20;

TEST(DiskSpaceTest, SameVolumeNeedsArchiveTwiceTheFilesAndTheMargin)
{
    TTableVolumes volumes;
    volumes.Existing = {QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/home/u"), QStringLiteral("/home/u/cache")};
    volumes.Available = {{QStringLiteral("/"), 0}, {QStringLiteral("/home"), 304 * MiB}};
    // 100 MiB of files and a 40 MiB archive: 100 × 2 + 40 + 64.
    EXPECT_NO_THROW(CheckDiskSpace("/home/u/cache", "/home/u/Games/Product", 100 * MiB, 40 * MiB, volumes));
    // The destination does not exist, and its nearest existing folder "/home/u" lies on "/home"
    // too. So only the work folder is measured.
    EXPECT_EQ(volumes.Asked, QStringList{"/home/u/cache"}) << "one volume, asked once";
    // One byte short fails, yet both figures read 304 MB, since the MB values are rounded to whole
    // numbers.
    volumes.Available[QStringLiteral("/home")] = 304 * MiB - 1;
    EXPECT_EQ(FailureOf([&] { CheckDiskSpace("/home/u/cache", "/home/u/Games/Product", 100 * MiB, 40 * MiB, volumes); }),
              QStringLiteral("Not enough free disk space on /home/u/cache. Need 304 MB, available 304 MB."));
    volumes.Available[QStringLiteral("/home")] = 250 * MiB;
    EXPECT_EQ(FailureOf([&] { CheckDiskSpace("/home/u/cache", "/home/u/Games/Product", 100 * MiB, 40 * MiB, volumes); }),
              QStringLiteral("Not enough free disk space on /home/u/cache. Need 304 MB, available 250 MB."));
}

TEST(DiskSpaceTest, DifferentVolumesNeedTheirOwnShares)
{
    TTableVolumes volumes;
    volumes.Existing = {QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/home/u/cache"), QStringLiteral("/mnt"),
                        QStringLiteral("/mnt/games")};
    volumes.Available = {{QStringLiteral("/"), 0}, {QStringLiteral("/home"), 204 * MiB}, {QStringLiteral("/mnt/games"), 164 * MiB}};
    // 204 MiB on the work folder's volume (40 + 100 + 64), 164 MiB on the destination's (100 + 64),
    // measured at the destination's nearest existing folder.
    EXPECT_NO_THROW(CheckDiskSpace("/home/u/cache", "/mnt/games/new/Product", 100 * MiB, 40 * MiB, volumes));
    // The work folder is measured first, then the destination at its nearest existing folder
    // "/mnt/games".
    EXPECT_EQ(volumes.Asked, (QStringList{"/home/u/cache", "/mnt/games"}));

    volumes.Available[QStringLiteral("/home")] = 204 * MiB - 1;
    // Each volume is held to its own share, so one byte short on either volume fails and the
    // message names that volume.
    EXPECT_TRUE(FailureOf([&] { CheckDiskSpace("/home/u/cache", "/mnt/games/new/Product", 100 * MiB, 40 * MiB, volumes); })
                    .startsWith(QStringLiteral("Not enough free disk space on /home/u/cache. Need 204 MB")));
    volumes.Available[QStringLiteral("/home")] = 204 * MiB;
    volumes.Available[QStringLiteral("/mnt/games")] = 164 * MiB - 1;
    EXPECT_EQ(FailureOf([&] { CheckDiskSpace("/home/u/cache", "/mnt/games/new/Product", 100 * MiB, 40 * MiB, volumes); }),
              QStringLiteral("Not enough free disk space on /mnt/games. Need 164 MB, available 164 MB."));
}

TEST(DiskSpaceTest, LargestSizesStillSumWithoutOverflowAndMissingDiskFails)
{
    TTableVolumes volumes;
    volumes.Existing = {QStringLiteral("/"), QStringLiteral("/cache")};
    volumes.Available = {{QStringLiteral("/"), std::numeric_limits<int64_t>::max()}};
    // The need of 2 × max + max + 64 MiB still fits in int64, so the largest available value
    // passes.
    EXPECT_NO_THROW(CheckDiskSpace("/cache", "/cache/p", MaximumBundleSize, MaximumBundleSize, volumes));
    // Exactly 3 × MaximumBundleSize lacks the 64 MiB margin.
    volumes.Available[QStringLiteral("/")] = 3 * MaximumBundleSize;
    EXPECT_TRUE(FailureOf([&] { CheckDiskSpace("/cache", "/cache/p", MaximumBundleSize, MaximumBundleSize, volumes); })
                    .startsWith(QStringLiteral("Not enough free disk space")));

    // No ancestor of "/nowhere/p" exists, so no volume can be chosen for the destination.
    volumes.Existing = {QStringLiteral("/cache")};  // not even the root: no disk holds the destination
    EXPECT_EQ(FailureOf([&] { CheckDiskSpace("/cache", "/nowhere/p", 1, 1, volumes); }),
              QStringLiteral("Cannot locate destination disk"));
    volumes.Existing = {QStringLiteral("/"), QStringLiteral("/cache")};
    // With the root back but an empty table, VolumeOf's own EOSError reaches the caller unchanged.
    volumes.Available.clear();
    EXPECT_EQ(FailureOf([&] { CheckDiskSpace("/cache", "/nowhere/p", 1, 1, volumes); }), QStringLiteral("no volume"))
        << "the volume query's error passes through";
}

// A small memory file system mounted for the test, where the system lets the test mount one.
class ScopedTmpfs final {
public:
    ScopedTmpfs(const QString& mountPoint, int megabytes) : FMountPoint(mountPoint)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", QStringLiteral("size=%1m").arg(megabytes), "tmpfs", mountPoint});
        // Mounting may need rights the test process lacks. Only a normal exit with code 0 within
        // 10 seconds counts as mounted.
        FMounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    }
    ~ScopedTmpfs()
    {
        // Only what this object mounted is unmounted. "-l" detaches lazily, so the unmount goes
        // through even while something still uses the mount.
        if (FMounted) {
            QProcess umount;
            umount.start(QStringLiteral("umount"), {"-l", FMountPoint});
            umount.waitForFinished(10000);
        }
    }
    bool Mounted() const { return FMounted; }

private:
    QString FMountPoint;
    bool FMounted = false;
};

class RealVolumesTest : public TempFolderTest {};

TEST_F(RealVolumesTest, SmallMountedVolumeIsMeasuredOnItsOwn)
{
    const QString mountPoint = PathOf(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    // The mount lives in the test body, so it is removed when the body ends, before the fixture's
    // tear-down runs.
    const ScopedTmpfs tmpfs(mountPoint, 16);
    // The test is skipped rather than failed when mounting is not allowed.
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "this system does not let the test mount a file system";
    EXPECT_NE(SystemVolumes().VolumeOf(mountPoint), SystemVolumes().VolumeOf(Folder()));
    // A fresh tmpfs is empty, so all 16 MiB it was given are available.
    EXPECT_EQ(SystemVolumes().AvailableBytes(mountPoint), 16 * MiB);

    // The destination's share (1 MiB + 64 MiB) does not fit in 16 MiB; the work folder's volume is
    // checked first and has room.
    const QString message = FailureOf([&] { CheckDiskSpace(Folder(), mountPoint + "/Product/sub", MiB, MiB); });
    // The destination's share is 1 + 64 = 65 MiB.
    EXPECT_EQ(message, QStringLiteral("Not enough free disk space on %1. Need 65 MB, available 16 MB.").arg(mountPoint));
    // With the work folder on the small volume too, the one volume needs the whole sum.
    EXPECT_EQ(FailureOf([&] { CheckDiskSpace(mountPoint, mountPoint + "/Product", MiB, MiB); }),
              QStringLiteral("Not enough free disk space on %1. Need 67 MB, available 16 MB.").arg(mountPoint));
}

TEST_F(RealVolumesTest, MissingPathReportsTheSystemError)
{
    // A path that does not exist raises the system error from both queries, not an empty or zero
    // result.
    EXPECT_THROW(SystemVolumes().VolumeOf(PathOf(QStringLiteral("missing/deeper"))), EOSError);
    EXPECT_THROW(SystemVolumes().AvailableBytes(PathOf(QStringLiteral("missing"))), EOSError);
    EXPECT_TRUE(SystemVolumes().FolderExists(Folder()));
    WriteBytes(PathOf(QStringLiteral("file")), "x");
    // A plain file does not count as a folder.
    EXPECT_FALSE(SystemVolumes().FolderExists(PathOf(QStringLiteral("file"))));
}

}  // namespace
