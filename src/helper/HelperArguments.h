#pragma once

#include "platform/Exceptions.h"

#include <QStringList>

// What the updater starts the helper with, in this order: the full path of the running updater,
// the path of the new build in the update's private folder, the updater's process id in decimal
// and the interface language index.
struct THelperArguments {
    QString RunningUpdater;
    QString NewUpdater;
    qint64 UpdaterProcessId = 0;
    int Language = 0;
};

// A command line the helper cannot work with; the message says what is wrong with it.
class EHelperUsage : public Exception {
public:
    using Exception::Exception;
};

// Exactly four arguments: two absolute paths naming different files, a process id above 1 and a
// language index; anything else raises EHelperUsage.
THelperArguments ParseHelperArguments(const QStringList& arguments);

QString HelperUsageText();
