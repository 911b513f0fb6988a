#include "HttpTransfer.h"

#include "CurlLibrary.h"

#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

#include <QHash>
#include <QMutex>
#include <QUrl>
#include <QWaitCondition>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

namespace {

// Network timeouts run on real time, whatever clock the rest of the program is given.
uint64_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

constexpr uint32_t MaxConnectTimeoutMs = 2000;
constexpr int PollSliceMs = 50;
constexpr qsizetype LongestHeaderValue = 63;

// Simultaneous transfers per server host, shared by every worker of the process.
class TConnectionLimiter {
public:
    bool Set(int http11, int http10)
    {
        if (http11 < 1 || http10 < 1)
            return false;
        QMutexLocker locker(&FLock);
        FLimit11 = http11;
        FLimit10 = http10;
        FChanged.wakeAll();
        return true;
    }
    int Get(bool http10)
    {
        QMutexLocker locker(&FLock);
        return http10 ? FLimit10 : FLimit11;
    }
    // Waits for a free slot at the host; false when stopped while waiting.
    bool Acquire(const QString& host, const std::function<bool()>& stopRequested)
    {
        QMutexLocker locker(&FLock);
        for (;;) {
            int& active = FActive[host.toLower()];
            if (active < FLimit11) {
                ++active;
                return true;
            }
            if (stopRequested && stopRequested())
                return false;
            FChanged.wait(&FLock, PollSliceMs);
        }
    }
    void Release(const QString& host)
    {
        QMutexLocker locker(&FLock);
        --FActive[host.toLower()];
        FChanged.wakeAll();
    }

private:
    QMutex FLock;
    QWaitCondition FChanged;
    QHash<QString, int> FActive;
    int FLimit11 = 2;  // the conservative default of HTTP/1.1 clients until the program sets its own
    int FLimit10 = 2;
};

TConnectionLimiter& Limiter()
{
    static TConnectionLimiter limiter;
    return limiter;
}

struct TTransfer {
    const THttpHandlers* Handlers = nullptr;
    THttpResponseHead Head;
    THttpResult Result;
    uint64_t LastActivity = 0;
    uint64_t BodyBytes = 0;
    bool InHeaderBlock = true;
    std::exception_ptr Raised;  // a handler's error, raised again once libcurl has returned
};

// Runs a handler inside a libcurl callback, where no exception may pass: an error is kept for
// later and ends the transfer like a handler that answers false.
template <typename THandler>
bool CallHandler(TTransfer& transfer, THandler&& handler)
{
    try {
        if (handler())
            return true;
    } catch (...) {
        transfer.Raised = std::current_exception();
    }
    transfer.Result.AbortedByHandler = true;
    return false;
}

// Stores the header line's value when it is one of the headers the worker reads.
void TakeHeader(const QByteArray& line, THttpResponseHead& head)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = line.left(colon).trimmed().toLower();
    QString value = QString::fromLatin1(line.mid(colon + 1).trimmed());
    if (value.size() > LongestHeaderValue)
        value.clear();
    if (name == "retry-after")
        head.RetryAfter = value;
    else if (name == "content-length")
        head.ContentLength = value;
    else if (name == "content-range")
        head.ContentRange = value;
}

// One line of the header block; false when the head handler ends the transfer.
bool TakeHeaderLine(TTransfer& transfer, const QByteArray& line)
{
    if (line.startsWith("HTTP/")) {
        transfer.Head = THttpResponseHead{};
        const QList<QByteArray> parts = line.simplified().split(' ');
        transfer.Head.Status = parts.size() > 1 ? parts[1].toUInt() : 0;
        transfer.InHeaderBlock = true;
        return true;
    }
    if (line.trimmed().isEmpty()) {
        if (transfer.Head.Status >= 100 && transfer.Head.Status < 200)
            return true;  // an interim response; the real one follows
        transfer.InHeaderBlock = false;
        transfer.Result.HeadReceived = true;
        return transfer.Handlers->OnHead(transfer.Head);
    }
    TakeHeader(line, transfer.Head);
    return true;
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<TTransfer*>(context);
    const size_t length = size * count;
    transfer.LastActivity = SteadyMs();
    return CallHandler(transfer, [&] { return TakeHeaderLine(transfer, QByteArray(data, static_cast<qsizetype>(length))); })
               ? length
               : 0;
}

