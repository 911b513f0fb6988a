// qelbix-update: the updater's workflows without a window, for machines without a desktop and
// for scripts. It works on the installation it lives in, as the window beside it does.
#include "CheckCommand.h"
#include "CommandLine.h"
#include "ExitCodes.h"
#include "HeadlessOutput.h"
#include "HeadlessSession.h"
#include "IgnoreCommand.h"
#include "ListCommand.h"
#include "ServersCommand.h"
#include "UpdateCommand.h"
#include "UsageText.h"
#include "platform/Exceptions.h"
#include "platform/StopSignals.h"
#include "platform/Terminal.h"
#include "shell/LocalSettingsUnit.h"
#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The language stored by the window, for the texts shown before the session opens.
int StoredLanguage()
{
    const QString file = HeadlessUpdaterFolder() + QStringLiteral("/Settings/updaterConfig.xml");
    if (!QFileInfo(file).isFile())
        return ulEnglish;
    try {
        return TLocalSettings(file).Read(SettingKeys::Language);
    } catch (const std::exception&) {
        return ulEnglish;
    }
}

int RunCommand(THeadlessSession& session)
{
    session.Open();
    switch (session.Request().Command) {
    case hcList:
        return RunListCommand(session);
    case hcCheck:
        return RunCheckCommand(session);
    case hcUpdate:
        return RunUpdateCommand(session);
    case hcServers:
        return RunServersCommand(session);
    case hcIgnore:
        return RunIgnoreCommand(session);
    case hcNone:
        break;
    }
    return heUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    InstallStopSignals();
    // The application's name stays the executable's: the lock files record it, and a lock whose
    // process has another name counts as left over.
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    SetCurrentLanguage(LanguageArgument(arguments).value_or(StoredLanguage()));

    QString error;
    const THeadlessRequest request = ParseCommandLine(arguments, error);
    if (request.Help) {
        THeadlessOutput help(omPlain);
        for (const QString& line : HelpText(request.Command))
            help.Line(line);
        return heDone;
    }
    THeadlessOutput output(request.Json ? omJson : StandardOutputIsTerminal() ? omLive : omPlain);
    if (!error.isEmpty()) {
        output.Error(error);
        output.Error(FillPlaceholders(Translate(QStringLiteral("Run \"%s --help\" for help.")), {QString::fromLatin1(HeadlessProgramName)}));
        output.Event(QStringLiteral("summary"), {{QStringLiteral("command"), CommandName(request.Command)},
                                                 {QStringLiteral("result"), QStringLiteral("usage")},
                                                 {QStringLiteral("exitCode"), heUsage}});
        return heUsage;
    }

    THeadlessSession session(request, output);
    try {
        return RunCommand(session);
    } catch (const std::exception&) {
        if (session.Interrupted())
            return session.Finish(heInterrupted, QStringLiteral("interrupted"));
        output.Error(FailureMessage());
        return session.Finish(heFailure, QStringLiteral("failed"));
    }
}
