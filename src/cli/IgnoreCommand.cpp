/*
 * Selects the named product, applies each file named on the command line to that product's ignore
 * list in the settings, adding it or, with --remove, deleting it, then reads the list back and
 * shows it, with the list also sent in the JSON summary.
 */
#include "IgnoreCommand.h"

#include "ExitCodes.h"
#include "HeadlessSession.h"
#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

#include <QJsonArray>

int RunIgnoreCommand(THeadlessSession& session)
{
    session.SelectServers();
    if (const int failed = session.SelectProduct(); failed != heDone)
        return failed;
    const QString item = session.ProductItem();
    const QString& language = session.State().LangId;
    TLocalSettings& config = session.Config();
    // With no files named, the list is only shown.
    for (const QString& file : session.Request().Files) {
        if (session.Request().Remove)
            config.DeleteFileIgnore(language, item, file);
        else
            config.AddFileIgnore(language, item, file);
    }
    QStringList ignored;
    // Read back after the changes, so the output shows the list as stored.
    config.FilesToIgnore(language, item, ignored);
    THeadlessOutput& out = session.Output();
    if (ignored.isEmpty()) {
        out.Line(FillPlaceholders(Translate(QStringLiteral("No files are ignored for %s.")), {ProductDisplayText(item)}));
    } else {
        out.Line(FillPlaceholders(Translate(QStringLiteral("Files ignored for %s:")), {ProductDisplayText(item)}));
        for (const QString& file : ignored)
            out.Line(QStringLiteral("  ") + file);
    }
    return session.Finish(heDone, QStringLiteral("done"), {{QStringLiteral("ignored"), QJsonArray::fromStringList(ignored)}});
}
