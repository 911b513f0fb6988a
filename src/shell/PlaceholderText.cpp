/*
 * Builds the filled text in one left-to-right pass over the pattern's placeholder matches.
 */
#include "PlaceholderText.h"

#include <QRegularExpression>

QString FillPlaceholders(const QString& pattern, const QStringList& values)
{
    static const QRegularExpression placeholder(QStringLiteral("%(?:s|d|\\.0f)"));
    QString result;
    qsizetype from = 0;
    qsizetype next = 0;
    // Stopping when the values run out leaves later placeholders in the tail appended after the
    // loop, e.g. "%s of %d" with {"3"} gives "3 of %d".
    for (auto it = placeholder.globalMatch(pattern); it.hasNext() && next < values.size();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(pattern).mid(from, match.capturedStart() - from);
        result += values.at(next++);
        from = match.capturedEnd();
    }
    result += QStringView(pattern).mid(from);
    return result;
}
