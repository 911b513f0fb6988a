/*
 * Turns an operating-system error code into the text shown for a failed file operation, with
 * translated hints for access denied and for files in use. RaiseFileError raises that text as an
 * EOSError that carries the code.
 */
#include "FileError.h"

#include "UiLanguages.h"
#include "platform/Exceptions.h"
#include "platform/SystemError.h"

QString FileErrorExplanation(int errorCode)
{
    // Access denied is checked first, so a code that both checks accept gets this hint.
    if (IsAccessDeniedError(errorCode))
        return Translate(QStringLiteral("Access denied. The file may be in use by the bot or script. Close it and try "
                                        "again. If the problem persists, check write permissions for this folder."));
    if (IsFileInUseError(errorCode))
        return Translate(
            QStringLiteral("This file is being used by another process. Close the bot or script using it, then try again."));
    return SystemErrorMessage(errorCode);
}

void RaiseFileError(const QString& path, int errorCode)
{
    throw EOSError(path + QStringLiteral("\r\n\r\n") + FileErrorExplanation(errorCode) + QStringLiteral("\r\n") +
                       Translate(QStringLiteral("Error code")) + QStringLiteral(": ") + QString::number(errorCode),
                   errorCode);
}
