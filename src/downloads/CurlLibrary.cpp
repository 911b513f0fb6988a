#include "CurlLibrary.h"

#include "platform/SharedLibrary.h"

namespace {

struct TLoadedCurl {
    TCurlLibrary Functions;
    QString Error;
    bool Loaded = false;
};

TLoadedCurl Load()
{
    static TSharedLibrary library(QELBIX_CURL_SONAME);
    TLoadedCurl curl;
    TCurlLibrary& f = curl.Functions;
    const bool complete =
        library.Resolve("curl_global_init", f.GlobalInit) && library.Resolve("curl_easy_init", f.EasyInit) &&
        library.Resolve("curl_easy_setopt", f.EasySetOption) && library.Resolve("curl_easy_getinfo", f.EasyGetInfo) &&
        library.Resolve("curl_easy_strerror", f.EasyErrorText) && library.Resolve("curl_easy_cleanup", f.EasyCleanup) &&
        library.Resolve("curl_multi_init", f.MultiInit) && library.Resolve("curl_multi_add_handle", f.MultiAddHandle) &&
        library.Resolve("curl_multi_remove_handle", f.MultiRemoveHandle) &&
        library.Resolve("curl_multi_perform", f.MultiPerform) && library.Resolve("curl_multi_info_read", f.MultiInfoRead) &&
        library.Resolve("curl_multi_poll", f.MultiPoll) && library.Resolve("curl_multi_cleanup", f.MultiCleanup) &&
        library.Resolve("curl_slist_append", f.ListAppend) && library.Resolve("curl_slist_free_all", f.ListFreeAll);
    if (!complete) {
        curl.Error = library.Error();
        return curl;
    }
    if (const CURLcode status = f.GlobalInit(CURL_GLOBAL_DEFAULT); status != CURLE_OK) {
        curl.Error = QString::fromUtf8(f.EasyErrorText(status));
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
