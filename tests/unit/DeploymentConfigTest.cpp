/*
 * Tests LoadDeploymentConfig, which reads a deployment XML file on top of built-in defaults. A
 * missing file yields the same values as DefaultDeploymentConfig. Otherwise the port attribute and
 * each host, link and promo line given in the file replace only their own entries, and unknown
 * elements are skipped. A file that cannot be read or parsed raises an Exception whose message
 * names its path. Signing keys come only from signing-key elements; each may be a whole public key
 * file or its base64 line. Any key that cannot be parsed makes the load fail.
 */
#include "shell/DeploymentConfig.h"
#include "platform/Exceptions.h"
#include "MinisignTool.h"
#include "TestFiles.h"

#include <QDir>

namespace {

class DeploymentConfigTest : public TempFolderTest {};

TEST_F(DeploymentConfigTest, MissingFileGivesTheBuiltInDefaults)
{
    // A missing file is not an error; only the default values are expected.
    const TDeploymentConfig config = LoadDeploymentConfig(PathOf("deployment.xml"));
    const TDeploymentConfig defaults = DefaultDeploymentConfig();
    EXPECT_EQ(config.Port, defaults.Port);
    EXPECT_EQ(config.Hosts.ScriptsServer1, defaults.Hosts.ScriptsServer1);
    // Only non-empty is checked here, so these defaults carry real values.
    EXPECT_FALSE(config.Hosts.Server2.isEmpty());
    EXPECT_FALSE(config.Link("website").isEmpty());
}

TEST_F(DeploymentConfigTest, ElementsOverrideOneByOne)
{
    WriteBytes(PathOf("deployment.xml"), R"(<?xml version="1.0"?>
<deployment port="8080">
  <host role="scripts-server1">127.0.0.1</host>
  <host role="server3"> 127.0.0.4 </host>
  <link role="website">http://127.0.0.1:8080</link>
  <unknown>ignored</unknown>
  <promo-line>First line</promo-line>
  <promo-line>Second line</promo-line>
</deployment>)");
    // The server3 text is padded with spaces in the file; it is expected trimmed.
    const TDeploymentConfig config = LoadDeploymentConfig(PathOf("deployment.xml"));
    const TDeploymentConfig defaults = DefaultDeploymentConfig();
    EXPECT_EQ(config.Port, 8080);
    EXPECT_EQ(config.Hosts.ScriptsServer1, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(config.Hosts.Server3, QStringLiteral("127.0.0.4"));
    // Hosts the file does not name keep their defaults.
    EXPECT_EQ(config.Hosts.BotServer1, defaults.Hosts.BotServer1);
    EXPECT_EQ(config.Hosts.Server2, defaults.Hosts.Server2);
    EXPECT_EQ(config.Link("website"), QStringLiteral("http://127.0.0.1:8080"));
    // A link role the file does not mention falls back to its default.
    EXPECT_EQ(config.Link("discord"), defaults.Link("discord"));
    // Promo lines are collected in file order, one entry per element.
    EXPECT_EQ(config.PromoLines, (QStringList{"First line", "Second line"}));
}

TEST_F(DeploymentConfigTest, UnusableFileRaisesAnErrorNamingIt)
{
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"not well-formed", "<deployment><host></deployment>"},
        {"wrong root", "<config/>"},
        {"bad port", "<deployment port=\"http\"/>"},
        {"empty", ""},
    };
    // Each malformed file must fail with a message naming the file, including an empty one and a
    // wrong root element.
    for (const auto& c : cases) {
        WriteBytes(PathOf("deployment.xml"), c.Bytes);
        try {
            LoadDeploymentConfig(PathOf("deployment.xml"));
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().contains(PathOf("deployment.xml"))) << c.Name;
        }
    }
    QFile::remove(PathOf("deployment.xml"));
    QDir().mkdir(PathOf("deployment.xml"));  // exists but cannot be read as a file
    // Only the exception type is checked when the path is a folder.
    EXPECT_THROW(LoadDeploymentConfig(PathOf("deployment.xml")), Exception);
}

// A pinned key is read from its base64 line or from the whole public key file; several keys may
// be pinned for a key change. A key that cannot be read must stop the start, never turn signing off.
TEST_F(DeploymentConfigTest, SigningKeysArePinnedOrTheFileIsRefused)
{
    // With no file there is no pinned key; that is allowed, unlike a key that fails to parse.
    EXPECT_TRUE(LoadDeploymentConfig(PathOf("deployment.xml")).SigningKeys.isEmpty()) << "no file, no key";
    const TMinisignKeys first = MinisignGenerate(Folder(), "first");
    const TMinisignKeys second = MinisignGenerate(Folder(), "second");
    // The first key is embedded as the whole public key file, the second as its bare line padded
    // with spaces; both forms must parse.
    WriteBytes(PathOf("deployment.xml"), "<deployment>\n  <signing-key>" + ReadBytes(first.PublicKeyFile) + "</signing-key>\n"
                                         "  <signing-key> " + second.PublicKeyLine().toLatin1() + " </signing-key>\n</deployment>");
    const TDeploymentConfig config = LoadDeploymentConfig(PathOf("deployment.xml"));
    ASSERT_EQ(config.SigningKeys.size(), 2);
    // Loaded keys are compared with what ParseSigningKey makes of the same lines, in file order.
    EXPECT_EQ(config.SigningKeys[0].PublicKey, ParseSigningKey(first.PublicKeyLine()).PublicKey);
    EXPECT_EQ(config.SigningKeys[1].KeyId, ParseSigningKey(second.PublicKeyLine()).KeyId);
    EXPECT_TRUE(DefaultDeploymentConfig().SigningKeys.isEmpty());

    // An empty element, text that is not a key, and the secret key file are each refused. Each
    // message must name the file and mention the signing key.
    for (const QByteArray& key : {QByteArray(), QByteArray("RWQ-not-a-key"), ReadBytes(first.SecretKeyFile)}) {
        WriteBytes(PathOf("deployment.xml"), "<deployment><signing-key>" + key + "</signing-key></deployment>");
        try {
            LoadDeploymentConfig(PathOf("deployment.xml"));
            ADD_FAILURE() << "accepted: " << key.constData();
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().contains(PathOf("deployment.xml")) && error.Message().contains(QStringLiteral("signing key")))
                << error.Message().toStdString();
        }
    }
}

}  // namespace
