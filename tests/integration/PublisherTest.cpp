#include "check/FileHash.h"
#include "servers/Manifests.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>

#include <zip.h>

namespace {

class PublisherTest : public TempFolderTest {
protected:
    QString ReadText(const QString& path) { return DecodeManifestText(ReadBytes(path)); }
};

// The demo catalogue: every manifest entry names a file whose size and checksum it states, and
// every full ZIP holds exactly its product's files.
TEST_F(PublisherTest, ManifestsDescribeThePublishedFilesExactly)
{
    QProcess publisher;
    publisher.start(QStringLiteral(PUBLISHER), {"--demo", "--source", PathOf("source"), "--content", PathOf("content")});
    ASSERT_TRUE(publisher.waitForFinished(60000));
    ASSERT_EQ(publisher.exitCode(), 0) << publisher.readAllStandardError().toStdString();
    const QString content = PathOf("content");

    pugi::xml_document scripts;
    ParseManifest(ReadText(content + "/updater.xml"), scripts);
    const TScriptsManifest manifest = ReadScriptsManifest(scripts);
    EXPECT_GE(manifest.Products.size(), 6);
    EXPECT_EQ(manifest.Updater.size(), 2);
    bool vyrd = false, pellix = false;
    for (const TScriptProduct& product : manifest.Products) {
        vyrd = vyrd || product.Name.startsWith(QLatin1String("Vyrd ("));
        pellix = pellix || product.Name.startsWith(QLatin1String("Pellix"));
        EXPECT_EQ(product.Language, QStringLiteral("en"));
        EXPECT_TRUE(product.Info.contains(u'|') || !product.Info.isEmpty());
        for (const TManifestFile& file : product.Files) {
            EXPECT_EQ(QFileInfo(content + file.Url).size(), file.Size) << file.Url.toStdString();
            EXPECT_EQ(HashText(FileHash(content + file.Url)), file.Hash) << file.Url.toStdString();
        }
        EXPECT_EQ(HashText(FileHash(content + product.ZipUrl)), product.ZipHash);
        EXPECT_EQ(QFileInfo(content + product.ZipUrl).size(), product.ZipSize);
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(content + product.ZipUrl).constData(), ZIP_RDONLY, &error);
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(zip_get_num_entries(zip, 0), product.Files.size());
        for (const TManifestFile& file : product.Files) {
            zip_stat_t stat;
            ASSERT_EQ(zip_stat(zip, file.Save.toUtf8().constData(), 0, &stat), 0) << file.Save.toStdString();
            EXPECT_EQ(static_cast<int32_t>(stat.crc), FileHash(content + file.Url));
        }
        zip_close(zip);
    }
    EXPECT_TRUE(vyrd && pellix);

    pugi::xml_document bot;
    ParseManifest(ReadText(content + "/update/xbt/updater.xml"), bot);
    const pugi::xml_node project = FindBotProject(bot);
    ASSERT_TRUE(project);
    EXPECT_TRUE(ProjectNews(project).contains(QStringLiteral("http://")));
    for (const TManifestFile& file : BotProjectFiles(project))
        EXPECT_EQ(HashText(FileHash(content + "/update/xbt/" + file.Url)), file.Hash);

    pugi::xml_document executable;
    ParseManifest(ReadText(content + "/kestrovanUpdater.xml"), executable);
    ASSERT_TRUE(FindBotExecutable(executable, "en").has_value());
    pugi::xml_document availability;
    ParseManifest(ReadText(content + "/update/xbt/availability.xml"), availability);
    EXPECT_TRUE(AvailabilityDate(availability, project).has_value()) << "the same file set";
}

}  // namespace
