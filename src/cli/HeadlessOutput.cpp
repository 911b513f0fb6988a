/*
 * Writes the headless program's output in one of three modes: plain lines, JSON events, or plain
 * lines with a live block of status lines redrawn in place below them on a terminal. Each ordinary
 * line first erases the live block, then prints, then draws the block again, so the line ends up
 * above the block. Widths are counted in terminal columns, with wide characters taking two, both
 * for aligning tables and for cutting live lines to the screen width.
 */
#include "HeadlessOutput.h"

#include "platform/Terminal.h"

#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace {

// East Asian wide and full-width characters take two columns of a terminal.
bool IsWide(char32_t c)
{
    // Any character outside these ranges counts as one column, combining and zero-width characters
    // included.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x20000 && c <= 0x3FFFD);
}

void WriteUtf8(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Flushed after every write, so the text appears at once and stays in order with writes to the
    // other stream.
    std::fflush(stream);
}

}  // namespace

int TextColumns(const QString& text)
{
    int used = 0;
    for (const char32_t c : text.toUcs4())
        used += IsWide(c) ? 2 : 1;
    return used;
}

QStringList AlignColumns(const QList<QStringList>& rows)
{
    QList<int> widths;
    for (const QStringList& row : rows) {
        for (qsizetype column = 0; column < row.size(); ++column) {
            // Rows may have different lengths; widths grows to the column count of the longest
            // row.
            if (widths.size() <= column)
                widths.append(0);
            widths[column] = std::max(widths[column], TextColumns(row[column]));
        }
    }
    QStringList lines;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size())
                line += QString(widths[column] - TextColumns(row[column]) + 2, u' ');
        }
        lines << line;
    }
    return lines;
}

QString FitToColumns(const QString& text, int columns)
{
    QString fitted;
    int used = 0;
    for (const char32_t c : text.toUcs4()) {
        const int width = IsWide(c) ? 2 : 1;
        // Stops at the first character that would overflow, so a wide character with only one
        // column left is dropped together with everything after it.
        if (used + width > columns)
            break;
        used += width;
        fitted += QString::fromUcs4(&c, 1);
    }
    return fitted;
}

THeadlessOutput::~THeadlessOutput()
{
    // The live block is erased when the output object is destroyed, leaving only ordinary lines on
    // the screen.
    ClearLive();
}

void THeadlessOutput::Write(bool error, const QString& text)
{
    EraseLive();
    WriteUtf8(error ? stderr : stdout, (text + u'\n').toUtf8());
    DrawLive();
}

void THeadlessOutput::Line(const QString& text)
{
    // Plain lines are dropped in JSON mode; events carry the information there instead.
    if (FMode != omJson)
        Write(false, text);
}

void THeadlessOutput::Error(const QString& text)
{
    // In JSON mode errors go to stdout as "error" events rather than to stderr.
    if (FMode == omJson)
        Event(QStringLiteral("error"), {{QStringLiteral("message"), text}});
    else
        Write(true, text);
}

void THeadlessOutput::Event(const QString& name, QJsonObject fields)
{
    if (FMode != omJson)
        return;
    // The "event" field overwrites any field of that name the caller passed.
    fields.insert(QStringLiteral("event"), name);
    WriteUtf8(stdout, QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
}

void THeadlessOutput::SetLive(const QStringList& lines)
{
    // An unchanged block is skipped, so repeated updates with the same text write nothing.
    if (FMode != omLive || lines == FLive)
        return;
    EraseLive();
    FLive = lines;
    DrawLive();
}

void THeadlessOutput::ClearLive()
{
    EraseLive();
    FLive.clear();
}

void THeadlessOutput::EraseLive()
{
    // FLiveShown counts the lines currently drawn; zero means there is nothing to erase.
    if (FLiveShown == 0)
        return;
    // Back to the start of the block's first line, then clear to the end of the screen.
    QByteArray erase = "\r";
    // DrawLive writes no final newline, so the cursor sits on the block's last line. Moving up
    // FLiveShown - 1 lines reaches the first line, e.g. a 3-line block moves up 2.
    if (FLiveShown > 1)
        erase += "\x1b[" + QByteArray::number(FLiveShown - 1) + 'A';
    erase += "\x1b[J";
    WriteUtf8(stdout, erase);
    FLiveShown = 0;
}

void THeadlessOutput::DrawLive()
{
    // Only live mode draws, so FLiveShown stays zero in the other modes and EraseLive writes
    // nothing.
    if (FMode != omLive || FLive.isEmpty())
        return;
    // One column short of the width, so that no line wraps and moves the block.
    const int columns = std::max(TerminalColumns() - 1, 1);
    QStringList fitted;
    for (const QString& line : FLive)
        fitted << FitToColumns(line, columns);
    // No newline follows the last line, which is what lets EraseLive find the block's first line
    // from the cursor.
    WriteUtf8(stdout, fitted.join(u'\n').toUtf8());
    FLiveShown = static_cast<int>(fitted.size());
}
