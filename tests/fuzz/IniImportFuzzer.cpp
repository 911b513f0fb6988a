// The old INI file imported into the settings: the encoding by byte-order mark, the reader, and
// the import, which keeps what the settings already hold and deletes the INI file.
#include "FuzzSupport.h"
#include "platform/Exceptions.h"
#include "shell/IniFileReader.h"
#include "shell/LocalSettingsUnit.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString ini = FuzzScratchPath(QStringLiteral("language.ini"));
    const QString config = FuzzScratchPath(QStringLiteral("ini-updaterConfig.xml"));
    WriteFuzzFile(ini, FuzzInput(data, size));
    QFile::remove(config);
    try {
        const QList<TIniSection> sections = ReadIniFile(ini);
        for (const TIniSection& section : sections)
            for (const auto& [key, value] : section.Values)
                FuzzCheck(!key.isEmpty() && !key.contains(u'\n') && !value.contains(u'\n'), "one key and value per line");

        TLocalSettings settings(config);
        settings.WriteString(QStringLiteral("Kept"), QStringLiteral("Value"), QStringLiteral("before"));
        settings.MigrateIni(ini);
        FuzzCheck(!QFile::exists(ini), "the imported file is deleted");
        FuzzCheck(settings.ReadString(QStringLiteral("Kept"), QStringLiteral("Value"), {}) == QLatin1String("before"),
                  "the import keeps what the settings hold");
        // The first value of a key wins, as the settings hold it after the import.
        const TLocalSettings reread(config);
        for (const TIniSection& section : sections) {
            if (section.Name.compare(QLatin1String("Kept"), Qt::CaseInsensitive) == 0 || section.Values.isEmpty())
                continue;
            const QString key = section.Values.first().first;
            if (section.Name.contains(QChar(0)) || key.contains(QChar(0)))
                continue;  // the settings file's attributes end at a NUL
            FuzzCheck(reread.ReadString(section.Name, key, QStringLiteral("\x01missing")) != QLatin1String("\x01missing"),
                      "an imported key is in the settings");
        }
    } catch (const Exception&) {
    }
    return 0;
}
