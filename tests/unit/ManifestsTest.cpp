/*
 * Tests the reading of update manifests. Bytes are decoded to text, tabs in news values are
 * escaped before XML parsing, and the parsed tree is read either as a bot manifest or as a scripts
 * manifest. A bot manifest holds indexed projects with file elements and an executable per
 * language; a scripts manifest holds updater entries and products. Parsing refuses texts that are
 * too large or too dense with a clear message, and optional SHA-256 attributes are read without
 * changing any other field. Most tests go through the local Parse helper, which lets the Exception
 * of ParseManifest escape.
 */
#include "servers/Manifests.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Wraps ParseManifest so a test can parse in one expression; any parse failure leaves as the
// Exception that ParseManifest throws.
pugi::xml_document Parse(const QString& text)
{
    pugi::xml_document document;
    ParseManifest(text, document);
    return document;
}

TEST(ManifestTextTest, DecodesUtf8StrictlyElseCodePage1251)
{
    // Empty bytes give an empty string, and valid UTF-8 is kept as it is with a leading byte-order
    // mark dropped. Any text that is not valid UTF-8 is read as code page 1251 as a whole.
    EXPECT_EQ(DecodeManifestText(QByteArray()), QString());
    EXPECT_EQ(DecodeManifestText("<a name=\"Ω\"/>"), QStringLiteral("<a name=\"Ω\"/>"));
    EXPECT_EQ(DecodeManifestText("\xEF\xBB\xBF<a/>"), QStringLiteral("<a/>"));
    EXPECT_EQ(DecodeManifestText("<a name=\"caf\xE9\"/>"), QStringLiteral("<a name=\"caf\u0439\"/>")) << "0xE9 is й in 1251";
    // A byte-order mark followed by invalid UTF-8: the whole text is code page 1251, no mark to drop.
    EXPECT_EQ(DecodeManifestText("\xEF\xBB\xBF\xE9"), QStringLiteral("\u043F\u00BB\u0457\u0439"));
}

TEST(ManifestTextTest, TabsInNewsValuesSurviveParsing)
{
    const QString manifest = QStringLiteral("<PROJECTS><PR0><PNews Value=\"a\tb\" Other='c\td'/><PName Value=\"x\ty\"/>"
                                            "</PR0></PROJECTS>");
    // Only values of the PNews element get their tabs replaced by a character reference, in both
    // quote styles; the tab in PName stays raw.
    const QString escaped = EscapeNewsTabs(manifest);
    EXPECT_EQ(escaped, QStringLiteral("<PROJECTS><PR0><PNews Value=\"a&#9;b\" Other='c&#9;d'/><PName Value=\"x\ty\"/>"
                                      "</PR0></PROJECTS>"));
    const pugi::xml_document document = Parse(escaped);
    const pugi::xml_node project = document.document_element().child("PR0");
    // The escaped tab comes back as a real tab once the parser has resolved the reference.
    EXPECT_EQ(ProjectNews(project), QStringLiteral("a\tb"));
    // The parser turns the raw tab in PName into a space, which is why tabs in news are escaped
    // before parsing.
    EXPECT_EQ(ProjectKey(project), QStringLiteral("x y")) << "other attributes are normalised as usual";
    // NormalizeNewsText turns the tab into a CRLF, so tabs in news stand for line breaks.
    EXPECT_EQ(NormalizeNewsText(ProjectNews(project)), QStringLiteral("a\r\nb"));
}

