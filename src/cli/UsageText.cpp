/*
 * Builds the help text as a list of lines. HelpText puts the chosen command's part first, or the
 * program's general part for hcNone. It then adds the options every command takes and the exit
 * codes, with one empty line between blocks. Command and option names stay literal; headings and
 * explanations go through Translate. Placeholders such as the program name are filled with
 * FillPlaceholders after translation.
 */
#include "UsageText.h"

#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

namespace {

// The column where explanations start, counting the two leading spaces: "  --json" is 8 characters
// wide, so 16 spaces pad it to 24.
constexpr int NameWidth = 24;

// A name (a command or option, never translated) and its translated explanation.
QString Entry(const char* name, const char* explanation)
{
    QString line = QStringLiteral("  ") + QString::fromLatin1(name);
    // A name of 24 characters or more, such as "  ignore PRODUCT [FILE...]" at 26, gets two spaces
    // instead, so it never runs into its explanation; that explanation starts further right.
    line += line.size() < NameWidth ? QString(NameWidth - line.size(), u' ') : QStringLiteral("  ");
    return line + Translate(QString::fromLatin1(explanation));
}

// Only "Usage: %s" is translated; the program name and the argument pattern stay literal.
QString Usage(const char* arguments)
{
    return FillPlaceholders(Translate(QStringLiteral("Usage: %s")),
                            {QLatin1String(HeadlessProgramName) + u' ' + QLatin1String(arguments)});
}

// Every command's help includes these lines, so each option listed here has to hold for every
// command.
QStringList CommonOptions()
{
    return {
        Translate(QStringLiteral("Options of every command:")),
        Entry("--server auto|1|2|3", "Use this server choice for this run instead of the stored one."),
        Entry("--language N", "Interface language of the texts: 0 English, 1 Portuguese, 2 Spanish, 3 Chinese, 4 Korean, 5 Greek."),
        Entry("--json", "One JSON object per line for every event, for scripts."),
        Entry("--wait SECONDS", "While another updater works on this installation, wait up to this long (default 0: refuse at once)."),
        Entry("--help", "This help."),
    };
}

// The codes are written here as literal text and are not taken from the outcome constants, so a
// change to either has to be made in the other by hand.
QStringList ExitCodes()
{
    return {
        Translate(QStringLiteral("Exit codes:")),
        Entry("0", "done, or up to date"),
        Entry("10", "check: files need an update"),
        Entry("1", "failure"),
        Entry("2", "wrong command line, or no product of that name"),
        Entry("3", "stopped by a server rejection or cooldown"),
        Entry("130", "interrupted (Ctrl-C or SIGTERM)"),
    };
}

// The empty strings become blank lines between the usage, the description and the options.
QStringList CommandText(THeadlessCommand command)
{
    switch (command) {
    case hcList:
        return {Usage("list [OPTIONS]"), QString(),
                Translate(QStringLiteral("The products of the catalogue, whether each is installed and whether an update is available."))};
    case hcCheck:
        return {Usage("check PRODUCT [OPTIONS]"), QString(),
                Translate(QStringLiteral("The files of the product that need an update, as the window's check lists them; files on the "
                                         "product's ignore list are shown as ignored.")),
                Translate(QStringLiteral("Exit code 10 when files need an update, 0 when none does."))};
    case hcUpdate:
        return {Usage("update PRODUCT [--full-zip | --files] [--folder DIR] [OPTIONS]"), QString(),
                Translate(QStringLiteral("Checks the product, downloads what needs an update as the window's Download button does "
                                         "(verified, each file replaced in one step) and checks it again.")),
                QString(),
                Entry("--full-zip", "Fetch a script product as its full ZIP archive."),
                Entry("--files", "Fetch the files that need an update one by one."),
                QStringLiteral("  ") +
                    Translate(QStringLiteral("Without either, the product's \"Full ZIP (all files)\" box as the window keeps it decides.")),
                Entry("--folder DIR", "Install into this existing folder and keep it as the product's download folder, as the "
                                      "window's folder button does.")};
    case hcServers:
        return {Usage("servers [--probe] [OPTIONS]"), QString(),
                Translate(QStringLiteral("The server choice, and for the scripts and the bot server the server asked first and why.")),
                QString(),
                Entry("--probe", "Probe the three servers now instead of using the automatic choice of the last day.")};
    case hcIgnore:
        return {Usage("ignore PRODUCT [FILE...] [--remove] [OPTIONS]"), QString(),
                Translate(QStringLiteral("The product's ignore list: files that checks list but never update, shared with the window.")),
                Translate(QStringLiteral("Named files are added to it; with --remove they are taken off.")),
                QString(),
                Entry("--remove", "Take the named files off the ignore list.")};
    // hcNone, and any value the switch does not list, falls through to the general help.
    case hcNone:
        break;
    }
    return {Usage("COMMAND [PRODUCT] [OPTIONS]"), QString(),
            Translate(QStringLiteral("Keeps the products of this installation current without the window, with the same checks, "
                                     "files, settings and log.")),
            QString(),
            Translate(QStringLiteral("Commands:")),
            Entry("list", "The products, whether installed and whether an update is available."),
            Entry("check PRODUCT", "The files of the product that need an update."),
            Entry("update PRODUCT", "Download what needs an update, or the full ZIP, and check again."),
            Entry("servers", "The automatic server selection and the choice made."),
            Entry("ignore PRODUCT [FILE...]", "Show or change the product's ignore list."),
            QString(),
            Translate(QStringLiteral("Products are named as in the window; the bot is \"Kestrovan(en)\".")),
            FillPlaceholders(Translate(QStringLiteral("Run \"%s COMMAND --help\" for the options of a command.")),
                             {QString::fromLatin1(HeadlessProgramName)})};
}

}  // namespace

// The command's part first; one empty line before the common options and one before the exit
// codes.
QStringList HelpText(THeadlessCommand command)
{
    QStringList lines = CommandText(command);
    lines << QString() << CommonOptions() << QString() << ExitCodes();
    return lines;
}
