/*
 * Tests small platform helpers: replacing a file from a temporary one, making braced GUID text,
 * finding the local application data folder from environment variables, and decoding single-byte
 * code pages. The private temporary folder gets the most tests. They point TMPDIR and the XDG
 * variables at scratch folders, then check that the folder belongs to the user alone, that a taken
 * shared name leads to a cache folder or a fresh folder, and that files left by ended processes
 * are removed.
 */
#include "platform/AppFolders.h"
#include "platform/AtomicReplace.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Guid.h"
#include "platform/SystemError.h"
#include "platform/TempFiles.h"
#include "ScopedEnvironment.h"
#include "TestFiles.h"

#include <QFile>
#include <QDir>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>

namespace {

class AtomicReplaceTest : public TempFolderTest {};

TEST_F(AtomicReplaceTest, ReplacesTheTargetAndConsumesTheSource)
{
    WriteBytes(PathOf("target"), "old");
    WriteBytes(PathOf("target.tmp"), "new");
    // Returns 0 on success and an errno value otherwise; the source is consumed by the replace.
    EXPECT_EQ(ReplaceFileWriteThrough(PathOf("target.tmp"), PathOf("target")), 0);
    EXPECT_EQ(ReadBytes(PathOf("target")), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(PathOf("target.tmp")));
}

TEST_F(AtomicReplaceTest, FailureLeavesBothFilesAndReportsTheError)
{
    WriteBytes(PathOf("source"), "new");
    // A missing target folder gives ENOENT and leaves the source as it was.
    EXPECT_EQ(ReplaceFileWriteThrough(PathOf("source"), PathOf("no-folder/target")), ENOENT);
    EXPECT_EQ(ReadBytes(PathOf("source")), QByteArray("new"));
    // A missing source gives ENOENT as well.
    EXPECT_EQ(ReplaceFileWriteThrough(PathOf("missing"), PathOf("target")), ENOENT);
    try {
        // MoveFileReplacing reports the same failure by throwing EOSError, which carries the errno
        // and the system's text for it.
        MoveFileReplacing(PathOf("source"), PathOf("no-folder/target"));
        FAIL();
    } catch (const EOSError& error) {
        EXPECT_EQ(error.ErrorCode(), ENOENT);
        EXPECT_TRUE(error.Message().contains(SystemErrorMessage(ENOENT)));
    }
}

TEST(GuidTest, RegistryFormWithBracesAndUpperCase)
{
    // Braces around upper-case hex in groups of 8, 4, 4, 4 and 12; two calls in a row must differ.
    const QRegularExpression form(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString first = NewGuidText();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, NewGuidText());
}


TEST(AppFoldersTest, LocalAppDataComesFromItsVariableElseXdgDataHome)
{
    ScopedEnvironment local("LOCALAPPDATA");
    ScopedEnvironment xdg("XDG_DATA_HOME");
    qputenv("LOCALAPPDATA", "/tmp/local-app-data");
    qputenv("XDG_DATA_HOME", "/tmp/xdg");
    EXPECT_EQ(LocalAppDataFolder(), QStringLiteral("/tmp/local-app-data"));
    // A variable that is set but empty gives an empty result, not the XDG fallback: only an unset
    // variable falls through.
    qputenv("LOCALAPPDATA", "");
    EXPECT_EQ(LocalAppDataFolder(), QString());
    qunsetenv("LOCALAPPDATA");
    EXPECT_EQ(LocalAppDataFolder(), QStringLiteral("/tmp/xdg"));
    qunsetenv("XDG_DATA_HOME");
    // With neither variable set the result ends in .local/share.
    EXPECT_TRUE(LocalAppDataFolder().endsWith(QStringLiteral("/.local/share")));
}

TEST(TempFilesTest, PrivateFolderBelongsToTheUserAloneOrIsRefused)
{
    ScopedEnvironment runtime("XDG_RUNTIME_DIR");
    ScopedEnvironment temp("TMPDIR");
    QTemporaryDir scratch;
    // With no runtime folder the private folder is made below TMPDIR.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", scratch.path().toUtf8());
    const QString folder = PrivateTempFolder();
    EXPECT_TRUE(folder.startsWith(scratch.path()));
    // No group or other permission bit may be set on the folder.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                                 QFile::WriteOther | QFile::ExeOther),
              QFileDevice::Permissions());
    // Two files made with the same prefix get different names, and each exists as a regular file
    // at once.
    const QString first = CreateTemporaryFile(QStringLiteral("Qelbix-Test-"));
    EXPECT_NE(first, CreateTemporaryFile(QStringLiteral("Qelbix-Test-")));
    EXPECT_TRUE(QFileInfo(first).isFile());

}

