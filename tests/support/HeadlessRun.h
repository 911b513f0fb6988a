#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// How one run of the headless program ended.
struct THeadlessRun {
    int ExitCode = -1;  // -1 when it did not end normally
    QByteArray Out;
    QByteArray Err;

    // Standard output as JSON events, one object per line; a line that is not one fails the test.
    QList<QJsonObject> Events() const;
    // The last "summary" event, or an empty object.
    QJsonObject Summary() const;
};

// Copies the built program into an installation folder and points it at the loopback server with
// a deployment.xml beside it.
void InstallHeadlessProgram(const QString& folder, uint16_t port);

// Runs the program of the installation to its end (bounded).
THeadlessRun RunHeadless(const QString& folder, const QStringList& arguments);

// The program running in the background, read while it runs.
class THeadlessProcess final {
public:
    THeadlessProcess() = default;
    THeadlessProcess(const THeadlessProcess&) = delete;
    THeadlessProcess& operator=(const THeadlessProcess&) = delete;
    ~THeadlessProcess();

    void Start(const QString& folder, const QStringList& arguments);
    // Reads its JSON events until one is wanted; false when it ends or a minute passes first.
    bool WaitForEvent(const std::function<bool(const QJsonObject&)>& wanted);
    void Signal(int signal);
    // Waits for its end (bounded) and returns the whole run.
    THeadlessRun Finish();

private:
    QProcess FProcess;
    QByteArray FOut;
    qsizetype FRead = 0;  // how much of FOut WaitForEvent has looked at
};
