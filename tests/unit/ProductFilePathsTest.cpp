#include "downloads/ProductFilePaths.h"
#include "platform/Exceptions.h"
#include "shell/Diagnostics.h"
#include "ScopedEnvironment.h"
#include "TestFiles.h"

namespace {

// Relative paths from manifests joined to a product folder: only those that stay inside it.
TEST(ProductFilePathsTest, OnlyPathsInsideTheProductFolderAreJoined)
{
    const struct {
        QString Relative;
        QString Joined;  // empty: unsafe
    } cases[] = {
        {QStringLiteral("a/b.dll"), QStringLiteral("/p/a/b.dll")},
        {QStringLiteral("a\\b.dll"), QStringLiteral("/p/a/b.dll")},
        {QStringLiteral("we|*ird.dll"), QStringLiteral("/p/we|*ird.dll")},
        {QStringLiteral("../../.bashrc"), {}},
        {QStringLiteral("a/../../b"), {}},
        {QStringLiteral("/etc/passwd"), {}},
        {QStringLiteral("a//b.dll"), {}},
        {QStringLiteral("a/"), {}},
        {QStringLiteral("C:/x.dll"), {}},
        {QStringLiteral("x.dll:stream"), {}},
        {QString::fromUtf16(u"a\u0000b.dll", 7), {}},
        {QStringLiteral("a/./b.dll"), {}},
        {QStringLiteral("name."), {}},
        {QStringLiteral(" name"), {}},
        {QString(), {}},
    };
    for (const auto& c : cases) {
        for (const QString& folder : {QStringLiteral("/p"), QStringLiteral("/p/")}) {
            if (c.Joined.isEmpty())
                EXPECT_THROW(ProductFilePath(folder, c.Relative), Exception) << c.Relative.toStdString();
            else
                EXPECT_EQ(ProductFilePath(folder, c.Relative), c.Joined) << c.Relative.toStdString();
        }
    }
    try {
        ProductFilePath(QStringLiteral("/p"), QStringLiteral("../x"));
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unsafe archive path"));
    }
}

TEST(ProductFilePathsTest, TheBotPlaceholderStandsForTheFolder)
{
    const struct {
        const char* SaveName;
        const char* Relative;
    } cases[] = {
        {"{AppDir}/plugins/x.dll", "plugins/x.dll"},
        {"{AppDir}\\x.dll", "x.dll"},
        {"x.dll", "x.dll"},
        {"a{AppDir}b.dll", "ab.dll"},
        {".{AppDir}./x.dll", "../x.dll"},
        {"{AppDir}/.{AppDir}./x.dll", "../x.dll"},
        {"{AppDir}//x.dll", "/x.dll"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BotSaveRelative(QString::fromLatin1(c.SaveName)), QString::fromLatin1(c.Relative)) << c.SaveName;
}

using UnsafeEntriesTest = TempFolderTest;

TEST_F(UnsafeEntriesTest, SkippedPathsAreLoggedAndNamedVisiblyOnceEach)
{
    ScopedEnvironment logFolder("LOCALAPPDATA", Folder().toUtf8());
    TUnsafeEntries unsafe;
    EXPECT_TRUE(unsafe.IsEmpty());
    unsafe.Skip(QStringLiteral("P"), QStringLiteral("../a"));
    unsafe.Skip(QStringLiteral("P"), QString::fromUtf16(u"b\u0000c\u001f", 4));
    unsafe.Skip(QStringLiteral("P"), QStringLiteral("../a"));
    EXPECT_EQ(unsafe.StatusWith(QStringLiteral("Status: update is available")),
              QStringLiteral("Status: update is available | Unsafe archive path: ../a, b\\x00c\\x1f"));
    EXPECT_TRUE(ReadBytes(DiagnosticsLogPath()).contains("Unsafe path skipped: P: b\\x00c\\x1f"));
}

}  // namespace
