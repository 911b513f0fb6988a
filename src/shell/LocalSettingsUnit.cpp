/*
 * Keeps the program's settings in an XML file and applies each change to the latest version on
 * disk. The constructor writes a skeleton when the file is missing or empty, then keeps both the
 * parsed document and the raw bytes. ReloadIfChanged compares those bytes with the file to pick up
 * writes of other programs. Every write goes through Change, which takes the lock file, reloads,
 * applies the edit and, when the edit asks for it, calls SaveSettings. SaveSettings serialises the
 * document, writes and checks a temporary copy and moves it over the file.
 */
#include "LocalSettingsUnit.h"

#include "Diagnostics.h"
#include "IniFileReader.h"
#include "UiLanguages.h"
#include "platform/AtomicReplace.h"
#include "platform/Exceptions.h"
#include "platform/FileOperations.h"
#include "platform/WritableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringDecoder>

#include <cstring>
#include <limits>
#include <optional>

namespace {

// The declaration is kept as a node, so SaveSettings finds it as the first child and updates it
// instead of adding a second one.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_declaration;

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

QString Text(const char* utf8)
{
    // QString::fromUtf8 would drop a leading U+FEFF: a value keeps every character it was given.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8));
}

QString ParseErrorText(const QString& file, const pugi::xml_parse_result& result)
{
    return QStringLiteral("%1: %2 (at byte %3)").arg(file, Text(result.description())).arg(result.offset);
}

// The whole file is read into memory, and a failure to open it raises with the file name.
QByteArray ReadFileBytes(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("%1: %2").arg(file, input.errorString()));
    return input.readAll();
}

void ParseDocument(pugi::xml_document& document, const QByteArray& bytes, const QString& file)
{
    // encoding_auto lets pugixml detect the encoding from a byte-order mark or the declaration,
    // whereas SaveSettings always writes UTF-8.
    const pugi::xml_parse_result result = document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                                                               ParseOptions, pugi::encoding_auto);
    if (!result)
        throw Exception(ParseErrorText(file, result));
}

void LoadDocument(pugi::xml_document& document, const QString& file)
{
    ParseDocument(document, ReadFileBytes(file), file);
}

// A write of another program takes milliseconds: a write waits at most this long for the lock and
// then goes ahead without it rather than fail, and a lock this old is left over (its program
// ended before it could write the lock's contents) whoever holds it.
constexpr int WriteLockWaitMs = 5000;
constexpr int WriteLockStaleMs = 30000;

// Compares byte by byte and folds only "A" to "Z", so "General" matches "general". Non-ASCII bytes
// must match exactly, and lengths are compared in bytes.
bool SameAsciiText(const char* stored, const QByteArray& wanted)
{
    const size_t length = std::strlen(stored);
    if (length != static_cast<size_t>(wanted.size()))
        return false;
    for (size_t i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(stored[i]);
        const auto b = static_cast<unsigned char>(wanted[static_cast<qsizetype>(i)]);
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
        if (fold(a) != fold(b))
            return false;
    }
    return true;
}

// The decimal integer of a setting's text, or nothing for anything else.
std::optional<int> ParseInteger(const QString& text)
{
    bool ok = false;
    // Only base 10 is accepted. "3000000000" lies outside int and gives nothing, as do "" and
    // "12abc", so the reader falls back to the default.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// Writes a temporary copy through our own file, which never follows a link planted at the
// copy's fixed name.
void WriteTemporaryCopy(const QString& path, const QByteArray& bytes)
{
    TWritableFile file;
    int error = file.Create(path);
    if (error == 0)
        error = file.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
    // Close always runs; a write error takes precedence over a close error, and either one raises
    // with the system's message.
    if (const int closeError = file.Close(); error == 0)
        error = closeError;
    if (error != 0)
        RaiseLastOSError(error);
}

// Collects pugixml's output in memory, so the exact bytes can be written and then remembered as
// FFileBytes.
class TByteWriter final : public pugi::xml_writer {
public:
    QByteArray Bytes;
    void write(const void* data, size_t size) override { Bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size)); }
};

// Returns the first child with that name, or a new one appended last.
pugi::xml_node ChildOrAppend(pugi::xml_node parent, const char* name)
{
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}

}  // namespace

TLocalSettings::TLocalSettings(const QString& configFile) : FConfigFile(configFile)
{
    const QFileInfo info(configFile);
    // No bytes hold no settings: a first start that was killed while writing the skeleton.
    const bool empty = info.exists() && info.isFile() && info.size() == 0;
    if (empty)
        LogDiagnostics(QStringLiteral("settings file was empty and is written anew: ") + configFile);
    // A missing or empty file gets the skeleton without the parse check. mkdir creates only the
    // last folder of the path.
    if (!info.exists() || empty) {
        QDir().mkdir(info.absolutePath());
        ReplaceSettingsFile(QByteArray(SettingsSkeleton, sizeof SettingsSkeleton - 1), false);
    }
    // The bytes read back become the baseline that ReloadIfChanged compares against. A parse
    // failure raises from the constructor.
    FFileBytes = ReadFileBytes(configFile);
    ParseDocument(FConfigXml, FFileBytes, configFile);
}

