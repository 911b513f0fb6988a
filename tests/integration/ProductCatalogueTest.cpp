/*
 * Tests how the product list is built from the bot manifest and the scripts manifest served by the
 * loopback server, and what the status line says while it is built. Items renders the list as
 * "text:tag"; the expectations show tag 1 for the bot, 0 for scripts and -1 for the header. The
 * tests cover the order and filtering of entries, manifests that cannot be read, and a refresh
 * that brings the header back and clears the file rows.
 */
#include "WorkflowFixture.h"

#include "servers/ProductCatalogue.h"
#include "TestFiles.h"

namespace {

using ProductCatalogueTest = WorkflowEngineTest;

QStringList Items(const TProductListModel& products)
{
    QStringList items;
    for (int i = 0; i < products.Count(); ++i)
        items << QStringLiteral("%1:%2").arg(products.Text(i)).arg(products.Tag(i));
    return items;
}


TEST_F(ProductCatalogueTest, ListsTheBotThenTheScriptsOfTheLanguageInManifestOrder)
{
    // Only PR2 has a name that ends up in the list: PR0 has no PName and "Other" is left out.
    Publish(QStringLiteral("/update/xbt/updater.xml"),
            "<PROJECTS><PR0><PNews Value=\"no name\"/></PR0><PR1><PName Value=\"Other\"/></PR1>"
            "<PR2><PName Value=\"Kestrovan(en)\"/></PR2></PROJECTS>");
    // The German Alpha and the lowercase "product" element are left out; Zeta stays ahead of Alpha
    // as in the manifest.
    Publish(QStringLiteral("/updater.xml"),
            "<Config><Products><Product name=\"Zeta\" language=\"en\"/><Product name=\"Alpha\" language=\"de\"/>"
            "<product name=\"Lower\" language=\"en\"/><Product name=\"Alpha\" language=\"en\"/></Products></Config>");

    TProductCatalogue catalogue(*State, View);
    catalogue.LoadProductList(QStringLiteral("en"));
    EXPECT_EQ(Items(State->Products), (QStringList{"Kestrovan(en):1", "Zeta:0", "Alpha:0"}));
    EXPECT_EQ(View.Statuses, (QStringList{"Status: updating list of products", "Status: select product / script"}));
    // The header goes in at index 0 and is selected, which counts as no product selected.
    catalogue.InsertHeader();
    EXPECT_EQ(State->Products.Text(0), QStringLiteral("Select product / script"));
    EXPECT_EQ(State->Products.Selected(), 0);
    EXPECT_FALSE(State->Products.ProductSelected());
}

// Each manifest that cannot be read leaves its products out and adds its sentence.
TEST_F(ProductCatalogueTest, ManifestsThatCannotBeReadAreNamedOnTheStatusLine)
{
    const QByteArray bot = "<PROJECTS><PR0><PName Value=\"Kestrovan(en)\"/></PR0></PROJECTS>";
    const QByteArray scripts = "<Config><Products><Product name=\"Zeta\" language=\"en\"/></Products></Config>";
    const struct {
        const char* Name;
        QByteArray Bot;
        QByteArray Scripts;
        QStringList Items;
        QString Error;
    } cases[] = {
        {"bot manifest missing", {}, scripts, {"Zeta:0"}, "Bot server unavailable."},
        {"bot manifest without the bot", "<PROJECTS/>", scripts, {"Zeta:0"}, {}},
        {"scripts without Products", bot, "<Config/>", {"Kestrovan(en):1"}, "Scripts server unavailable."},
        {"scripts not XML", bot, "<Config><Products>", {"Kestrovan(en):1"}, "Scripts server unavailable."},
        {"both missing", {}, {}, {}, "Bot server unavailable. Scripts server unavailable."},
    };
    for (const auto& c : cases) {
        // Both manifests are removed first so that each case serves only what it publishes.
        QFile::remove(Server->ContentRoot() + QStringLiteral("/update/xbt/updater.xml"));
        QFile::remove(Server->ContentRoot() + QStringLiteral("/updater.xml"));
        if (!c.Bot.isEmpty())
            Publish(QStringLiteral("/update/xbt/updater.xml"), c.Bot);
        if (!c.Scripts.isEmpty())
            Publish(QStringLiteral("/updater.xml"), c.Scripts);
        // Cleared so that the catalogue fetches the manifests again instead of using those read in
        // an earlier case.
        State->Manifests.Clear();
        // Cleared so that last() below is this case's error line.
        View.Errors.clear();
        TProductCatalogue(*State, View).LoadProductList(QStringLiteral("en"));
        EXPECT_EQ(Items(State->Products), c.Items) << c.Name;
        // When both manifests fail, the two sentences appear together on one line.
        EXPECT_EQ(View.Errors.isEmpty() ? QString() : View.Errors.last(), c.Error) << c.Name;
    }
}

TEST_F(ProductCatalogueTest, RefreshPutsTheHeaderBackAndEmptiesTheFileRows)
{
    Publish(QStringLiteral("/updater.xml"), "<Config><Products><Product name=\"Zeta\" language=\"en\"/></Products></Config>");
    // A stale row and bundle size, both of which the refresh must clear.
    State->Files.AppendRows({{QStringLiteral("old.dll"), QStringLiteral("1"), true, 3, 0}});
    State->BundleBytes = 10;
    TProductCatalogue(*State, View).RefreshProductList();
    // The refresh inserts the header itself, with tag -1.
    EXPECT_EQ(Items(State->Products), (QStringList{"Select product / script:-1", "Zeta:0"}));
    EXPECT_EQ(State->Products.Selected(), 0);
    EXPECT_EQ(State->Files.Count(), 0);
    EXPECT_EQ(State->BundleBytes, 0);
    EXPECT_TRUE(State->Products.ProductListEmpty() == false);
}

}  // namespace
