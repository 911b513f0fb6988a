#pragma once

#include <QString>
#include <exception>

// The error classes of the whole program. A failure travels up as one of these; its message is
// the text the user sees, already translated where the texts are translated.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A failed call of the operating system; ErrorCode is the platform's error number.
class EOSError : public Exception {
public:
    EOSError(QString message, int errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// An operation given up on purpose (a user's stop); callers end quietly.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

// Raises the operating system's error for the code, as "System error. Code: N." and its text.
[[noreturn]] void RaiseLastOSError(int errorCode);

// The message of the failure being handled, whatever was thrown; only inside a catch block.
QString FailureMessage();
