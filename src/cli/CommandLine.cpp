/*
 * Turns the headless program's arguments into a THeadlessRequest. ParseCommandLine makes two
 * passes. The first splits the arguments into positional words and options, checking only that
 * each option is known and has or lacks a value as its rule in Options says. The second runs once
 * the command is known; it checks that each option applies to that command and lets ApplyOption
 * validate and store the value. A help request wins over every later error. LanguageArgument scans
 * the arguments separately, so error texts can be translated before the full parse.
 */
#include "CommandLine.h"

#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

namespace {

// A zero mask means every command accepts the option; Bit gives a nonzero mask for each command,
// e.g. Bit(hcUpdate) is 1 << 3 = 8.
constexpr unsigned AllCommands = 0;

constexpr unsigned Bit(THeadlessCommand command)
{
    return 1u << command;
}

struct TOptionRule {
    const char* Name;
    bool TakesValue;
    unsigned Commands;  // the commands it applies to; AllCommands for every one
};

// FindOption returns the first entry with a matching name. An option given twice on the line is
// applied twice and the last value wins, except that --full-zip and --files cannot be mixed.
const TOptionRule Options[] = {
    {"--help", false, AllCommands},
    {"--json", false, AllCommands},
    {"--server", true, AllCommands},
    {"--language", true, AllCommands},
    {"--wait", true, AllCommands},
    {"--full-zip", false, Bit(hcUpdate)},
    {"--files", false, Bit(hcUpdate)},
    {"--folder", true, Bit(hcUpdate)},
    {"--probe", false, Bit(hcServers)},
    {"--remove", false, Bit(hcIgnore)},
};

const struct {
    const char* Name;
    THeadlessCommand Command;
} Commands[] = {
    {"list", hcList}, {"check", hcCheck}, {"update", hcUpdate}, {"servers", hcServers}, {"ignore", hcIgnore},
};

const TOptionRule* FindOption(const QString& name)
{
    for (const TOptionRule& option : Options) {
        if (name == QLatin1String(option.Name))
            return &option;
    }
    return nullptr;
}

std::optional<int> IntegerIn(const QString& text, int minimum, int maximum)
{
    // Accepts only decimal text with no surrounding spaces that lies within the bounds. For
    // example, with bounds 1..3, "2" gives 2, while " 2", "4" and "0x2" give nothing.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < minimum || value > maximum || text.trimmed() != text)
        return std::nullopt;
    return value;
}

QString InvalidValue(const QString& option, const QString& value)
{
    return FillPlaceholders(Translate(QStringLiteral("Invalid value for %s: %s")), {option, value});
}

// One option with its value; an empty text, or the error.
QString ApplyOption(THeadlessRequest& request, const QString& name, const QString& value)
{
    if (name == QLatin1String("--help")) {
        request.Help = true;
    } else if (name == QLatin1String("--json")) {
        request.Json = true;
    } else if (name == QLatin1String("--server")) {
        // --server accepts "auto" in any case as 0, and otherwise a number from 1 to 3.
        if (value.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
            request.Server = 0;
        else if (const std::optional<int> server = IntegerIn(value, 1, 3))
            request.Server = *server;
        else
            return InvalidValue(name, value);
    } else if (name == QLatin1String("--language")) {
        // Accepted languages run from 0 to UiLanguageCount - 1.
        request.Language = IntegerIn(value, 0, UiLanguageCount - 1);
        if (!request.Language)
            return InvalidValue(name, value);
    } else if (name == QLatin1String("--wait")) {
        const std::optional<int> seconds = IntegerIn(value, 0, MaximumWaitSeconds);
        if (!seconds)
            return InvalidValue(name, value);
        request.WaitSeconds = *seconds;
    } else if (name == QLatin1String("--full-zip") || name == QLatin1String("--files")) {
        const TTransferChoice choice = name == QLatin1String("--files") ? tcFiles : tcFullZip;
        // Repeating the same transfer option is allowed; giving the other one after either is an
        // error, whichever order they come in.
        if (request.Transfer != tcStored && request.Transfer != choice)
            return Translate(QStringLiteral("Choose either --full-zip or --files."));
        request.Transfer = choice;
    } else if (name == QLatin1String("--folder")) {
        if (value.isEmpty())
            return InvalidValue(name, value);
        request.Folder = value;
    } else if (name == QLatin1String("--probe")) {
        request.ProbeNow = true;
    } else if (name == QLatin1String("--remove")) {
        request.Remove = true;
    }
    return {};
}

}  // namespace

QString CommandName(THeadlessCommand command)
{
    for (const auto& known : Commands) {
        if (known.Command == command)
            return QString::fromLatin1(known.Name);
    }
    return {};
}

std::optional<int> LanguageArgument(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--"))
            break;
        // Takes the word after "--language" as its value even when it is another option, and stops
        // at "--" as the full parser does. The first occurrence wins, and an invalid value gives
        // no language rather than an error; mid(11) skips the 11 characters of "--language=".
        if (arguments[i] == QLatin1String("--language") && i + 1 < arguments.size())
            return IntegerIn(arguments[i + 1], 0, UiLanguageCount - 1);
        if (arguments[i].startsWith(QLatin1String("--language=")))
            return IntegerIn(arguments[i].mid(11), 0, UiLanguageCount - 1);
    }
    return std::nullopt;
}

