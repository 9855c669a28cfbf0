// Blocking HTTP requests over WinINet: a GET into memory (the update check),
// a GET into a file with progress (the update download) and a POST of a
// prepared body (the crash-report upload). Call them from worker threads.
// Proxy settings are the system's; certificates are always checked in full.
#pragma once

#include "base/FnCallback.h"
#include "base/Str.h"

constexpr const WCHAR* kHttpUserAgent = L"TessaryHTTP";
// no single step of a request (connect, send, wait for data) waits longer
constexpr DWORD kHttpTimeoutMs = 15000;
// the most body bytes taken from a server, in memory or into a file
constexpr size_t kMaxHttpBodySize = 256 * 1024 * 1024;

struct HttpLimits {
    DWORD timeoutMs = kHttpTimeoutMs;
    size_t maxBodySize = kMaxHttpBodySize;
};

struct HttpRsp {
    // a heap copy of the address, owned by the caller; HttpGet does not read it
    char* url = nullptr;
    Str data;
    // a Windows error (0: the transfer worked), apart from the HTTP status
    DWORD error = 0;
    DWORD httpStatusCode = 0;
};

// The three kinds of request, each opened with flags of its own.
enum class HttpRequestKind {
    Get,       // into memory: fresh from the server, never into the cache
    GetToFile, // into a file: WinINet's defaults
    Post,      // no UI
};

// The WinINet flags a request of that kind is opened with; TLS is asked for
// when secure (Get and Post; a download takes TLS from its address alone).
// Nothing relaxes the certificate checks.
DWORD HttpRequestFlags(HttpRequestKind kind, bool secure);
// the address starts with "https" (any case)
bool IsHttpsUrl(const char* url);

// no transfer error and a status below 300; logs why not
bool HttpRspOk(const HttpRsp* rsp);
// Fills data (the body, also of an error status), error and
// httpStatusCode; HttpRspOk of the result. A body larger than
// limits.maxBodySize fails with ERROR_FILE_TOO_LARGE and an empty data.
bool HttpGet(const char* url, HttpRsp* rsp, const HttpLimits& limits = HttpLimits());
// Downloads a status-200 body into a new file beside path, which replaces
// path once the body is complete; on any failure path stays as it was and
// nothing is left behind. progress gets the running byte count.
bool HttpGetToFile(const char* url, const char* path, const FnCallback<void(i64*)>& progress,
                   const HttpLimits& limits = HttpLimits());
// POSTs body (none when null or empty) with the extra header lines (none
// when null or empty); TLS on port 443. True when the server answered 200.
bool HttpPost(const char* server, int port, const char* objectPath, const char* headers, const char* body,
              const HttpLimits& limits = HttpLimits());
