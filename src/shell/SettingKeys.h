#pragma once

#include <QString>

// Every setting of the settings file: its section, key and default, in one place.
struct TIntegerSetting {
    const char* Section;
    const char* Key;
    int Default;
};

struct TBoolSetting {
    const char* Section;
    const char* Key;
    bool Default;
};

namespace SettingKeys {

inline constexpr TIntegerSetting Language{"Interface", "Language", 0};
inline constexpr TIntegerSetting CloseAction{"Interface", "CloseAction", 0};
inline constexpr TBoolSetting AutoCheck{"Updates", "AutoCheck", true};
inline constexpr TIntegerSetting ManualServer{"ServerSelection", "ManualServer", 0};

inline constexpr char ServerSelectionSection[] = "ServerSelection";
inline constexpr int ChosenServerDefault = -1;
inline constexpr int ChosenServerCheckedDefault = 0;
// "0Server", "1Server": the server chosen automatically for a server group; "0Checked", "1Checked": when.
inline QString ChosenServerKey(int group)
{
    return QString::number(group) + QStringLiteral("Server");
}
inline QString ChosenServerCheckedKey(int group)
{
    return QString::number(group) + QStringLiteral("Checked");
}

// Keyed by a product's folder key; the download folder defaults to the updater's folder.
inline constexpr char DownloadFoldersSection[] = "DownloadFolders";
inline constexpr char FullZipProductsSection[] = "FullZipProducts";
inline constexpr bool FullZipDefault = true;

// Keyed by language, product folder and product name joined by "|".
inline constexpr char TrackedProductsSection[] = "TrackedProducts";
inline constexpr bool TrackedDefault = false;

// The newest signing time (Unix seconds, decimal text) accepted for a signed manifest, keyed by
// the lower-case group host followed by the manifest's path; none accepted yet reads as 0.
inline constexpr char ManifestSignaturesSection[] = "ManifestSignatures";
inline QString ManifestSignedAtKey(const QString& host, const QString& path)
{
    return host.toLower() + path;
}

}  // namespace SettingKeys
