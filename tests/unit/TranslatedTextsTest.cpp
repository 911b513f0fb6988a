/*
 * Checks that every English text the program passes to Translate has a row in the translation
 * table, using ScanTranslatedTexts over the source tree. ProgramTextSources names helpers and
 * constants that carry texts without a Translate call around them, with an argument index or the
 * initialiser. The scan reports each text with its file and line. A planted file checks which
 * forms of literal the scan finds and which it skips.
 */
#include "shell/UiLanguages.h"
#include "TestFiles.h"
#include "TranslatedTextScan.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The helpers and constants that carry English texts to Translate without a literal in the call
// itself. A helper or constant added for that purpose belongs here, so its texts are checked too.
const QList<TTextSource> ProgramTextSources = {
    {QStringLiteral("cli/ServersCommand.cpp"), QStringLiteral("ServerLabels"), TTextSource::InitializerOfConstant},
    {QStringLiteral("cli/UsageText.cpp"), QStringLiteral("Entry"), 1},
    {QStringLiteral("downloads/BundleCheckPass.cpp"), QStringLiteral("Refuse"), 0},
    {QStringLiteral("downloads/CommitDownload.cpp"), QStringLiteral("RaiseTranslated"), 0},
    {QStringLiteral("helper/UpdateHelper.h"), QStringLiteral("RolledBackMessage"), TTextSource::InitializerOfConstant},
    {QStringLiteral("servers/ManifestSignature.cpp"), QStringLiteral("Fail"), 0},
    {QStringLiteral("servers/ProductFolders.h"), QStringLiteral("ProductPlaceholder"), TTextSource::InitializerOfConstant},
    {QStringLiteral("ui/TrayMenu.cpp"), QStringLiteral("RunTimeItem"), 2},
    {QStringLiteral("ui/TrayMenu.cpp"), QStringLiteral("RunTimeSubmenu"), 2},
    {QStringLiteral("ui/TrayMenu.cpp"), QStringLiteral("ServerCaptions"), TTextSource::InitializerOfConstant},
    {QStringLiteral("ui/LinkDialogs.cpp"), QStringLiteral("LicenseNames"), TTextSource::InitializerOfConstant},
};

// A text counts as translated when some language from ulPortuguese up to UiLanguageCount returns
// something other than the English. A text that reads the same in all of them fails.
bool HasTranslation(const QString& english)
{
    for (int language = ulPortuguese; language < UiLanguageCount; ++language) {
        if (TranslateTo(language, english) != english)
            return true;
    }
    return false;
}

// A text shown through Translate without a row reaches every other language in English; each is
// reported at its file and line.
TEST(TranslatedTextsTest, EveryTextOfTheProgramHasARow)
{
    // A wrong source root would let the scan find nothing and pass, so a known header must exist
    // first.
    ASSERT_TRUE(QFileInfo(QStringLiteral(QELBIX_SOURCE_ROOT "/shell/UiLanguages.h")).isFile());
    const QList<TTranslatedText> texts = ScanTranslatedTexts(QStringLiteral(QELBIX_SOURCE_ROOT), ProgramTextSources);
    for (const TTranslatedText& text : texts) {
        if (!HasTranslation(text.Text))
            ADD_FAILURE() << "src/" << text.Where().toStdString() << ": no translation of \"" << text.Text.toStdString() << '"';
    }
    // A renamed helper or constant would otherwise drop its texts from the check unnoticed.
    for (const TTextSource& source : ProgramTextSources) {
        // Each listed source must yield at least one text from its own file and under its own
        // name.
        const bool found = std::any_of(texts.cbegin(), texts.cend(), [&](const TTranslatedText& text) {
            return text.File == source.File && text.Source == source.Name;
        });
        EXPECT_TRUE(found) << "no text found for " << source.File.toStdString() << " " << source.Name.toStdString();
    }
}

class PlantedTextsTest : public TempFolderTest {};

TEST_F(PlantedTextsTest, EachFormOfTextIsFoundAtItsLine)
{
    // Comments, Untranslated and QStringLiteral outside Translate are not reported. Adjacent
    // literals join into one text at the line where they start, escapes are undone, a raw string
    // keeps its quotes, and both arms of a conditional count.
    WriteBytes(PathOf(QStringLiteral("a.cpp")),
               "// Translate(QStringLiteral(\"in a comment\"))\n"                                    // 1
               "QString a = Translate(QStringLiteral(\"One\"));\n"                                   // 2
               "QString b = Translate(flag ? QStringLiteral(\"Two\") : QStringLiteral(\"Three\"));\n"  // 3
               "QString c = Translate(QStringLiteral(\"Four \"\n"                                    // 4
               "                                     \"and \\\"five\\\"\")); /* Translate(\"x\") */\n"  // 5
               "QString d = TranslateTo(language, QString::fromUtf8(u8\"Six\"));\n"                  // 6
               "QString e = Untranslated(QStringLiteral(\"Log line\"));\n"                           // 7
               "Helper(\"name\", \"Seven\", Nested(\"(\", 'x'));\n"                                  // 8
               "const char* const Table[] = {\"Eight\",\n"                                           // 9
               "    \"Nine\"};\n"                                                                    // 10
               "QString f = Table[0] + QStringLiteral(\"not a text\");\n"                            // 11
               "QString g = Translate(R\"x(Ten \"raw\")x\");\n");                                    // 12
    QDir().mkpath(PathOf(QStringLiteral("sub")));
    // b.h calls Helper too, but that source is listed for a.cpp only, so only the Translate text
    // of b.h is found.
    WriteBytes(PathOf(QStringLiteral("sub/b.h")), "Helper(\"name\", \"elsewhere\");\nQString h = Translate(\"Eleven\");\n");
    // The number is a zero-based argument index, so Helper gives "Seven" and not "name".
    // InitializerOfConstant takes every literal of Table's initialiser, but not later uses of
    // Table.
    const QList<TTranslatedText> texts =
        ScanTranslatedTexts(Folder(), {{QStringLiteral("a.cpp"), QStringLiteral("Helper"), 1},
                                       {QStringLiteral("a.cpp"), QStringLiteral("Table"), TTextSource::InitializerOfConstant}});
    QStringList found;
    for (const TTranslatedText& text : texts)
        found << text.Where() + QStringLiteral(" ") + text.Text;
    // Texts come file by file and, within a file, in the order they appear.
    EXPECT_EQ(found, QStringList({"a.cpp:2 One", "a.cpp:3 Two", "a.cpp:3 Three", "a.cpp:4 Four and \"five\"", "a.cpp:6 Six",
                                  "a.cpp:8 Seven", "a.cpp:9 Eight", "a.cpp:10 Nine", "a.cpp:12 Ten \"raw\"",
                                  "sub/b.h:2 Eleven"}));
}

}  // namespace
