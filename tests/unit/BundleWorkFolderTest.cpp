/*
 * Tests the private cache folder and the per-run bundle work folders made under it.
 * PrivateCacheFolder takes its base from XDG_CACHE_HOME, or from HOME plus .cache when that
 * variable is empty or relative. It creates the folder, and any levels it adds, with no group or
 * other permissions. It throws EOSError when the entry already there is open to others or is a
 * symbolic link. TBundleWorkFolder makes a uniquely named private folder for one run and removes
 * it with its content when the object goes out of scope, including during exception unwinding.
 * RemoveStaleBundleFolders and RemoveStaleBundleWork clear folders of runs that are no longer
 * live, plus the part files those runs recorded with NoteBundlePart, and follow no links.
 */
#include "downloads/BundleWorkFolder.h"
#include "platform/Exceptions.h"
#include "platform/PrivateCacheFolder.h"
#include "ScopedEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Mask of the six group and other permission bits; ANDing a private entry's permissions with it
// must give the empty set.
constexpr QFileDevice::Permissions OthersAndGroup = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Adds nothing: each test gets TempFolderTest's fresh folder and its PathOf and WriteBytes
// helpers.
class PrivateCacheFolderTest : public TempFolderTest {};

TEST_F(PrivateCacheFolderTest, BelowTheCacheHomeElseBelowDotCacheAndPrivate)
{
    // HOME is set as well, so finding the folder under xdg/cache shows that an absolute
    // XDG_CACHE_HOME wins over HOME.
    ScopedEnvironment cache("XDG_CACHE_HOME", QFile::encodeName(PathOf(QStringLiteral("xdg/cache"))));
    ScopedEnvironment home("HOME", QFile::encodeName(PathOf(QStringLiteral("home"))));
    const QString folder = PrivateCacheFolder();
    EXPECT_EQ(folder, PathOf(QStringLiteral("xdg/cache/QelbixUpdater")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QFileInfo(folder).permissions() & OthersAndGroup, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(PathOf(QStringLiteral("xdg/cache"))).permissions() & OthersAndGroup, QFileDevice::Permissions())
        << "levels made for it are private too";
    EXPECT_EQ(PrivateCacheFolder(), folder) << "an existing private folder is used again";

    // An empty value and a relative path are both unusable as cache homes, and each falls back to
    // HOME plus .cache.
    for (const QByteArray& unusable : {QByteArray(), QByteArray("relative/cache")}) {
        cache.Set(unusable);
        EXPECT_EQ(PrivateCacheFolder(), PathOf(QStringLiteral("home/.cache/QelbixUpdater")));
    }

    // A folder of that name that others may enter, or a link in its place, is not used.
    QFile::setPermissions(folder, QFile::Permissions(0x7755));
    // Pointing back at the folder that is now open must raise EOSError rather than reuse it.
    cache.Set(QFile::encodeName(PathOf(QStringLiteral("xdg/cache"))));
    EXPECT_THROW(PrivateCacheFolder(), EOSError);
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("linked"))));
    // The expected folder name under linked is a symbolic link to a real folder; the lookup must
    // refuse it instead of following it.
    ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("elsewhere")), PathOf(QStringLiteral("linked/QelbixUpdater"))));
    cache.Set(QFile::encodeName(PathOf(QStringLiteral("linked"))));
    EXPECT_THROW(PrivateCacheFolder(), EOSError);
}

class BundleWorkFolderTest : public TempFolderTest {};

