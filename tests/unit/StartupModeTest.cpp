/*
 * Checks how the updater runs at login. It covers the --startup switch, the quoted command built
 * for it, and whether a stored command belongs to this executable. It also covers
 * MigrateStartupEntry, which adds the switch to the user's autostart desktop entry under
 * XDG_CONFIG_HOME. Migration changes only an Exec line of the Desktop Entry group that holds the
 * quoted path alone. It keeps every other byte and the owner-only permissions, and never creates
 * the folder.
 */
#include "shell/StartupMode.h"
#include "ScopedEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

TEST(StartupModeTest, SwitchesAndCommands)
{
    // The switch matches without case, but only as the whole argument.
    EXPECT_TRUE(IsStartupLaunch({"--STARTUP"}));
    EXPECT_FALSE(IsStartupLaunch({"--startup=1"}));
    EXPECT_EQ(StartupCommand("/opt/q/QelbixNet Updater"), QStringLiteral("\"/opt/q/QelbixNet Updater\" --startup"));
    // The path is compared without case, and a trailing switch still counts as this program's
    // command.
    EXPECT_TRUE(IsOwnStartupCommand("\"/OPT/q/QelbixNet Updater\"", "/opt/q/QelbixNet Updater"));
    EXPECT_TRUE(IsOwnStartupCommand("\"/opt/q/QelbixNet Updater\" --STARTUP", "/opt/q/QelbixNet Updater"));
    EXPECT_FALSE(IsOwnStartupCommand("\"/other/QelbixNet Updater\"", "/opt/q/QelbixNet Updater"));
}

class AutostartTest : public TempFolderTest {};

TEST_F(AutostartTest, OnlyAnEntryWithTheQuotedPathAloneGainsTheSwitch)
{
    // The autostart folder is looked up under XDG_CONFIG_HOME, here the temporary folder.
    ScopedEnvironment config("XDG_CONFIG_HOME", Folder().toUtf8());
    const QString exe = QStringLiteral("/opt/q/QelbixNet Updater");
    MigrateStartupEntry(exe);
    EXPECT_FALSE(QDir(Folder() + "/autostart").exists()) << "a missing folder is not created";

    QDir().mkpath(Folder() + "/autostart");
    // Only the exact quoted path of this executable gains the switch. Another path or a command
    // that has it already stays as it is, so migrating again changes nothing.
    const struct {
        QString Stored;
        QString After;
    } cases[] = {
        {"\"/opt/q/QelbixNet Updater\"", "\"/opt/q/QelbixNet Updater\" --startup"},
        {"\"/other/QelbixNet Updater\"", "\"/other/QelbixNet Updater\""},
        {"\"/opt/q/QelbixNet Updater\" --startup", "\"/opt/q/QelbixNet Updater\" --startup"},
    };
    for (const auto& c : cases) {
        WriteAutostartCommand(c.Stored);
        MigrateStartupEntry(exe);
        EXPECT_EQ(ReadAutostartCommand(), std::optional<QString>(c.After));
    }
}

// The user's own entry keeps everything but its command: switched off stays off, and comments,
// other keys, other groups, translations and line breaks stay as they were, byte for byte.
TEST_F(AutostartTest, MigrationChangesOnlyTheCommandOfTheEntry)
{
    ScopedEnvironment config("XDG_CONFIG_HOME", Folder().toUtf8());
    QDir().mkpath(Folder() + "/autostart");
    // The entry's file name; every case overwrites the same file.
    const QString entry = Folder() + "/autostart/QelbixUpdater.desktop";
    const QByteArray exe = "/opt/q/QelbixNet Updater";
    // Exec is found with spaces around the equals sign too, but only in the Desktop Entry group,
    // never in an action group. The switch goes before the line break that follows, whether LF, CR
    // LF or none.
    const struct {
        const char* Name;
        QByteArray Before;
        QByteArray After;
    } cases[] = {
        {"switched off",
         "[Desktop Entry]\nType=Application\nName=QelbixNet Updater\nExec=\"" + exe +
             "\"\nX-GNOME-Autostart-enabled=false\n",
         "[Desktop Entry]\nType=Application\nName=QelbixNet Updater\nExec=\"" + exe +
             "\" --startup\nX-GNOME-Autostart-enabled=false\n"},
        {"hidden, with comments, other keys and an action",
         "# made by hand\n[Desktop Entry]\nHidden=true\nName[de]=Aktualisierung\nExec = \"" + exe +
             "\"\nIcon=/home/u/icon.png\n\n[Desktop Action Other]\nExec=\"" + exe + "\" --other\n",
         "# made by hand\n[Desktop Entry]\nHidden=true\nName[de]=Aktualisierung\nExec = \"" + exe +
             "\" --startup\nIcon=/home/u/icon.png\n\n[Desktop Action Other]\nExec=\"" + exe + "\" --other\n"},
        {"CR LF line breaks, no break at the end",
         "[Desktop Entry]\r\nExec=\"" + exe + "\"\r\nX-KDE-autostart-condition=x:y:z:false",
         "[Desktop Entry]\r\nExec=\"" + exe + "\" --startup\r\nX-KDE-autostart-condition=x:y:z:false"},
        {"last line without a break", "[Desktop Entry]\nHidden=true\nExec=\"" + exe + "\"",
         "[Desktop Entry]\nHidden=true\nExec=\"" + exe + "\" --startup"},
        {"another program's command", "[Desktop Entry]\nHidden=true\nExec=\"/other/QelbixNet Updater\"\n",
         "[Desktop Entry]\nHidden=true\nExec=\"/other/QelbixNet Updater\"\n"},
        {"only an action has the command", "[Desktop Entry]\nHidden=true\n[Desktop Action A]\nExec=\"" + exe + "\"\n",
         "[Desktop Entry]\nHidden=true\n[Desktop Action A]\nExec=\"" + exe + "\"\n"},
    };
    for (const auto& c : cases) {
        WriteBytes(entry, c.Before);
        // Owner-only permissions are set before each migration so the check below can show the
        // rewrite keeps them.
        QFile::setPermissions(entry, QFile::ReadOwner | QFile::WriteOwner);
        MigrateStartupEntry(QString::fromUtf8(exe));
        EXPECT_EQ(QString::fromUtf8(ReadBytes(entry)), QString::fromUtf8(c.After)) << c.Name;
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        // No group or other bit may be set after the rewrite.
        EXPECT_EQ(QFileInfo(entry).permissions() & others, QFile::Permissions()) << c.Name << ": the entry stays private";
    }
}

}  // namespace
