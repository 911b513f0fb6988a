/*
 * Tests TLocalSettings, a store of section/name/value settings kept in an XML file that it loads
 * when built and rewrites after changes. The cases fix its file handling. A missing or empty file
 * gets a skeleton, while a malformed file raises and is left as it was. Saves go through a ".tmp"
 * copy that then replaces the file, so a copy that cannot be written leaves the old content. They
 * also fix its lookups: sections and names match in any case, booleans and integers are parsed
 * from stored strings with defaults, and ignore lists are kept per language and product. Two
 * stores of one file keep each other's writes, and old INI files are migrated into the store.
 */
#include "shell/LocalSettingsUnit.h"
#include "platform/Exceptions.h"
#include "shell/Diagnostics.h"
#include "ScopedEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Builds the bytes of a UTF-16 little-endian file: the FF FE mark, then each UTF-16 code unit with
// its low byte first, so "[S" gives FF FE 5B 00 53 00.
QByteArray Utf16LittleEndianWithMark(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text)
        bytes.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    return bytes;
}

class LocalSettingsTest : public TempFolderTest {
protected:
    // Several tests build a store without creating the Settings folder first, so the store creates
    // that folder itself.
    QString ConfigPath() const { return PathOf(QStringLiteral("Settings/updaterConfig.xml")); }
};

TEST_F(LocalSettingsTest, MissingFileGetsTheSkeletonAndDefaults)
{
    TLocalSettings settings(ConfigPath());
    // The skeleton uses CR LF line ends and two-space indentation, and it is written during
    // construction even though nothing was set.
    EXPECT_EQ(ReadBytes(ConfigPath()), QByteArray("<config>\r\n  <products>\r\n  </products>\r\n</config>"));
    EXPECT_EQ(settings.ReadInteger("Interface", "Language", 0), 0);
    // AutoCheck reads true although no value is stored, so its default comes from SettingKeys and
    // not from the file.
    EXPECT_EQ(settings.Read(SettingKeys::AutoCheck), true);
    EXPECT_EQ(settings.ReadString("DownloadFolders", "pellix", "/opt/x"), QStringLiteral("/opt/x"));
}

// A file of no bytes holds no settings (a first start killed while writing the skeleton left it):
// it is treated as missing, and the log says so.
TEST_F(LocalSettingsTest, EmptyFileIsTreatedAsMissingAndLogged)
{
    // Sets LOCALAPPDATA to a folder inside the temporary folder for this test's scope; the log is
    // read back through DiagnosticsLogPath().
    ScopedEnvironment appData("LOCALAPPDATA", PathOf(QStringLiteral("appdata")).toUtf8());
    QFileInfo(ConfigPath()).dir().mkpath(QStringLiteral("."));
    WriteBytes(ConfigPath(), {});
    TLocalSettings settings(ConfigPath());
    EXPECT_EQ(ReadBytes(ConfigPath()), QByteArray(SettingsSkeleton));
    // Writing the skeleton anew must leave no ".tmp" copy behind.
    EXPECT_FALSE(QFile::exists(ConfigPath() + QStringLiteral(".tmp")));
    EXPECT_EQ(settings.Read(SettingKeys::Language), 0);
    const QByteArray log = ReadBytes(DiagnosticsLogPath());
    EXPECT_TRUE(log.contains("settings file was empty and is written anew: " + ConfigPath().toUtf8())) << log.constData();
}

// Values come back exactly as written, a leading byte-order mark character included.
TEST_F(LocalSettingsTest, ValuesRoundTripExactly)
{
    // Each value serves as both the setting's name and its value; a leading U+FEFF must survive
    // decoding, and the last value needs a surrogate pair.
    const QString values[] = {QStringLiteral("\uFEFFmarked"), QStringLiteral("\uFEFF"), QStringLiteral(" x\uFEFF "),
                              QStringLiteral("\U0001F600")};
    {
        TLocalSettings settings(ConfigPath());
        for (const QString& value : values) {
            settings.WriteString("Test", value, value);
            EXPECT_EQ(settings.ReadString("Test", value, {}), value);
        }
    }
    // A second store reads the values from the file, not from the first store's memory.
    TLocalSettings reread(ConfigPath());
    for (const QString& value : values)
        EXPECT_EQ(reread.ReadString("Test", value, {}).toUcs4(), value.toUcs4());
}

