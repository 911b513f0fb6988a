// The settings file as the program loads it at start: every typed read of the key table's
// settings, a product's ignore list, and one write that must read back.
#include "FuzzSupport.h"
#include "platform/Exceptions.h"
#include "shell/LocalSettingsUnit.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = FuzzScratchPath(QStringLiteral("updaterConfig.xml"));
    WriteFuzzFile(file, FuzzInput(data, size));
    try {
        TLocalSettings settings(file);
        (void)settings.ReadString(QStringLiteral("Language"), QStringLiteral("Current"), QStringLiteral("English"));
        (void)settings.ReadInteger(QStringLiteral("Window"), QStringLiteral("Left"), -1);
        (void)settings.ReadBool(QStringLiteral("Startup"), QStringLiteral("AutoCheck"), true);
        QStringList ignored;
        settings.FilesToIgnore(QStringLiteral("en"), QStringLiteral("Kestrovan(en)"), ignored);
        if (!settings.ConfigXml().document_element())
            return 0;
        const QString value = QStringLiteral("x\u00e9\U0001F600 <&>\"");
        settings.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Value"), value);
        FuzzCheck(TLocalSettings(file).ReadString(QStringLiteral("Fuzz"), QStringLiteral("Value"), {}) == value,
                  "a saved value reads back");
    } catch (const Exception&) {
    }
    return 0;
}