TEST(ManifestTextTest, NewsLineBreaks)
{
    // Each CRLF, lone CR, lone LF, tab and bar becomes exactly one CRLF, so an existing CRLF is
    // not doubled.
    EXPECT_EQ(NormalizeNewsText(QStringLiteral("a\r\nb\rc\nd\te|f")), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\nf"));
    // A CRLF followed by a lone CR gives two CRLFs: two breaks in, two out.
    EXPECT_EQ(NormalizeNewsText(QStringLiteral("\r\n\r")), QStringLiteral("\r\n\r\n"));
}

TEST(BotManifestTest, ProjectsAreWalkedUpToTheFirstMissingIndex)
{
    // PR0 exists but PR1 does not, so the walk stops before PR2 and lists one project; the name
    // looked for is only in PR2, so nothing is found.
    const pugi::xml_document document = Parse(QStringLiteral(
        "<PROJECTS><PR0><PName Value=\"Other\"/></PR0><PR2><PName Value=\"Kestrovan(en)\"/></PR2></PROJECTS>"));
    EXPECT_EQ(BotProjects(document).size(), 1);
    EXPECT_FALSE(FindBotProject(document));

    const pugi::xml_document unnamed = Parse(QStringLiteral(
        "<PROJECTS><PR0/><PR1><PName Value=\"Kestrovan(en)\"/></PR1></PROJECTS>"));
    EXPECT_FALSE(FindBotProject(unnamed)) << "a project without PName ends the search";

    const pugi::xml_document found = Parse(QStringLiteral(
        "<PROJECTS><PR0><PName Value=\"Other\"/></PR0><PR1><PName Value=\"Kestrovan(en)\"/></PR1></PROJECTS>"));
    // FindBotProject returns the project element itself, so its element name shows which index
    // matched.
    EXPECT_EQ(QString::fromUtf8(FindBotProject(found).name()), QStringLiteral("PR1"));
}

TEST(BotManifestTest, FileElementsAndFingerprint)
{
    // The element name decides what counts as a file: FILES, FILE0 and FILE count, and the list
    // keeps document order.
    const pugi::xml_document document = Parse(QStringLiteral(
        "<PROJECTS><PR0><PName Value=\"Kestrovan(en)\"/>"
        "<FILES UrlName=\"b.dll\" SaveName=\"{AppDir}/b.dll\" Size=\"2\" Hash=\"-5\"/>"
        "<file UrlName=\"x.dll\"/>"
        "<FILE0 UrlName=\"A.dll\" SaveName=\"{AppDir}/A.dll\" Hash=\"7\"/>"
        "<FILE UrlName=\"c.dll\" SaveName=\"c.dll\" Size=\"x\" Hash=\"0\"/></PR0></PROJECTS>"));
    const pugi::xml_node project = FindBotProject(document);
    const QList<TManifestFile> files = BotProjectFiles(project);
    ASSERT_EQ(files.size(), 3) << "\"file\" in lower case is no file element";
    EXPECT_EQ(files[0].Url, QStringLiteral("b.dll"));
    EXPECT_EQ(files[0].Size, 2);
    EXPECT_EQ(files[1].SizeText, QStringLiteral("-1")) << "a missing Size is recorded as -1";
    // A Size that is no number gives -1 as well, while the fingerprint below keeps the raw text.
    EXPECT_EQ(files[2].Size, -1);
    // The lines are sorted rather than kept in document order, so A.dll comes first although it
    // stands second. Each line joins Url, Save, the Size attribute as written (empty when absent)
    // and Hash with bars, and ends in CRLF.
    EXPECT_EQ(FileSetFingerprint(project), QStringLiteral("A.dll|{AppDir}/A.dll||7\r\nb.dll|{AppDir}/b.dll|2|-5\r\n"
                                                          "c.dll|c.dll|x|0\r\n"));
}

TEST(ScriptsManifestTest, ProductsFilesAndUpdaterEntries)
{
    // Every child of Updater is an entry whatever its element name. Only Product elements count as
    // products, so Other is skipped. Every child of a Product is a file, and its element name is
    // kept.
    const pugi::xml_document document = Parse(QStringLiteral(
        "<Config><Updater><a url=\"/u/QelbixNet Updater.exe\" size=\"10\" hash=\"3\"/><b url=\"/u/updater.exe\"/></Updater>"
        "<Products><Product name=\"Vyrd (North) - Maps\" language=\"en\" info=\"a|b\" updatedLithuania=\"2026-12-01 (LT) (LT)\""
        " zipUrl=\"/z/v.zip\" zipSize=\"100\" zipHash=\"-9\">"
        "<File save=\"maps/a.map\" size=\"5\" hash=\"1\" url=\"/s/a.map\"/><Extra save=\"b\" size=\"big\"/></Product>"
        "<Product name=\"Pellix\" language=\"pt\"/><Other/></Products></Config>"));
    const TScriptsManifest manifest = ReadScriptsManifest(document);
    ASSERT_EQ(manifest.Updater.size(), 2);
    // FileName takes the last segment of the url and keeps the space in it.
    EXPECT_EQ(manifest.Updater[0].FileName(), QStringLiteral("QelbixNet Updater.exe"));
    EXPECT_EQ(manifest.Updater[1].Size, -1);
    ASSERT_EQ(manifest.Products.size(), 2);
    const TScriptProduct& product = manifest.Products[0];
    EXPECT_EQ(product.Name, QStringLiteral("Vyrd (North) - Maps"));
    EXPECT_EQ(product.Updated, QStringLiteral("2026-12-01 (LT)")) << "only the first marker goes";
    EXPECT_EQ(product.ZipSize, 100);
    ASSERT_EQ(product.Files.size(), 2);
    EXPECT_EQ(product.Files[0].ElementName, QStringLiteral("File"));
    EXPECT_EQ(product.Files[1].Size, -1);
    EXPECT_EQ(manifest.Products[1].Language, QStringLiteral("pt"));

    // A Config holding only an empty Updater is refused when it is read; empty text and an
    // unclosed element are refused while parsing.
    EXPECT_THROW(ReadScriptsManifest(Parse(QStringLiteral("<Config><Updater/></Config>"))), Exception);
    EXPECT_THROW(Parse(QString()), Exception);
    EXPECT_THROW(Parse(QStringLiteral("<Config>")), Exception);
}

TEST(BotExecutableManifestTest, FirstEntryOfTheLanguage)
{
    const pugi::xml_document document = Parse(QStringLiteral(
        "<PROJECTS><Kestrovan><x language=\"pt\" url=\"/pt.exe\"/><y language=\"en\" save=\"Kestrovan.exe\" size=\"9\" "
        "hash=\"4\" url=\"/en.exe\"/><z language=\"en\" url=\"/second.exe\"/></Kestrovan></PROJECTS>"));
    // The first child in the asked language wins, so the later z entry is ignored; the names of
    // the children play no part.
    const auto entry = FindBotExecutable(document, QStringLiteral("en"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->Url, QStringLiteral("/en.exe"));
    EXPECT_EQ(entry->Size, 9);
    // With no entry in the language the result is an empty optional, not an exception.
    EXPECT_FALSE(FindBotExecutable(document, QStringLiteral("el")).has_value());
}

// The SHA-256 attributes of signed manifests are read where present and change nothing else: the
// same manifests without them read as before, with empty values.
TEST(ManifestSha256Test, AttributesAreReadWithoutChangingTheRest)
{
    const QString scripts = QStringLiteral(
        "<Config><Updater><a url=\"/u/updater.exe\" size=\"10\" hash=\"3\"%1/></Updater>"
        "<Products><Product name=\"Pellix\" language=\"en\" zipUrl=\"/z/p.zip\" zipSize=\"100\" zipHash=\"-9\"%2>"
        "<File save=\"p.dll\" size=\"5\" hash=\"1\" url=\"/s/p.dll\"%3/></Product></Products></Config>");
    const QString bot = QStringLiteral(
        "<PROJECTS><PR0><PName Value=\"Kestrovan(en)\"/><FILE0 UrlName=\"e.dll\" SaveName=\"{AppDir}/e.dll\" Size=\"2\" "
        "Hash=\"-5\"%1/></PR0><Kestrovan><x language=\"en\" save=\"Kestrovan.exe\" size=\"9\" hash=\"4\" url=\"/k.exe\"%2/>"
        "</Kestrovan></PROJECTS>");
    // Builds one attribute of 64 repeated characters, the length of a SHA-256 in hex. The leading
    // space lets an empty string fill the same placeholder for the unsigned form.
    const auto attribute = [](const char* name, char digit) {
        return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), QString(64, QLatin1Char(digit)));
    };
    const QString a(64, u'a'), b(64, u'b'), c(64, u'c'), d(64, u'd'), e(64, u'e');

    const TScriptsManifest signedScripts = ReadScriptsManifest(
        Parse(scripts.arg(attribute("sha256", 'a'), attribute("zipSha256", 'b'), attribute("sha256", 'c'))));
    // The same text with every placeholder empty, which is the manifest as it reads without
    // signing.
    TScriptsManifest plainScripts = ReadScriptsManifest(Parse(scripts.arg(QString(), QString(), QString())));
    EXPECT_EQ(signedScripts.Updater[0].Sha256, a);
    EXPECT_EQ(signedScripts.Products[0].ZipSha256, b);
    EXPECT_EQ(signedScripts.Products[0].Files[0].Sha256, c);
    EXPECT_TRUE(plainScripts.Updater[0].Sha256.isEmpty() && plainScripts.Products[0].ZipSha256.isEmpty() &&
                plainScripts.Products[0].Files[0].Sha256.isEmpty());
    // Copying the expected hashes into the plain read leaves only the other fields to differ, so
    // any difference found below would mean the attributes changed something else.
    plainScripts.Updater[0].Sha256 = a;
    plainScripts.Products[0].ZipSha256 = b;
    plainScripts.Products[0].Files[0].Sha256 = c;
    // Compares every field of a file entry, Sha256 included.
    const auto sameFile = [](const TManifestFile& x, const TManifestFile& y) {
        return x.Save == y.Save && x.Size == y.Size && x.SizeText == y.SizeText && x.Hash == y.Hash && x.Url == y.Url &&
               x.ElementName == y.ElementName && x.Sha256 == y.Sha256;
    };
    const TUpdaterEntry &u = signedScripts.Updater[0], &v = plainScripts.Updater[0];
    EXPECT_TRUE(u.Url == v.Url && u.Size == v.Size && u.Hash == v.Hash && u.Sha256 == v.Sha256);
    const TScriptProduct &x = signedScripts.Products[0], &y = plainScripts.Products[0];
    EXPECT_TRUE(x.Name == y.Name && x.ZipUrl == y.ZipUrl && x.ZipSize == y.ZipSize && x.ZipHash == y.ZipHash &&
                x.ZipSha256 == y.ZipSha256 && sameFile(x.Files[0], y.Files[0]));

    const pugi::xml_document signedBot = Parse(bot.arg(attribute("sha256", 'd'), attribute("sha256", 'e')));
    const pugi::xml_document plainBot = Parse(bot.arg(QString(), QString()));
    TManifestFile signedFile = BotProjectFiles(FindBotProject(signedBot))[0];
    TManifestFile plainFile = BotProjectFiles(FindBotProject(plainBot))[0];
    EXPECT_EQ(signedFile.Sha256, d);
    EXPECT_TRUE(plainFile.Sha256.isEmpty());
    plainFile.Sha256 = d;
    EXPECT_TRUE(sameFile(signedFile, plainFile));
    // The fingerprint does not include sha256, so adding the attributes leaves it unchanged.
    EXPECT_EQ(FileSetFingerprint(FindBotProject(signedBot)), FileSetFingerprint(FindBotProject(plainBot)));
    TManifestFile signedExe = *FindBotExecutable(signedBot, QStringLiteral("en"));
    TManifestFile plainExe = *FindBotExecutable(plainBot, QStringLiteral("en"));
    EXPECT_EQ(signedExe.Sha256, e);
    EXPECT_TRUE(plainExe.Sha256.isEmpty());
    plainExe.Sha256 = e;
    EXPECT_TRUE(sameFile(signedExe, plainExe));
}

