#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// What a scenario of the kill driver works in: a fresh folder per kill, and the loopback server's
// port for the scenarios that download.
struct TKillWorkspace {
    QString Folder;
    uint16_t Port = 0;

    QString Path(const QString& name) const { return Folder + u'/' + name; }
};

// One kind of write that a kill may cut. The child runs the write in rounds without end, saying
// "round N" before round N starts; round N replaces what round N-1 left. After the kill the driver
// asks Check for the problem ("" when there is none) and for the outcome: "old" when the target is
// still round N-1's whole file, "new" when it is round N's.
struct TKillScenario {
    QString Name;
    int MaxDelayMs = 0;  // kills land uniformly between "ready" and this many milliseconds later
    std::function<void(const TKillWorkspace&)> Prepare;
    std::function<int(const TKillWorkspace&)> RunChild;
    std::function<QString(const TKillWorkspace&, int lastRound, QString& outcome)> Check;
};

const QList<TKillScenario>& KillScenarios();

// The child's word that round N starts, flushed so that the driver has it when the kill lands.
void AnnounceRound(int round);

// Files the scenarios install and download, the same for the same version.
QByteArray VersionBytes(const QString& name, int version, qsizetype size);
