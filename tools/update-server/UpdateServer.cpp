/*
 * Runs a small HTTP/1.1 file server on four loopback addresses that share one port, with one
 * accept thread per address and one detached thread per connection; each connection answers a
 * single request and then closes. A connection goes AcceptLoop → Serve → ReadRequest, which
 * records it, → TakeRule → an optional hold and delay → either AnswerWithFault or ContentFile and
 * ServeFile. FLock guards the recorded requests, the rules, the release flag and the open-client
 * list, which the caller's thread and the connection threads share. Stop, which the destructor
 * also runs, joins the accept threads, shuts down live connections and waits until every
 * connection thread has removed its socket.
 */
#include "UpdateServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Timeout for each accept poll; it bounds how long a loop takes to notice Stop or a StopAddress.
constexpr int AcceptPollMs = 50;
constexpr qsizetype LongestRequestHead = 65536;
// Upper bound on a held request's wait, so a test that never calls ReleaseHeld still ends.
constexpr int LongestHoldMs = 60000;

uint64_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Loops over partial sends until every byte is out. MSG_NOSIGNAL turns a closed peer into an error
// return instead of SIGPIPE. Any error other than an interrupt gives false.
bool SendAll(int socket, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool SendText(int socket, const QByteArray& text)
{
    return SendAll(socket, text.constData(), static_cast<size_t>(text.size()));
}

// Sends count bytes of the file from offset, in pieces when dripping.
bool SendFileRange(int socket, int file, int64_t offset, int64_t count, int dripBytes, int dripIntervalMs,
                   const std::atomic<bool>& stopping)
{
    off_t position = static_cast<off_t>(offset);
    while (count > 0 && !stopping) {
        // When dripping, each call sends at most dripBytes; otherwise one call sends up to 1 GiB,
        // so a larger file takes several rounds. sendfile advances position itself.
        const size_t piece = dripBytes > 0 ? static_cast<size_t>(std::min<int64_t>(dripBytes, count))
                                           : static_cast<size_t>(std::min<int64_t>(count, 1 << 30));
        const ssize_t sent = ::sendfile(socket, file, &position, piece);
        // A return of zero means nothing more could be sent and is treated as a failure, like an
        // error.
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR)
                continue;
            return false;
        }
        count -= sent;
        if (dripBytes > 0 && count > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(dripIntervalMs));
    }
    // True only when every byte went out; a stop part way through leaves count above zero.
    return count == 0;
}

QByteArray StatusLine(int status)
{
    // Codes outside this list, such as 503 from a fault rule, get the generic reason "Status".
    const char* reason = status == 200   ? "OK"
                         : status == 206 ? "Partial Content"
                         : status == 404 ? "Not Found"
                         : status == 416 ? "Range Not Satisfiable"
                                         : "Status";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
}

void SendEmpty(int socket, int status, const QByteArray& extraHeaders = {})
{
    SendText(socket, StatusLine(status) + "Content-Length: 0\r\n" + extraHeaders + "Connection: close\r\n\r\n");
}

// The request line and headers of a request head (without its blank line).
TRecordedRequest ParseRequestHead(const QByteArray& head, const QString& address)
{
    // Lines end in CRLF; splitting on LF and trimming drops the CR. A request line "GET /a%20b?x=1
    // HTTP/1.1" gives Target "/a%20b?x=1" and Path "/a b".
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    TRecordedRequest request;
    request.Address = address;
    request.Method = QString::fromLatin1(requestLine.value(0));
    request.Target = QString::fromLatin1(requestLine.value(1));
    request.Path = QUrl::fromPercentEncoding(request.Target.section(u'?', 0, 0).toLatin1());
    request.ArrivedMs = SteadyMs();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a colon, or starting with one, are skipped; a repeated header name keeps
        // its last value.
        if (colon > 0)
            request.Headers.insert(QString::fromLatin1(lines[i].left(colon).trimmed().toLower()),
                                   QString::fromLatin1(lines[i].mid(colon + 1).trimmed()));
    }
    return request;
}

}  // namespace

