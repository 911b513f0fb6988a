#pragma once

#include <QString>
#include <QtGlobal>

// The self-update's own folder, "Qelbix-SelfUpdate-" and the process id, made private (mode 0700,
// checked) below the user's cache folder on disk. The new updater and the helper are downloaded
// into it and nowhere else. Unless it is handed over to the helper, the folder goes when this ends:
// its four files ("Qelbix-new", "updater" and their ".download-part" files) are removed and the
// folder with them when it is then empty.
class TSelfUpdateFolder final {
public:
    // Raises when the folder cannot be had; a folder of the same name that an earlier process
    // left is emptied of those four files and made again.
    TSelfUpdateFolder(const QString& parent, qint64 processId);
    ~TSelfUpdateFolder();
    TSelfUpdateFolder(const TSelfUpdateFolder&) = delete;
    TSelfUpdateFolder& operator=(const TSelfUpdateFolder&) = delete;

    static QString Name(qint64 processId);
    QString Path() const { return FPath; }
    QString NewUpdater() const { return FPath + QStringLiteral("/Qelbix-new"); }
    QString Helper() const { return FPath + QStringLiteral("/updater"); }
    // The helper owns the folder from now on.
    void HandOver() { FHandedOver = true; }

private:
    void RemoveFiles() const;

    QString FPath;
    bool FHandedOver = false;
};
