/*
 * Starts the update server, learns its port, then points the server table at the four loopback
 * addresses on that port and selects choice 0; host pacing is forgotten and LOCALAPPDATA is set to
 * a scratch folder. TearDown stops the server before putting back the table. Publish writes files
 * into the folder the server serves, and RunToEnd drives a download worker with a time bound.
 */
#include "LoopbackServerTest.h"

#include "check/FileHash.h"
#include "downloads/HostPacing.h"
#include "servers/ServerTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Four distinct loopback addresses, so the table has four hosts, though one server on one port
// answers them all.
const QString LoopbackServerTest::Scripts = QStringLiteral("127.0.0.1");
const QString LoopbackServerTest::Bot = QStringLiteral("127.0.0.2");
const QString LoopbackServerTest::S2 = QStringLiteral("127.0.0.3");
const QString LoopbackServerTest::S3 = QStringLiteral("127.0.0.4");

void LoopbackServerTest::SetUp()
{
    ASSERT_TRUE(FContent.isValid() && FLocal.isValid());
    Server = std::make_unique<TUpdateServer>(FContent.path());
    QString error;
    // Port 0 is passed, so the port is only known after Start and is read back with Port() on the
    // next line.
    ASSERT_TRUE(Server->Start(0, &error)) << error.toStdString();
    FServerTable.emplace(TServerHosts{Scripts, Bot, S2, S3}, Server->Port());
    Servers().ApplyServerChoice(0);
    ResetHostPacing();
    SetDownloadConnectionLimit();
    FLocalAppData.Set(FLocal.filePath(QStringLiteral("appdata")).toUtf8());
}

void LoopbackServerTest::TearDown()
{
    // The server is stopped before the table is restored, so nothing downloads from the old hosts
    // meanwhile.
    Server->Stop();
    ResetHostPacing();
    FServerTable.reset();
}

QString LoopbackServerTest::Publish(const QString& path, const QByteArray& bytes)
{
    const QString full = FContent.path() + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // The CRC-32 starts from 0 over all the bytes and is reinterpreted as signed 32-bit before
    // HashText turns it into text.
    return HashText(static_cast<int32_t>(UpdateCrc32(0, bytes.constData(), static_cast<size_t>(bytes.size()))));
}

bool LoopbackServerTest::RunToEnd(TFileDownload& worker, int timeoutMs)
{
    // Only a worker that was never started is started; one already running or finished is just
    // waited for.
    if (!worker.isRunning() && !worker.isFinished())
        worker.start();
    if (worker.wait(QDeadlineTimer(timeoutMs)))
        return true;
    // On timeout the worker is terminated and then waited for without a bound, so it never
    // outlives the test.
    worker.Terminate();
    worker.wait();
    return false;
}
