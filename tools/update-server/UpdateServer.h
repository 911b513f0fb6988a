#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The loopback update server of the tests and the demo: one content folder served as the three
// update servers at once, on 127.0.0.1 (scripts Server 1), 127.0.0.2 (bot Server 1), 127.0.0.3
// (Server 2) and 127.0.0.4 (Server 3, everything below "/mirror/"), on one port. Every request is
// recorded, and fault rules per address and path make a server misbehave on purpose.

struct TFaultRule {
    int Status = 0;               // answer with this status and an empty body
    QString RetryAfter;           // with this Retry-After header
    int64_t CutAfter = -1;        // close the connection after this many body bytes
    int64_t ContentLength = -1;   // announce this Content-Length instead of the real one
    QString ContentRange;         // answer 206 with this Content-Range and the requested bytes
    bool IgnoreRange = false;     // answer 200 with the whole file to a range request
    int DelayMs = 0;              // wait before sending the headers
    bool Held = false;            // wait before sending the headers until ReleaseHeld (at most 60 s)
    int DripBytes = 0;            // send the body in pieces of this size ...
    int DripIntervalMs = 0;       // ... this far apart
    bool EndlessBody = false;     // headers without a length, then bytes until the client leaves
    bool NoContentLength = false; // send the file without a Content-Length; closing ends it
    QByteArray Body;              // serve these bytes (status 200) instead of the file
    bool UseBody = false;
    QByteArray RawAnswer;         // send exactly these bytes as the whole answer, then close
    int Times = -1;               // how many requests the rule applies to; -1 for all
};

struct TRecordedRequest {
    QString Address;
    QString Method;
    QString Target;                  // path and query as sent
    QString Path;                    // without the query, percent-decoded
    QMap<QString, QString> Headers;  // names in lower case
    uint64_t ArrivedMs = 0;          // steady clock, milliseconds
    uint64_t FinishedMs = 0;         // when the answer was sent in full (0 while it is being sent)
    uint64_t Id = 0;
};

class TUpdateServer final {
public:
    static const QStringList Addresses;

    explicit TUpdateServer(QString contentRoot);
    ~TUpdateServer();
    TUpdateServer(const TUpdateServer&) = delete;
    TUpdateServer& operator=(const TUpdateServer&) = delete;

    // Listens on the four addresses on one port (0: a free one). Returns false with a reason.
    bool Start(uint16_t port, QString* error = nullptr);
    void Stop();
    uint16_t Port() const { return FPort; }
    const QString& ContentRoot() const { return FRoot; }

    // An address that stops listening refuses connections until it listens again.
    void StopAddress(const QString& address);
    bool StartAddress(const QString& address);

    // Empty address: every address. Path: without query, as requested (with "/mirror/" on Server 3).
    void SetRule(const QString& address, const QString& path, const TFaultRule& rule);
    void ClearRules();
    // Lets held requests go on, those that wait now and those that come later, until a held rule
    // is set again.
    void ReleaseHeld();

    QList<TRecordedRequest> Requests() const;
    QList<TRecordedRequest> RequestsFor(const QString& path) const;
    void ClearRequests();

private:
    struct TListener;
    void AcceptLoop(TListener* listener);
    // One connection: read and record the request, wait as a rule says, then answer with the
    // rule's fault or with the content file (its range, cut, drip and announced length).
    void Serve(int client, const QString& address);
    bool ReadRequest(int client, const QString& address, TRecordedRequest& request);
    void MarkFinished(uint64_t id);
    void WaitUntilReleased();
    // Answers that replace the file; false when the rule changes only how the file is sent.
    bool AnswerWithFault(int client, const TFaultRule& rule);
    // The file a request names below the content folder, or empty when it names none.
    QString ContentFile(const QString& address, const TRecordedRequest& request) const;
    void ServeFile(int client, const QString& filePath, const QString& range, const TFaultRule& rule);
    bool TakeRule(const QString& address, const QString& path, TFaultRule& rule);
    bool OpenListener(TListener& listener);

    QString FRoot;
    uint16_t FPort = 0;
    std::atomic<bool> FStopping{false};
    std::vector<std::unique_ptr<TListener>> FListeners;
    mutable std::mutex FLock;
    QList<TRecordedRequest> FRequests;
    uint64_t FLastRequestId = 0;
    QMap<QPair<QString, QString>, TFaultRule> FRules;
    std::condition_variable FConnectionEnded;
    std::condition_variable FHeldReleased;
    bool FReleased = false;
    std::vector<int> FOpenClients;  // one detached thread serves each
};
