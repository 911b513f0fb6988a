#pragma once

#include <QList>
#include <QSet>
#include <QString>

// The layer rules of the source tree. Every folder below src/ is one layer: ui/ and app/ are the
// window layer, every other folder is the engine, and platform/ is the engine's only door to the
// operating system. cli/ is the headless program: a front end on the engine that keeps the
// engine's rules, builds into its own library and program, and that nothing else includes.
struct TLayerViolation {
    QString File;  // relative to the scanned root
    int Line = 0;
    QString Rule;
    QString Detail;

    QString Text() const { return QStringLiteral("%1:%2: %3: %4").arg(File).arg(Line).arg(Rule, Detail); }
};

namespace LayerRules {
inline const QString WindowHeaderInEngine = QStringLiteral("engine includes a window header");
inline const QString WindowFileInEngine = QStringLiteral("engine includes a file of the window layer");
inline const QString FrontEndFileIncluded = QStringLiteral("includes a file of the headless program");
inline const QString OsHeader = QStringLiteral("OS header outside platform/");
inline const QString ErrorNumber = QStringLiteral("error number outside platform/");
inline const QString Environment = QStringLiteral("environment read outside platform/");
inline const QString ProcFileSystem = QStringLiteral("/proc outside platform/");
inline const QString PlatformIf = QStringLiteral("platform #if");
inline const QString WrongLibrary = QStringLiteral("folder builds into the other layer's library");
inline const QString NotListed = QStringLiteral("file missing from its folder's CMakeLists.txt");
}  // namespace LayerRules

// The header names of Qt's window modules (QtGui, QtWidgets and their kin) as installed with the
// Qt this program is built with: "QImage", "qwidget.h", ...
QSet<QString> QtWindowHeaderNames();

// Every violation of the layer rules below sourceRoot (the src folder), in file and line order.
QList<TLayerViolation> ScanLayers(const QString& sourceRoot, const QSet<QString>& windowHeaders);