bool TLocalSettings::ReloadIfChanged()
{
    QByteArray bytes;
    pugi::xml_document document;
    try {
        bytes = ReadFileBytes(FConfigFile);
        // Unchanged bytes skip parsing. A read or parse failure keeps the current document and is
        // only logged.
        if (bytes == FFileBytes)
            return false;
        ParseDocument(document, bytes, FConfigFile);
    } catch (const Exception& error) {
        LogDiagnostics(QStringLiteral("settings file not read again: ") + error.Message());
        return false;
    }
    // A parsed file without a root element is not taken over. FFileBytes stays as it was, so the
    // next call reads and checks the file again.
    if (!document.document_element())
        return false;
    // The bytes are stored only after the document is reset, so the two always describe the same
    // content.
    FConfigXml.reset(document);
    FFileBytes = bytes;
    return true;
}

template <typename TChange>
void TLocalSettings::Change(TChange change)
{
    // The lock file is released when writeLock leaves scope, after the save.
    QLockFile writeLock(FConfigFile + QStringLiteral(".lock"));
    writeLock.setStaleLockTime(WriteLockStaleMs);
    // A failed tryLock is only logged; the reload and the write below run whether or not the lock
    // was taken.
    if (!writeLock.tryLock(WriteLockWaitMs))
        LogDiagnostics(QStringLiteral("settings written without the write lock: ") + FConfigFile);
    // Reloading under the lock applies the change to what other programs last wrote, so their
    // changes are not overwritten from an old copy.
    ReloadIfChanged();
    // The edit returns whether anything needs saving; false skips the write entirely.
    if (change())
        SaveSettings();
}

pugi::xml_node TLocalSettings::FindSetting(const QString& section, const QString& key) const
{
    // Without a preferences element, every setting reads as absent.
    const pugi::xml_node preferences = FConfigXml.document_element().child("preferences");
    if (!preferences)
        return {};
    const QByteArray wantedSection = Utf8(section);
    const QByteArray wantedKey = Utf8(key);
    for (pugi::xml_node setting : preferences.children()) {
        if (setting.type() != pugi::node_element)
            continue;
        // Section and name both match without regard to ASCII case. The first matching element
        // wins, so a later duplicate is never read.
        if (SameAsciiText(setting.attribute("section").value(), wantedSection) &&
            SameAsciiText(setting.attribute("name").value(), wantedKey))
            return setting;
    }
    return {};
}

pugi::xml_node TLocalSettings::FindSetting(const QString& section, const QString& key, bool create)
{
    // An existing setting keeps its stored spelling of section and name.
    if (pugi::xml_node found = std::as_const(*this).FindSetting(section, key); found || !create)
        return found;
    // A new setting is appended last, and "preferences" is created if needed. It has no value
    // attribute until the caller adds one.
    pugi::xml_node preferences = ChildOrAppend(FConfigXml.document_element(), "preferences");
    pugi::xml_node setting = preferences.append_child("setting");
    setting.append_attribute("section").set_value(Utf8(section).constData());
    setting.append_attribute("name").set_value(Utf8(key).constData());
    return setting;
}

QString TLocalSettings::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const pugi::xml_node setting = FindSetting(section, key);
    const pugi::xml_attribute value = setting.attribute("value");
    // A setting without a value attribute gives the default; an empty attribute gives empty text.
    return value ? Text(value.value()) : defaultValue;
}

int TLocalSettings::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    // "42" gives 42, while "4.2" or a missing setting gives the default.
    return ParseInteger(ReadString(section, key, QString())).value_or(defaultValue);
}

bool TLocalSettings::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    const QString value = ReadString(section, key, QString());
    // "TRUE" and "1" read as true, "False" and "0" as false. "yes", "" or a missing setting give
    // the default. WriteBool writes "True" or "False", and both read back.
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1"))
        return true;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || value == QLatin1String("0"))
        return false;
    return defaultValue;
}

void TLocalSettings::WriteString(const QString& section, const QString& key, const QString& value)
{
    Change([&] {
        pugi::xml_node setting = FindSetting(section, key, true);
        pugi::xml_attribute attribute = setting.attribute("value");
        if (!attribute)
            attribute = setting.append_attribute("value");
        // The new value replaces any earlier one. Returning true always saves, even when the text
        // is unchanged.
        attribute.set_value(Utf8(value).constData());
        return true;
    });
}

