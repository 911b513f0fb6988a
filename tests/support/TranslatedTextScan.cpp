/*
 * Splits each .h and .cpp below a root into identifiers, string literals, single punctuation
 * characters and other tokens, each with its line, then looks for the names of text sources among
 * the identifiers. A name followed by '(' yields the literals of its call; an
 * InitializerOfConstant name followed by '=' yields the literals up to the ';'. CollectTexts joins
 * adjacent literals and uses bracket depth and commas to keep one argument. Files are sorted by
 * relative path, so the result order does not depend on the directory listing.
 */
#include "TranslatedTextScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>

namespace {

// tkOther is used for character literals, which carry no text.
enum TTokenKind { tkIdentifier, tkString, tkPunctuation, tkOther };

struct TToken {
    TTokenKind Kind = tkOther;
    QString Text;  // the identifier, the punctuation character or the literal's value
    int Line = 0;
};

bool IsIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

QString Unescape(QStringView body)
{
    QString value;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // A backslash at the very end is kept as it is.
        if (body[i] != u'\\' || i + 1 == body.size()) {
            value += body[i];
            continue;
        }
        const QChar next = body[++i];
        switch (next.unicode()) {
        case 'n': value += u'\n'; break;
        case 'r': value += u'\r'; break;
        case 't': value += u'\t'; break;
        default: value += next; break;  // \" \\ \' and the rest stand for themselves here
        }
    }
    return value;
}

QList<TToken> Tokens(const QString& source)
{
    QList<TToken> tokens;
    int line = 1;
    const qsizetype size = source.size();
    qsizetype i = 0;
    // advanceTo moves i and counts every newline it passes, so token lines stay right; it never
    // moves past the end.
    const auto advanceTo = [&](qsizetype end) {
        for (; i < end && i < size; ++i) {
            if (source[i] == u'\n')
                ++line;
        }
    };
    while (i < size) {
        const QChar c = source[i];
        if (c.isSpace()) {
            advanceTo(i + 1);
        } else if (source.mid(i, 2) == QLatin1String("//")) {
            // The newline itself is left for the whitespace branch, which counts it.
            const qsizetype end = source.indexOf(u'\n', i);
            advanceTo(end < 0 ? size : end);
        } else if (source.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            // An unterminated block comment runs to the end of the source.
            advanceTo(end < 0 ? size : end + 2);
        } else if (c == u'"' || c == u'\'') {
            const int startLine = line;
            qsizetype end = i + 1;
            // A backslash skips the next character, so "a\"b" ends at its fourth quote; a literal
            // also ends at a newline.
            while (end < size && source[end] != c && source[end] != u'\n')
                end += source[end] == u'\\' ? 2 : 1;
            if (c == u'"')
                tokens.append({tkString, Unescape(QStringView(source).mid(i + 1, end - i - 1)), startLine});
            else
                tokens.append({tkOther, QString(), startLine});
            advanceTo(end + 1);
        } else if (IsIdentifierChar(c)) {
            qsizetype end = i;
            while (end < size && IsIdentifierChar(source[end]))
                ++end;
            const QString word = source.mid(i, end - i);
            // A raw string needs one of the prefixes R, u8R, uR, UR or LR directly before the
            // quote.
            const bool rawString = word.endsWith(u'R') && end < size && source[end] == u'"' &&
                                   (word == QLatin1String("R") || word == QLatin1String("u8R") || word == QLatin1String("uR") ||
                                    word == QLatin1String("UR") || word == QLatin1String("LR"));
            if (rawString) {
                const qsizetype open = source.indexOf(u'(', end);
                // The delimiter sits between the quote and '(', so R"x(a)x" closes at )x" and
                // gives the body a, taken without escape handling.
                const QString close = u')' + source.mid(end + 1, open - end - 1) + u'"';
                const qsizetype closeAt = source.indexOf(close, open);
                const qsizetype bodyEnd = closeAt < 0 ? size : closeAt;
                tokens.append({tkString, source.mid(open + 1, bodyEnd - open - 1), line});
                advanceTo(closeAt < 0 ? size : closeAt + close.size());
            } else if (end < size && source[end] == u'"' &&
                       (word == QLatin1String("u8") || word == QLatin1String("u") || word == QLatin1String("U") ||
                        word == QLatin1String("L"))) {
                // The prefix is consumed alone; the next pass reads the quoted literal as usual.
                advanceTo(end);  // an encoding prefix: the literal follows
            } else {
                tokens.append({tkIdentifier, word, line});
                advanceTo(end);
            }
        } else {
            // Each other character is its own token, so "::" or "->" become two.
            tokens.append({tkPunctuation, QString(c), line});
            advanceTo(i + 1);
        }
    }
    return tokens;
}