size_t OnBodyData(char* data, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<TTransfer*>(context);
    const size_t length = size * count;
    transfer.LastActivity = SteadyMs();
    // Returning less than the length ends the transfer with a write error.
    if (!CallHandler(transfer, [&] { return transfer.Handlers->OnBody(data, length); }))
        return 0;
    transfer.BodyBytes += length;
    return length;
}

// The request's address, put together part by part so that the path can only ever be a path on
// the request's host; empty when that cannot be.
QByteArray RequestUrl(const THttpRequest& request)
{
    if (!RequestPathError(request.Path).isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(request.Host);
    url.setPort(request.Port);
    const qsizetype query = request.Path.indexOf(u'?');
    url.setPath(request.Path.left(query), QUrl::TolerantMode);
    if (query >= 0)
        url.setQuery(request.Path.mid(query + 1), QUrl::TolerantMode);
    return url.isValid() ? url.toEncoded() : QByteArray();
}

}  // namespace

QString RequestPathError(const QString& path)
{
    if (path.startsWith(u'/'))
        return {};
    return FillPlaceholders(Translate(QStringLiteral("\"%s\" is no path on the update server")), {path});
}

bool SetConnectionsPerServer(int http11, int http10)
{
    return Limiter().Set(http11, http10);
}

int ConnectionsPerServer(bool http10)
{
    return Limiter().Get(http10);
}

