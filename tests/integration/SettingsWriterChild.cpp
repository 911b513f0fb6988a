// Writes settings without pause until it is killed; the crash-safety test kills it mid-save. With
// "ignore NAME COUNT" after the file it adds COUNT files named NAME-1, NAME-2, ... to an ignore list
// instead, one save each, and ends.
// Otherwise it prints "ready" once the file is open, and "saved N" once both values of round N are
// on disk.
#include "shell/LocalSettingsUnit.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    TLocalSettings settings(QString::fromLocal8Bit(argv[1]));
    if (argc == 5 && QByteArray(argv[2]) == "ignore") {
        const QString name = QString::fromLocal8Bit(argv[3]);
        for (int i = 1; i <= QByteArray(argv[4]).toInt(); ++i)
            settings.AddFileIgnore(QStringLiteral("en"), QStringLiteral("Pellix"), name + u'-' + QString::number(i));
        return 0;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const QString padding(2000, u'p');
    // A writer carries on from the round a killed one stored, so the file's two values always
    // belong to one round or to the next.
    for (int round = settings.ReadInteger("Crash", "Round", 0) + 1;; ++round) {
        // Both values of a round land in one save: the second write saves them together.
        settings.WriteString("Crash", "Padding", padding + QString::number(round));
        settings.WriteInteger("Crash", "Round", round);
        std::printf("saved %d\n", round);
        std::fflush(stdout);
    }
}
