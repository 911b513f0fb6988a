/*
 * Builds the program's exception messages and turns whatever exception is being handled into text.
 */
#include "Exceptions.h"

#include "SystemError.h"

// The UTF-8 copy is made once so that what() returns a pointer that lives as long as the
// exception.
Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

void RaiseLastOSError(int errorCode)
{
    // The message is "System error. Code: N.", a CR-LF, then the system's text for N.
    throw EOSError(QStringLiteral("System error. Code: %1.\r\n%2").arg(errorCode).arg(SystemErrorMessage(errorCode)),
                   errorCode);
}

QString FailureMessage()
{
    try {
        // Rethrows the exception being handled to sort it by type; outside a catch block this
        // calls std::terminate.
        throw;
    } catch (const Exception& error) {
        return error.Message();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
