#include "CurlLibrary.h"

#include <dlfcn.h>

namespace {

struct TLoadedCurl {
    TCurlLibrary Functions;
    QString Error;
    bool Loaded = false;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function, QString& error)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function)
        error = QStringLiteral("%1 lacks %2").arg(QString::fromLatin1(QELBIX_CURL_SONAME), QString::fromLatin1(name));
    return function != nullptr;
}

TLoadedCurl Load()
{
    TLoadedCurl curl;
    // Kept for the life of the process: transfers may run on any worker until it ends.
    void* library = ::dlopen(QELBIX_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        curl.Error = QString::fromLocal8Bit(::dlerror());
        return curl;
    }
    TCurlLibrary& f = curl.Functions;
    QString& error = curl.Error;
    const bool complete =
        Resolve(library, "curl_global_init", f.GlobalInit, error) && Resolve(library, "curl_easy_init", f.EasyInit, error) &&
        Resolve(library, "curl_easy_setopt", f.EasySetOption, error) &&
        Resolve(library, "curl_easy_getinfo", f.EasyGetInfo, error) &&
        Resolve(library, "curl_easy_strerror", f.EasyErrorText, error) &&
        Resolve(library, "curl_easy_cleanup", f.EasyCleanup, error) && Resolve(library, "curl_multi_init", f.MultiInit, error) &&
        Resolve(library, "curl_multi_add_handle", f.MultiAddHandle, error) &&
        Resolve(library, "curl_multi_remove_handle", f.MultiRemoveHandle, error) &&
        Resolve(library, "curl_multi_perform", f.MultiPerform, error) &&
        Resolve(library, "curl_multi_info_read", f.MultiInfoRead, error) &&
        Resolve(library, "curl_multi_poll", f.MultiPoll, error) &&
        Resolve(library, "curl_multi_cleanup", f.MultiCleanup, error) &&
        Resolve(library, "curl_slist_append", f.ListAppend, error) &&
        Resolve(library, "curl_slist_free_all", f.ListFreeAll, error);
    if (!complete)
        return curl;
    if (const CURLcode status = f.GlobalInit(CURL_GLOBAL_DEFAULT); status != CURLE_OK) {
        error = QString::fromUtf8(f.EasyErrorText(status));
        return curl;
    }
    curl.Loaded = true;
    return curl;
}

const TLoadedCurl& LoadedCurl()
{
    static const TLoadedCurl curl = Load();
    return curl;
}

}  // namespace

const TCurlLibrary* Curl()
{
    return LoadedCurl().Loaded ? &LoadedCurl().Functions : nullptr;
}

QString CurlLoadError()
{
    return LoadedCurl().Error;
}
