/*
 * Splits a product item's display text into a title and subtitle, trying the separator first, then
 * the prefix, else keeping everything as title.
 */
#include "ProductNames.h"

namespace {
const QString Separator = QStringLiteral(" - ");
const QString VyrdPrefix = QStringLiteral("Vyrd (");
}  // namespace

TProductHeader SplitProductHeader(const QString& displayText)
{
    if (const qsizetype at = displayText.indexOf(Separator); at >= 0)
        return {displayText.left(at), displayText.mid(at + Separator.size())};
    if (displayText.startsWith(VyrdPrefix, Qt::CaseInsensitive))
        return {QStringLiteral("Vyrd"), displayText.mid(displayText.indexOf(u'('))};
    return {displayText, QString()};
}