THttpResult PerformHttpGet(const THttpRequest& request, const THttpHandlers& handlers)
{
    TTransfer transfer;
    transfer.Handlers = &handlers;
    const TCurlLibrary* curl = Curl(&transfer.Result.ErrorText);
    if (!curl)
        return transfer.Result;

    if (!Limiter().Acquire(request.Host, handlers.StopRequested)) {
        transfer.Result.AbortedByHandler = true;
        return transfer.Result;
    }
    struct TSlot {
        const QString& Host;
        ~TSlot() { Limiter().Release(Host); }
    } slot{request.Host};

    std::unique_ptr<CURL, decltype(curl->EasyCleanup)> easy(curl->EasyInit(), curl->EasyCleanup);
    std::unique_ptr<CURLM, decltype(curl->MultiCleanup)> multi(curl->MultiInit(), curl->MultiCleanup);
    if (!easy || !multi) {
        transfer.Result.ErrorText = QString::fromUtf8(curl->EasyErrorText(CURLE_OUT_OF_MEMORY));
        return transfer.Result;
    }
    const QByteArray url = RequestUrl(request);
    if (url.isEmpty()) {
        transfer.Result.ErrorText = RequestPathError(request.Path);
        if (transfer.Result.ErrorText.isEmpty())
            transfer.Result.ErrorText = QString::fromUtf8(curl->EasyErrorText(CURLE_URL_MALFORMAT));
        return transfer.Result;
    }
    std::unique_ptr<curl_slist, decltype(curl->ListFreeAll)> headers(curl->ListAppend(nullptr, "Accept-Encoding: identity"),
                                                                     curl->ListFreeAll);
    headers.reset(curl->ListAppend(headers.release(), "Cache-Control: no-cache"));
    headers.reset(curl->ListAppend(headers.release(), "Pragma: no-cache"));
    if (request.RangeFrom > 0)
        headers.reset(curl->ListAppend(headers.release(), ("Range: bytes=" + QByteArray::number(request.RangeFrom) + '-').constData()));
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QString ownDetail;  // our own reason for ending the transfer, translated; libcurl's otherwise

    CURL* handle = easy.get();
    curl->EasySetOption(handle, CURLOPT_URL, url.constData());
    curl->EasySetOption(handle, CURLOPT_USERAGENT, "QelbixUpdater");
    curl->EasySetOption(handle, CURLOPT_HTTPHEADER, headers.get());
    curl->EasySetOption(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl->EasySetOption(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl->EasySetOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl->EasySetOption(handle, CURLOPT_NOSIGNAL, 1L);
    curl->EasySetOption(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(request.TimeoutMs, MaxConnectTimeoutMs)));
    curl->EasySetOption(handle, CURLOPT_BUFFERSIZE, static_cast<long>(HttpReceiveChunk));
    curl->EasySetOption(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl->EasySetOption(handle, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl->EasySetOption(handle, CURLOPT_HEADERDATA, &transfer);
    curl->EasySetOption(handle, CURLOPT_WRITEFUNCTION, OnBodyData);
    curl->EasySetOption(handle, CURLOPT_WRITEDATA, &transfer);
    curl->MultiAddHandle(multi.get(), handle);

    transfer.LastActivity = SteadyMs();
    const uint64_t connectStarted = transfer.LastActivity;
    uint64_t rateWindowStarted = connectStarted;
    uint64_t rateWindowBytes = 0;
    CURLcode finished = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl->MultiPerform(multi.get(), &running) != CURLM_OK)
            break;
        int pending = 0;
        while (CURLMsg* message = curl->MultiInfoRead(multi.get(), &pending)) {
            if (message->msg == CURLMSG_DONE) {
                finished = message->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        if (handlers.StopRequested && handlers.StopRequested()) {
            transfer.Result.AbortedByHandler = true;
            break;
        }
        // The connect phase has its own limit; after it, silence longer than the timeout ends it.
        const uint64_t now = SteadyMs();
        curl_off_t connected = 0;
        curl->EasyGetInfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected > 0 && now - transfer.LastActivity > request.TimeoutMs && now - connectStarted > request.TimeoutMs) {
            finished = CURLE_OPERATION_TIMEDOUT;
            ownDetail = FillPlaceholders(Translate(QStringLiteral("No data received for %d ms")), {QString::number(request.TimeoutMs)});
            break;
        }
        // Bytes that keep coming, but too few, end it too: a small request at its deadline, any
        // other when a whole window brought less than its floor.
        if (request.DeadlineMs > 0 && now - connectStarted > request.DeadlineMs) {
            finished = CURLE_OPERATION_TIMEDOUT;
            ownDetail = FillPlaceholders(Translate(QStringLiteral("No complete answer within %d ms")), {QString::number(request.DeadlineMs)});
            break;
        }
        const TRateFloor& floor = request.RateFloor;
        if (floor.BytesPerSecond > 0 && floor.WindowMs > 0 && now - rateWindowStarted >= floor.WindowMs) {
            if (transfer.BodyBytes - rateWindowBytes < uint64_t(floor.BytesPerSecond) * floor.WindowMs / 1000) {
                finished = CURLE_OPERATION_TIMEDOUT;
                ownDetail = FillPlaceholders(Translate(QStringLiteral("Less than %d bytes per second arrived in %d ms")),
                                             {QString::number(floor.BytesPerSecond), QString::number(floor.WindowMs)});
                break;
            }
            rateWindowStarted = now;
            rateWindowBytes = transfer.BodyBytes;
        }
        curl->MultiPoll(multi.get(), nullptr, 0, PollSliceMs, nullptr);
    }
    curl->MultiRemoveHandle(multi.get(), handle);

    if (transfer.Raised) {
        multi.reset();
        easy.reset();
        std::rethrow_exception(transfer.Raised);
    }
    if (transfer.Result.AbortedByHandler)
        return transfer.Result;
    if (done && finished == CURLE_OK && !transfer.Result.HeadReceived) {
        // libcurl counts a connection closed inside the headers as a finished transfer.
        finished = CURLE_GOT_NOTHING;
        ownDetail = Translate(QStringLiteral("The answer ended inside its headers"));
    }
    if (done && transfer.Result.HeadReceived && (finished == CURLE_OK || finished == CURLE_PARTIAL_FILE)) {
        // A body that ends before its announced length is for the caller to judge by its size.
        transfer.Result.Completed = true;
        transfer.Result.BodyCutShort = finished == CURLE_PARTIAL_FILE;
        return transfer.Result;
    }
    const QString reason = QString::fromUtf8(curl->EasyErrorText(finished));
    const QString detail = ownDetail.isEmpty() ? QString::fromUtf8(errorBuffer) : ownDetail;
    transfer.Result.ErrorText = detail.isEmpty() ? reason : reason + QStringLiteral(": ") + detail;
    return transfer.Result;
}
