#include "cli/ProductNameMatch.h"

#include <gtest/gtest.h>

namespace {

const QList<TProductName> Catalogue{
    {"Kestrovan(en)", "Kestrovane Bot - Main files and English database"},
    {"Mistwood - Herb gathering", "Mistwood - Herb gathering"},
    {"Vyrd (North) - Map pack", "Vyrd (North) - Map pack"},
    {"Vyrd (East)", "Vyrd (East)"},
    {"Pellix - Smart looting", "Pellix - Smart looting"},
};

// A product is meant by its item text or shown name, exactly or (when only one fits) ignoring
// case; anything else gets the names that come close, in list order.
TEST(ProductNameMatchTest, ExactNamesMatchAndOthersGetNearNames)
{
    const struct {
        const char* Wanted;
        int Index;
        QStringList Near;
    } cases[] = {
        {"Kestrovan(en)", 0, {}},
        {"Kestrovane Bot - Main files and English database", 0, {}},
        {"kestrovan(EN)", 0, {}},
        {"mistwood - herb GATHERING", 1, {}},
        {"kestrovan", -1, {"Kestrovane Bot - Main files and English database"}},
        {"Mistwood", -1, {"Mistwood - Herb gathering"}},
        {"Vyrd (Nort)", -1, {"Vyrd (North) - Map pack"}},
        {"vyrd", -1, {"Vyrd (North) - Map pack", "Vyrd (East)"}},
        {"Pelix - Smart looting", -1, {"Pellix - Smart looting"}},
        {"Vyrd (Esat)", -1, {"Vyrd (East)"}},
        {"zz", -1, {}},
        {"", -1, {}},
    };
    for (const auto& c : cases) {
        const TProductMatch match = MatchProductName(QString::fromUtf8(c.Wanted), Catalogue);
        EXPECT_EQ(match.Index, c.Index) << c.Wanted;
        EXPECT_EQ(match.NearNames, c.Near) << c.Wanted;
    }
}

TEST(ProductNameMatchTest, TwoNamesEqualIgnoringCaseNeedTheExactOne)
{
    const QList<TProductName> twins{{"Foo", "Foo"}, {"foo", "foo"}};
    EXPECT_EQ(MatchProductName("foo", twins).Index, 1);
    const TProductMatch either = MatchProductName("FOO", twins);
    EXPECT_EQ(either.Index, -1);
    EXPECT_EQ(either.NearNames, (QStringList{"Foo", "foo"}));
}

TEST(ProductNameMatchTest, EditDistanceCountsSingleCharacterChanges)
{
    const struct {
        const char* From;
        const char* To;
        int Distance;
    } cases[] = {{"", "abc", 3}, {"abc", "", 3}, {"abc", "abc", 0}, {"kitten", "sitting", 3}, {"flaw", "lawn", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(EditDistance(QString::fromUtf8(c.From), QString::fromUtf8(c.To)), c.Distance) << c.From << " " << c.To;
}

}  // namespace
