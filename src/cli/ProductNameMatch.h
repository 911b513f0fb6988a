#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A product as the command line may name it: its item text ("Kestrovan(en)") or the name the
// window shows for it.
struct TProductName {
    QString ItemText;
    QString DisplayText;
};

struct TProductMatch {
    int Index = -1;         // the product meant, or -1
    QStringList NearNames;  // without a match: the shown names that come close, in list order
};

// The product a name means: one whose item text or shown name is the name exactly, else the one
// product whose name equals it ignoring case. Without one, the near names: names that contain
// the given one or are contained in it, or that differ from it (or their start from it) by a few
// letters, all ignoring case.
TProductMatch MatchProductName(const QString& wanted, const QList<TProductName>& products);

// The number of single-character insertions, deletions and substitutions from one text to the other.
int EditDistance(const QString& from, const QString& to);
