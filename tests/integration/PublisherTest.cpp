/*
 * Runs the publisher executable as a separate process over a temporary folder and checks what it
 * writes. The demo catalogue's manifests must state the true size, checksum and SHA-256 of every
 * file, and each full ZIP must hold exactly its product's files. With a minisign key the four
 * manifests get signatures that both the minisign command and the updater's own check accept.
 * Publish bounds every run; ExpectSignedManifests checks all four signatures, including the
 * signing time between two readings of the clock taken around the run.
 */
#include "check/FileHash.h"
#include "check/Sha256Hash.h"
#include "platform/Clock.h"
#include "servers/ManifestSignature.h"
#include "MinisignTool.h"
#include "servers/Manifests.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>

#include <zip.h>

namespace {

// The manifests that get a ".minisig" file beside them when a key is given.
const QStringList SignedManifests{"/updater.xml", "/update/xbt/updater.xml", "/kestrovanUpdater.xml", "/update/xbt/availability.xml"};

class PublisherTest : public TempFolderTest {
protected:
    QString ReadText(const QString& path) { return DecodeManifestText(ReadBytes(path)); }

    // Runs the publisher; its exit code, with the error output in error.
    int Publish(const QStringList& arguments, QString* error = nullptr)
    {
        QProcess publisher;
        // PUBLISHER is a string macro holding the path of the publisher executable.
        publisher.start(QStringLiteral(PUBLISHER), arguments);
        // Bounded; a password-protected key costs a second or more of key derivation.
        if (!publisher.waitForFinished(300000)) {
            // A run that hangs is killed and reaped so no process outlives the test; -1 keeps it
            // apart from any real exit code.
            publisher.kill();
            publisher.waitForFinished(10000);
            ADD_FAILURE() << "the publisher did not finish";
            return -1;
        }
        if (error)
            *error = QString::fromUtf8(publisher.readAllStandardError());
        // A crash also gives -1, since the exit code means nothing then.
        return publisher.exitStatus() == QProcess::NormalExit ? publisher.exitCode() : -1;
    }

