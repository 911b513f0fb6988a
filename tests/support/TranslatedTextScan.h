#pragma once

#include <QList>
#include <QString>

// Finds the English texts that the program hands to the translation lookup, by reading its
// sources. The rule is plain and lexical, so that it stays predictable:
// - every string literal inside the parentheses of a call of Translate or TranslateTo is a text
//   (adjacent literals joined, as the compiler joins them), wherever the call is;
// - a text source names a helper of one file that passes an argument on to Translate: every
//   literal in that argument of its calls in that file is a text;
// - a text source with Argument == InitializerOfConstant names a constant or table of one file:
//   every literal of its initializer is a text.
// Comments are skipped. A text assembled at run time (a literal plus a number) cannot be checked
// here; the program keeps its translated texts whole for that reason.
struct TTextSource {
    static constexpr int EveryArgument = -1;
    static constexpr int InitializerOfConstant = -2;

    QString File;  // relative to the scanned root
    QString Name;
    int Argument = EveryArgument;  // 0-based
};

struct TTranslatedText {
    QString File;  // relative to the scanned root
    int Line = 0;
    QString Text;
    QString Source;  // "Translate", or the name of the text source

    QString Where() const { return QStringLiteral("%1:%2").arg(File).arg(Line); }
};

// Every text below sourceRoot, in file and line order.
QList<TTranslatedText> ScanTranslatedTexts(const QString& sourceRoot, const QList<TTextSource>& sources);
