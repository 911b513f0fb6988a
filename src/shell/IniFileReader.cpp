/*
 * Reads INI files into sections of key and value pairs in file order. The text encoding is chosen
 * first from a byte-order mark, and the text is then parsed line by line.
 */
#include "IniFileReader.h"

#include "platform/CodePage.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

QString DecodeIniBytes(const QByteArray& bytes)
{
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        // The decoder keeps the mark as a character. It is removed just below, so the first key
        // never starts with it.
        QStringDecoder decoder(*encoding, QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder(bytes);
        if (text.startsWith(QChar::ByteOrderMark))
            text.remove(0, 1);
        return text;
    }
    return DecodeAnsi(bytes);
}

}  // namespace

QList<TIniSection> ParseIniText(const QString& text)
{
    QList<TIniSection> sections;
    qsizetype current = -1;  // a repeated section header continues the first one
    // CR LF, a lone CR and a lone LF all end a line. A ";" counts as a comment only at the start
    // of a trimmed line.
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            const auto existing = std::find_if(sections.begin(), sections.end(), [&](const TIniSection& section) {
                return section.Name.compare(name, Qt::CaseInsensitive) == 0;
            });
            // Section names match without regard to case, so "[Main]" after "[main]" adds to the
            // first section and keeps its first spelling.
            current = existing - sections.begin();
            if (existing == sections.end())
                sections.append(TIniSection{name, {}});
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Lines before any section, lines without "=" and lines with nothing before it are
        // dropped. The value is everything after the first "=", so "a=b=c" gives key "a" and value
        // "b=c". A repeated key is kept twice.
        if (equals <= 0 || current < 0)
            continue;
        sections[current].Values.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return sections;
}

QList<TIniSection> ReadIniFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    return ParseIniText(DecodeIniBytes(file.readAll()));
}
