/*
 * Turns manifest bytes into text and reads parsed XML manifests into plain records. Decoding,
 * escaping news TABs and parsing are separate steps, and ParseManifestText bounds the parsing. The
 * readers take the resulting pugixml document or node; missing attributes read as empty strings,
 * and sizes that cannot be read become -1.
 */
#include "Manifests.h"

#include "ManifestLimits.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString Attribute(const pugi::xml_node& node, const char* name)
{
    return Text(node.attribute(name).value());
}

int64_t SizeOrUnknown(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // Any text that is not a whole base-10 integer, the empty one included, gives -1; a negative
    // number passes through unchanged.
    return ok ? value : -1;
}

// Reads the lower-case attribute names; files of bot projects use other names in BotProjectFiles.
TManifestFile ScriptFile(const pugi::xml_node& element)
{
    TManifestFile file;
    file.Save = Attribute(element, "save");
    file.SizeText = Attribute(element, "size");
    file.Size = SizeOrUnknown(file.SizeText);
    file.Hash = Attribute(element, "hash");
    file.Url = Attribute(element, "url");
    file.ElementName = Text(element.name());
    file.Sha256 = Attribute(element, "sha256");
    return file;
}

}  // namespace

QString DecodeManifestText(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    // Stateless decoding of the whole buffer lets hasError report any invalid UTF-8. A single
    // error makes the whole text decode again as CP1251, not only the bad part.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = DecodeCodePage(bytes, "CP1251");
    // Only one leading byte-order mark is removed, whichever decoding was used.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QString EscapeNewsTabs(const QString& manifest)
{
    QString result;
    result.reserve(manifest.size());
    // There are three states: outside a "<PNews" tag, inside one, and inside a quoted value of
    // one. A ">" inside quotes does not end the tag. For example, Value="a<TAB>b" becomes
    // Value="a&#9;b", while TABs elsewhere are copied unchanged.
    bool inNewsTag = false;
    QChar quote;
    for (qsizetype i = 0; i < manifest.size(); ++i) {
        const QChar c = manifest.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            result += c == u'\t' ? QStringLiteral("&#9;") : QString(c);
            continue;
        }
        if (!inNewsTag) {
            // The match is case-sensitive and on the prefix, so any tag name starting with "PNews"
            // also enters this state.
            if (QStringView(manifest).mid(i, 6) == QLatin1String("<PNews"))
                inNewsTag = true;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            inNewsTag = false;
        }
        result += c;
    }
    return result;
}