// The projects are looked up by name in index order as before, each by the first element of its
// name, but in one walk over the children.
TEST(BotManifestTest, ProjectLookUpKeepsItsOrderAndStopsAtTheFirstGap)
{
    // Gives a, b, c, d. PR0 is taken first though it is written third, and the first PR1 wins over
    // the later one. Text and comment nodes are skipped, and pr2 in lower case does not stand in
    // for PR2. The missing PR4 ends the walk, so PR5 is never listed.
    const pugi::xml_document document = Parse(QStringLiteral(
        "<PROJECTS><PR1 n='b'/>text<PR01 n='x'/><PR0 n='a'/><PR1 n='late'/><!-- c --><PR3 n='d'/><pr2/><PR-2/><PR/>"
        "<PR2 n='c'/><PR5 n='f'/><PR99999999999999999999 n='y'/></PROJECTS>"));
    QStringList names;
    for (const pugi::xml_node& project : BotProjects(document))
        names << QString::fromUtf8(project.attribute("n").value());
    EXPECT_EQ(names, (QStringList{"a", "b", "c", "d"}));

    QString many = QStringLiteral("<PROJECTS>");
    // Written from the highest index down, so document order and index order disagree for every
    // one of the 40000 projects.
    for (int index = 39999; index >= 0; --index)
        many += QStringLiteral("<PR%1><PName Value=\"p%1\"/></PR%1>").arg(index);
    const pugi::xml_document large = Parse(many + QStringLiteral("</PROJECTS>"));
    const QList<pugi::xml_node> projects = BotProjects(large);
    ASSERT_EQ(projects.size(), 40000);
    EXPECT_EQ(ProjectKey(projects[0]), QStringLiteral("p0"));
    EXPECT_EQ(ProjectKey(projects[39999]), QStringLiteral("p39999"));
}