const QStringList TUpdateServer::Addresses{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"),
                                           QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")};

// Socket and Listening are atomic because StopAddress and StartAddress change them from the
// caller's thread while the accept thread reads them.
struct TUpdateServer::TListener {
    QString Address;
    std::atomic<int> Socket{-1};
    std::atomic<bool> Listening{false};
    std::thread Thread;
};

TUpdateServer::TUpdateServer(QString contentRoot) : FRoot(QDir(contentRoot).absolutePath()) {}

TUpdateServer::~TUpdateServer()
{
    Stop();
}

bool TUpdateServer::OpenListener(TListener& listener)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // SO_REUSEADDR lets a reopened address bind the port again right after its old socket was
    // closed.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(FPort);
    ::inet_pton(AF_INET, listener.Address.toLatin1().constData(), &address.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        return false;
    }
    // With port 0, the first listener gets a free port from the kernel, and FPort then makes every
    // later listener, and any StartAddress, bind that same port.
    if (FPort == 0) {
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
    }
    listener.Socket = fd;
    listener.Listening = true;
    return true;
}

// sendfile takes no MSG_NOSIGNAL flag, so SIGPIPE is ignored for the whole process to keep a
// vanished client from ending it.
bool TUpdateServer::Start(uint16_t port, QString* error)
{
    ::signal(SIGPIPE, SIG_IGN);
    // With port 0, the free port chosen on the first address may be taken on another; the whole
    // set is then closed and tried again on a new port, up to 20 times. A fixed port fails at
    // once.
    for (int attempt = 0; attempt < 20; ++attempt) {
        FPort = port;
        FListeners.clear();
        bool all = true;
        for (const QString& address : Addresses) {
            auto listener = std::make_unique<TListener>();
            listener->Address = address;
            if (!OpenListener(*listener)) {
                all = false;
                break;
            }
            FListeners.push_back(std::move(listener));
        }
        if (all)
            break;
        for (auto& listener : FListeners)
            ::close(listener->Socket);
        FListeners.clear();
        if (port != 0) {
            if (error)
                *error = QStringLiteral("cannot listen on port %1: %2").arg(port).arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
    }
    if (FListeners.empty()) {
        if (error)
            *error = QStringLiteral("no free port on every loopback address");
        return false;
    }
    // Cleared before the threads start, so a server that was stopped can start again.
    FStopping = false;
    for (auto& listener : FListeners)
        listener->Thread = std::thread([this, raw = listener.get()] { AcceptLoop(raw); });
    return true;
}

void TUpdateServer::Stop()
{
    // Only the first call does the work; the destructor after an explicit Stop returns here.
    if (FStopping.exchange(true))
        return;
    // Accept threads are joined first, so no new connection enters FOpenClients while the open
    // ones are shut down.
    for (auto& listener : FListeners) {
        if (listener->Thread.joinable())
            listener->Thread.join();
        if (listener->Socket >= 0)
            ::close(listener->Socket);
    }
    FListeners.clear();
    std::unique_lock locker(FLock);
    FHeldReleased.notify_all();
    // shutdown wakes connection threads blocked in recv, send or sendfile; each then closes its
    // own socket and notifies FConnectionEnded.
    for (const int client : FOpenClients)
        ::shutdown(client, SHUT_RDWR);
    FConnectionEnded.wait(locker, [this] { return FOpenClients.empty(); });
}

void TUpdateServer::StopAddress(const QString& address)
{
    for (auto& listener : FListeners) {
        // exchange makes a second StopAddress for the same address do nothing; the accept loop
        // then sees Socket -1 and idles.
        if (listener->Address == address && listener->Listening.exchange(false)) {
            const int fd = listener->Socket.exchange(-1);
            ::close(fd);
        }
    }
}

bool TUpdateServer::StartAddress(const QString& address)
{
    for (auto& listener : FListeners) {
        // Also false for an unknown address or one that is already listening.
        if (listener->Address == address && !listener->Listening)
            return OpenListener(*listener);
    }
    return false;
}

void TUpdateServer::AcceptLoop(TListener* listener)
{
    while (!FStopping) {
        const int fd = listener->Socket;
        // A stopped address idles here, checking every AcceptPollMs, until StartAddress reopens
        // it.
        if (fd < 0 || !listener->Listening) {
            std::this_thread::sleep_for(std::chrono::milliseconds(AcceptPollMs));
            continue;
        }
        pollfd waiting{fd, POLLIN, 0};
        // Listening is checked again after the wait because StopAddress may have closed the socket
        // meanwhile.
        if (::poll(&waiting, 1, AcceptPollMs) <= 0 || !listener->Listening)
            continue;
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int yes = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // The lock is held until the thread exists, so the thread's erase cannot run before the
        // push.
        std::lock_guard locker(FLock);
        FOpenClients.push_back(client);
        // The address is captured by value because the thread is detached and Stop clears
        // FListeners before it waits for connections.
        std::thread([this, client, address = listener->Address] {
            Serve(client, address);
            std::lock_guard innerLocker(FLock);
            std::erase(FOpenClients, client);
            ::close(client);
            FConnectionEnded.notify_all();
        }).detach();
    }
}

void TUpdateServer::SetRule(const QString& address, const QString& path, const TFaultRule& rule)
{
    std::lock_guard locker(FLock);
    // A rule for the same address and path replaces the earlier one. A held rule re-arms holding,
    // so requests after an earlier ReleaseHeld wait again.
    FRules.insert({address, path}, rule);
    if (rule.Held)
        FReleased = false;
}

void TUpdateServer::ClearRules()
{
    std::lock_guard locker(FLock);
    FRules.clear();
}

bool TUpdateServer::TakeRule(const QString& address, const QString& path, TFaultRule& rule)
{
    std::lock_guard locker(FLock);
    // A rule for this address wins over one set for every address (the empty key). Times 0 marks a
    // used-up rule, a positive count drops by one per request, and -1 never runs out; with Times
    // 2, two requests get the fault and the third gets the file.
    for (const QString& key : {address, QString()}) {
        auto found = FRules.find({key, path});
        if (found == FRules.end() || found->Times == 0)
            continue;
        rule = *found;
        if (found->Times > 0)
            --found->Times;
        return true;
    }
    return false;
}

QList<TRecordedRequest> TUpdateServer::Requests() const
{
    std::lock_guard locker(FLock);
    // Returns a copy, so callers can read it while connections keep appending.
    return FRequests;
}

QList<TRecordedRequest> TUpdateServer::RequestsFor(const QString& path) const
{
    QList<TRecordedRequest> matching;
    for (const TRecordedRequest& request : Requests()) {
        if (request.Path == path)
            matching.append(request);
    }
    return matching;
}

void TUpdateServer::ClearRequests()
{
    std::lock_guard locker(FLock);
    FRequests.clear();
}

void TUpdateServer::Serve(int client, const QString& address)
{
    TRecordedRequest request;
    if (!ReadRequest(client, address, request))
        return;
    // The guard stamps FinishedMs on every return below, including 404 and fault answers, once the
    // answer has been written.
    struct TFinished {
        TUpdateServer& Server;
        uint64_t Id;
        ~TFinished() { Server.MarkFinished(Id); }
    } finished{*this, request.Id};
    TFaultRule rule;  // without a rule of its own a request gets the neutral one
    const bool faulty = TakeRule(address, request.Path, rule);
    if (rule.Held)
        WaitUntilReleased();
    // Sleeping in 10 ms steps lets Stop cut a long delay short.
    for (int waited = 0; waited < rule.DelayMs && !FStopping; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Only answers that replace the file end here; otherwise the rule shapes how the file is sent.
    if (faulty && AnswerWithFault(client, rule))
        return;
    const QString file = ContentFile(address, request);
    if (file.isEmpty()) {
        SendEmpty(client, 404);
        return;
    }
    ServeFile(client, file, request.Headers.value(QStringLiteral("range")), rule);
}

bool TUpdateServer::ReadRequest(int client, const QString& address, TRecordedRequest& request)
{
    // A 10 s receive timeout ends idle connections: recv then fails and nothing is recorded.
    timeval timeout{10, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    QByteArray head;
    char buffer[4096];
    while (!head.contains("\r\n\r\n")) {
        const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
        // The size is checked before each append, so a head can pass 64 KiB by up to one buffer
        // before it is refused.
        if (count <= 0 || head.size() > LongestRequestHead)
            return false;
        head.append(buffer, count);
    }
    request = ParseRequestHead(head.left(head.indexOf("\r\n\r\n")), address);
    std::lock_guard locker(FLock);
    // Ids start at 1 and ClearRequests does not reset them, so MarkFinished never stamps a newer
    // request by mistake.
    request.Id = ++FLastRequestId;
    FRequests.append(request);
    return true;
}

void TUpdateServer::MarkFinished(uint64_t id)
{
    std::lock_guard locker(FLock);
    // The search runs from the end because the request is among the newest; if ClearRequests
    // removed it, nothing is stamped.
    for (qsizetype i = FRequests.size() - 1; i >= 0; --i) {
        if (FRequests[i].Id == id) {
            FRequests[i].FinishedMs = SteadyMs();
            return;
        }
    }
}

void TUpdateServer::WaitUntilReleased()
{
    std::unique_lock locker(FLock);
    // Returns on release, on stop, or after LongestHoldMs; the caller goes on the same way in each
    // case.
    FHeldReleased.wait_for(locker, std::chrono::milliseconds(LongestHoldMs), [this] { return FReleased || FStopping; });
}

void TUpdateServer::ReleaseHeld()
{
    std::lock_guard locker(FLock);
    FReleased = true;
    FHeldReleased.notify_all();
}

bool TUpdateServer::AnswerWithFault(int client, const TFaultRule& rule)
{
    // The first kind of fault that is set wins, in this order: raw bytes, bare status, endless
    // body, fixed body.
    if (!rule.RawAnswer.isEmpty()) {
        SendText(client, rule.RawAnswer);
        return true;
    }
    if (rule.Status != 0) {
        SendEmpty(client, rule.Status, rule.RetryAfter.isEmpty() ? QByteArray() : "Retry-After: " + rule.RetryAfter.toLatin1() + "\r\n");
        return true;
    }
    if (rule.EndlessBody) {
        // With no Content-Length, the client can only read until the connection ends; the loop
        // stops when a send fails or the server stops.
        SendText(client, StatusLine(200) + "Connection: close\r\n\r\n");
        const QByteArray block(65536, 'x');
        while (!FStopping && SendText(client, block)) {
            if (rule.DripIntervalMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(rule.DripIntervalMs));
        }
        return true;
    }
    if (rule.UseBody) {
        SendText(client, StatusLine(200) + "Content-Length: " + QByteArray::number(rule.Body.size()) +
                             "\r\nConnection: close\r\n\r\n" + rule.Body);
        return true;
    }
    return false;
}

QString TUpdateServer::ContentFile(const QString& address, const TRecordedRequest& request) const
{
    QString relative = request.Path;
    // Server 3 serves only paths below /mirror/, mapped onto the root: "/mirror/a/b.bin" becomes
    // "/a/b.bin", because mid(7) keeps the slash.
    if (address == Addresses[3]) {
        if (!relative.startsWith(QLatin1String("/mirror/")))
            return {};
        relative = relative.mid(7);
    }
    const QString cleaned = QDir::cleanPath(relative);
    const QString filePath = FRoot + cleaned;
    // Only a GET of an existing regular file is served; a path that still contains ".." after
    // cleanPath is refused.
    if (request.Method != QLatin1String("GET") || cleaned.contains(QLatin1String("..")) || !QFileInfo(filePath).isFile())
        return {};
    return filePath;
}

void TUpdateServer::ServeFile(int client, const QString& filePath, const QString& range, const TFaultRule& rule)
{
    const int file = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file < 0 || ::fstat(file, &info) != 0) {
        if (file >= 0)
            ::close(file);
        SendEmpty(client, 404);
        return;
    }
    const int64_t size = info.st_size;
    int64_t offset = 0;
    // Only the start of a bytes= range is used, and the rest of the file is sent. "bytes=100-199"
    // on a 1000-byte file gives offset 100 and a 206 with "Content-Range: bytes 100-999/1000".
    if (!range.isEmpty() && !rule.IgnoreRange && range.startsWith(QLatin1String("bytes=")))
        offset = range.mid(6).section(u'-', 0, 0).toLongLong();
    int status = offset > 0 ? 206 : 200;
    QByteArray headers;
    // A rule's Content-Range is sent as given and forces 206, whatever bytes are actually sent.
    if (!rule.ContentRange.isEmpty()) {
        status = 206;
        headers += "Content-Range: " + rule.ContentRange.toLatin1() + "\r\n";
    } else if (offset > 0) {
        if (offset >= size) {
            ::close(file);
            SendEmpty(client, 416, "Content-Range: bytes */" + QByteArray::number(size) + "\r\n");
            return;
        }
        headers += "Content-Range: bytes " + QByteArray::number(offset) + '-' + QByteArray::number(size - 1) + '/' +
                   QByteArray::number(size) + "\r\n";
    }
    int64_t bodyLength = size - offset;
    // The announced length stays the real or rule-given value while the body may be shorter: a
    // 1000-byte file with CutAfter 300 announces 1000, sends 300 bytes and then closes the
    // connection.
    const int64_t announced = rule.ContentLength >= 0 ? rule.ContentLength : bodyLength;
    if (rule.CutAfter >= 0)
        bodyLength = std::min(bodyLength, rule.CutAfter);
    if (rule.ContentLength >= 0)
        bodyLength = std::min(bodyLength, rule.ContentLength);
    const QByteArray length = rule.NoContentLength ? QByteArray() : "Content-Length: " + QByteArray::number(announced) + "\r\n";
    if (SendText(client, StatusLine(status) + length + headers + "Connection: close\r\n\r\n"))
        SendFileRange(client, file, offset, bodyLength, rule.DripBytes, rule.DripIntervalMs, FStopping);
    ::close(file);
}
