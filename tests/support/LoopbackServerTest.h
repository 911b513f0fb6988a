#pragma once

#include "ScopedEnvironment.h"
#include "ScopedServerTable.h"
#include "UpdateServer.h"
#include "downloads/ParallelDownloads.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A real update server on 127.0.0.1-127.0.0.4 serving a fresh content folder, with the server
// table pointed at it, host pacing forgotten and the log written below a scratch folder.
class LoopbackServerTest : public ::testing::Test {
protected:
    static const QString Scripts;  // 127.0.0.1
    static const QString Bot;      // 127.0.0.2
    static const QString S2;       // 127.0.0.3
    static const QString S3;       // 127.0.0.4

    void SetUp() override;
    void TearDown() override;

    // Writes a file below the content folder; its CRC-32 text.
    QString Publish(const QString& path, const QByteArray& bytes);
    QString Local(const QString& name) const { return FLocal.filePath(name); }

    // Runs a worker to its end (bounded); false when it did not finish in time.
    static bool RunToEnd(TFileDownload& worker, int timeoutMs = 60000);

    std::unique_ptr<TUpdateServer> Server;

private:
    QTemporaryDir FContent;
    QTemporaryDir FLocal;
    ScopedEnvironment FLocalAppData{"LOCALAPPDATA"};
    std::optional<ScopedServerTable> FServerTable;  // pointed at the server once its port is known
};
