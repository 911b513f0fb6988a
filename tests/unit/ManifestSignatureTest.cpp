/*
 * Tests the minisign-format checks on the update manifest. ParseSigningKey reads a public key.
 * VerifyManifestSignature checks a four-line signature file against a list of trusted keys and
 * returns the signing time, key id and trusted comment. SigningTimeOf reads the timestamp field,
 * and CheckSignedManifestName compares the comment's file field with the fetched path. The fixture
 * makes real keys and signatures with the minisign command, so the checks are run against the
 * tool's own output; in the tampering test each refusal must also be a single sentence with a
 * capital first and a full stop last.
 */
#include "servers/ManifestSignature.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "MinisignTool.h"
#include "TestFiles.h"

#include <QRegularExpression>

namespace {

const QByteArray Manifest = "<Config><Updater/><Products><Product name=\"Pellix\" language=\"en\"/></Products></Config>\n";

// Two key pairs made by the minisign command, and the manifest signed by the first.
class ManifestSignatureTest : public TempFolderTest {
protected:
    // Signing is bracketed by two clock readings, so the signature's timestamp can be checked to
    // lie between them.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        FKeys = MinisignGenerate(Folder(), "first");
        FOtherKeys = MinisignGenerate(Folder(), "second");
        WriteBytes(PathOf("updater.xml"), Manifest);
        FSignedAfter = UnixTimeSeconds();
        MinisignSign(FKeys, PathOf("updater.xml"));
        FSignedBefore = UnixTimeSeconds();
        FSignature = ReadBytes(PathOf("updater.xml.minisig"));
        ASSERT_FALSE(FSignature.isEmpty());
    }

    // The keys are parsed from the public key line the tool wrote.
    TSigningKey Key() const { return ParseSigningKey(FKeys.PublicKeyLine()); }
    TSigningKey OtherKey() const { return ParseSigningKey(FOtherKeys.PublicKeyLine()); }

    // The tool's signature of the manifest's bytes under another file name.
    QByteArray ToolSignature(const TMinisignKeys& keys, const QStringList& extra = {})
    {
        // Signs an identical copy under another name, so its trusted comment names copy.xml; extra
        // passes options to the tool, such as -l or -t.
        WriteBytes(PathOf("copy.xml"), Manifest);
        MinisignSign(keys, PathOf("copy.xml"), extra);
        return ReadBytes(PathOf("copy.xml.minisig"));
    }

    TMinisignKeys FKeys;
    TMinisignKeys FOtherKeys;
    QByteArray FSignature;
    int64_t FSignedAfter = 0;
    int64_t FSignedBefore = 0;
};

// Replaces one line of a signature file, counting from 0; splitting on '\n' keeps a trailing empty
// element, so the final newline survives the join.
QByteArray ReplaceLine(const QByteArray& signature, int index, const QByteArray& line)
{
    QList<QByteArray> lines = signature.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

// The signature line with its first two bytes, the algorithm, replaced.
QByteArray WithAlgorithm(const QByteArray& signature, const QByteArray& algorithm)
{
    QByteArray bytes = QByteArray::fromBase64(signature.split('\n')[1]);
    bytes.replace(0, 2, algorithm);
    return ReplaceLine(signature, 1, bytes.toBase64());
}

TEST_F(ManifestSignatureTest, SignatureOfTheToolIsAcceptedWithItsTimeAndKeyId)
{
    const TVerifiedSignature verified = VerifyManifestSignature(Manifest, FSignature, {Key()});
    EXPECT_GE(verified.SignedAt, FSignedAfter);
    EXPECT_LE(verified.SignedAt, FSignedBefore);
    // The tool's trusted comment holds a tab-separated "file:" field naming the file it signed.
    EXPECT_TRUE(verified.TrustedComment.contains(QStringLiteral("\tfile:updater.xml"))) << verified.TrustedComment.toStdString();
    // The tool names the key in the comment of its public key file.
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(FKeys.PublicKeyFile)).contains(QStringLiteral("public key ") + verified.KeyIdText))
        << verified.KeyIdText.toStdString();

    // The whole public key file reads as the same key; CR LF line ends read as LF.
    EXPECT_EQ(ParseSigningKey(QString::fromUtf8(ReadBytes(FKeys.PublicKeyFile))).PublicKey, Key().PublicKey);
    QByteArray crlf = FSignature;
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(VerifyManifestSignature(Manifest, crlf, {Key()}).SignedAt, verified.SignedAt);
    // During a key change a deployment trusts both keys; the one the signature names is used.
    EXPECT_EQ(VerifyManifestSignature(Manifest, FSignature, {OtherKey(), Key()}).KeyIdText, Key().KeyIdText());
}

