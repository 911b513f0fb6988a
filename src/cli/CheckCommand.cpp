/*
 * Runs the headless "check" command. It takes the workflow lock, selects the servers and the
 * product, and runs the same check the window runs. It then prints a heading, an aligned table of
 * the product's files and a status line. In JSON mode each file row is also sent as a "file"
 * event, and all the rows go into the summary that Finish emits. The exit code is
 * heUpdatesAvailable when the product is outdated and heDone when it is up to date.
 */
#include "CheckCommand.h"

#include "ExitCodes.h"
#include "HeadlessSession.h"
#include "downloads/DownloadRate.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowLock.h"

#include <QJsonArray>

int RunCheckCommand(THeadlessSession& session)
{
    TWorkflowLock lock(session.UpdaterFolder());
    // The lock object lives until this function returns, so the whole check runs under it. A
    // refused lock returns the session's code unchanged.
    if (const int refused = session.TakeWorkflowLock(lock); refused != heDone)
        return refused;
    session.SelectServers();
    if (const int failed = session.SelectProduct(); failed != heDone)
        return failed;
    const bool outdated = session.CheckProduct();
    // Interruption is tested before failure, so a check that was interrupted and also failed is
    // reported as interrupted.
    if (session.Interrupted())
        return session.Finish(heInterrupted, QStringLiteral("interrupted"));
    if (session.View().CheckFailed())
        return session.Finish(heFailure, QStringLiteral("failed"));

    const TWorkflowState& state = session.State();
    THeadlessOutput& out = session.Output();
    QString heading = ProductDisplayText(session.ProductItem());
    if (!session.View().UpdateDate().isEmpty())
        heading += QStringLiteral(" (") + Translate(QStringLiteral("Last updated: ")) + session.View().UpdateDate() + u')';
    out.Line(heading);
    QList<QStringList> table;
    QJsonArray files;
    for (int row = 0; row < state.Files.Count(); ++row) {
        const QJsonObject fields = session.RowFields(row);
        out.Event(QStringLiteral("file"), fields);
        files.append(fields);
        // The size cell is read back from the row's JSON fields, so the table and the file event
        // show the same number. Unticked rows get a third cell, "(ignored)".
        QStringList cells{QStringLiteral("  ") + state.Files.Name(row), FormatFileSize(fields.value(QStringLiteral("size")).toInteger())};
        if (!state.Files.Ticked(row))
            cells << Translate(QStringLiteral("(ignored)"));
        table.append(cells);
    }
    // AlignColumns pads by terminal columns, so rows containing wide characters still line up.
    for (const QString& line : AlignColumns(table))
        out.Line(line);
    out.Line(Translate(outdated ? QStringLiteral("Status: update is available") : QStringLiteral("Status: update is not required")));
    return session.Finish(outdated ? heUpdatesAvailable : heDone,
                          outdated ? QStringLiteral("update-available") : QStringLiteral("up-to-date"),
                          {{QStringLiteral("files"), files},
                           {QStringLiteral("updated"), session.View().UpdateDate()},
                           {QStringLiteral("news"), session.View().News()},
                           {QStringLiteral("folder"), state.ProductDownloadFolder(session.ProductItem())}});
}
