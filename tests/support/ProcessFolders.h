#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// Gives a test process folders of its own for everything the program keeps per user: the log,
// the configuration (autostart entry), the cache, the runtime files (instance lock, activation
// socket, temporary files). Test processes that run side by side, other checkouts' tests and the
// user's own updater then never share a file. Tests that need other folders set them with
// ScopedEnvironment; the folders go when the process ends.
class TProcessFolders final {
public:
    TProcessFolders()
    {
        if (!FRoot.isValid())
            return;
        const struct {
            const char* Variable;
            const char* Folder;
        } folders[] = {{"LOCALAPPDATA", "appdata"},
                       {"XDG_CONFIG_HOME", "config"},
                       {"XDG_CACHE_HOME", "cache"},
                       {"XDG_DATA_HOME", "data"},
                       {"XDG_RUNTIME_DIR", "runtime"}};
        for (const auto& folder : folders) {
            const QString path = FRoot.filePath(QString::fromLatin1(folder.Folder));
            if (QDir().mkpath(path)) {
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                qputenv(folder.Variable, QFile::encodeName(path));
            }
        }
    }

private:
    QTemporaryDir FRoot;
};
