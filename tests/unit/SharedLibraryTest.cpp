/*
 * Checks TSharedLibrary on zlib's shared object. Resolve fills a typed function pointer by symbol
 * name. A failed lookup or load leaves Loaded false and an Error naming the library and what
 * failed.
 */
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// zlib's run-time name has stayed the same for decades, and the engine links it anyway.
TEST(SharedLibraryTest, ResolvesFunctionsAndNamesWhatIsMissing)
{
    TSharedLibrary zlib("libz.so.1");
    decltype(&zlibVersion) version = nullptr;
    ASSERT_TRUE(zlib.Resolve("zlibVersion", version)) << zlib.Error().toStdString();
    EXPECT_TRUE(zlib.Loaded());
    // The resolved pointer and the linked zlibVersion return the same version text.
    EXPECT_STREQ(version(), zlibVersion());

    decltype(&zlibVersion) missing = nullptr;
    EXPECT_FALSE(zlib.Resolve("zlibNoSuchFunction", missing));
    EXPECT_EQ(missing, nullptr);
    // One failed resolve makes Loaded report false, although the library opened and zlibVersion
    // resolved before.
    EXPECT_FALSE(zlib.Loaded());
    EXPECT_EQ(zlib.Error(), QStringLiteral("libz.so.1 lacks zlibNoSuchFunction"));

    TSharedLibrary absent("libqelbix-absent.so.0");
    EXPECT_FALSE(absent.Loaded());
    EXPECT_FALSE(absent.Resolve("zlibVersion", version));
    EXPECT_TRUE(absent.Error().startsWith(QStringLiteral("libqelbix-absent.so.0 could not be loaded: "))) << absent.Error().toStdString();
}

}  // namespace
