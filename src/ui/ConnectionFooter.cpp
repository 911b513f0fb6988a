/*
 * Places the server-number label at the right of the status line and keeps it current by polling.
 * CreateForForm sizes the label, shrinks lblStatus to make room and wraps the label in the footer
 * object. The footer's timer calls Refresh every PollMs.
 */
#include "ConnectionFooter.h"

#include "UpdaterFonts.h"
#include "UpdaterPalette.h"
#include "servers/ServerTable.h"

#include <QWidget>

namespace {
constexpr int FooterWidth = 40;
constexpr int FooterGap = 12;
}  // namespace

std::unique_ptr<TConnectionFooter> TConnectionFooter::CreateForForm(QWidget* form)
{
    auto* label = new QLabel(form);
    label->setObjectName(QStringLiteral("ConnectionFooter"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(UpdaterPointFont(9));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, UpdaterPalette::StatusText);
    label->setPalette(palette);
    if (auto* status = form->findChild<QWidget*>(QStringLiteral("lblStatus"))) {
        const QRect line = status->geometry();
        // The label takes the status line's last 40 pixels before a 12-pixel gap, and the status
        // line loses the label's width plus two gaps. For example, a status line at x 10 with
        // width 400 gives the label x 358 and the status line width 336, which ends 12 pixels
        // before the label.
        label->setGeometry(line.x() + line.width() - FooterWidth - FooterGap, line.y(), FooterWidth, line.height());
        status->resize(line.width() - FooterWidth - 2 * FooterGap, line.height());
    } else {
        label->setGeometry(form->width() - FooterWidth - FooterGap, form->height() - 40, FooterWidth, 20);
    }
    if (auto* bar = form->findChild<QWidget*>(QStringLiteral("ProgressBarTotal"))) {
        const int barRight = bar->x() + bar->width();
        // When the progress bar exists, the label's x is replaced so that its right edge sits 3
        // pixels inside the bar's right edge.
        label->move(barRight - 3 - label->width(), label->y());
    }
    label->raise();
    label->show();
    std::unique_ptr<TConnectionFooter> footer(new TConnectionFooter(label));
    footer->Refresh();
    return footer;
}

TConnectionFooter::TConnectionFooter(QLabel* label) : FLabel(label)
{
    FTimer.setInterval(PollMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Refresh(); });
    FTimer.start();
}

void TConnectionFooter::Refresh()
{
    const int server = CurrentServerNumber();
    // Server 0 is shown as "-".
    FLabel->setText(QStringLiteral("S: ") + (server == 0 ? QStringLiteral("-") : QString::number(server)));
}
