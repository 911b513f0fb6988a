#include "shell/StartupMode.h"
#include "ScopedEnvironment.h"
#include "TestFiles.h"

#include <QDir>

namespace {

TEST(StartupModeTest, SwitchesAndCommands)
{
    EXPECT_TRUE(IsStartupLaunch({"--STARTUP"}));
    EXPECT_FALSE(IsStartupLaunch({"--startup=1"}));
    EXPECT_EQ(StartupCommand("/opt/q/QelbixNet Updater"), QStringLiteral("\"/opt/q/QelbixNet Updater\" --startup"));
    EXPECT_TRUE(IsOwnStartupCommand("\"/OPT/q/QelbixNet Updater\"", "/opt/q/QelbixNet Updater"));
    EXPECT_TRUE(IsOwnStartupCommand("\"/opt/q/QelbixNet Updater\" --STARTUP", "/opt/q/QelbixNet Updater"));
    EXPECT_FALSE(IsOwnStartupCommand("\"/other/QelbixNet Updater\"", "/opt/q/QelbixNet Updater"));
}

class AutostartTest : public TempFolderTest {};

TEST_F(AutostartTest, OnlyAnEntryWithTheQuotedPathAloneGainsTheSwitch)
{
    ScopedEnvironment config("XDG_CONFIG_HOME", Folder().toUtf8());
    const QString exe = QStringLiteral("/opt/q/QelbixNet Updater");
    MigrateStartupEntry(exe);
    EXPECT_FALSE(QDir(Folder() + "/autostart").exists()) << "a missing folder is not created";

    QDir().mkpath(Folder() + "/autostart");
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

}  // namespace
