/*
 * Opens a library with dlopen and looks up its functions with dlsym, keeping the first failure as
 * text.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

TSharedLibrary::TSharedLibrary(const char* runtimeName) : FName(QString::fromLatin1(runtimeName))
{
    // RTLD_NOW resolves all symbols at load, so a broken library fails here.
    FHandle = ::dlopen(runtimeName, RTLD_NOW | RTLD_LOCAL);
    if (!FHandle)
        FError = FName + QStringLiteral(" could not be loaded: ") + QString::fromLocal8Bit(::dlerror());
}

void* TSharedLibrary::Symbol(const char* name)
{
    if (!FHandle)
        return nullptr;
    void* symbol = ::dlsym(FHandle, name);
    if (!symbol && FError.isEmpty())
        FError = FName + QStringLiteral(" lacks ") + QString::fromLatin1(name);
    return symbol;
}
