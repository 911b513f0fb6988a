// The scripts manifest: its updater entries and products with their files.
#include "FuzzSupport.h"
#include "platform/Exceptions.h"
#include "servers/Manifests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pugi::xml_document document;
    // Text that will not parse never reaches ReadScriptsManifest.
    if (!ParseFuzzManifest(FuzzInput(data, size), document))
        return 0;
    try {
        const TScriptsManifest manifest = ReadScriptsManifest(document);
        qsizetype files = 0;
        for (const TScriptProduct& product : manifest.Products)
            files += product.Files.size();
        FuzzCheck(static_cast<size_t>(files) <= document.document_element().select_nodes(".//*").size(), "no file without an element");
        for (const TUpdaterEntry& entry : manifest.Updater)
            FuzzCheck(!entry.FileName().contains(u'/'), "an updater file name has no folder");
    } catch (const Exception&) {
    }
    return 0;
}