TEST_F(BundleWorkFolderTest, NewPrivateFolderPerRunRemovedWithItsContentOnEveryWayOut)
{
    // A fixed prefix followed by a braced identifier in uppercase hex groups of 8, 4, 4, 4 and 12
    // digits.
    const QRegularExpression name(QStringLiteral("^Qelbix-Bundle-\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    QString first;
    try {
        // The object is built inside the try, so its destructor runs while the throw below
        // unwinds; the checks after the catch show that it is removed on that path.
        const TBundleWorkFolder work(Folder());
        first = work.Path();
        EXPECT_TRUE(name.match(QFileInfo(first).fileName()).hasMatch()) << first.toStdString();
        EXPECT_EQ(QFileInfo(first).permissions() & OthersAndGroup, QFileDevice::Permissions());
        // The exact comparisons require both children to be the work folder's path plus a fixed
        // suffix.
        EXPECT_EQ(work.ArchivePath(), first + QStringLiteral("/package.zip"));
        EXPECT_EQ(work.FilesFolder(), first + QStringLiteral("/files"));
        WriteBytes(work.ArchivePath(), "zip");
        ASSERT_TRUE(QDir().mkpath(work.FilesFolder() + QStringLiteral("/a/b")));
        WriteBytes(work.FilesFolder() + QStringLiteral("/a/b/c.txt"), "c");
        // A link inside is removed, what it points at is not.
        WriteBytes(PathOf(QStringLiteral("keep.txt")), "keep");
        // The link points at the test root, which holds keep.txt and the work folder itself; a
        // removal that followed it would delete both.
        ASSERT_TRUE(QFile::link(Folder(), work.FilesFolder() + QStringLiteral("/link")));
        // A second folder under the same parent, made while the first is alive, must get a
        // different name so that two runs never share one.
        const TBundleWorkFolder second(Folder());
        EXPECT_NE(second.Path(), first);
        // By language rule, second is destroyed before work as the exception leaves the try block.
        throw Exception(QStringLiteral("the run failed"));
    } catch (const Exception&) {
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    // Only keep.txt is left: both work folders are gone, and the link was removed without touching
    // what it pointed at.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
}

TEST_F(BundleWorkFolderTest, StartUpRemovesOnlyStaleBundleFoldersAndFollowsNoLink)
{
    const QString parent = PathOf(QStringLiteral("cache"));
    // Stale folders with short braced suffixes count too, so the match does not require the full
    // identifier form.
    ASSERT_TRUE(QDir().mkpath(parent + QStringLiteral("/Qelbix-Bundle-{1}/files/deep")));
    WriteBytes(parent + QStringLiteral("/Qelbix-Bundle-{1}/files/deep/x.dll"), "x");
    ASSERT_TRUE(QDir().mkpath(parent + QStringLiteral("/Qelbix-Bundle-{2}")));
    // Shares the leading part of the name but not the Bundle prefix, so it must survive.
    ASSERT_TRUE(QDir().mkpath(parent + QStringLiteral("/Qelbix-SelfUpdate-77")));
    WriteBytes(parent + QStringLiteral("/other.txt"), "o");
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("victim"))));
    WriteBytes(PathOf(QStringLiteral("victim/precious.txt")), "p");
    // A link whose name fits the stale pattern and that points outside the parent; only the link
    // may be removed.
    ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("victim")), parent + QStringLiteral("/Qelbix-Bundle-{3}")));

    WriteBytes(parent + QStringLiteral("/Qelbix-Bundle-{2}/run.lock"), "");  // its run was killed: nobody holds it
    // A run that is still going, in this process or another, keeps its folder.
    const TBundleWorkFolder live(parent);
    WriteBytes(live.ArchivePath(), "zip");

    // Three removals: {1} with its nested file, {2} with its unheld lock, and the {3} link itself.
    EXPECT_EQ(RemoveStaleBundleFolders(parent), 3);
    // QDir::System makes any dangling link still show up in the list; the case-insensitive sort
    // fixes the expected order.
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase),
              (QStringList{"other.txt", QFileInfo(live.Path()).fileName(), "Qelbix-SelfUpdate-77"}));
    EXPECT_EQ(ReadBytes(live.ArchivePath()), QByteArray("zip"));
    EXPECT_EQ(ReadBytes(PathOf(QStringLiteral("victim/precious.txt"))), QByteArray("p"));
    // A missing parent is not an error: the count is zero.
    EXPECT_EQ(RemoveStaleBundleFolders(PathOf(QStringLiteral("missing"))), 0);
}

// The window's start-up clean-up looks in the private cache folder and makes nothing where no run
// has ever been.
TEST_F(BundleWorkFolderTest, StartUpCleanUpOfTheCacheFolder)
{
    ScopedEnvironment cache("XDG_CACHE_HOME", QFile::encodeName(PathOf(QStringLiteral("xdg"))));
    // The private cache folder was never made, so there is nothing to clear, and the clean-up must
    // not create it while looking.
    EXPECT_EQ(RemoveStaleBundleWork(), 0);
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("xdg")))) << "the clean-up made a folder";

    // This call creates the folder, so the next clean-up finds one stale run to remove and leaves
    // the parent empty.
    const QString parent = PrivateCacheFolder();
    ASSERT_TRUE(QDir().mkpath(parent + QStringLiteral("/Qelbix-Bundle-{9}/files")));
    EXPECT_EQ(RemoveStaleBundleWork(), 1);
    EXPECT_TRUE(QDir(parent).isEmpty());
}

// A kill during a copy from another volume leaves a ".bundle-part" beside its target; the start's
// clean-up removes the ones its work folder noted, and nothing else.
TEST_F(BundleWorkFolderTest, StartUpRemovesThePartFilesAStaleRunNoted)
{
    const QString parent = PathOf(QStringLiteral("cache"));
    const QString files = parent + QStringLiteral("/Qelbix-Bundle-{7}/files");
    ASSERT_TRUE(QDir().mkpath(files));
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("product/maps"))));
    const QString part = PathOf(QStringLiteral("product/maps/north.dat.bundle-part"));
    const QString target = PathOf(QStringLiteral("product/maps/north.dat"));
    const QString otherPart = PathOf(QStringLiteral("product/other.dll.bundle-part"));
    for (const QString& path : {part, target, otherPart})
        WriteBytes(path, "x");
    ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("product/maps/north.dat")), PathOf(QStringLiteral("product/link.bundle-part"))));
    // Each call records a path in the stale run's files folder; at clean-up only recorded paths
    // whose names end in .bundle-part are acted on.
    NoteBundlePart(files, part);
    NoteBundlePart(files, target);  // not a part file's name: left alone
    NoteBundlePart(files, PathOf(QStringLiteral("product/link.bundle-part")));
    // A recorded path that no longer exists must not make the clean-up fail.
    NoteBundlePart(files, PathOf(QStringLiteral("product/missing.bundle-part")));

    RemoveStaleBundleFolders(parent);
    EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/Qelbix-Bundle-{7}")));
    EXPECT_FALSE(QFileInfo::exists(part));
    // isSymLink is checked because exists() would follow a surviving link to its target and still
    // report true.
    EXPECT_FALSE(QFileInfo(PathOf(QStringLiteral("product/link.bundle-part"))).isSymLink());
    EXPECT_EQ(ReadBytes(target), QByteArray("x")) << "the link's target stays";
    EXPECT_TRUE(QFileInfo::exists(otherPart)) << "a part file no list names stays";
}

}  // namespace
