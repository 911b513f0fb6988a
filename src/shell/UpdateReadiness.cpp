/*
 * Reads the readiness switch from the command line and, when its name carries the expected prefix,
 * sets that named event and logs it; any readiness name also suppresses self-update.
 */
#include "UpdateReadiness.h"

#include "Diagnostics.h"
#include "platform/NamedEvent.h"

namespace {
constexpr char ReadySwitch[] = "--update-ready=";
}

QString ReadyEventName(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String(ReadySwitch)))
            return argument.mid(static_cast<qsizetype>(sizeof ReadySwitch - 1));
    }
    return {};
}

bool SelfUpdateSuppressed(const QStringList& arguments)
{
    return !ReadyEventName(arguments).isEmpty() || arguments.contains(QStringLiteral("--skip-self-update"));
}

void SignalUpdateReady(const QStringList& arguments)
{
    const QString name = ReadyEventName(arguments);
    if (!name.startsWith(QLatin1String(ReadyEventPrefix)))
        return;
    if (SignalNamedEvent(name.mid(6)))  // the part after "Local\"
        LogDiagnostics(QStringLiteral("self-update ready"));
}
