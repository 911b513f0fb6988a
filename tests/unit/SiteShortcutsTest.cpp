/*
 * Checks the internet shortcut helpers. ReadShortcutUrl and WriteShortcutUrl read and set the URL
 * key of the InternetShortcut section. RepairSiteShortcuts points the shortcut files in the bot
 * and updater folders at the pages from the deployment config. The cases cover which files repair
 * may change and which it must leave as they were.
 */
#include "check/SiteShortcuts.h"
#include "shell/DeploymentConfig.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using SiteShortcutsTest = TempFolderTest;

TEST_F(SiteShortcutsTest, ReadsAndWritesTheAddressOfAnInternetShortcut)
{
    const QString file = PathOf("a.url");
    // A URL in another section and a lowercase url key show that reading looks only inside
    // InternetShortcut and matches the key without case.
    WriteBytes(file, "[Other]\nURL=http://not.this\n[InternetShortcut]\nIconIndex=0\nurl=http://old.example\n");
    EXPECT_EQ(ReadShortcutUrl(file), QStringLiteral("http://old.example"));
    ASSERT_TRUE(WriteShortcutUrl(file, QStringLiteral("http://new.example/")));
    // Writing rewrites the whole file with CR LF breaks and an upper-case URL key, and keeps other
    // sections and keys in place.
    EXPECT_EQ(ReadBytes(file), "[Other]\r\nURL=http://not.this\r\n[InternetShortcut]\r\nIconIndex=0\r\nURL=http://new.example/\r\n");

    // A section without URL gets the key appended at its end; an empty file gains the section as
    // well.
    WriteBytes(file, "[InternetShortcut]\r\nIconIndex=1\r\n");
    ASSERT_TRUE(WriteShortcutUrl(file, QStringLiteral("http://x")));
    EXPECT_EQ(ReadBytes(file), "[InternetShortcut]\r\nIconIndex=1\r\nURL=http://x\r\n");
    WriteBytes(file, "");
    ASSERT_TRUE(WriteShortcutUrl(file, QStringLiteral("http://y")));
    EXPECT_EQ(ReadBytes(file), "[InternetShortcut]\r\nURL=http://y\r\n");
    // A missing file reads as an empty string.
    EXPECT_EQ(ReadShortcutUrl(PathOf("missing.url")), QString());
}

// Regular shortcut files in both folders point at the configured pages afterwards; a link, a
// folder and a current file are left exactly as they were.
TEST_F(SiteShortcutsTest, RepairTouchesOnlyRegularFilesThatPointElsewhere)
{
    TDeploymentConfig deployment = DefaultDeploymentConfig();
    // Only the website link is set, yet the scripts shortcut is expected to point at that address
    // plus "scripts".
    deployment.Links.insert(QStringLiteral("website"), QStringLiteral("http://site.example/"));
    QDir().mkpath(PathOf("bot"));
    QDir().mkpath(PathOf("updater"));
    WriteBytes(PathOf("bot/Official bot website.url"), "[InternetShortcut]\r\nURL=http://wrong\r\n");
    WriteBytes(PathOf("updater/Scripts for bot.url"), "[InternetShortcut]\r\nURL=http://wrong\r\n");
    // LF breaks but the right address: the file counts as current and must keep its exact bytes.
    const QByteArray current = "[InternetShortcut]\nURL=http://site.example/scripts\n";
    WriteBytes(PathOf("bot/Scripts for bot.url"), current);
    const QByteArray elsewhere = "[InternetShortcut]\r\nURL=http://elsewhere\r\n";
    WriteBytes(PathOf("target.url"), elsewhere);
    // The updater's website shortcut is a symbolic link to a file outside both folders.
    ASSERT_TRUE(QFile::link(PathOf("target.url"), PathOf("updater/Official bot website.url")));

    RepairSiteShortcuts(PathOf("bot"), PathOf("updater"), deployment);
    EXPECT_EQ(ReadShortcutUrl(PathOf("bot/Official bot website.url")), QStringLiteral("http://site.example/"));
    EXPECT_EQ(ReadShortcutUrl(PathOf("updater/Scripts for bot.url")), QStringLiteral("http://site.example/scripts"));
    EXPECT_EQ(ReadBytes(PathOf("bot/Scripts for bot.url")), current) << "a current shortcut is not rewritten";
    EXPECT_TRUE(QFileInfo(PathOf("updater/Official bot website.url")).isSymLink());
    EXPECT_EQ(ReadBytes(PathOf("target.url")), elsewhere) << "a link is never followed";
    // Hidden files count too, so any temporary file from a rewrite would show up here.
    EXPECT_EQ(QDir(PathOf("bot")).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";

    // A folder bearing a shortcut's name stays a folder, and both folders may be the same path.
    QDir().mkpath(PathOf("folders/Official bot website.url"));
    RepairSiteShortcuts(PathOf("folders"), PathOf("folders"), deployment);
    EXPECT_TRUE(QFileInfo(PathOf("folders/Official bot website.url")).isDir());
}

}  // namespace