TEST_F(LocalSettingsTest, WritesRoundTripThroughTheFile)
{
    {
        TLocalSettings settings(ConfigPath());
        // Written in lower case first; the later write in another case updates the same entry, so
        // the file keeps this spelling and holds three settings.
        settings.WriteInteger("interface", "language", 4);
        settings.WriteBool("Updates", "AutoCheck", false);
        settings.WriteString("DownloadFolders", "pellix", QStringLiteral("/home/ü/Ωmega & <co> \"x\""));
        settings.WriteInteger("Interface", "LANGUAGE", 5);  // found again whatever the case
    }
    const QByteArray saved = ReadBytes(ConfigPath());
    // The saved file starts with an XML declaration naming UTF-8, which the skeleton did not have.
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << saved.constData();
    EXPECT_TRUE(saved.contains("section=\"interface\" name=\"language\" value=\"5\"")) << "first writer's spelling kept";
    // The three settings are interface/language, Updates/AutoCheck and the folder; the second
    // language write added no fourth.
    EXPECT_EQ(saved.count("<setting "), 3);

    TLocalSettings reread(ConfigPath());
    EXPECT_EQ(reread.Read(SettingKeys::Language), 5);
    EXPECT_EQ(reread.Read(SettingKeys::AutoCheck), false);
    // The path with &, <, > and quotes reads back unchanged, so the writer escapes them in the
    // attribute.
    EXPECT_EQ(reread.ReadString("downloadfolders", "PELLIX", {}), QStringLiteral("/home/ü/Ωmega & <co> \"x\""));
    EXPECT_FALSE(QFile::exists(ConfigPath() + QStringLiteral(".tmp")));
}

TEST_F(LocalSettingsTest, ValueFormsAndDefaults)
{
    TLocalSettings settings(ConfigPath());
    const struct {
        const char* Stored;
        bool AsBool;       // with default false
        int AsInteger;     // with default -7
    } cases[] = {
        {"True", true, -7}, {"TRUE", true, -7}, {"1", true, 1},     {"False", false, -7}, {"fAlSe", false, -7},
        {"0", false, 0},    {"yes", false, -7}, {"", false, -7},    {"12x", false, -7},   {"-42", false, -42},
        {"2147483648", false, -7},
    };
    // Booleans accept "True" and "False" in any case, plus "1" and "0". Integers accept only whole
    // decimal text that fits in 32 bits, so "12x" and 2147483648 (one above INT_MAX) give the
    // default -7, while "-42" is read but is no boolean.
    for (const auto& c : cases) {
        settings.WriteString("Test", "Value", QString::fromUtf8(c.Stored));
        EXPECT_EQ(settings.ReadBool("Test", "Value", false), c.AsBool) << c.Stored;
        EXPECT_EQ(settings.ReadInteger("Test", "Value", -7), c.AsInteger) << c.Stored;
    }
    // After the loop the stored text is "2147483648", which is neither a boolean word nor 0 or 1.
    EXPECT_EQ(settings.ReadBool("Test", "Value", true), true) << "an unrecognised word gives the default";
    settings.WriteBool("Test", "Flag", true);
    // WriteBool stores the word "True", not "1".
    EXPECT_EQ(settings.ReadString("Test", "Flag", {}), QStringLiteral("True"));
}

TEST_F(LocalSettingsTest, MalformedFileRaisesAndKeepsItsBytes)
{
    QFileInfo(ConfigPath()).dir().mkpath(QStringLiteral("."));
    // The preferences element is never closed, so parsing must fail.
    const QByteArray broken = "<config><preferences></config>";
    WriteBytes(ConfigPath(), broken);
    EXPECT_THROW(TLocalSettings{ConfigPath()}, Exception);
    // A parse error must not replace the file with the skeleton.
    EXPECT_EQ(ReadBytes(ConfigPath()), broken);
}

