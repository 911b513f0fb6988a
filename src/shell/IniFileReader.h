#pragma once

#include <QList>
#include <QPair>
#include <QString>

struct TIniSection {
    QString Name;
    QList<QPair<QString, QString>> Values;  // key and value, in file order
};

// Reads an INI file: sections and their keys in file order; the text encoding comes from a
// byte-order mark, else the system's 8-bit code page. Raises when the file cannot be read.
QList<TIniSection> ReadIniFile(const QString& fileName);

QList<TIniSection> ParseIniText(const QString& text);
