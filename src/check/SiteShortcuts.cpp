/*
 * Reads and rewrites the address line of Internet shortcut files, and repairs the two site
 * shortcuts of an installation. ShortcutLines turns a file into lines, and UrlLine finds the
 * "URL=" line and the end of the "[InternetShortcut]" section; the read and write functions both
 * build on these two. WriteShortcutUrl writes a temporary file beside the target and hands it to
 * ReplaceFileWriteThrough. RepairSiteShortcuts rewrites a shortcut only when it already exists as
 * a regular file and its address differs.
 */
#include "SiteShortcuts.h"

#include "platform/AtomicReplace.h"
#include "shell/DeploymentConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

namespace {

const QString Section = QStringLiteral("[InternetShortcut]");
const QString UrlKey = QStringLiteral("URL=");

// Returns the file's lines with CR LF and lone CR both turned into LF; an unreadable file gives no
// lines and sets readable to false. Bytes that are not valid UTF-8 are read as Latin-1 instead, so
// every byte still maps to one character.
QStringList ShortcutLines(const QString& path, bool& readable)
{
    QFile file(path);
    readable = file.open(QIODevice::ReadOnly);
    if (!readable)
        return {};
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A trailing line end would otherwise split into a final empty entry, e.g. "a\nb\n" gives two
    // lines, not three, so rewriting a file adds no blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The index of the "URL=" line of the shortcut section, -1 when there is none; sectionEnd gets
// the index after the section's last line (-1 when there is no section).
int UrlLine(const QStringList& lines, int& sectionEnd)
{
    bool inSection = false;
    sectionEnd = -1;
    int found = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // Any bracketed line starts a section; only the shortcut section, compared without case,
        // turns inSection on, and any later section turns it off again.
        if (line.startsWith(u'[')) {
            inSection = line.compare(Section, Qt::CaseInsensitive) == 0;
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        // Every line inside the section, blank ones included, moves sectionEnd past itself. For
        // example, with "[InternetShortcut]", "URL=x", "[Other]", sectionEnd is 2. A repeated
        // shortcut section moves sectionEnd to the end of that later section.
        sectionEnd = i + 1;
        // Only the first URL line counts; any later ones are left as they are.
        if (found < 0 && line.startsWith(UrlKey, Qt::CaseInsensitive))
            found = i;
    }
    return found;
}

bool IsRegularFileNotLink(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isSymLink() && info.isFile();
}

}  // namespace

QString ReadShortcutUrl(const QString& path)
{
    bool readable = false;
    const QStringList lines = ShortcutLines(path, readable);
    int sectionEnd = -1;
    const int at = UrlLine(lines, sectionEnd);
    // Cuts the key's four characters off the trimmed line whatever their case, so "url=x" gives
    // "x". An unreadable file has no lines and gives an empty address.
    return at < 0 ? QString() : lines[at].trimmed().mid(UrlKey.size());
}

bool WriteShortcutUrl(const QString& path, const QString& url)
{
    bool readable = false;
    QStringList lines = ShortcutLines(path, readable);
    int sectionEnd = -1;
    const int at = UrlLine(lines, sectionEnd);
    // There are three cases. An existing URL line is replaced in place. A section without one gets
    // it appended at the section's end. A file without the section, including an empty or
    // unreadable one, gets both lines put at its top, ahead of its other content.
    if (at >= 0) {
        lines[at] = UrlKey + url;
    } else if (sectionEnd >= 0) {
        lines.insert(sectionEnd, UrlKey + url);
    } else {
        lines.prepend(UrlKey + url);
        lines.prepend(Section);
    }
    // A fresh file beside the shortcut replaces it in one step, so a link planted at the
    // shortcut's name is replaced, not followed.
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + QStringLiteral("/.shortcut-XXXXXX"));
    // Until the replace succeeds, the temporary file is deleted when this function returns, so a
    // failed write leaves no stray file behind.
    temporary.setAutoRemove(true);
    if (!temporary.open())
        return false;
    // Every line, the last included, ends in CR LF, and the text is written as UTF-8 whatever
    // encoding it was read in.
    const QByteArray bytes = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return false;
    // The file is closed before the replace, so its contents are out of this process's buffers and
    // no handle stays open on it.
    temporary.close();
    if (ReplaceFileWriteThrough(temporary.fileName(), path) != 0)
        return false;
    // The file now lives at the shortcut's path, so auto-removal is turned off before the object
    // goes out of scope.
    temporary.setAutoRemove(false);
    return true;
}

void RepairSiteShortcuts(const QString& botFolder, const QString& updaterFolder, const TDeploymentConfig& deployment)
{
    const struct {
        QString Name;
        QString Url;
    } shortcuts[] = {
        {QStringLiteral("Official bot website.url"), deployment.WebsitePage(QStringLiteral("/"))},
        {QStringLiteral("Scripts for bot.url"), deployment.WebsitePage(QStringLiteral("/scripts"))},
    };
    // Both folders are made absolute and cleaned, so two spellings of one folder compare equal;
    // the comparison also ignores case, so folders differing only in case are visited once.
    const QString first = QDir::cleanPath(QDir(botFolder).absolutePath());
    const QString second = QDir::cleanPath(QDir(updaterFolder).absolutePath());
    QStringList folders{first};
    if (second.compare(first, Qt::CaseInsensitive) != 0)
        folders << second;
    for (const QString& folder : folders) {
        for (const auto& shortcut : shortcuts) {
            try {
                const QString path = QDir(folder).filePath(shortcut.Name);
                // A missing shortcut is never created, a link or a folder at that name is left
                // alone, and a shortcut already at the expected address is not rewritten. The
                // false result of a failed write is dropped.
                if (IsRegularFileNotLink(path) && ReadShortcutUrl(path) != shortcut.Url)
                    WriteShortcutUrl(path, shortcut.Url);
            } catch (...) {
                // a shortcut that cannot be repaired stays as it is
            }
        }
    }
}