TEST_F(LocalSettingsTest, AcceptsAnyRootAndIndentation)
{
    QFileInfo(ConfigPath()).dir().mkpath(QStringLiteral("."));
    // The root is "settings" instead of "config", the attributes use single quotes and the
    // indentation is tabs; the lower-case lookup below still finds A/B.
    WriteBytes(ConfigPath(), "<settings><preferences>\n\t\t<setting section='A' name='B' value='9'/></preferences></settings>");
    TLocalSettings settings(ConfigPath());
    EXPECT_EQ(settings.ReadInteger("a", "b", 0), 9);
}

// The temporary copy's name is fixed: a link planted there is replaced, never written through.
TEST_F(LocalSettingsTest, LinkAtTheTemporaryNameIsNotFollowed)
{
    TLocalSettings settings(ConfigPath());
    const QString victim = PathOf(QStringLiteral("outside.txt"));
    WriteBytes(victim, "not the settings");
    // After the save the outside file keeps its bytes, the link is gone and the settings file is
    // no link, so the copy was made anew and renamed into place.
    ASSERT_TRUE(QFile::link(victim, ConfigPath() + QStringLiteral(".tmp")));
    settings.WriteInteger("Interface", "Language", 3);
    EXPECT_EQ(ReadBytes(victim), QByteArray("not the settings"));
    EXPECT_FALSE(QFileInfo::exists(ConfigPath() + QStringLiteral(".tmp")));
    EXPECT_FALSE(QFileInfo(ConfigPath()).isSymLink());
    EXPECT_EQ(TLocalSettings(ConfigPath()).ReadInteger("Interface", "Language", 0), 3);
}

TEST_F(LocalSettingsTest, CopyThatCannotBeWrittenKeepsTheOldFile)
{
    TLocalSettings settings(ConfigPath());
    settings.WriteInteger("Interface", "Language", 2);
    const QByteArray before = ReadBytes(ConfigPath());
    // A folder at the copy's name cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(ConfigPath() + QStringLiteral(".tmp/inside")));
    // The save raises EOSError while the copy's name is taken by a folder that is not empty.
    EXPECT_THROW(settings.WriteInteger("Interface", "Language", 3), EOSError);
    EXPECT_EQ(ReadBytes(ConfigPath()), before);
    // The value changes in memory before the failed save, so reads return 3 while the file still
    // holds 2.
    EXPECT_EQ(settings.ReadInteger("Interface", "Language", 0), 3) << "memory keeps the change";
}

TEST_F(LocalSettingsTest, StaleTemporaryFileIsReplacedByTheNextSave)
{
    TLocalSettings settings(ConfigPath());
    // A half-written copy from an earlier run is left at the copy's name.
    WriteBytes(ConfigPath() + QStringLiteral(".tmp"), "<config><half");
    settings.WriteInteger("Interface", "Language", 1);
    EXPECT_FALSE(QFile::exists(ConfigPath() + QStringLiteral(".tmp")));
    EXPECT_EQ(TLocalSettings(ConfigPath()).ReadInteger("Interface", "Language", 0), 1);
}

