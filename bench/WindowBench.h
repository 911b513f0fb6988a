#pragma once

#include "UpdateServer.h"
#include "ui/frmMain.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class TMainWindowStartup;

// The real window, offscreen, installed in a folder and pointed at a loopback update server that
// serves a content folder; for the benchmarks that time the window's workflows.
class TBenchWindow final {
public:
    TBenchWindow(const QString& install, const QString& content);
    ~TBenchWindow();

    TmainForm& Form() { return *FForm; }
    // Picks the product, which checks it, and unticks the full ZIP box unless the full ZIP is wanted.
    void Pick(const QString& product, bool fullZip = false);

private:
    TUpdateServer FServer;
    std::unique_ptr<TmainForm> FForm;
    TMainWindowStartup* FStartup = nullptr;
};

// A scripts manifest with one product of these files (relative paths) and their checksums.
QByteArray ScriptsManifest(const QString& product, const QStringList& saves, const QStringList& hashes, const QList<qint64>& sizes);

// The window's timer stand-in: the longest gap between ticks of a 10 ms timer while it runs.
class TTickGaps final {
public:
    // Only gaps that end while counts() answers true are counted (all when it is not set).
    explicit TTickGaps(std::function<bool()> counts = {});
    void Start();
    double LongestMs() const { return FLongest; }

private:
    QTimer FTicker;
    QElapsedTimer FSinceTick;
    double FLongest = 0;
    std::function<bool()> FCounts;
};

// The longest tick gap of the idle process over the given seconds: the machine's own share of a gap.
double IdleLongestGapMs(double seconds);
