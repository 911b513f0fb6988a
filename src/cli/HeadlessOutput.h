#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// How the headless program reports.
enum TOutputMode : int {
    omLive = 0,   // a terminal: result lines, and live lines at the bottom redrawn in place
    omPlain = 1,  // a file or a pipe: lines only
    omJson = 2,   // one JSON object per line and event
};

// The program's standard output and error. Results go to standard output, errors and warnings to
// standard error; with JSON everything is an event on standard output. Text is written as UTF-8.
class THeadlessOutput final {
public:
    explicit THeadlessOutput(TOutputMode mode) : FMode(mode) {}
    THeadlessOutput(const THeadlessOutput&) = delete;
    THeadlessOutput& operator=(const THeadlessOutput&) = delete;
    ~THeadlessOutput();

    TOutputMode Mode() const { return FMode; }
    bool Json() const { return FMode == omJson; }

    // A result line; not in JSON.
    void Line(const QString& text);
    // An error or a warning; in JSON the event "error" with the text as its message.
    void Error(const QString& text);
    // An event with its fields; only in JSON.
    void Event(const QString& name, QJsonObject fields = {});
    // The lines at the bottom of a terminal, replacing the ones shown before; cut to the
    // terminal's width. Only live output shows them.
    void SetLive(const QStringList& lines);
    void ClearLive();

private:
    void Write(bool error, const QString& text);
    void EraseLive();
    void DrawLive();

    TOutputMode FMode;
    QStringList FLive;
    int FLiveShown = 0;  // lines of the live block on the terminal now
};

// The columns a text takes on a terminal, where CJK and other wide characters take two.
int TextColumns(const QString& text);
// The text cut to fit in that many columns.
QString FitToColumns(const QString& text, int columns);
// The cells of a table's rows, each column as wide as its widest cell, two blanks apart.
QStringList AlignColumns(const QList<QStringList>& rows);
