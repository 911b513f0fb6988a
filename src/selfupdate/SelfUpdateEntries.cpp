/*
 * Picks the two self-update entries out of a parsed manifest and tells whether the running
 * executable differs from the published updater. ReadSelfUpdateEntries walks the element children
 * of "Updater" and sorts each one by the file name at the end of its url, keeping the last entry
 * for each role. SelfUpdateNeeded compares the checksums as text.
 */
#include "SelfUpdateEntries.h"

#include "check/FileHash.h"

#include <pugixml.hpp>

namespace {

QString Attribute(const pugi::xml_node& node, const char* name)
{
    // pugixml gives an empty value for a missing attribute, so a missing field becomes empty text.
    return QString::fromUtf8(node.attribute(name).value());
}

}  // namespace

TSelfUpdateRole SelfUpdateRole(const QString& url)
{
    QString name = url;
    name.replace(u'/', u'\\');
    // lastIndexOf gives -1 when there is no separator, so mid(0) keeps the whole text as the name.
    name = name.mid(name.lastIndexOf(u'\\') + 1);
    const auto is = [&](const char* designed) {
        const QString full = QString::fromLatin1(designed);
        // chopped(4) drops the ".exe", so "updater" matches as well as "updater.exe".
        return name.compare(full, Qt::CaseInsensitive) == 0 || name.compare(full.chopped(4), Qt::CaseInsensitive) == 0;
    };
    if (is("QelbixNet Updater.exe"))
        return srUpdater;
    if (is("updater.exe"))
        return srHelper;
    return srNone;
}

std::optional<TSelfUpdateEntries> ReadSelfUpdateEntries(const pugi::xml_document& document)
{
    const pugi::xml_node updater = document.document_element().child("Updater");
    if (!updater)
        return std::nullopt;
    std::optional<TTrackedEntry> self;
    std::optional<TTrackedEntry> helper;
    for (const pugi::xml_node child : updater.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const TTrackedEntry entry{Attribute(child, "url"), Attribute(child, "size"), Attribute(child, "hash"),
                                  Attribute(child, "sha256")};
        switch (SelfUpdateRole(entry.Url)) {
        case srUpdater:
            self = entry;
            break;
        case srHelper:
            helper = entry;
            break;
        case srNone:
            break;
        }
    }
    if (!self || !helper)
        return std::nullopt;
    return TSelfUpdateEntries{*self, *helper};
}

bool SelfUpdateNeeded(const TTrackedEntry& updater, const QString& runningExecutable)
{
    return HashText(FileHash(runningExecutable)).compare(updater.Hash, Qt::CaseInsensitive) != 0;
}
