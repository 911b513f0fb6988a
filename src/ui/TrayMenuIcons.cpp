#include "TrayMenuIcons.h"

#include "ButtonIcons.h"
#include "ProductLogos.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>

namespace {

constexpr int LogoImage = 18;

QImage LogoMenuImage()
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal unit = 20.0 / 24.0;
    painter.drawImage(QRectF(unit, unit, 22 * unit, 22 * unit), MainLogo());
    return image;
}

}  // namespace

int TrayMenuImageIndex(const QString& hint, const QString& name, const QString& caption, bool radio, bool checkable)
{
    const QString text = (hint + u' ' + name + u' ' + caption).toLower();
    const auto has = [&](const char* word) { return text.contains(QLatin1String(word)); };
    int index = 6;
    if (has("discord"))
        index = 8;
    else if (has("teams"))
        index = 9;
    else if (has("telegram"))
        index = 10;
    else if (has("contact"))
        index = 4;
    else if (has("purchase") || has("license"))
        index = 5;
    else if (has("guide"))
        index = 11;
    else if (has("script"))
        index = 2;
    else if (has("website") || has("server"))
        index = 3;
    else if (has("check") || has("automatic"))
        index = 0;
    else if (has("close"))
        index = 7;
    if (has("server"))
        index = 17;
    if (hint == QLatin1String("Kestrovane Bot Website"))
        index = LogoImage;
    if (radio || (checkable && (has("automatic check") || has("miautocheck") || has("start updater"))))
        index = -1;
    return index;
}

void BuildMenuIcons(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        if (item->isSeparator())
            continue;
        const QString hint = item->property("englishHint").toString();
        const bool radio = item->actionGroup() && item->actionGroup()->isExclusive();
        const int index = TrayMenuImageIndex(hint, item->objectName(), item->text(), radio, item->isCheckable());
        if (index == LogoImage)
            item->setIcon(QIcon(QPixmap::fromImage(LogoMenuImage())));
        else if (index >= 0)
            item->setIcon(QIcon(QPixmap::fromImage(TrayMenuIconImage(index))));
        else
            item->setIcon(QIcon());
        if (QMenu* submenu = item->menu())
            BuildMenuIcons(submenu);
    }
}
