#pragma once

#include <QString>
#include <QStringList>

// Fills the printf-style placeholders of an interface text ("%s", "%d", "%.0f") with the given
// values, in order, in one pass: a value that itself holds a placeholder stays as it is.
// Placeholders without a value stay in the text.
QString FillPlaceholders(const QString& pattern, const QStringList& values);
