/*
 * Checks the message RaiseFileError builds: the path, a blank line, an explanation chosen by the
 * errno value, and the code, joined with CR LF. Access errors and busy errors get fixed
 * explanations, and other codes fall back to the system's own message for the code. RaisedMessage
 * catches the EOSError and checks that it carries the same code it was given.
 */
#include "shell/FileError.h"
#include "platform/Exceptions.h"
#include "platform/SystemError.h"
#include "ScopedLanguage.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

QString RaisedMessage(const QString& path, int code)
{
    try {
        RaiseFileError(path, code);
    } catch (const EOSError& error) {
        EXPECT_EQ(error.ErrorCode(), code);
        return error.Message();
    }
    // Reached only if nothing is thrown, and the empty result then fails the caller's comparison.
    return {};
}

const QString AccessDenied = QStringLiteral(
    "Access denied. The file may be in use by the bot or script. Close it and try again. If the problem persists, "
    "check write permissions for this folder.");
const QString InUse =
    QStringLiteral("This file is being used by another process. Close the bot or script using it, then try again.");

TEST(FileErrorTest, MessageLayoutAndExplanationsByCode)
{
    const struct {
        int Code;
        QString Explanation;
    } cases[] = {
        {EACCES, AccessDenied},         {EPERM, AccessDenied},   {ETXTBSY, InUse}, {EBUSY, InUse}, {EAGAIN, InUse},
        {ENOENT, SystemErrorMessage(ENOENT)}, {ENOSPC, SystemErrorMessage(ENOSPC)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RaisedMessage(QStringLiteral("/opt/bot/a.dll"), c.Code),
                  QStringLiteral("/opt/bot/a.dll\r\n\r\n") + c.Explanation + QStringLiteral("\r\nError code: ") +
                      QString::number(c.Code))
            << c.Code;
    }
    // Guards against the fallback cases passing because the system message is empty.
    EXPECT_FALSE(SystemErrorMessage(ENOENT).isEmpty());
}

TEST(FileErrorTest, TranslatedInTheCurrentLanguage)
{
    ScopedLanguage spanish(ulSpanish);
    // Both the explanation and the "Error code" label come out translated, while the path and the
    // layout stay the same.
    const QString message = RaisedMessage(QStringLiteral("x"), EACCES);
    EXPECT_EQ(message, QStringLiteral("x\r\n\r\n") + TranslateTo(ulSpanish, AccessDenied) + QStringLiteral("\r\n") +
                           TranslateTo(ulSpanish, QStringLiteral("Error code")) + QStringLiteral(": ") +
                           QString::number(EACCES));
}

}  // namespace
