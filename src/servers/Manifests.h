#pragma once

#include "ProductIdentity.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <optional>

// The four manifests of the update servers: where they live, how their bytes become text, and
// readers that turn their elements into plain records.
namespace ManifestPaths {
inline constexpr char Scripts[] = "/updater.xml";
inline constexpr char BotBase[] = "/update/xbt";
inline constexpr char Bot[] = "/update/xbt/updater.xml";
inline constexpr char BotExecutable[] = "/kestrovanUpdater.xml";
inline constexpr char Availability[] = "/update/xbt/availability.xml";
}  // namespace ManifestPaths

// Strict UTF-8, else Windows code page 1251; a leading byte-order mark is dropped.
QString DecodeManifestText(const QByteArray& bytes);

// Writes TABs inside the attribute values of "<PNews" tags as "&#9;", so that the parser's
// attribute normalisation keeps them as line breaks of the news.
QString EscapeNewsTabs(const QString& manifest);

// CR LF, CR, LF, TAB and "|" all become CR LF.
QString NormalizeNewsText(const QString& news);

// One line per "FILE..." child: UrlName|SaveName|Size|Hash, sorted without regard to case, each
// followed by CR LF.
QString FileSetFingerprint(const pugi::xml_node& project);

// Parses manifest text; raises "Unavailable" for an empty text and the parser's error for text
// that is not well-formed.
void ParseManifest(const QString& text, pugi::xml_document& document);

struct TManifestFile {
    QString Save;   // relative path with "/" separators
    int64_t Size = -1;
    QString SizeText;
    QString Hash;
    QString Url;
    QString ElementName;
    QString Sha256;  // "sha256": hexadecimal SHA-256, trustworthy only in a signed manifest; "" when absent
};

struct TUpdaterEntry {
    QString Url;
    int64_t Size = -1;
    QString Hash;
    QString Sha256;
    QString FileName() const { return Url.mid(Url.lastIndexOf(u'/') + 1); }
};

struct TScriptProduct {
    QString Name;
    QString Language;
    QString Info;
    QString Updated;  // with the first " (LT)" removed
    QString ZipUrl;
    int64_t ZipSize = -1;
    QString ZipHash;
    QString ZipSha256;
    QList<TManifestFile> Files;  // every child; the full ZIP counts only those named "File"
};

struct TScriptsManifest {
    QList<TUpdaterEntry> Updater;
    QList<TScriptProduct> Products;  // every language
};

// Raises "Missing products" when the document has no "Products" element.
TScriptsManifest ReadScriptsManifest(const pugi::xml_document& document);

// "PR0", "PR1", ... in order up to the first missing index.
QList<pugi::xml_node> BotProjects(const pugi::xml_document& document);
// The first project whose "PName" is "Kestrovan(en)"; a project without "PName" ends the search.
pugi::xml_node FindBotProject(const pugi::xml_document& document);
QString ProjectKey(const pugi::xml_node& project);
QString ProjectNews(const pugi::xml_node& project);
bool IsFileElement(const pugi::xml_node& element);
// The "FILE..." children of a project; UrlName in Url, SaveName in Save.
QList<TManifestFile> BotProjectFiles(const pugi::xml_node& project);

// The first child of "Kestrovan" whose language is the given one.
std::optional<TManifestFile> FindBotExecutable(const pugi::xml_document& document, const QString& language);

// The availability date of the project with the same file set, read from an availability file.
std::optional<QString> AvailabilityDate(const pugi::xml_document& availability, const pugi::xml_node& botProject);