bool IsPunctuation(const TToken& token, char c)
{
    return token.Kind == tkPunctuation && token.Text.size() == 1 && token.Text[0] == QLatin1Char(c);
}

bool Opens(const TToken& token)
{
    return IsPunctuation(token, '(') || IsPunctuation(token, '[') || IsPunctuation(token, '{');
}

bool Closes(const TToken& token)
{
    return IsPunctuation(token, ')') || IsPunctuation(token, ']') || IsPunctuation(token, '}');
}

// The literals of tokens [from, to), adjacent ones joined; with argument >= 0 only those of that
// comma-separated argument at depth 0.
void CollectTexts(const QList<TToken>& tokens, qsizetype from, qsizetype to, int argument, const QString& file,
                  const QString& source, QList<TTranslatedText>& texts)
{
    // Depth counts brackets from the first token after the call's '(', so commas at depth 0
    // separate its arguments; index is the argument number.
    int depth = 0;
    int index = 0;
    bool joining = false;
    for (qsizetype t = from; t < to; ++t) {
        const TToken& token = tokens[t];
        if (Opens(token))
            ++depth;
        else if (Closes(token))
            --depth;
        else if (depth == 0 && IsPunctuation(token, ','))
            ++index;
        // A literal joins the previous one only when that token was also a wanted literal:
        // Translate("a" "b", "c") gives "ab" and "c", and with argument 1 only "c".
        const bool wanted = token.Kind == tkString && (argument < 0 || index == argument);
        if (wanted && joining)
            texts.last().Text += token.Text;
        else if (wanted)
            texts.append({file, token.Line, token.Text, source});
        joining = wanted;
    }
}

// Index of the token that closes the bracket opened at tokens[open], or tokens.size().
qsizetype MatchingClose(const QList<TToken>& tokens, qsizetype open)
{
    // Depth includes the bracket at open, so the return comes when that bracket closes; all three
    // bracket kinds count alike.
    int depth = 0;
    for (qsizetype t = open; t < tokens.size(); ++t) {
        if (Opens(tokens[t]))
            ++depth;
        else if (Closes(tokens[t]) && --depth == 0)
            return t;
    }
    return tokens.size();
}

void ScanFile(const QString& file, const QString& text, const QList<TTextSource>& sources, QList<TTranslatedText>& texts)
{
    // Translate and TranslateTo are sources in every file, with every argument.
    QList<TTextSource> here = {{file, QStringLiteral("Translate")}, {file, QStringLiteral("TranslateTo")}};
    for (const TTextSource& source : sources) {
        if (source.File == file)
            here.append(source);
    }
    const QList<TToken> tokens = Tokens(text);
    // t + 1 stays below the size, so tokens[t + 1] can be read.
    for (qsizetype t = 0; t + 1 < tokens.size(); ++t) {
        if (tokens[t].Kind != tkIdentifier)
            continue;
        for (const TTextSource& source : here) {
            if (tokens[t].Text != source.Name)
                continue;
            if (source.Argument == TTextSource::InitializerOfConstant) {
                qsizetype next = t + 1;
                // Skipping bare brackets accepts "Name[] =" and "Name[][] =".
                while (next < tokens.size() && (IsPunctuation(tokens[next], '[') || IsPunctuation(tokens[next], ']')))
                    ++next;
                if (next >= tokens.size() || !IsPunctuation(tokens[next], '='))
                    continue;
                qsizetype end = next + 1;
                // The initializer ends at the first ';' at depth 0, or at the end of the tokens.
                for (int depth = 0; end < tokens.size() && !(depth == 0 && IsPunctuation(tokens[end], ';')); ++end)
                    depth += Opens(tokens[end]) ? 1 : Closes(tokens[end]) ? -1 : 0;
                CollectTexts(tokens, next + 1, end, TTextSource::EveryArgument, file, source.Name, texts);
            } else if (IsPunctuation(tokens[t + 1], '(')) {
                // The literals between the '(' after the name and its matching close.
                CollectTexts(tokens, t + 2, MatchingClose(tokens, t + 1), source.Argument, file, source.Name, texts);
            }
        }
    }
}

}  // namespace

QList<TTranslatedText> ScanTranslatedTexts(const QString& sourceRoot, const QList<TTextSource>& sources)
{
    QStringList files;
    // All subfolders are searched; only files count.
    for (QDirIterator it(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        files << QDir(sourceRoot).relativeFilePath(it.next());
    // Sorting by relative path plus token order within a file gives file and line order.
    std::sort(files.begin(), files.end());
    QList<TTranslatedText> texts;
    for (const QString& file : files) {
        QFile input(QDir(sourceRoot).filePath(file));
        // A file that cannot be opened is skipped; contents are read as UTF-8.
        if (input.open(QIODevice::ReadOnly))
            ScanFile(file, QString::fromUtf8(input.readAll()), sources, texts);
    }
    return texts;
}
