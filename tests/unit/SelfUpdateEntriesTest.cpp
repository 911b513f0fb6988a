/*
 * Checks how the self-update entries are read from a manifest's Updater element, and when the
 * running updater asks to be replaced. ReadSelfUpdateEntries picks the updater and its helper by
 * the file name at the end of each url. It keeps size, hash and sha256 as raw text and yields
 * nothing unless both roles are found. SelfUpdateNeeded compares the listed hash text with the
 * running file's checksum.
 */
#include "selfupdate/SelfUpdateEntries.h"
#include "check/FileHash.h"
#include "TestFiles.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

namespace {

// Wraps the given markup in a minimal Config document with an empty Products element, so each case
// varies only the Updater part. An empty string gives a manifest with no Updater element at all.
std::optional<TSelfUpdateEntries> Read(const char* updater)
{
    pugi::xml_document document;
    const QByteArray text = QByteArray("<?xml version=\"1.0\"?><Config>") + updater + "<Products/></Config>";
    EXPECT_TRUE(document.load_string(text.constData()));
    return ReadSelfUpdateEntries(document);
}

// The updater and the helper are known by the file name at the end of their "url", with or
// without ".exe" and in any letter case; the last entry of a role counts; a manifest without both
// offers nothing.
TEST(SelfUpdateEntriesTest, RolesComeFromTheFileNameOfTheUrl)
{
    // The element names play no part, as the File, Exe and Helper elements in the cases show; only
    // the url decides the role.
    const struct {
        const char* Name;
        const char* Updater;
        const char* UpdaterUrl;  // nullptr: nothing is offered
        const char* HelperUrl;
    } cases[] = {
        {"designed names",
         "<Updater><File url=\"/u/QelbixNet Updater.exe\" size=\"5\" hash=\"1\"/><File url=\"/u/updater.exe\" size=\"6\" hash=\"2\"/></Updater>",
         "/u/QelbixNet Updater.exe", "/u/updater.exe"},
        {"names without .exe, as the publisher writes them",
         "<Updater><File url=\"/updater/updater\" size=\"6\" hash=\"2\"/><File url=\"/updater/QelbixNet Updater\" size=\"5\" hash=\"1\"/></Updater>",
         "/updater/QelbixNet Updater", "/updater/updater"},
        {"other case and backslashes",
         "<Updater><Exe url=\"\\up\\QELBIXNET UPDATER.EXE\"/><Helper url=\"/x\\Updater.Exe\"/></Updater>",
         "\\up\\QELBIXNET UPDATER.EXE", "/x\\Updater.Exe"},
        {"the last of a role counts",
         "<Updater><File url=\"/old/updater\"/><File url=\"/a/QelbixNet Updater\"/><File url=\"/new/updater.exe\"/></Updater>",
         "/a/QelbixNet Updater", "/new/updater.exe"},
        {"other names are ignored",
         "<Updater><File url=\"/a/QelbixNet Updater.exe.bak\"/><File url=\"/a/updater.zip\"/><File url=\"/a/QelbixNet Updater\"/>"
         "<File url=\"/a/myupdater\"/></Updater>",
         nullptr, nullptr},
        {"no helper", "<Updater><File url=\"/a/QelbixNet Updater.exe\" size=\"5\" hash=\"1\"/></Updater>", nullptr, nullptr},
        {"no updater", "<Updater><File url=\"/a/updater.exe\"/></Updater>", nullptr, nullptr},
        {"no Updater element", "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<TSelfUpdateEntries> entries = Read(c.Updater);
        // has_value must match exactly whether an updater is expected. A result offered where
        // nothing is expected fails here, before its fields are read.
        ASSERT_EQ(entries.has_value(), c.UpdaterUrl != nullptr) << c.Name;
        if (!entries)
            continue;
        EXPECT_EQ(entries->Updater.Url, QString::fromUtf8(c.UpdaterUrl)) << c.Name;
        EXPECT_EQ(entries->Helper.Url, QString::fromUtf8(c.HelperUrl)) << c.Name;
    }
}

// Values are kept as raw text: the leading space in a size, a negative hash and a non-numeric size
// all survive. An absent sha256 attribute leaves an empty string.
TEST(SelfUpdateEntriesTest, EntriesKeepTheirSizeChecksumAndSha256AsWritten)
{
    const std::optional<TSelfUpdateEntries> entries =
        Read("<Updater><File url=\"/u/QelbixNet Updater\" size=\" 12\" hash=\"-5\" sha256=\"ab12\"/><File url=\"/u/updater\" size=\"x\" "
             "hash=\"7\"/></Updater>");
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->Updater.Size, QStringLiteral(" 12"));
    EXPECT_EQ(entries->Updater.Hash, QStringLiteral("-5"));
    EXPECT_EQ(entries->Updater.Sha256, QStringLiteral("ab12"));
    EXPECT_EQ(entries->Helper.Size, QStringLiteral("x"));
    EXPECT_TRUE(entries->Helper.Sha256.isEmpty());
}

// Runs on TempFolderTest so the running executable can be a file written to a temporary folder.
class SelfUpdateNeededTest : public TempFolderTest {};

// The running executable's checksum as signed decimal text against the listed one.
TEST_F(SelfUpdateNeededTest, OnlyADifferentChecksumAsksForAnUpdate)
{
    const QString running = PathOf(QStringLiteral("QelbixNet Updater"));
    // Any content will do, since the test computes the expected checksum from the file itself
    // rather than using a fixed value.
    WriteBytes(running, QByteArray(4000, 'q') + "running build");
    const QString own = HashText(FileHash(running));
    // HashText renders the checksum as signed decimal, so it starts with a minus sign or a digit.
    ASSERT_TRUE(own.startsWith(u'-') || own.at(0).isDigit());
    // The size "1" never matches the file's length of about 4000 bytes, yet this call asks for
    // nothing. So only the hash, the third value, decides.
    EXPECT_FALSE(SelfUpdateNeeded({QStringLiteral("/u/QelbixNet Updater"), QStringLiteral("1"), own, {}}, running));
    EXPECT_TRUE(SelfUpdateNeeded({QStringLiteral("/u/QelbixNet Updater"), QStringLiteral("1"), QStringLiteral("12345"), {}}, running));
    // The comparison is on the text: the same checksum followed by a space counts as different.
    EXPECT_TRUE(SelfUpdateNeeded({QStringLiteral("/u/QelbixNet Updater"), QStringLiteral("1"), own + u' ', {}}, running))
        << "a text that is not the same number";
}

}  // namespace
