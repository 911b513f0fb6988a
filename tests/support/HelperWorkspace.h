#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// An installed updater and a downloaded build laid out as the self-update leaves them for the
// update helper, below a folder of the caller's: root/install/QelbixNet Updater, the private
// folder root/cache/Qelbix-SelfUpdate-4242 (mode 0700) with "Qelbix-new" and a copy of the
// helper as "updater", and the diagnostics log below root/appdata. The builds are copies of the
// test build program that call themselves by a name and behave as told (signal, exit, hang).
class THelperWorkspace final {
public:
    explicit THelperWorkspace(QString root, QString privateName = QStringLiteral("Qelbix-SelfUpdate-4242"));

    QString InstallFolder() const { return FRoot + QStringLiteral("/install"); }
    QString Target() const { return InstallFolder() + QStringLiteral("/QelbixNet Updater"); }
    QString PrivateFolder() const { return FRoot + QStringLiteral("/cache/") + FPrivateName; }
    QString NewBuild() const { return PrivateFolder() + QStringLiteral("/Qelbix-new"); }
    QString Helper() const { return PrivateFolder() + QStringLiteral("/updater"); }
    QString LogPath() const { return FRoot + QStringLiteral("/appdata/QelbixUpdater/diagnostics.log"); }

    static QByteArray BuildBytes(const QByteArray& name, const QByteArray& behaviour);

    // The installed updater (with the given permission bits).
    void Install(const QByteArray& bytes, int mode = 0755) const;
    // The private folder with the new build and the helper in it; false when it could not be made.
    bool Download(const QByteArray& newBuild) const;
    // Another private folder, as a later self-update would make it.
    void UsePrivateFolder(const QString& privateName) { FPrivateName = privateName; }

    QStringList Arguments(qint64 updaterProcessId, int language = 0) const;
    // The helper's environment: no display, its log below the workspace, plus the given variables.
    QProcessEnvironment Environment(const QStringList& extra = {}) const;
    // Starts the helper from the private folder (or the workspace when that is gone).
    void StartHelper(QProcess& helper, const QStringList& arguments, const QStringList& environment = {}) const;

    QString Log() const;
    // Lines of launches.txt, each split at tabs: name, process id, arguments.
    QList<QStringList> Launches() const;
    // Waits at most timeoutMs for a launch of the named build; the launch, or an empty list.
    QStringList WaitForLaunch(const QString& name, int timeoutMs) const;
    // Waits at most timeoutMs for the log to contain the text.
    bool WaitForLog(const QString& text, int timeoutMs) const;

private:
    QString FRoot;
    QString FPrivateName;
};

// The id of a process that has already ended.
qint64 EndedProcessId();

// The bytes of a file; empty when it cannot be read.
QByteArray FileBytes(const QString& path);