void TLocalSettings::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TLocalSettings::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TLocalSettings::ReplaceSettingsFile(const QByteArray& bytes, bool checkCopy)
{
    const QString temporary = FConfigFile + QStringLiteral(".tmp");
    // The temporary is removed on every way out of this method, so a failed write or a failed
    // check leaves no copy behind.
    struct TemporaryRemover {
        const QString& Path;
        ~TemporaryRemover() { QFile::remove(Path); }
    } remover{temporary};

    WriteTemporaryCopy(temporary, bytes);
    // The copy is parsed back from disk before it replaces the file. A copy that cannot be parsed,
    // or has no root, raises a translated error and leaves the settings file as it was.
    if (checkCopy) {
        pugi::xml_document check;
        try {
            LoadDocument(check, temporary);
        } catch (const Exception&) {
            throw Exception(Translate(QStringLiteral("Invalid settings XML")));
        }
        if (!check.document_element())
            throw Exception(Translate(QStringLiteral("Invalid settings XML")));
    }
    MoveFileReplacing(temporary, FConfigFile);
    // Recording the written bytes keeps the next ReloadIfChanged from parsing this process's own
    // save again.
    FFileBytes = bytes;
}

void TLocalSettings::SaveSettings()
{
    pugi::xml_node declaration = FConfigXml.first_child();
    // A document without a declaration gets one in front, with version 1.0.
    if (declaration.type() != pugi::node_declaration) {
        declaration = FConfigXml.prepend_child(pugi::node_declaration);
        declaration.append_attribute("version").set_value("1.0");
    }
    pugi::xml_attribute encoding = declaration.attribute("encoding");
    if (!encoding)
        encoding = declaration.append_attribute("encoding");
    // The encoding is set to "utf-8" because the save below always writes UTF-8, whatever encoding
    // the file had before.
    encoding.set_value("utf-8");

    TByteWriter text;
    // The output is indented with two blanks per level.
    FConfigXml.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    ReplaceSettingsFile(text.Bytes, true);
}

void TLocalSettings::MigrateIni(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return;
    for (const TIniSection& section : ReadIniFile(fileName)) {
        for (const auto& [key, value] : section.Values) {
            // Settings already in the file win. The INI file only fills in missing keys, creating
            // each one with its value.
            if (FindSetting(section.Name, key))
                continue;
            FindSetting(section.Name, key, true).append_attribute("value").set_value(Utf8(value).constData());
        }
    }
    // The document is saved before the INI file is removed. If the removal fails an error is
    // raised, but the values are already stored, and a repeat run adds nothing that is already
    // present.
    SaveSettings();
    if (const int error = RemoveFile(fileName); error != 0)
        RaiseLastOSError(error);
}

// Name and language must match exactly, letter case included, unlike setting lookups. Without a
// "products" element nothing is found.
pugi::xml_node TLocalSettings::FindProduct(const QString& langId, const QString& productName) const
{
    const pugi::xml_node products = FConfigXml.document_element().child("products");
    const QByteArray name = Utf8(productName);
    const QByteArray language = Utf8(langId);
    for (pugi::xml_node product : products.children()) {
        if (product.type() == pugi::node_element && name == product.attribute("name").value() &&
            language == product.attribute("language").value())
            return product;
    }
    return {};
}

void TLocalSettings::FilesToIgnore(const QString& langId, const QString& productName, QStringList& files) const
{
    files.clear();
    // A missing product or ignore list gives an empty list, since a null node has no children.
    const pugi::xml_node ignoreList = FindProduct(langId, productName).child("filestoignore");
    for (pugi::xml_node file : ignoreList.children()) {
        if (file.type() == pugi::node_element)
            files.append(Text(file.attribute("name").value()));
    }
}

void TLocalSettings::AddFileIgnore(const QString& langId, const QString& productName, const QString& fileName)
{
    Change([&] {
        // "products" is ensured before the lookup, so a new product can be appended under it.
        ChildOrAppend(FConfigXml.document_element(), "products");
        pugi::xml_node product = FindProduct(langId, productName);
        if (!product) {
            product = FConfigXml.document_element().child("products").append_child("product");
            product.append_attribute("name").set_value(Utf8(productName).constData());
            product.append_attribute("language").set_value(Utf8(langId).constData());
        }
        pugi::xml_node ignoreList = ChildOrAppend(product, "filestoignore");
        const QByteArray name = Utf8(fileName);
        bool listed = false;
        for (pugi::xml_node file : ignoreList.children())
            listed = listed || (file.type() == pugi::node_element && name == file.attribute("name").value());
        // A file already listed is not added twice, yet the change still returns true and saves.
        if (!listed)
            ignoreList.append_child("file").append_attribute("name").set_value(name.constData());
        return true;
    });
}

void TLocalSettings::DeleteFileIgnore(const QString& langId, const QString& productName, const QString& fileName)
{
    Change([&] {
        pugi::xml_node ignoreList = FindProduct(langId, productName).child("filestoignore");
        // No ignore list means there is nothing to remove, so nothing is saved.
        if (!ignoreList)
            return false;
        const QByteArray name = Utf8(fileName);
        for (pugi::xml_node file : ignoreList.children()) {
            if (file.type() == pugi::node_element && name == file.attribute("name").value()) {
                // Only the first matching entry is removed. A name that is not listed still saves
                // the unchanged document.
                ignoreList.remove_child(file);
                break;
            }
        }
        return true;
    });
}
