// A trusted public key as the deployment file gives it.
#include "FuzzSupport.h"
#include "platform/Exceptions.h"
#include "servers/ManifestSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const TSigningKey key = ParseSigningKey(QString::fromUtf8(FuzzInput(data, size)));
        FuzzCheck(IsKeyIdText(key.KeyIdText()), "a key id is 1 to 16 upper-case hexadecimal digits");
    } catch (const Exception&) {
    }
    return 0;
}
