// The update helper program "updater": the replacement itself is engine code; this entry adds
// the one message box, and creates a window system only when that box must be shown.
#include "helper/UpdateHelper.h"
#include "platform/Environment.h"
#include "shell/UiLanguages.h"
#include "ui/MessageBoxes.h"

#include <QApplication>

#include <cstdio>

namespace {

void WriteError(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const THelperRun run = RunUpdateHelper(arguments);
    if (run.Exit == heBadUsage)
        WriteError(HelperUsageText());
    if (run.Message.isEmpty())
        return run.Exit;

    // Written first in any case: a display that is named but cannot be reached ends the program.
    const QString text = TranslateTo(run.Language, run.Message);
    WriteError(text);
    if (DesktopDisplayAvailable()) {
        QApplication application(argc, argv);
        ShowMessageBox({nullptr, QStringLiteral("QelbixNet Updater"), text, mkError});
    }
    return run.Exit;
}