QString NormalizeNewsText(const QString& news)
{
    QString text = news;
    // CR LF becomes LF first so that it yields one break, not two; then every LF becomes CR LF.
    // For example, "a|b\r\nc" gives "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n').replace(u'\t', u'\n').replace(u'|', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

bool IsFileElement(const pugi::xml_node& element)
{
    // The test is a case-sensitive prefix: "FILE", "FILE1" and "FILES" count, "File" does not.
    return element.type() == pugi::node_element && std::strncmp(element.name(), "FILE", 4) == 0;
}

QString FileSetFingerprint(const pugi::xml_node& project)
{
    QStringList lines;
    for (const pugi::xml_node child : project.children()) {
        if (IsFileElement(child)) {
            lines << Attribute(child, "UrlName") + u'|' + Attribute(child, "SaveName") + u'|' + Attribute(child, "Size") +
                         u'|' + Attribute(child, "Hash");
        }
    }
    // Sorting makes the fingerprint independent of the order of children; a missing attribute
    // leaves an empty field, as in "u||12|h".
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QString fingerprint;
    for (const QString& line : lines)
        fingerprint += line + QStringLiteral("\r\n");
    return fingerprint;
}

void ParseManifest(const QString& text, pugi::xml_document& document)
{
    if (text.isEmpty())
        throw Exception(QStringLiteral("Unavailable"));
    ParseManifestText(text, document, pugi::parse_default);
}

TScriptsManifest ReadScriptsManifest(const pugi::xml_document& document)
{
    const pugi::xml_node root = document.document_element();
    TScriptsManifest manifest;
    // Every element child of "Updater" counts, whatever its name. Without "Updater" the list stays
    // empty, while a missing "Products" raises below.
    for (const pugi::xml_node entry : root.child("Updater").children()) {
        if (entry.type() != pugi::node_element)
            continue;
        manifest.Updater.append({Attribute(entry, "url"), SizeOrUnknown(Attribute(entry, "size")), Attribute(entry, "hash"),
                                 Attribute(entry, "sha256")});
    }
    const pugi::xml_node products = root.child("Products");
    if (!products)
        throw Exception(QStringLiteral("Missing products"));
    for (const pugi::xml_node element : products.children("Product")) {
        TScriptProduct product;
        product.Name = Attribute(element, "name");
        product.Language = Attribute(element, "language");
        product.Info = Attribute(element, "info");
        product.Updated = Attribute(element, "updatedLithuania");
        // Only the first " (LT)" is removed; 5 is its length.
        if (const qsizetype marker = product.Updated.indexOf(QLatin1String(" (LT)")); marker >= 0)
            product.Updated.remove(marker, 5);
        product.ZipUrl = Attribute(element, "zipUrl");
        product.ZipSize = SizeOrUnknown(Attribute(element, "zipSize"));
        product.ZipHash = Attribute(element, "zipHash");
        product.ZipSha256 = Attribute(element, "zipSha256");
        for (const pugi::xml_node file : element.children()) {
            if (file.type() == pugi::node_element)
                product.Files.append(ScriptFile(file));
        }
        manifest.Products.append(product);
    }
    return manifest;
}

QList<pugi::xml_node> BotProjects(const pugi::xml_document& document)
{
    // One walk over the children: the first element named "PR" and an index in plain decimal
    // (as "PR" + the number is written) takes that index's place. An index past the number of
    // children can never be reached without a gap.
    const pugi::xml_node root = document.document_element();
    // There is one slot per element child: with k elements only indexes 0 to k-1 can be filled
    // without a gap.
    std::vector<pugi::xml_node> byIndex;
    for (const pugi::xml_node child : root.children()) {
        if (child.type() == pugi::node_element)
            byIndex.emplace_back();
    }
    for (const pugi::xml_node child : root.children()) {
        const char* name = child.name();
        if (child.type() != pugi::node_element || name[0] != 'P' || name[1] != 'R')
            continue;
        const char* digits = name + 2;
        const size_t length = std::strlen(digits);
        // Up to nine digits, with no leading zero except "0" itself, so strtol always fits; "PR01"
        // and "PR+1" are skipped.
        if (length == 0 || length > 9 || (digits[0] == '0' && length > 1) ||
            std::strspn(digits, "0123456789") != length)
            continue;
        const auto index = static_cast<size_t>(std::strtol(digits, nullptr, 10));
        // The first element with an index keeps the slot, and later duplicates are ignored. For
        // example, PR0, PR2, PR1 gives PR0, PR1, PR2, but PR0 and PR2 alone give only PR0, since
        // index 2 is not below 2.
        if (index < byIndex.size() && !byIndex[index])
            byIndex[index] = child;
    }
    QList<pugi::xml_node> projects;
    for (const pugi::xml_node& project : byIndex) {
        if (!project)
            break;
        projects.append(project);
    }
    return projects;
}

QString ProjectKey(const pugi::xml_node& project)
{
    return Attribute(project.child("PName"), "Value");
}

QString ProjectNews(const pugi::xml_node& project)
{
    return Attribute(project.child("PNews"), "Value");
}

pugi::xml_node FindBotProject(const pugi::xml_document& document)
{
    for (const pugi::xml_node project : BotProjects(document)) {
        // A project without "PName" ends the search with a null node, even if a later project
        // would match.
        if (!project.child("PName"))
            return {};
        if (ProjectKey(project) == QLatin1String(BotProductName))
            return project;
    }
    return {};
}

QList<TManifestFile> BotProjectFiles(const pugi::xml_node& project)
{
    QList<TManifestFile> files;
    for (const pugi::xml_node child : project.children()) {
        if (!IsFileElement(child))
            continue;
        TManifestFile file;
        file.Url = Attribute(child, "UrlName");
        file.Save = Attribute(child, "SaveName");
        // A missing Size becomes "-1" so that SizeText and Size agree; an empty Size keeps "" with
        // Size -1.
        file.SizeText = child.attribute("Size") ? Attribute(child, "Size") : QStringLiteral("-1");
        file.Size = SizeOrUnknown(file.SizeText);
        file.Hash = Attribute(child, "Hash");
        file.ElementName = Text(child.name());
        file.Sha256 = Attribute(child, "sha256");
        files.append(file);
    }
    return files;
}

std::optional<TManifestFile> FindBotExecutable(const pugi::xml_document& document, const QString& language)
{
    for (const pugi::xml_node entry : document.document_element().child("Kestrovan").children()) {
        // The language must match exactly and case-sensitively; the first matching element wins.
        if (entry.type() == pugi::node_element && Attribute(entry, "language") == language)
            return ScriptFile(entry);
    }
    return std::nullopt;
}

std::optional<QString> AvailabilityDate(const pugi::xml_document& availability, const pugi::xml_node& botProject)
{
    for (const pugi::xml_node project : availability.document_element().children()) {
        // Only the first project named like the bot product is considered. If its file set differs
        // or it lacks "availableLithuania", the result is nullopt without looking further.
        if (project.type() != pugi::node_element || !project.child("PName") ||
            ProjectKey(project) != QLatin1String(BotProductName))
            continue;
        if (FileSetFingerprint(project) == FileSetFingerprint(botProject) && project.attribute("availableLithuania"))
            return Attribute(project, "availableLithuania");
        return std::nullopt;
    }
    return std::nullopt;
}
