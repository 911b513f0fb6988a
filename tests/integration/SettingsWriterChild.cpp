// Writes settings without pause until it is killed; the crash-safety test kills it mid-save.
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
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const QString padding(2000, u'p');
    // A writer carries on from the round a killed one stored, so the file's two values always
    // belong to one round or to the next.
    for (int round = settings.ReadInteger("Crash", "Round", 0) + 1;; ++round) {
        // Both values of a round land in one save: the second write saves them together.
        settings.WriteString("Crash", "Padding", padding + QString::number(round));
        settings.WriteInteger("Crash", "Round", round);
    }
}
