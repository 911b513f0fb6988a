#pragma once

#include <curl/curl.h>

#include <QString>

class TSharedLibrary;

// libcurl's entry points, opened when the first request starts: linking it would load its TLS,
// Kerberos and LDAP libraries before the window can show.
struct TCurlLibrary {
    decltype(&curl_global_init) GlobalInit = nullptr;
    decltype(&curl_easy_init) EasyInit = nullptr;
    decltype(&curl_easy_setopt) EasySetOption = nullptr;
    decltype(&curl_easy_getinfo) EasyGetInfo = nullptr;
    decltype(&curl_easy_strerror) EasyErrorText = nullptr;
    decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&curl_multi_init) MultiInit = nullptr;
    decltype(&curl_multi_add_handle) MultiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) MultiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) MultiPerform = nullptr;
    decltype(&curl_multi_info_read) MultiInfoRead = nullptr;
    decltype(&curl_multi_poll) MultiPoll = nullptr;
    decltype(&curl_multi_cleanup) MultiCleanup = nullptr;
    decltype(&curl_slist_append) ListAppend = nullptr;
    decltype(&curl_slist_free_all) ListFreeAll = nullptr;

    QString Load(TSharedLibrary& library);
};

// The library, loaded and initialised once for the process; null when it cannot be, and then
// error says why.
const TCurlLibrary* Curl(QString* error = nullptr);
