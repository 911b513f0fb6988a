/*
 * Checks ComposeRequestPath, which builds the path sent to a server from the requested URL, the
 * server, the host, a size and a hash. It appends a qelbix_v query only when the size is not
 * negative and the hash is non-empty and not zero. The path gets a /mirror prefix only when the
 * server is S3, compared without case, and the host is another one.
 */
#include "downloads/ParallelDownloads.h"
#include "platform/Exceptions.h"
#include "ScopedServerTable.h"
#include "TestServerHosts.h"

#include <gtest/gtest.h>

namespace {

using namespace test_hosts;

TEST(RequestPathTest, MirrorPrefixAndVersionQuery)
{
    ScopedServerTable table(All, 80);
    // Hash is signed decimal text. The query writes it as 16 hex digits of its 64-bit two's
    // complement, then an underscore and the size. So -873187034 becomes FFFFFFFFCBF43926, 255
    // becomes 00000000000000FF, and -1 becomes all F. An existing query gets the parameter after
    // an ampersand, and the double slash of //x/y.zip collapses under the prefix.
    const struct {
        QString Server;
        QString Host;
        const char* Url;
        int64_t Size;
        const char* Hash;
        const char* Expected;
    } cases[] = {
        {Scripts, Scripts, "/a/b.dll", 10, "-1", "/a/b.dll?qelbix_v=FFFFFFFFFFFFFFFF_10"},
        {Scripts, Scripts, "/a/b.dll?x=1", 10, "-1", "/a/b.dll?x=1&qelbix_v=FFFFFFFFFFFFFFFF_10"},
        {Scripts, Scripts, "/a/b.dll", 10, "-873187034", "/a/b.dll?qelbix_v=FFFFFFFFCBF43926_10"},
        {S2, Scripts, "/a/b.dll", 0, "255", "/a/b.dll?qelbix_v=00000000000000FF_0"},
        {Scripts, Scripts, "/a/b.dll", 10, "0", "/a/b.dll"},
        {Scripts, Scripts, "/a/b.dll", 10, "", "/a/b.dll"},
        {Scripts, Scripts, "/a/b.dll", -1, "5", "/a/b.dll"},
        {S3, Bot, "//x/y.zip", -1, "", "/mirror/x/y.zip"},
        {S3.toUpper(), Scripts, "/updater.xml", -1, "", "/mirror/updater.xml"},
        {S3, S3, "/x/y.zip", -1, "", "/x/y.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComposeRequestPath(c.Server, c.Host, QString::fromLatin1(c.Url), c.Size, QString::fromLatin1(c.Hash)),
                  QString::fromLatin1(c.Expected))
            << c.Url << " " << c.Hash;
    }
    // A hash that is not decimal text is refused with an Exception rather than written into the
    // query.
    EXPECT_THROW(ComposeRequestPath(Scripts, Scripts, "/a", 1, "12ab"), Exception);
}

}  // namespace
