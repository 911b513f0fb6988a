/*
 * Tests the step that puts the running program under its expected file name. CommandLineTail cuts
 * the program part off a command line. EnsureExecutableName takes the current path, the arguments,
 * a release callback and a start function; it moves a misnamed copy onto the expected name and
 * relaunches it. The fixture passes QProcess::startDetached as the start function, and one test
 * wraps it to record what would be launched. A failed start must leave both files as they were and
 * no *.rename-backup file behind.
 */
#include "platform/Exceptions.h"
#include "shell/ExecutableName.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

TEST(CommandLineTailTest, ProgramNameIsCutOff)
{
    // A quoted program name may hold spaces, and everything after the closing quote is kept,
    // leading spaces included. An unclosed quote, or no arguments at all, gives an empty string.
    EXPECT_EQ(CommandLineTail("\"C:\\a b\\x.exe\" --startup"), QStringLiteral(" --startup"));
    EXPECT_EQ(CommandLineTail("x.exe  -a"), QStringLiteral("  -a"));
    EXPECT_EQ(CommandLineTail("\"unterminated"), QString());
    EXPECT_EQ(CommandLineTail("x.exe"), QString());
}

class ExecutableNameTest : public TempFolderTest {
protected:
    const QString Expected = PathOf(QStringLiteral("QelbixNet Updater"));
    const QString Copy = PathOf(QStringLiteral("Copy of QelbixNet Updater"));
    static bool Start(const QString& program, const QStringList& arguments)
    {
        return QProcess::startDetached(program, arguments);
    }
};

TEST_F(ExecutableNameTest, ExpectedNameInAnyCaseStaysPut)
{
    bool released = false;
    // A name that differs only in case counts as the expected one: false is returned and the
    // release callback is not called.
    EXPECT_FALSE(EnsureExecutableName(PathOf("qelbixnet updater"), {}, [&] { released = true; }, Start));
    EXPECT_FALSE(released);
}

TEST_F(ExecutableNameTest, CopyTakesTheNameStartsAndDropsTheBackup)
{
    // A real executable is needed here so that the detached start succeeds.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), Copy));
    WriteBytes(Expected, "older updater");
    bool released = false;
    QStringList started;
    EXPECT_TRUE(EnsureExecutableName(Copy, {"--startup", "x y"}, [&] { released = true; },
                                     [&](const QString& program, const QStringList& arguments) {
                                         started = QStringList{program} + arguments;
                                         return Start(program, arguments);
                                     }));
    EXPECT_TRUE(released);
    // The relaunch targets the expected path and passes the arguments unchanged, including one
    // that holds a space.
    EXPECT_EQ(started, (QStringList{Expected, "--startup", "x y"}));
    EXPECT_FALSE(QFile::exists(Copy));
    // The older file under the expected name is replaced, and the backup made on the way is
    // removed.
    EXPECT_NE(ReadBytes(Expected), QByteArray("older updater"));
    EXPECT_TRUE(QDir(Folder()).entryList({"*.rename-backup"}).isEmpty());
}

TEST_F(ExecutableNameTest, FailedStartPutsEverythingBack)
{
    WriteBytes(Copy, "not a program");  // no execute permission: starting it fails for real
    WriteBytes(Expected, "older updater");
    try {
        EnsureExecutableName(Copy, {}, [] {}, Start);
        FAIL() << "no error raised";
    } catch (const EOSError& error) {
        EXPECT_FALSE(error.Message().isEmpty());
    }
    // After the failure, the copy is back under its own name and the older program is untouched.
    EXPECT_EQ(ReadBytes(Copy), QByteArray("not a program"));
    EXPECT_EQ(ReadBytes(Expected), QByteArray("older updater"));
    EXPECT_TRUE(QDir(Folder()).entryList({"*.rename-backup"}).isEmpty());
}

}  // namespace
