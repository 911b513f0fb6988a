/*
 * Builds a throwaway folder tree that stands for an installed program plus a downloaded update, so
 * a test can run the helper program against it and then inspect what happened. The constructor
 * creates the install, cache and appdata folders. Install writes the target, and Download makes
 * the private folder with mode 0700 and fills it with the new build and a copy of the helper.
 * Arguments and Environment then feed StartHelper, and tests read results back through Log,
 * Launches and the polling waits, which reread the files every 10 ms until a deadline.
 * UsePrivateFolder changes FPrivateName, so every path derived from PrivateFolder moves with it.
 */
#include "HelperWorkspace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

namespace {

// The chmod after closing sets the exact permission bits, so the file's mode does not depend on
// the umask in force when QFile created it.
void WriteFile(const QString& path, const QByteArray& bytes, int mode)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}

}  // namespace

// appdata is the folder Environment hands to the helper as LOCALAPPDATA, so the log lands inside
// the workspace.
THelperWorkspace::THelperWorkspace(QString root, QString privateName)
    : FRoot(std::move(root)), FPrivateName(std::move(privateName))
{
    QDir().mkpath(InstallFolder());
    QDir().mkpath(FRoot + QStringLiteral("/cache"));
    QDir().mkpath(FRoot + QStringLiteral("/appdata"));
}

// The appended marker line makes builds made from the same program differ in content. For example,
// name "new" with behaviour "exit" adds "\nQELBIX-TEST-BUILD=new exit\n".
QByteArray THelperWorkspace::BuildBytes(const QByteArray& name, const QByteArray& behaviour)
{
    return FileBytes(QStringLiteral(HELPER_TEST_BUILD)) + "\nQELBIX-TEST-BUILD=" + name + ' ' + behaviour + '\n';
}

void THelperWorkspace::Install(const QByteArray& bytes, int mode) const
{
    WriteFile(Target(), bytes, mode);
}

// Besides a failed mkpath or chmod, the helper also returns false when rereading NewBuild does not
// give back exactly newBuild. The helper copy is not compared.
bool THelperWorkspace::Download(const QByteArray& newBuild) const
{
    if (!QDir().mkpath(PrivateFolder()) || ::chmod(QFile::encodeName(PrivateFolder()).constData(), 0700) != 0)
        return false;
    WriteFile(NewBuild(), newBuild, 0755);
    WriteFile(Helper(), FileBytes(QStringLiteral(HELPER_PROGRAM)), 0755);
    return FileBytes(NewBuild()) == newBuild;
}

QStringList THelperWorkspace::Arguments(qint64 updaterProcessId, int language) const
{
    return {Target(), NewBuild(), QString::number(updaterProcessId), QString::number(language)};
}

// Display variables are removed so the helper runs without a screen, and the test-control
// variables are removed so the outer test run cannot leak them in. Each extra entry splits at its
// first '=': "A=b=c" sets A to "b=c", and "A" alone sets A to an empty value.
QProcessEnvironment THelperWorkspace::Environment(const QStringList& extra) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QELBIX_HELPER_TEST_WAITS", "QELBIX_HELPER_TEST_KILL_AT"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LOCALAPPDATA"), FRoot + QStringLiteral("/appdata"));
    for (const QString& variable : extra)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    return environment;
}

// When the private folder has been removed the helper runs from the workspace root. When no copy
// exists yet, as before Download, the built helper program runs instead.
void THelperWorkspace::StartHelper(QProcess& helper, const QStringList& arguments, const QStringList& environment) const
{
    helper.setProcessEnvironment(Environment(environment));
    helper.setWorkingDirectory(QDir(PrivateFolder()).exists() ? PrivateFolder() : FRoot);
    const QString program = QFile::exists(Helper()) ? Helper() : QStringLiteral(HELPER_PROGRAM);
    helper.start(program, arguments);
}

QString THelperWorkspace::Log() const
{
    return QString::fromUtf8(FileBytes(LogPath()));
}

QList<QStringList> THelperWorkspace::Launches() const
{
    QList<QStringList> launches;
    // Empty lines, such as the one after a trailing newline, are skipped, so each entry is one
    // recorded launch.
    for (const QByteArray& line : FileBytes(InstallFolder() + QStringLiteral("/launches.txt")).split('\n')) {
        if (!line.isEmpty())
            launches << QString::fromUtf8(line).split(u'\t');
    }
    return launches;
}

QStringList THelperWorkspace::WaitForLaunch(const QString& name, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // Launches are read at least once even with a zero timeout, and the first matching line in
    // file order wins.
    for (;;) {
        for (const QStringList& launch : Launches()) {
            if (launch.value(0) == name)
                return launch;
        }
        if (deadline.hasExpired())
            return {};
        QThread::msleep(10);
    }
}

bool THelperWorkspace::WaitForLog(const QString& text, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!Log().contains(text)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The old-updater program blocks until its standard input closes, so closing the write channel
// ends it. The id read while it ran then names a finished process; 0 means it never started.
qint64 EndedProcessId()
{
    QProcess process;
    process.start(QStringLiteral(HELPER_TEST_OLD_UPDATER), {});
    if (!process.waitForStarted(30000))
        return 0;
    const qint64 id = process.processId();
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return id;
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // Missing files and empty files both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
