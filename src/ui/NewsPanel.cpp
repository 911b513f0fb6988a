/*
 * Shows server news as plain text with clickable web addresses. NewsText drops the hidden lines
 * and FindNewsLinks finds the addresses. ShowProductNews then writes plain runs and link runs
 * through a cursor, followed by a footer link. An event filter on the viewport follows press, move
 * and release to tell a click from a drag, and NewsLinkClick opens only left-button, non-drag http
 * or https links through OnOpenUrl.
 */
#include "NewsPanel.h"

#include "UpdaterPalette.h"
#include "shell/DeploymentConfig.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>

namespace {

const QColor HighlightText{20, 34, 44};
const QColor HighlightBackground{143, 196, 230};
const QColor LinkColour{110, 170, 240};

QTextCharFormat LinkFormat(const QString& target)
{
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(target);
    format.setForeground(LinkColour);
    format.setFontUnderline(true);
    return format;
}

}  // namespace

TNewsPanel::TNewsPanel(QTextBrowser* box, const TDeploymentConfig& deployment) : FBox(box), FDeployment(deployment)
{
    // The browser does not follow links on its own; every click goes through the event filter and
    // NewsLinkClick.
    FBox->setOpenLinks(false);
    FBox->setOpenExternalLinks(false);
    FBox->setUndoRedoEnabled(false);
    FBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    QPalette palette = FBox->palette();
    // Both active and inactive groups get the same colours, so a selection looks the same when the
    // window loses focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, HighlightBackground);
        palette.setColor(group, QPalette::HighlightedText, HighlightText);
        palette.setColor(group, QPalette::Link, LinkColour);
    }
    FBox->setPalette(palette);
    FBox->viewport()->installEventFilter(this);
    OnOpenUrl = [](const QUrl& address) { QDesktopServices::openUrl(address); };
}

QString TNewsPanel::NewsText(const QString& news, const QStringList& promoLines)
{
    QString text = news;
    // CRLF is turned into LF first and then any lone CR, so "a\r\nb\rc" splits into three lines
    // and not four.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // The loop walks backwards, so removeAt never shifts a line that has not been checked yet.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines[i].trimmed();
        // The line is trimmed first, so leading spaces do not hide a "last update:" line; promo
        // lines match only as whole lines, ignoring case.
        bool drop = line.toLower().startsWith(QLatin1String("last update:"));
        for (const QString& promo : promoLines)
            drop = drop || line.compare(promo, Qt::CaseInsensitive) == 0;
        if (drop)
            lines.removeAt(i);
    }
    return lines.join(u'\n').trimmed();
}

QList<TNewsPanel::TNewsLink> TNewsPanel::FindNewsLinks(const QString& newsText)
{
    static const QRegularExpression pattern(QStringLiteral(R"(https?://[^\s<>"\\{}]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<TNewsLink> links;
    qsizetype searchFrom = 0;
    for (QRegularExpressionMatchIterator matches = pattern.globalMatch(newsText); matches.hasNext();) {
        QString address = matches.next().captured();
        while (!address.isEmpty() && QStringLiteral("!,.;").contains(address.back()))
            address.chop(1);
        const qsizetype at = address.isEmpty() ? -1 : newsText.indexOf(address, searchFrom, Qt::CaseSensitive);
        if (at < 0 || at + address.size() > newsText.size())
            continue;
        links.append({static_cast<int>(at), address});
        searchFrom = at + address.size();
    }
    return links;
}

void TNewsPanel::ShowProductNews(const QString& news)
{
    const QString text = NewsText(news, FDeployment.PromoLines);
    // New content begins with no drag in progress.
    FNewsDragging = false;
    FNewsDragStarted = false;
    FBox->clear();
    QTextCursor cursor(FBox->document());
    // The inserts form one edit block, so the document takes the whole news as a single change.
    cursor.beginEditBlock();
    const QTextCharFormat plain;
    int written = 0;
    for (const TNewsLink& link : FindNewsLinks(text)) {
        // The plain text between the end of the last link and the start of this one.
        cursor.insertText(text.mid(written, link.Start - written), plain);
        cursor.insertText(link.URL, LinkFormat(link.URL));
        written = link.Start + static_cast<int>(link.URL.size());
    }
    cursor.insertText(text.mid(written) + QStringLiteral("\n\n") + QLatin1String(NewsFooterText), plain);
    // The footer link points to the site's root page from the deployment settings.
    cursor.insertText(QLatin1String(NewsFooterLink), LinkFormat(FDeployment.WebsitePage(QStringLiteral("/"))));
    cursor.endEditBlock();
    // The caret and the scroll bar go back to the start, so new news is read from the top.
    FBox->setTextCursor(QTextCursor(FBox->document()));
    FBox->verticalScrollBar()->setValue(0);
}

void TNewsPanel::NewsLinkClick(const QString& link, Qt::MouseButton button)
{
    // Releasing the button at the end of a selection drag over a link does not open it.
    if (button != Qt::LeftButton || FNewsDragStarted)
        return;
    if (!link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) &&
        !link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return;
    if (OnOpenUrl)
        OnOpenUrl(QUrl(link));
}

bool TNewsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FBox->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button starts tracking; a double-click resets the state as a press does.
        if (mouse->button() == Qt::LeftButton) {
            FNewsMouseDown = mouse->position().toPoint();
            FNewsDragStarted = false;
            FNewsDragging = true;
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (FNewsDragging && (mouse->buttons() & Qt::LeftButton) && !FNewsDragStarted) {
            const QPoint moved = mouse->position().toPoint() - FNewsMouseDown;
            const int distance = QApplication::startDragDistance();
            // The drag starts once either axis has moved at least the platform's drag distance. It
            // stays set until the next press or left release.
            FNewsDragStarted = std::abs(moved.x()) >= distance || std::abs(moved.y()) >= distance;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The link is handled before the flags are cleared, so NewsLinkClick still sees that this
        // release ended a drag.
        const QString link = FBox->anchorAt(mouse->position().toPoint());
        if (!link.isEmpty())
            NewsLinkClick(link, mouse->button());
        if (mouse->button() == Qt::LeftButton) {
            FNewsDragging = false;
            FNewsDragStarted = false;
        }
        break;
    }
    case QEvent::UngrabMouse:
        FNewsDragging = false;
        break;
    default:
        break;
    }
    // Always false: the browser still handles selection and cursor events itself.
    return false;
}
