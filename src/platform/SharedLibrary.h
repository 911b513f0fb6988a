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

// A table of one library's functions, resolved once for the process when first asked for.
// Table::Load(TSharedLibrary&) finds the functions, sets the library up where it needs that, and
// returns what failed, or nothing. Null when it failed; error then says why.
template <typename Table>
const Table* LoadedFunctions(const char* runtimeName, QString* error = nullptr)
{
    struct TLoaded {
        Table Functions;
        QString Error;
    };
    static const TLoaded loaded = [runtimeName] {
        static TSharedLibrary library(runtimeName);
        TLoaded result;
        result.Error = result.Functions.Load(library);
        return result;
    }();
    if (error)
        *error = loaded.Error;
    return loaded.Error.isEmpty() ? &loaded.Functions : nullptr;
}
