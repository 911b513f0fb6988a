// The availability file against a bot manifest: input is the availability file, a line "=====",
// then the bot manifest (the bot manifest of the corpus when absent).
#include "FuzzSupport.h"
#include "servers/Manifests.h"

namespace {

const QByteArray DefaultBotManifest =
    "<Projects><PR0><PName Value=\"Kestrovan(en)\"/><FILE0 UrlName=\"/a.dll\" SaveName=\"a.dll\" Size=\"3\" "
    "Hash=\"1\"/></PR0></Projects>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [availabilityBytes, botBytes] = SplitFuzzInput(FuzzInput(data, size), "\n=====\n");
    pugi::xml_document availability;
    pugi::xml_document bot;
    if (!ParseFuzzManifest(availabilityBytes, availability) ||
        !ParseFuzzManifest(botBytes.isEmpty() ? DefaultBotManifest : botBytes, bot))
        return 0;
    const pugi::xml_node project = FindBotProject(bot);
    if (const std::optional<QString> date = AvailabilityDate(availability, project))
        (void)date->size();
    return 0;
}