TEST_F(ManifestSignatureTest, TamperedForeignOrUnreadableSignaturesAreRefusedWithAClearSentence)
{
    QByteArray changedComment = FSignature;
    // A digit inserted after "timestamp:" changes the trusted comment without signing it again, so
    // the check over the comment fails.
    changedComment.replace("timestamp:", "timestamp:9");
    // Keeps the first key's id but uses the other key's bytes, so the key found by id does not
    // verify the signature.
    TSigningKey sameIdOtherKey = Key();
    sameIdOtherKey.PublicKey = OtherKey().PublicKey;
    QByteArray garbled = FSignature;
    // Puts '*', which is not base64, inside the signature line.
    garbled[garbled.indexOf('\n') + 20] = '*';

    const struct {
        const char* Name;
        QByteArray Manifest;
        QByteArray Signature;
        QList<TSigningKey> Keys;
        const char* Expected;
    } cases[] = {
        {"another key's signature", Manifest, ToolSignature(FOtherKeys), {Key()}, "which this installation does not trust"},
        {"no trusted key", Manifest, FSignature, {}, "which this installation does not trust (it trusts no key)"},
        {"changed manifest, old signature", Manifest + " ", FSignature, {Key()}, "does not match its signature"},
        {"key id of the trusted key, other key", Manifest, FSignature, {sameIdOtherKey}, "does not match its signature"},
        {"changed trusted comment", Manifest, changedComment, {Key()}, "trusted comment of the manifest signature was changed"},
        {"legacy algorithm", Manifest, ToolSignature(FKeys, {"-l"}), {Key()}, "legacy minisign algorithm"},
        {"unknown algorithm", Manifest, WithAlgorithm(FSignature, "EX"), {Key()}, "unknown algorithm"},
        {"no signing time", Manifest, ToolSignature(FKeys, {"-t", "release 5"}), {Key()}, "carries no signing time"},
        {"empty", Manifest, "", {Key()}, "signature is empty"},
        {"an error page", Manifest, "<html><body>Not found</body></html>\n", {Key()}, "not in the minisign format"},
        {"two lines only", Manifest, FSignature.left(FSignature.indexOf("\ntrusted comment:") + 1), {Key()}, "incomplete"},
        {"cut in the last line", Manifest, FSignature.left(FSignature.size() - 20), {Key()}, "cannot be read"},
        {"garbled signature line", Manifest, garbled, {Key()}, "signature line cannot be read"},
        {"extra line", Manifest, FSignature + "more\n", {Key()}, "more than four lines"},
    };
    // Every case must be refused; a case that is accepted is reported by name and the loop goes
    // on.
    for (const auto& c : cases) {
        try {
            VerifyManifestSignature(c.Manifest, c.Signature, c.Keys);
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const Exception& error) {
            const std::string message = error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.Expected))) << c.Name << ": " << message;
            EXPECT_TRUE(error.Message().front().isUpper() && error.Message().endsWith(u'.')) << c.Name << ": " << message;
        }
    }
}

