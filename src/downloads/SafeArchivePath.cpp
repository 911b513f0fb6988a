/*
 * Checks relative paths from manifests and archives part by part, after reading backslashes as
 * slashes, and raises on the first unsafe part.
 */
#include "SafeArchivePath.h"

#include "platform/Exceptions.h"
#include "shell/UiLanguages.h"

namespace {

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
}

bool IsUnsafePart(QStringView part)
{
    if (part.isEmpty() || part == u"." || part == u".." || part.endsWith(u'.'))
        return true;
    return IsBlankOrControl(part.front()) || IsBlankOrControl(part.back());
}

}  // namespace

QString SafeArchivePath(const QString& path)
{
    QString result = path;
    result.replace(u'\\', u'/');
    bool unsafe = result.isEmpty() || result.contains(u':') || result.contains(QChar(u'\0'));
    for (qsizetype from = 0; !unsafe;) {
        const qsizetype slash = result.indexOf(u'/', from);
        // With no further slash the rest is the last part: "a/b" checks "a" and then "b", and "a/"
        // ends with an empty part and fails.
        unsafe = IsUnsafePart(QStringView(result).mid(from, slash < 0 ? -1 : slash - from));
        if (slash < 0)
            break;
        from = slash + 1;
    }
    if (unsafe)
        throw Exception(Translate(QStringLiteral("Unsafe archive path")));
    return result;
}
