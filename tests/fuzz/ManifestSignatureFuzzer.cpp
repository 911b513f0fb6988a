// A manifest's signature file: its four lines, the check against a trusted key over a fixed
// manifest (the corpus holds a valid signature of it), and the signing time of a trusted comment.
#include "FuzzSupport.h"
#include "platform/Exceptions.h"
#include "servers/ManifestSignature.h"

namespace {

const QByteArray SignedManifest = "<Config><Products/></Config>";

const QList<TSigningKey>& TrustedKeys()
{
    static const QList<TSigningKey> keys{ParseSigningKey(QStringLiteral("RWSQ321WZhDugNrJ2OD2wqtsPCKWRmqFwyi9ozy4a395DS0GQlwsMdWM"))};
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzInput(data, size);
    try {
        const TManifestSignature signature = ParseManifestSignature(input);
        FuzzCheck(IsKeyIdText(signature.KeyIdText()), "a key id is 1 to 16 upper-case hexadecimal digits");
    } catch (const Exception&) {
    }
    for (const QByteArray& manifest : {SignedManifest, SignedManifest + ' '}) {
        try {
            const TVerifiedSignature verified = VerifyManifestSignature(manifest, input, TrustedKeys());
            FuzzCheck(manifest == SignedManifest, "a changed manifest never verifies");
        } catch (const Exception&) {
        }
    }
    try {
        (void)SigningTimeOf(input);
    } catch (const Exception&) {
    }
    return 0;
}
