#pragma once

#include <QString>
#include <QStringList>

#include "SettingKeys.h"

#include <pugixml.hpp>

// The settings file "Settings/updaterConfig.xml": typed settings by section and key, and the
// per-product lists of files the user chose not to update. Every write saves the whole file
// through a checked temporary copy. GUI thread only.
// The window and the headless program may share the file: a write first takes in what the other
// wrote since this store last read or wrote the file, under a short lock beside the file, so that
// neither loses the other's settings.
class TLocalSettings final {
public:
    // Creates the file with an empty skeleton, through the temporary copy like every save, when it
    // is missing or has no bytes (logged); raises the parser's error when the file is not
    // well-formed (the file keeps its bytes).
    explicit TLocalSettings(const QString& configFile);
    TLocalSettings(const TLocalSettings&) = delete;
    TLocalSettings& operator=(const TLocalSettings&) = delete;

    const QString& ConfigFile() const { return FConfigFile; }
    const pugi::xml_document& ConfigXml() const { return FConfigXml; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    int Read(const TIntegerSetting& setting) const { return ReadInteger(setting.Section, setting.Key, setting.Default); }
    bool Read(const TBoolSetting& setting) const { return ReadBool(setting.Section, setting.Key, setting.Default); }
    void Write(const TIntegerSetting& setting, int value) { WriteInteger(setting.Section, setting.Key, value); }
    void Write(const TBoolSetting& setting, bool value) { WriteBool(setting.Section, setting.Key, value); }

    // Reads the file again when another program changed it since this store last read or wrote
    // it; true when it did. A file that cannot be read or parsed now leaves the settings as they
    // were.
    bool ReloadIfChanged();

    // Imports the settings of an old INI file that the XML does not have yet, then deletes it.
    void MigrateIni(const QString& fileName);

    void FilesToIgnore(const QString& langId, const QString& productName, QStringList& files) const;
    void AddFileIgnore(const QString& langId, const QString& productName, const QString& fileName);
    void DeleteFileIgnore(const QString& langId, const QString& productName, const QString& fileName);

private:
    pugi::xml_node FindSetting(const QString& section, const QString& key, bool create);
    pugi::xml_node FindSetting(const QString& section, const QString& key) const;
    pugi::xml_node FindProduct(const QString& langId, const QString& productName) const;
    void SaveSettings();
    // Takes the other program's changes in, applies the change and, when it says so, saves; under
    // the write lock.
    template <typename TChange>
    void Change(TChange change);
    // Puts the bytes in place of the settings file through the temporary copy ".tmp", read back
    // first when asked, so that the file is always one whole version.
    void ReplaceSettingsFile(const QByteArray& bytes, bool checkCopy);

    QString FConfigFile;
    pugi::xml_document FConfigXml;
    QByteArray FFileBytes;  // the file as this store last read or wrote it
};

// The skeleton of a new settings file, byte for byte.
inline constexpr char SettingsSkeleton[] = "<config>\r\n  <products>\r\n  </products>\r\n</config>";
