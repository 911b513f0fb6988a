/*
 * Chooses and paints the icons of the tray menu. Each item is classified by keywords in its
 * lower-cased English hint, object name and caption. BuildMenuIcons walks the menu and its
 * submenus, reading the hint that the tray menu stored on each action, and sets either the product
 * logo, a drawn icon or no icon.
 */
#include "TrayMenuIcons.h"

#include "ButtonIcons.h"
#include "ProductLogos.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>

namespace {

QImage LogoMenuImage()
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The logo is laid out on a 24-unit grid with a 1-unit margin, scaled into 20 pixels: about
    // 18.3 pixels drawn from 0.83.
    const qreal unit = 20.0 / 24.0;
    painter.drawImage(QRectF(unit, unit, 22 * unit, 22 * unit), MainLogo());
    return image;
}

}  // namespace

TTrayImage TrayMenuImageIndex(const QString& hint, const QString& name, const QString& caption, bool radio, bool checkable)
{
    const QString text = (hint + u' ' + name + u' ' + caption).toLower();
    const auto has = [&](const char* word) { return text.contains(QLatin1String(word)); };
    // Earlier tests win. For example, "Order custom script" has no earlier keyword, so it gets
    // tiScripts.
    TTrayImage index = tiTray;
    if (has("discord"))
        index = tiDiscord;
    else if (has("teams"))
        index = tiTeams;
    else if (has("telegram"))
        index = tiTelegram;
    else if (has("contact"))
        index = tiContacts;
    else if (has("purchase") || has("license"))
        index = tiLicense;
    else if (has("guide"))
        index = tiGuide;
    else if (has("script"))
        index = tiScripts;
    else if (has("website") || has("server"))
        index = tiWeb;
    else if (has("check") || has("automatic"))
        index = tiCheck;
    else if (has("close"))
        index = tiCancel;
    // This overrides any earlier choice: "Change server" first matches tiWeb and ends as tiServer.
    if (has("server"))
        index = tiServer;
    if (hint == QLatin1String("Kestrovane Bot Website"))
        index = tiLogo;
    // This check comes last, so radio items and the listed on/off items lose any image and show
    // their mark instead.
    if (radio || (checkable && (has("automatic check") || has("miautocheck") || has("start updater"))))
        index = tiNone;
    return index;
}

void BuildMenuIcons(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        if (item->isSeparator())
            continue;
        const QString hint = item->property("englishHint").toString();
        const bool radio = item->actionGroup() && item->actionGroup()->isExclusive();
        const TTrayImage index = TrayMenuImageIndex(hint, item->objectName(), item->text(), radio, item->isCheckable());
        if (index == tiLogo)
            item->setIcon(QIcon(QPixmap::fromImage(LogoMenuImage())));
        else if (index != tiNone)
            item->setIcon(QIcon(QPixmap::fromImage(TrayMenuIconImage(index))));
        else
            item->setIcon(QIcon());
        // Recursion gives the contact, purchase and server submenus their icons as well.
        if (QMenu* submenu = item->menu())
            BuildMenuIcons(submenu);
    }
}
