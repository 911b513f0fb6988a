/*
 * Gives the stop exception the translated "Download stopped" text.
 */
#include "DownloadStopped.h"

#include "shell/UiLanguages.h"

EDownloadStopped::EDownloadStopped() : EAbort(Translate(QStringLiteral("Download stopped"))) {}