TEST_F(LocalSettingsTest, IgnoreListsPerProductAndLanguage)
{
    TLocalSettings settings(ConfigPath());
    settings.AddFileIgnore("en", "Pellix", "a.dll");
    settings.AddFileIgnore("en", "Pellix", "b.dll");
    settings.AddFileIgnore("de", "Pellix", "c.dll");
    // The product is matched with its case, so "pellix" gets a list apart from "Pellix", unlike
    // section and name lookups.
    settings.AddFileIgnore("en", "pellix", "d.dll");
    QStringList files{QStringLiteral("stale")};
    // A fresh store shows the lists were saved; FilesToIgnore replaces the output list's contents,
    // so "stale" is dropped.
    TLocalSettings(ConfigPath()).FilesToIgnore("en", "Pellix", files);
    EXPECT_EQ(files, (QStringList{"a.dll", "b.dll"}));
    settings.FilesToIgnore("de", "Pellix", files);
    EXPECT_EQ(files, QStringList{"c.dll"});
    settings.FilesToIgnore("en", "pellix", files);
    EXPECT_EQ(files, QStringList{"d.dll"});
    // An unknown product empties the output list instead of leaving the previous result in it.
    settings.FilesToIgnore("en", "Unknown", files);
    EXPECT_TRUE(files.isEmpty());

    settings.DeleteFileIgnore("en", "Pellix", "a.dll");
    settings.FilesToIgnore("en", "Pellix", files);
    EXPECT_EQ(files, QStringList{"b.dll"});
}

