#pragma once

#include <QString>

// What a product is to the program: its name, which is its selector item's text. The bot product
// has a fixed name, the project key of the bot manifest; every product is in one product language.
inline constexpr char BotProductName[] = "Kestrovan(en)";
inline constexpr char ProductLanguage[] = "en";
// How the window shows the bot product in its selector.
inline constexpr char MainProductDisplayName[] = "Kestrovane Bot - Main files and English database";

// The tag each item of the product selector carries beside its text.
enum TProductTag : int {
    ptPlaceholder = -1,  // the header "Select product / script", not a product
    ptScript = 0,
    ptBot = 1,
};

// "Kestrovan(en)" shows as the main product's long name; other texts as they are.
QString ProductDisplayText(const QString& itemText);
