/*
 * Maps the bot product's name, in any letter case, to its long display name.
 */
#include "ProductIdentity.h"

QString ProductDisplayText(const QString& itemText)
{
    return itemText.compare(QLatin1String(BotProductName), Qt::CaseInsensitive) == 0 ? QString::fromLatin1(MainProductDisplayName)
                                                                                   : itemText;
}
