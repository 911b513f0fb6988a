// A server's answer as the download worker takes it: the status line and header block, the
// Content-Length, Content-Range and Retry-After values, and the body into a part file, over a real
// loopback connection. The first input byte picks the request: bit 0 resumes a kept part file of 4
// of 10 bytes, bit 1 makes the size unknown. The rest is sent as the answer, then the connection
// closes.
#include "FuzzSupport.h"
#include "downloads/HttpTransfer.h"
#include "downloads/PartFile.h"
#include "downloads/VerifyingSink.h"
#include "platform/Exceptions.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

constexpr int ServerWaitMs = 5000;
constexpr int64_t KnownSize = 10;

// One listening socket on a free loopback port for the whole run.
struct TRawServer {
    int Listener = -1;
    uint16_t Port = 0;

    TRawServer()
    {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(Listener, 4) != 0 || ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        Port = ntohs(address.sin_port);
    }

    // Takes one connection, reads the request head, sends the answer and closes.
    void Answer(const QByteArray& answer) const
    {
        pollfd waiting{Listener, POLLIN, 0};
        if (::poll(&waiting, 1, ServerWaitMs) != 1)
            return;
        const int connection = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n") && request.size() < 65536) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, ServerWaitMs) != 1)
                break;
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
        }
        for (qsizetype sent = 0; sent < answer.size();) {
            const ssize_t now = ::send(connection, answer.constData() + sent, static_cast<size_t>(answer.size() - sent), MSG_NOSIGNAL);
            if (now <= 0)
                break;
            sent += now;
        }
        ::close(connection);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TRawServer server;
    if (size < 1)
        return 0;
    const bool resume = (data[0] & 1) != 0;
    const int64_t requiredSize = (data[0] & 2) != 0 ? -1 : KnownSize;
    const QByteArray answer = FuzzInput(data + 1, size - 1);

    const QString partPath = FuzzScratchPath(QStringLiteral("file.bin.download-part"));
    QFile::remove(partPath);
    if (resume)
        WriteFuzzFile(partPath, "abcd");
    {
        TPartFile part(partPath, resume && requiredSize > 0, requiredSize);
        TVerifyingSink sink(part, {requiredSize, 0, requiredSize < 0 ? 1 << 20 : 0}, [] { return false; },
                            [](int64_t, int64_t) {});
        std::thread serving([&] { server.Answer(answer); });
        THttpRequest request;
        request.Host = QStringLiteral("127.0.0.1");
        request.Port = server.Port;
        request.Path = QStringLiteral("/file.bin");
        request.RangeFrom = part.ResumeOffset();
        request.TimeoutMs = 3000;
        THttpResult result;
        try {
            result = PerformHttpGet(request, sink.Handlers());
        } catch (const Exception&) {
            result = THttpResult{};  // a handler's error, raised once the transfer was closed
        }
        serving.join();
        part.Close();
        if (result.Completed && sink.Failure().isEmpty() && sink.Complete()) {
            FuzzCheck(sink.HttpStatus() == 200 || sink.HttpStatus() == 206, "a completed download had a 200 or 206");
            FuzzCheck(requiredSize < 0 || sink.Received() == requiredSize, "a completed download of known size has it");
            FuzzCheck(QFile(partPath).size() == sink.Received(), "the part file holds what was received");
        }
    }
    return 0;
}