TEST(SigningKeyTest, TextsThatAreNoPublicKeyAreRefused)
{
    const struct {
        const char* Name;
        QString Text;
        const char* Expected;
    } cases[] = {
        {"empty", "", "is empty"},
        {"only a comment", "untrusted comment: minisign public key 0000000000000000\n", "is empty"},
        {"not base64", "RWQ*notbase64", "not base64"},
        {"too short", QByteArray("Ed12345678").toBase64(), "wrong length or algorithm"},
        {"secret key line", QByteArray("Ed\0\0B2", 6).append(152, 'x').toBase64(), "wrong length or algorithm"},
        {"other algorithm", QByteArray("XX").append(40, 'k').toBase64(), "wrong length or algorithm"},
        {"two key lines", QByteArray("Ed").append(40, 'k').toBase64() + "\n" + QByteArray("Ed").append(40, 'j').toBase64(),
         "more than one key line"},
    };
    // A public key decodes to 42 bytes (two-byte algorithm, eight-byte id, 32 key bytes), so 10
    // bytes, a 158-byte secret key line and 42 bytes under another algorithm are all refused for
    // length or algorithm.
    for (const auto& c : cases) {
        try {
            ParseSigningKey(c.Text);
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.Expected))) << c.Name << ": " << error.Message().toStdString();
        }
    }
    // The id bytes 01 to 08, read little-endian, form 0x0807060504030201, which prints in hex
    // without its leading zero as 807060504030201.
    const TSigningKey key = ParseSigningKey(QString::fromLatin1(QByteArray("Ed\x01\x02\x03\x04\x05\x06\x07\x08").append(32, 'k').toBase64()));
    EXPECT_EQ(key.KeyIdText(), QStringLiteral("807060504030201")) << "printed as the tool prints it: a little-endian number without leading zeros";
}

TEST(SigningTimeTest, TimestampFieldOfTheTrustedComment)
{
    // The timestamp field may stand anywhere among the tab-separated fields.
    EXPECT_EQ(SigningTimeOf("timestamp:1700000000\tfile:updater.xml\thashed"), 1700000000);
    EXPECT_EQ(SigningTimeOf("file:updater.xml\ttimestamp:5"), 5);
    // Refused are an empty, non-numeric, negative, space-led or overflowing value and comments
    // with no "timestamp:" field; "time:5" does not count as one.
    for (const QByteArray& comment : {QByteArray("timestamp:"), QByteArray("timestamp:12a"), QByteArray("timestamp:-5"),
                                     QByteArray("timestamp: 5"), QByteArray("timestamp:99999999999999999999"),
                                     QByteArray("file:x\thashed"), QByteArray("time:5")})
        EXPECT_THROW(SigningTimeOf(comment), Exception) << comment.constData();
}

// The "file:" field names the manifest the signature was made for: as a path from the server's
// root it must be the fetched manifest's path; as a bare file name (the minisign tool's default)
// its file name. Without the field any manifest may carry the signature.
TEST(SignedManifestNameTest, TheFileFieldMustNameTheFetchedManifest)
{
    const struct {
        QByteArray Comment;
        QString Path;
        bool Accepted;
    } cases[] = {
        {"timestamp:5", "/updater.xml", true},
        {"timestamp:5\tfile:/updater.xml\thashed", "/updater.xml", true},
        {"timestamp:5\tfile:/updater.xml\thashed", "/updater.xml?v=2", true},
        {"timestamp:5\tfile:/update/xbt/updater.xml\thashed", "/update/xbt/updater.xml", true},
        {"timestamp:5\tfile:updater.xml\thashed", "/updater.xml", true},
        {"timestamp:5\tfile:updater.xml\thashed", "/update/xbt/updater.xml", true},
        {"timestamp:5\tfile:/update/xbt/updater.xml\thashed", "/updater.xml", false},
        {"timestamp:5\tfile:/updater.xml\thashed", "/update/xbt/updater.xml", false},
        {"timestamp:5\tfile:availability.xml\thashed", "/update/xbt/updater.xml", false},
        {"timestamp:5\tfile:xbt/updater.xml\thashed", "/update/xbt/updater.xml", false},
        {"timestamp:5\tfile:/Updater.xml\thashed", "/updater.xml", false},
        {"timestamp:5\tfile:\thashed", "/updater.xml", false},
    };
    // A query such as "?v=2" does not stop /updater.xml from matching, a bare name must match the
    // last path segment, a partial path such as xbt/updater.xml matches nothing, and case matters.
    for (const auto& c : cases) {
        try {
            // Raises when the file field names another manifest; accepted cases must not reach the
            // catch.
            CheckSignedManifestName(c.Comment, c.Path);
            EXPECT_TRUE(c.Accepted) << c.Comment.constData() << " for " << c.Path.toStdString();
        } catch (const Exception& error) {
            EXPECT_FALSE(c.Accepted) << c.Comment.constData() << " for " << c.Path.toStdString() << ": " << error.Message().toStdString();
        }
    }
}

}  // namespace
