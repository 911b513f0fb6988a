#pragma once

// The translation table: one row per English key, one text per language 1..5.
struct TTranslationRow {
    const char* Key;
    const char* Texts[5];
};

extern const TTranslationRow TranslationRows[];
extern const int TranslationRowCount;

// "Server " in languages 1..5: the prefix of "Server 1", "Server 2" and "Server 3".
extern const char* const ServerPrefixTexts[5];
