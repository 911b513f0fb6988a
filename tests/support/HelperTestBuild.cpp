// Plays an updater build in the update helper's tests. Tests append a line to a copy of this
// program that fixes what the copy is and does:
//   "QELBIX-TEST-BUILD=<name> <behaviour>", the behaviour being
//     signal  sets the readiness event named by "--update-ready=" and exits 0,
//     exit    exits at once with code 3 without signalling,
//     hang    never signals and waits to be ended (at most 120 s).
// Every start appends "<name> <process id> <arguments...>" (tab-separated) to launches.txt beside
// the program. With "--probe" it only prints its name and exits 0: proof that the file runs.
#include "platform/NamedEvent.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr char Marker[] = "\nQELBIX-TEST-BUILD=";

// Read from the running image, not from the path: the path may hold another build by now.
QByteArrayList OwnIdentity()
{
    QFile self(QStringLiteral("/proc/self/exe"));
    if (!self.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = self.readAll();
    const qsizetype at = bytes.lastIndexOf(Marker);
    if (at < 0)
        return {};
    return bytes.mid(at + qsizetype(sizeof Marker - 1)).trimmed().split(' ');
}

void RecordLaunch(const QString& folder, const QByteArray& name, const QStringList& arguments)
{
    QByteArray line = name + '\t' + QByteArray::number(::getpid());
    for (const QString& argument : arguments)
        line += '\t' + argument.toUtf8();
    QFile record(folder + QStringLiteral("/launches.txt"));
    if (record.open(QIODevice::WriteOnly | QIODevice::Append))
        record.write(line + '\n');
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QByteArrayList identity = OwnIdentity();
    if (identity.size() != 2)
        return 4;
    const QByteArray& name = identity[0];
    const QByteArray& behaviour = identity[1];
    if (arguments.contains(QStringLiteral("--probe"))) {
        std::printf("%s\n", name.constData());
        return 0;
    }
    RecordLaunch(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath(), name, arguments);

    QString ready;
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String("--update-ready=Local\\")))
            ready = argument.mid(21);
    }
    if (behaviour == "exit")
        return 3;
    if (behaviour == "hang") {
        ::alarm(120);
        for (;;)
            ::pause();
    }
    if (!ready.isEmpty() && !SignalNamedEvent(ready))
        return 5;
    return 0;
}
