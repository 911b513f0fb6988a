#pragma once

#include <QString>

// A C library opened by its run-time name when first needed rather than linked: linked libraries
// and everything they pull in load before the window can show. Kept open for the life of the
// process, since its functions may run on any thread until the end.
class TSharedLibrary final {
public:
    explicit TSharedLibrary(const char* runtimeName);
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // Finds each function by its name; false for the first that is missing, with Error() saying so.
    template <typename Function>
    bool Resolve(const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(Symbol(name));
        return function != nullptr;
    }
    bool Loaded() const { return FHandle != nullptr && FError.isEmpty(); }
    // Why the library or one of its functions is not there, prefixed with its name.
    QString Error() const { return FError; }

private:
    void* Symbol(const char* name);

    QString FName;
    void* FHandle = nullptr;
    QString FError;
};