TEST_F(LocalSettingsTest, IgnoreListChangesSaveOnlyWhereTheyShould)
{
    TLocalSettings settings(ConfigPath());
    settings.AddFileIgnore("en", "Pellix", "a.dll");
    // The file's modification time, read in UTC, shows whether a call saved the file.
    const auto stamp = [&] { return QFileInfo(ConfigPath()).lastModified().toUTC(); };
    const QDateTime old(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

    SetModificationTime(ConfigPath(), old);
    settings.AddFileIgnore("en", "Pellix", "a.dll");  // already listed: no change but a save
    EXPECT_NE(stamp(), old);
    // The repeated name is not added a second time.
    EXPECT_EQ(ReadBytes(ConfigPath()).count("a.dll"), 1);

    SetModificationTime(ConfigPath(), old);
    // This product has no list, so nothing is deleted and the file is not rewritten.
    settings.DeleteFileIgnore("en", "NoSuchProduct", "a.dll");
    EXPECT_EQ(stamp(), old) << "nothing to delete from: no save";

    settings.DeleteFileIgnore("en", "Pellix", "zzz.dll");
    EXPECT_NE(stamp(), old) << "the product exists: a save even without a match";
}

// The window and the headless program each keep a store of the one file: a write of either takes in
// what the other wrote first, and a store reads the file again when asked, only when it changed.
TEST_F(LocalSettingsTest, TwoStoresOfOneFileKeepEachOthersWrites)
{
    ScopedEnvironment appData("LOCALAPPDATA", PathOf(QStringLiteral("appdata")).toUtf8());
    TLocalSettings window(ConfigPath());
    TLocalSettings headless(ConfigPath());
    // Reads the ignore list from a store's own copy in memory.
    const auto ignored = [](const TLocalSettings& settings) {
        QStringList files;
        settings.FilesToIgnore("en", "Pellix", files);
        return files;
    };
    // The writes alternate between the two stores; each save takes in the other store's earlier
    // write, so a fresh reader sees all four.
    window.AddFileIgnore("en", "Pellix", "a.dll");
    headless.AddFileIgnore("en", "Pellix", "b.dll");
    headless.WriteString("DownloadFolders", "pellix", "/opt/p");
    window.WriteBool("TrackedProducts", "en|/opt/p|Pellix", true);
    TLocalSettings reader(ConfigPath());
    EXPECT_EQ(ignored(reader), (QStringList{"a.dll", "b.dll"}));
    EXPECT_EQ(reader.ReadString("DownloadFolders", "pellix", {}), QStringLiteral("/opt/p"));
    EXPECT_TRUE(reader.ReadBool("TrackedProducts", "en|/opt/p|Pellix", false));

    headless.DeleteFileIgnore("en", "Pellix", "a.dll");
    EXPECT_EQ(ignored(window), (QStringList{"a.dll", "b.dll"})) << "reads come from the store's own copy";
    // ReloadIfChanged returns true only when the file changed after this store last read or wrote
    // it, so the second call returns false.
    EXPECT_TRUE(window.ReloadIfChanged());
    EXPECT_EQ(ignored(window), QStringList{"b.dll"});
    EXPECT_FALSE(window.ReloadIfChanged()) << "nothing new";

    // A file left broken is not taken in; the store keeps what it had and its next write mends it.
    WriteBytes(ConfigPath(), "<config><products>");
    // The broken file has changed but cannot be parsed, so the store keeps its list and returns
    // false.
    EXPECT_FALSE(window.ReloadIfChanged());
    EXPECT_EQ(ignored(window), QStringList{"b.dll"});
    // This write replaces the broken file with the store's own content plus the new value.
    window.WriteInteger("Interface", "Language", 2);
    EXPECT_EQ(ignored(TLocalSettings(ConfigPath())), QStringList{"b.dll"});
    EXPECT_EQ(TLocalSettings(ConfigPath()).ReadInteger("Interface", "Language", 0), 2);
    // No ".lock" file remains beside the settings file after the writes.
    EXPECT_FALSE(QFile::exists(ConfigPath() + QStringLiteral(".lock")));
}

TEST_F(LocalSettingsTest, MigratesIniInFileOrderAndKeepsXmlValues)
{
    TLocalSettings settings(ConfigPath());
    // Language is set in the XML before migration, so the INI's language=5 must not replace it.
    settings.WriteInteger("Interface", "Language", 2);
    const QString ini = PathOf(QStringLiteral("Settings/language.ini"));
    // The INI has a comment line, a key with spaces around its name and value, one section spelt
    // in two cases, and keys b and a out of alphabetical order.
    WriteBytes(ini, "; old file\r\n[interface]\r\nlanguage=5\r\nTheme = dark \r\n[Extra]\r\nb=2\r\na=1\r\n[Interface]\r\nMore=x\r\n");
    settings.MigrateIni(ini);
    // The INI file is deleted once it has been migrated.
    EXPECT_FALSE(QFile::exists(ini));
    EXPECT_EQ(settings.ReadInteger("Interface", "Language", 0), 2) << "the XML value wins";
    EXPECT_EQ(settings.ReadString("Interface", "Theme", {}), QStringLiteral("dark"));
    EXPECT_EQ(settings.ReadString("Interface", "More", {}), QStringLiteral("x"));
    const QByteArray saved = ReadBytes(ConfigPath());
    const qsizetype theme = saved.indexOf("Theme"), more = saved.indexOf("More"), b = saved.indexOf("name=\"b\""),
                    a = saved.indexOf("name=\"a\"");
    // Keys keep their INI order within a section, and the second [Interface] block joins the first
    // section, so More comes before Extra's b and a.
    EXPECT_TRUE(theme < more && more < b && b < a) << saved.constData();
    settings.MigrateIni(ini);  // gone: nothing happens
}

TEST_F(LocalSettingsTest, MigrationDecodesByteOrderMarksAndTheAnsiPage)
{
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"utf-8 with mark", QByteArray("\xEF\xBB\xBF[S]\r\nk=Ωmega\r\n")},
        {"utf-16 little endian", Utf16LittleEndianWithMark(QStringLiteral("[S]\r\nk=Ωmega\r\n"))},
        {"ansi page", QByteArray("[S]\r\nk=caf\xE9\r\n")},
    };
    // These are the texts expected from the cases above, in order; the ANSI case's byte E9 must
    // come out as é.
    const QString expected[] = {QStringLiteral("Ωmega"), QStringLiteral("Ωmega"), QStringLiteral("café")};
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case starts from a new file, so a value migrated in an earlier case cannot answer
        // the read.
        QFile::remove(ConfigPath());
        TLocalSettings settings(ConfigPath());
        const QString ini = PathOf(QStringLiteral("old.ini"));
        WriteBytes(ini, cases[i].Bytes);
        settings.MigrateIni(ini);
        EXPECT_EQ(settings.ReadString("S", "k", {}), expected[i]) << cases[i].Name;
    }
}

}  // namespace
