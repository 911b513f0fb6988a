// The bot executable manifest: the entry of a language.
#include "FuzzSupport.h"
#include "servers/Manifests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pugi::xml_document document;
    if (!ParseFuzzManifest(FuzzInput(data, size), document))
        return 0;
    // The lookup runs for "en" and again for an empty language, so both paths are fuzzed on each
    // input.
    for (const QString& language : {QStringLiteral("en"), QString()}) {
        // A found entry must carry the name of its element.
        if (const std::optional<TManifestFile> entry = FindBotExecutable(document, language))
            FuzzCheck(!entry->ElementName.isEmpty(), "an entry is an element");
    }
    return 0;
}
