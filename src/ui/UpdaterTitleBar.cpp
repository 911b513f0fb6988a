/*
 * Adds the title bar panel to a window at most once, reusing one found by its object name among
 * the window's direct children.
 */
#include "UpdaterTitleBar.h"

TUpdaterTitlePanel* ApplyTitleBar(QWidget* window)
{
    if (auto* existing = window->findChild<QWidget*>(QStringLiteral("UpdaterTitlePanel"), Qt::FindDirectChildrenOnly))
        return static_cast<TUpdaterTitlePanel*>(existing);
    // Collected before the panel exists, so the new panel itself is not shifted down.
    const QList<QWidget*> children = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    auto* panel = new TUpdaterTitlePanel(window);
    for (QWidget* child : children)
        child->move(child->x(), child->y() + TUpdaterTitlePanel::Height);
    window->setFixedSize(window->width(), window->height() + TUpdaterTitlePanel::Height);
    panel->setGeometry(0, 0, window->width(), TUpdaterTitlePanel::Height);
    return panel;
}
