#include "LoopbackServerTest.h"
#include "downloads/HttpTransfer.h"
#include "platform/Exceptions.h"
#include "servers/ServerTable.h"

#include <malloc.h>

namespace {

class HttpTransferTest : public LoopbackServerTest {
protected:
    THttpRequest Request(const QString& path) const
    {
        THttpRequest request;
        request.Host = S2;
        request.Port = Server->Port();
        request.Path = path;
        request.TimeoutMs = 4000;
        return request;
    }
};

// An error raised by a handler never unwinds through libcurl: the transfer is ended and closed
// first, then the same error comes out of PerformHttpGet. Unwinding through libcurl would leave
// its handles half-used and their memory lost on every such transfer.
TEST_F(HttpTransferTest, ErrorRaisedByAHandlerComesOutAfterTheTransferIsClosed)
{
    Publish("/a.dll", QByteArray(100000, 'a'));
    enum TWhere { InHead, InBody };
    for (const TWhere where : {InHead, InBody}) {
        THttpHandlers handlers;
        handlers.OnHead = [&](const THttpResponseHead&) {
            if (where == InHead)
                throw EOSError(QStringLiteral("unreadable kept bytes"), 5);
            return true;
        };
        handlers.OnBody = [&](const char*, std::size_t) -> bool { throw Exception(QStringLiteral("disk gone")); };
        const auto transfer = [&] {
            try {
                PerformHttpGet(Request("/a.dll"), handlers);
                ADD_FAILURE() << "no error came out";
            } catch (const EOSError& error) {
                EXPECT_EQ(where, InHead);
                EXPECT_EQ(error.ErrorCode(), 5);
            } catch (const Exception& error) {
                EXPECT_EQ(where, InBody);
                EXPECT_EQ(error.Message(), QStringLiteral("disk gone"));
            }
        };
        transfer();  // libcurl's one-time set-up happens outside the measurement
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 100; ++i) {
            transfer();
            Server->ClearRequests();  // the server's own records would count too
        }
        const size_t after = mallinfo2().uordblks;
        EXPECT_LT(after, before + 256 * 1024) << "heap grew by " << (after - before) << " bytes in 100 transfers";
    }
}

}  // namespace