// The shared name can be taken by someone else first: the updater then uses a folder below the
// user's cache folder, or failing that a fresh private folder, and never fails to start.
TEST(TempFilesTest, TakenNameFallsBackToAnotherPrivateFolder)
{
    ScopedEnvironment runtime("XDG_RUNTIME_DIR");
    ScopedEnvironment temp("TMPDIR");
    ScopedEnvironment cacheHome("XDG_CACHE_HOME");
    QTemporaryDir mine;
    // The user id is taken from a folder this process made, so owners can be compared with it.
    const uint user = QFileInfo(mine.path()).ownerId();
    const auto isPrivate = [user](const QString& path) {
        const QFileInfo info(path);
        return info.isDir() && !info.isSymLink() && info.ownerId() == user &&
               (info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther)) == QFileDevice::Permissions();
    };
    // Three ways the shared name can be taken: a folder open to everyone, a plain file, or a link
    // to a folder elsewhere.
    enum TTaking { OpenToOthers, File, Link };
    for (const TTaking taking : {OpenToOthers, File, Link}) {
        QTemporaryDir scratch;
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", scratch.filePath("tmp").toUtf8());
        qputenv("XDG_CACHE_HOME", scratch.filePath("cache").toUtf8());
        QDir(scratch.path()).mkpath("tmp");
        const QString taken = scratch.filePath("tmp/qelbix-%1").arg(user);
        if (taking == OpenToOthers) {
            QDir().mkpath(taken);
            // Qt permission flags are hexadecimal nibbles, so 0x7777 grants every right to owner,
            // user, group and others.
            QFile::setPermissions(taken, QFile::Permissions(0x7777));
        } else if (taking == File) {
            WriteBytes(taken, "taken");
        } else {
            QDir().mkpath(scratch.filePath("elsewhere"));
            QFile::setPermissions(scratch.filePath("elsewhere"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // Even a link to a folder that is private to the user is not accepted in place of the
            // folder itself.
            QFile::link(scratch.filePath("elsewhere"), taken);
        }
        const QString folder = PrivateTempFolder();
        // Each kind of taking sends the folder to a fixed place below XDG_CACHE_HOME.
        EXPECT_EQ(folder, scratch.filePath("cache/QelbixUpdater/temp")) << taking;
        EXPECT_TRUE(isPrivate(folder)) << taking;
        EXPECT_TRUE(QFileInfo(CreateTemporaryFile(QStringLiteral("Qelbix-Test-"))).isFile()) << taking;

        // No cache folder either (its place is a file): one fresh private folder per process.
        qputenv("XDG_CACHE_HOME", scratch.filePath("taken-cache").toUtf8());
        WriteBytes(scratch.filePath("taken-cache"), "a file");
        const QString fresh = PrivateTempFolder();
        // The fresh folder takes the shared name as its prefix but has a suffix, so it never
        // equals the taken path.
        EXPECT_TRUE(fresh.startsWith(scratch.filePath("tmp/qelbix-"))) << fresh.toStdString();
        EXPECT_NE(fresh, taken);
        EXPECT_TRUE(isPrivate(fresh)) << taking;
        EXPECT_EQ(PrivateTempFolder(), fresh) << "made once";
    }
}

// What a killed process left in the private temporary folder is removed at the next start; the
// files of running processes and everything that is not such a file stay.
TEST(TempFilesTest, StaleTemporaryFilesOfEndedProcessesAreRemoved)
{
    ScopedEnvironment runtime("XDG_RUNTIME_DIR");
    ScopedEnvironment temp("TMPDIR");
    QTemporaryDir scratch;
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", scratch.path().toUtf8());
    const QString folder = PrivateTempFolder();

    // A process that has already ended supplies the id whose leftovers must go.
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(ended.waitForStarted(10000));
    const QString endedId = QString::number(ended.processId());
    ASSERT_TRUE(ended.waitForFinished(10000));

    // Files named with this process's id stay, and so does the .download-part written beside one
    // of them.
    const QString mine = CreateTemporaryFile(QStringLiteral("Qelbix-Manifest-"));
    WriteBytes(mine + QStringLiteral(".download-part"), "running");
    const QString oldMine = CreateTemporaryFile(QStringLiteral("Qelbix-Probe-"));
    // This one also belongs to this process, but its time is set back twice the stale age, so age
    // alone makes it go.
    SetModificationTime(oldMine, QDateTime::currentDateTimeUtc().addSecs(-2 * StaleTemporaryFileAgeSeconds));
    const struct {
        QString Name;
        bool Removed;
    } cases[] = {
        {QStringLiteral("Qelbix-Manifest-%1-a1B2c3").arg(endedId), true},
        {QStringLiteral("Qelbix-Manifest-%1-a1B2c3.download-part").arg(endedId), true},
        {QStringLiteral("Qelbix-Availability-%1-zzzzzz").arg(endedId), true},
        {QFileInfo(mine).fileName(), false},
        {QFileInfo(mine).fileName() + QStringLiteral(".download-part"), false},
        {QFileInfo(oldMine).fileName(), true},
        {QStringLiteral("{6F1C2A3B-0000-4000-8000-000000000000}.lock"), false},
        {QStringLiteral("Qelbix-Manifest-%1-a1B2c3.txt").arg(endedId), false},
        {QStringLiteral("notes.txt"), false},
    };
    for (const auto& c : cases) {
        // Names that already exist are not rewritten, so the real temporary files keep their
        // times.
        if (!QFile::exists(folder + u'/' + c.Name))
            WriteBytes(folder + u'/' + c.Name, "left");
    }
    QDir(folder).mkdir(QStringLiteral("Qelbix-Bundle-%1-abcdef").arg(endedId));
    // The count of removed files: three of the ended process plus the aged one. The folder named
    // like a leftover stays, since only files are removed.
    EXPECT_EQ(RemoveStaleTemporaryFiles(), 4);
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(folder + u'/' + c.Name), !c.Removed) << c.Name.toStdString();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Qelbix-Bundle-%1-abcdef").arg(endedId)).isDir());
}

TEST(CodePageTest, DecodesSingleByteCodePages)
{
    EXPECT_EQ(DecodeCodePage(QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"), "CP1251"), QStringLiteral("Привет"));
    EXPECT_EQ(DecodeCodePage(QByteArray("caf\xE9"), "CP1252"), QStringLiteral("café"));
    // A byte with no mapping in the code page becomes U+FFFD rather than being dropped.
    EXPECT_EQ(DecodeCodePage(QByteArray("a\x98" "b"), "CP1251"), QStringLiteral("a\uFFFDb"));  // undefined in 1251
    EXPECT_EQ(DecodeCodePage(QByteArray(), "CP1251"), QString());
}

}  // namespace
