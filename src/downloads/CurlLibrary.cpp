/*
 * Resolves libcurl's functions from a shared library at run time; Curl loads and initialises them
 * once per process through LoadedFunctions.
 */
#include "CurlLibrary.h"

#include "platform/SharedLibrary.h"

QString TCurlLibrary::Load(TSharedLibrary& library)
{
    // The && chain stops at the first missing symbol, so the library's error text then describes
    // that symbol, and the pointers after it stay null.
    const bool complete =
        library.Resolve("curl_global_init", GlobalInit) && library.Resolve("curl_easy_init", EasyInit) &&
        library.Resolve("curl_easy_setopt", EasySetOption) && library.Resolve("curl_easy_getinfo", EasyGetInfo) &&
        library.Resolve("curl_easy_strerror", EasyErrorText) && library.Resolve("curl_easy_cleanup", EasyCleanup) &&
        library.Resolve("curl_multi_init", MultiInit) && library.Resolve("curl_multi_add_handle", MultiAddHandle) &&
        library.Resolve("curl_multi_remove_handle", MultiRemoveHandle) && library.Resolve("curl_multi_perform", MultiPerform) &&
        library.Resolve("curl_multi_info_read", MultiInfoRead) && library.Resolve("curl_multi_poll", MultiPoll) &&
        library.Resolve("curl_multi_cleanup", MultiCleanup) && library.Resolve("curl_slist_append", ListAppend) &&
        library.Resolve("curl_slist_free_all", ListFreeAll);
    if (!complete)
        return library.Error();
    // curl_global_init runs only after every symbol has resolved, and its failure code is turned
    // into libcurl's own message; an empty text means success.
    if (const CURLcode status = GlobalInit(CURL_GLOBAL_DEFAULT); status != CURLE_OK)
        return QString::fromUtf8(EasyErrorText(status));
    return {};
}

const TCurlLibrary* Curl(QString* error)
{
    return LoadedFunctions<TCurlLibrary>(QELBIX_CURL_SONAME, error);
}