// Reading a manifest costs a bounded amount whatever it holds: past 8 MiB it is refused before
// parsing, and a text whose tree would take more than its bound in memory is refused while parsing.
TEST(ManifestLimitsTest, OversizedOrDenseManifestsAreRefusedWithAClearError)
{
    // 8 MiB less 16 spaces plus the 17 characters of the two tags comes to one byte over 8 MiB, as
    // the check at the end confirms.
    const QString over = QStringLiteral("<Config>") + QString((8 << 20) - 16, u' ') + QStringLiteral("</Config>");
    // A million empty elements take about 4 MiB, well under the size limit, so this text can only
    // be refused for the number of its nodes.
    const QString dense = QStringLiteral("<Config>") + QStringLiteral("<a/>").repeated(1 << 20) + QStringLiteral("</Config>");
    QString real = QStringLiteral("<PROJECTS>");
    // 20000 projects of one file each must still parse: the node bound leaves room for a manifest
    // of this shape.
    for (int index = 0; index < 20000; ++index)
        real += QStringLiteral("<PR%1><PName Value=\"p\"/><FILE UrlName=\"d/f%1.dll\" SaveName=\"{AppDir}/d/f%1.dll\" "
                               "Size=\"123456\" Hash=\"-1234567890\"/></PR%1>")
                    .arg(index);
    real += QStringLiteral("</PROJECTS>");
    const struct {
        const char* Name;
        QString Text;
        const char* Error;  // empty: parses
    } cases[] = {
        {"one byte over 8 MiB", over, "The manifest is larger than 8 MiB"},
        {"one million bare elements", dense, "The manifest has too many elements to read"},
        {"a real shape of 2.6 MiB", real, ""},
        {"not well-formed", QStringLiteral("<Config><a></Config>"), "Start-end tags mismatch (at byte 13)"},
    };
    // A case that expects an error but parses fails on the string check. A case that throws must
    // carry exactly the expected message, including the byte position for text that is not
    // well-formed.
    for (const auto& c : cases) {
        pugi::xml_document document;
        try {
            ParseManifest(c.Text, document);
            EXPECT_STREQ(c.Error, "") << c.Name;
            EXPECT_TRUE(document.document_element()) << c.Name;
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), QString::fromLatin1(c.Error)) << c.Name;
        }
    }
    EXPECT_EQ(over.toUtf8().size(), (8 << 20) + 1);
}

}  // namespace