THeadlessRequest ParseCommandLine(const QStringList& arguments, QString& error)
{
    THeadlessRequest request;
    error.clear();
    QStringList positional;
    struct TGivenOption {
        QString Name;
        QString Value;
    };
    QList<TGivenOption> given;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Every word after "--", every word not starting with "-", and a lone "-" are positional.
        // The first error ends this loop, so later words are not read at all.
        if (optionsEnded || !argument.startsWith(u'-') || argument == QLatin1String("-")) {
            positional << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // "-h" is the only short option; any other single-dash word must match a full option name,
        // so it is reported as unknown.
        QString name = argument == QLatin1String("-h") ? QStringLiteral("--help") : argument;
        QString value;
        bool inlineValue = false;
        // Only a "--" option with at least one character before "=" is split: "--wait=30" gives
        // name "--wait" and value "30". A bare "--=x" keeps its whole text as the name and is
        // reported as unknown.
        if (const qsizetype equals = name.indexOf(u'='); name.startsWith(QLatin1String("--")) && equals > 2) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            inlineValue = true;
        }
        const TOptionRule* option = FindOption(name);
        if (!option) {
            error = FillPlaceholders(Translate(QStringLiteral("Unknown option: %s")), {argument});
            break;
        }
        if (option->TakesValue && !inlineValue) {
            if (i + 1 >= arguments.size()) {
                error = FillPlaceholders(Translate(QStringLiteral("The option %s needs a value.")), {name});
                break;
            }
            // The next argument is taken as the value even when it looks like an option, so
            // "--folder --json" sets the folder to "--json".
            value = arguments[++i];
        } else if (!option->TakesValue && inlineValue) {
            error = FillPlaceholders(Translate(QStringLiteral("The option %s takes no value.")), {name});
            break;
        }
        given.append({name, value});
    }

    if (!positional.isEmpty()) {
        // Only the first positional word can be the command. An unknown command is reported only
        // when the option loop found no error, so the earlier error wins.
        for (const auto& known : Commands) {
            if (positional.first() == QLatin1String(known.Name))
                request.Command = known.Command;
        }
        if (request.Command == hcNone && error.isEmpty())
            error = FillPlaceholders(Translate(QStringLiteral("Unknown command: %s")), {positional.first()});
        // The command word is dropped even when it is unknown, so the words left are the command's
        // own arguments.
        positional.removeFirst();
    }
    for (const TGivenOption& option : given) {
        if (option.Name == QLatin1String("--help"))
            request.Help = true;
    }
    // Help is looked for only among the options read before any error, so "--help" placed after an
    // unknown option is not seen.
    if (request.Help)
        return request;  // help on the command, whatever else the line says
    if (!error.isEmpty())
        return request;
    if (request.Command == hcNone) {
        error = Translate(QStringLiteral("Name a command: list, check, update, servers or ignore."));
        return request;
    }

    for (const TGivenOption& option : given) {
        // rule is never null here, since every name in given already passed FindOption in the
        // first loop.
        const TOptionRule* rule = FindOption(option.Name);
        if (rule->Commands != AllCommands && (rule->Commands & Bit(request.Command)) == 0) {
            error = FillPlaceholders(Translate(QStringLiteral("The option %s does not apply to the command %s.")),
                                     {option.Name, CommandName(request.Command)});
            return request;
        }
        // The first invalid value stops the loop, so the options after it are neither checked nor
        // applied.
        if (error = ApplyOption(request, option.Name, option.Value); !error.isEmpty())
            return request;
    }

    // check, update and ignore take the product from the first word after the command; an empty or
    // whitespace-only name is refused.
    const bool namesProduct = request.Command == hcCheck || request.Command == hcUpdate || request.Command == hcIgnore;
    if (namesProduct) {
        if (positional.isEmpty()) {
            error = Translate(QStringLiteral("Name the product."));
            return request;
        }
        request.Product = positional.takeFirst();
        if (request.Product.trimmed().isEmpty()) {
            error = Translate(QStringLiteral("Name the product."));
            return request;
        }
    }
    if (request.Command == hcIgnore) {
        // ignore takes every remaining word as a file name, so it never reports an unexpected
        // argument; with --remove, at least one name is required.
        request.Files = positional;
        positional.clear();
        if (request.Remove && request.Files.isEmpty()) {
            error = Translate(QStringLiteral("Name the files to remove from the ignore list."));
            return request;
        }
    }
    // Only the first leftover word is named in the error.
    if (!positional.isEmpty())
        error = FillPlaceholders(Translate(QStringLiteral("Unexpected argument: %s")), {positional.first()});
    return request;
}