    // Every manifest's signature is accepted by the minisign command and by the updater's check,
    // names the manifest and carries a signing time between the two given.
    void ExpectSignedManifests(const QString& content, const TMinisignKeys& keys, int64_t from, int64_t to)
    {
        for (const QString& manifest : SignedManifests) {
            QString output;
            // The first check: the minisign command accepts the signature with the public key
            // file.
            EXPECT_TRUE(MinisignVerify(keys.PublicKeyFile, content + manifest, &output)) << manifest.toStdString() << ": "
                                                                                         << output.toStdString();
            // The second check: the updater's verifier, given only the public key parsed from its
            // line.
            const TVerifiedSignature verified =
                VerifyManifestSignature(ReadBytes(content + manifest), ReadBytes(content + manifest + ".minisig"),
                                        {ParseSigningKey(keys.PublicKeyLine())});
            // SignedAt must lie in the window of seconds read before and after the publisher ran.
            EXPECT_GE(verified.SignedAt, from);
            EXPECT_LE(verified.SignedAt, to);
            // For "/updater.xml" signed at 1000 the comment must read
            // "timestamp:1000\tfile:/updater.xml\thashed".
            EXPECT_EQ(verified.TrustedComment, QStringLiteral("timestamp:%1\tfile:%2\thashed").arg(verified.SignedAt).arg(manifest));
            EXPECT_NO_THROW(CheckSignedManifestName(verified.TrustedComment.toUtf8(), manifest)) << manifest.toStdString();
        }
    }
};

// The demo catalogue: every manifest entry names a file whose size and checksum it states, and
// every full ZIP holds exactly its product's files.
TEST_F(PublisherTest, ManifestsDescribeThePublishedFilesExactly)
{
    QProcess publisher;
    // Run directly, without a key, so no manifest may get a signature.
    publisher.start(QStringLiteral(PUBLISHER), {"--demo", "--source", PathOf("source"), "--content", PathOf("content")});
    ASSERT_TRUE(publisher.waitForFinished(300000));
    ASSERT_EQ(publisher.exitCode(), 0) << publisher.readAllStandardError().toStdString();
    const QString content = PathOf("content");

    pugi::xml_document scripts;
    ParseManifest(ReadText(content + "/updater.xml"), scripts);
    const TScriptsManifest manifest = ReadScriptsManifest(scripts);
    // At least six products and exactly two updater entries in the demo catalogue.
    EXPECT_GE(manifest.Products.size(), 6);
    EXPECT_EQ(manifest.Updater.size(), 2);
    bool vyrd = false, pellix = false;
    for (const TScriptProduct& product : manifest.Products) {
        vyrd = vyrd || product.Name.startsWith(QLatin1String("Vyrd ("));
        pellix = pellix || product.Name.startsWith(QLatin1String("Pellix"));
        EXPECT_EQ(product.Language, QStringLiteral("en"));
        EXPECT_TRUE(product.Info.contains(u'|') || !product.Info.isEmpty());
        for (const TManifestFile& file : product.Files) {
            // Every file URL is relative to the content folder, so its size and both hashes are
            // read from there.
            EXPECT_EQ(QFileInfo(content + file.Url).size(), file.Size) << file.Url.toStdString();
            EXPECT_EQ(HashText(FileHash(content + file.Url)), file.Hash) << file.Url.toStdString();
            EXPECT_EQ(FileSha256(content + file.Url), file.Sha256) << file.Url.toStdString();
        }
        EXPECT_EQ(HashText(FileHash(content + product.ZipUrl)), product.ZipHash);
        EXPECT_EQ(FileSha256(content + product.ZipUrl), product.ZipSha256);
        EXPECT_EQ(QFileInfo(content + product.ZipUrl).size(), product.ZipSize);
        int error = 0;
        // Opened read-only; encodeName gives the path in the local file system's encoding.
        zip_t* zip = zip_open(QFile::encodeName(content + product.ZipUrl).constData(), ZIP_RDONLY, &error);
        ASSERT_NE(zip, nullptr);
        // The entry count equals the file count, so together with the lookups below the ZIP holds
        // no extra entries.
        EXPECT_EQ(zip_get_num_entries(zip, 0), product.Files.size());
        for (const TManifestFile& file : product.Files) {
            zip_stat_t stat;
            ASSERT_EQ(zip_stat(zip, file.Save.toUtf8().constData(), 0, &stat), 0) << file.Save.toStdString();
            // The CRC stored in the ZIP entry must equal the file's FileHash, compared as a signed
            // 32-bit value.
            EXPECT_EQ(static_cast<int32_t>(stat.crc), FileHash(content + file.Url));
        }
        zip_close(zip);
    }
    EXPECT_TRUE(vyrd && pellix);
    for (const TUpdaterEntry& entry : manifest.Updater)
        EXPECT_EQ(FileSha256(content + entry.Url), entry.Sha256) << entry.Url.toStdString();

    pugi::xml_document bot;
    ParseManifest(ReadText(content + "/update/xbt/updater.xml"), bot);
    const pugi::xml_node project = FindBotProject(bot);
    ASSERT_TRUE(project);
    EXPECT_TRUE(ProjectNews(project).contains(QStringLiteral("http://")));
    // Bot file URLs are relative to "/update/xbt/", not to the content root.
    for (const TManifestFile& file : BotProjectFiles(project)) {
        EXPECT_EQ(HashText(FileHash(content + "/update/xbt/" + file.Url)), file.Hash);
        EXPECT_EQ(FileSha256(content + "/update/xbt/" + file.Url), file.Sha256);
    }

    pugi::xml_document executable;
    ParseManifest(ReadText(content + "/kestrovanUpdater.xml"), executable);
    ASSERT_TRUE(FindBotExecutable(executable, "en").has_value());
    EXPECT_EQ(FileSha256(content + FindBotExecutable(executable, "en")->Url), FindBotExecutable(executable, "en")->Sha256);
    for (const QString& signedManifest : SignedManifests)
        EXPECT_FALSE(QFile::exists(content + signedManifest + ".minisig")) << "unsigned without a key";
    pugi::xml_document availability;
    ParseManifest(ReadText(content + "/update/xbt/availability.xml"), availability);
    // The availability manifest must give a date for the bot project found above.
    EXPECT_TRUE(AvailabilityDate(availability, project).has_value()) << "the same file set";
}

// A key made by "minisign -G -W": the four manifests get signatures that the tool and the
// updater accept; publishing again without the key removes them, as they would not match.
TEST_F(PublisherTest, UnprotectedKeySignsEveryManifest)
{
    // A key without a password, so no password file is needed.
    const TMinisignKeys keys = MinisignGenerate(Folder(), "publisher");
    const QString content = PathOf("content");
    const int64_t before = UnixTimeSeconds();
    QString error;
    ASSERT_EQ(Publish({"--demo", "--source", PathOf("source"), "--content", content, "--sign-key", keys.SecretKeyFile}, &error), 0)
        << error.toStdString();
    ExpectSignedManifests(content, keys, before, UnixTimeSeconds());

    // Published again into the same content folder without --demo or a key: the signatures must
    // go, since the new manifests would not match them.
    ASSERT_EQ(Publish({"--source", PathOf("source"), "--content", content}, &error), 0) << error.toStdString();
    for (const QString& manifest : SignedManifests)
        EXPECT_FALSE(QFile::exists(content + manifest + ".minisig")) << manifest.toStdString();
}

// A password-protected key made by "minisign -G": the publisher opens it with the password file
// and signs what the tool accepts, the tool's own signature with it passes the updater's check,
// and a wrong password stops the publisher before it writes anything.
TEST_F(PublisherTest, PasswordProtectedKeyOfTheTool)
{
    const TMinisignKeys keys = MinisignGenerate(Folder(), "protected", "correct horse");
    // Written with a trailing newline, which the publisher has to accept as the password.
    WriteBytes(PathOf("password"), "correct horse\n");
    WriteBytes(PathOf("wrong"), "wrong horse\n");
    QString error;
    EXPECT_EQ(Publish({"--demo", "--source", PathOf("source"), "--content", PathOf("refused"), "--sign-key", keys.SecretKeyFile,
                       "--sign-password-file", PathOf("wrong")},
                      &error),
              1);
    EXPECT_TRUE(error.contains(QStringLiteral("The password does not open the signing key"))) << error.toStdString();
    // A wrong password stops the run before it creates either folder.
    EXPECT_FALSE(QFile::exists(PathOf("refused"))) << "nothing published";
    EXPECT_FALSE(QFile::exists(PathOf("source"))) << "nothing written";
    // A protected key without a password file is refused, and the error names the option to use.
    EXPECT_EQ(Publish({"--demo", "--source", PathOf("source"), "--content", PathOf("unsigned"), "--sign-key", keys.SecretKeyFile}, &error), 1);
    EXPECT_TRUE(error.contains(QStringLiteral("--sign-password-file"))) << error.toStdString();

    const int64_t before = UnixTimeSeconds();
    ASSERT_EQ(Publish({"--demo", "--source", PathOf("source"), "--content", PathOf("content"), "--sign-key", keys.SecretKeyFile,
                       "--sign-password-file", PathOf("password")},
                      &error),
              0)
        << error.toStdString();
    ExpectSignedManifests(PathOf("content"), keys, before, UnixTimeSeconds());

    const QString manifest = PathOf("content") + "/kestrovanUpdater.xml";
    // The tool signs one manifest itself, replacing the publisher's signature, to show that the
    // updater accepts the tool's own signatures as well.
    MinisignSign(keys, manifest);
    EXPECT_NO_THROW(VerifyManifestSignature(ReadBytes(manifest), ReadBytes(manifest + ".minisig"), {ParseSigningKey(keys.PublicKeyLine())}));
    // The untrusted comment shows which signature is now on disk.
    EXPECT_TRUE(ReadBytes(manifest + ".minisig").startsWith("untrusted comment: signature from minisign secret key"))
        << "signed by the tool this time";
}

}  // namespace
