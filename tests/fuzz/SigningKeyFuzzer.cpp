// A trusted public key as the deployment file gives it.
#include "FuzzSupport.h"
#include "platform/Exceptions.h"
#include "servers/ManifestSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const TSigningKey key = ParseSigningKey(QString::fromUtf8(FuzzInput(data, size)));
        FuzzCheck(key.KeyIdText().size() == 16, "a key id is 16 hexadecimal digits");
    } catch (const Exception&) {
    }
    return 0;
}
