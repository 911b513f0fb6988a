#pragma once

#include <QString>

// The six interface languages; the id is the stored setting, the menu index and the table column.
enum TUiLanguage : int {
    ulEnglish = 0,
    ulPortuguese = 1,
    ulSpanish = 2,
    ulChinese = 3,
    ulKorean = 4,
    ulGreek = 5,
};

inline constexpr int UiLanguageCount = 6;

// Menu caption of a language ("English (EN)", ...); never translated.
QString LanguageCaption(int language);

// The process-wide interface language. Changed only on the GUI thread; read from any thread.
int CurrentLanguage();
// A value outside 0..5 becomes English.
void SetCurrentLanguage(int language);

// English interface text in, its text in the current language out; texts not in the table come
// back unchanged. Safe to call from any thread.
QString Translate(const QString& english);
QString TranslateTo(int language, const QString& english);
