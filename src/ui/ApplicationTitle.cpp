/*
 * Sets both the application name and the display name to the window caption.
 */
#include "ApplicationTitle.h"

#include <QGuiApplication>

void ApplyApplicationTitle()
{
    QGuiApplication::setApplicationName(QString::fromLatin1(UpdaterCaption));
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(UpdaterCaption));
}
