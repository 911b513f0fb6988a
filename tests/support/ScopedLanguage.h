#pragma once

#include "shell/UiLanguages.h"

// Switches the interface language for its lifetime and puts back the one it found, also when the
// test fails half-way.
class ScopedLanguage final {
public:
    explicit ScopedLanguage(int language) : FSaved(CurrentLanguage()) { SetCurrentLanguage(language); }
    ~ScopedLanguage() { SetCurrentLanguage(FSaved); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    int FSaved;
};
