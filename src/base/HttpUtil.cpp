#include "base/HttpUtil.h"

#include <wininet.h>

#include "base/Atomic.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "base/LazyDlls.h"

// bytes asked for per read of a body kept in memory
constexpr DWORD kHttpReadChunkSize = 1024;
// bytes asked for per read of a body written to a file
constexpr DWORD kHttpFileChunkSize = 0x40000;

DWORD HttpRequestFlags(HttpRequestKind kind, bool secure) {
    switch (kind) {
        case HttpRequestKind::Get:
            return INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | (secure ? INTERNET_FLAG_SECURE : 0);
        case HttpRequestKind::GetToFile:
            return 0;
        case HttpRequestKind::Post:
            return INTERNET_FLAG_NO_UI | (secure ? INTERNET_FLAG_SECURE : 0);
    }
    return 0;
}

bool IsHttpsUrl(const char* url) {
    return str::StartsWithI(url, "https");
}

// Applies the time-outs to a handle. They are set on the session and again
// on each request: not every WinINet passes them down.
static void SetHttpTimeouts(HINTERNET h, DWORD timeoutMs) {
    const DWORD options[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
                             INTERNET_OPTION_DATA_RECEIVE_TIMEOUT};
    for (DWORD opt : options) {
        lazydll::InternetSetOptionW(h, opt, &timeoutMs, sizeof(timeoutMs));
    }
}

static HINTERNET OpenHttpSession(const HttpLimits& limits) {
    HINTERNET h = lazydll::InternetOpenW(kHttpUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (h) {
        SetHttpTimeouts(h, limits.timeoutMs);
    }
    return h;
}

static bool QueryStatusCode(HINTERNET req, DWORD* status) {
    DWORD cb = sizeof(*status);
    return lazydll::HttpQueryInfoW(req, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status, &cb, nullptr);
}

// The length the server announced; false when it announced none (a chunked
// answer) or the header is not a number.
static bool QueryContentLength(HINTERNET req, u64* len) {
    WCHAR buf[32] = {};
    DWORD cb = sizeof(buf) - sizeof(WCHAR);
    if (!lazydll::HttpQueryInfoW(req, HTTP_QUERY_CONTENT_LENGTH, buf, &cb, nullptr) || !iswdigit(buf[0])) {
        return false;
    }
    *len = _wcstoui64(buf, nullptr, 10);
    return true;
}

// A connection that closes before the announced length arrived reads like
// a normal end of the body: such a body is cut short, not complete.
static bool IsBodyCutShort(HINTERNET req, u64 nRead, const char* fnName) {
    u64 expected = 0;
    if (!QueryContentLength(req, &expected) || expected == nRead) {
        return false;
    }
    logf("%s: body ended after %llu of %llu bytes\n", fnName, (unsigned long long)nRead,
         (unsigned long long)expected);
    return true;
}

static void CloseInternetHandle(HINTERNET* h) {
    if (*h) {
        lazydll::InternetCloseHandle(*h);
        *h = nullptr;
    }
}

// The thread's last error, or a general failure when there is none, read
// before the failure is logged: writing the log line (to its file) sets an
// error of its own.
static DWORD LogFailure(const char* msg) {
    DWORD err = GetLastError();
    log(msg);
    return err != 0 ? err : ERROR_GEN_FAILURE;
}

bool HttpRspOk(const HttpRsp* rsp) {
    if (rsp->error != ERROR_SUCCESS) {
        logf("HttpRspOk: rsp->error %d, should be %d (ERROR_SUCCESS)\n", (int)rsp->error, (int)ERROR_SUCCESS);
        return false;
    }
    if (rsp->httpStatusCode >= 300) {
        logf("HttpRspOk: rsp->httpStatusCode: %d\n", (int)rsp->httpStatusCode);
        return false;
    }
    return true;
}

// Reads the whole body into rsp->data; the Windows error on failure, else 0.
static DWORD ReadBodyToMemory(HINTERNET req, HttpRsp* rsp, size_t maxBodySize) {
    char buf[kHttpReadChunkSize];
    // each round takes at least one byte or ends, and the body is bounded
    for (;;) {
        DWORD n = 0;
        if (!lazydll::InternetReadFile(req, buf, sizeof(buf), &n)) {
            return LogFailure("HttpGet: InternetReadFile failed\n");
        }
        if (n == 0) {
            return IsBodyCutShort(req, rsp->data.len, "HttpGet") ? ERROR_INTERNET_CONNECTION_ABORTED : ERROR_SUCCESS;
        }
        if ((size_t)rsp->data.len + n > maxBodySize) {
            logf("HttpGet: body larger than %llu bytes\n", (unsigned long long)maxBodySize);
            rsp->data.Reset();
            return ERROR_FILE_TOO_LARGE;
        }
        // a body too large for memory is our failure to report, not a soft
        // assertion; only the append itself may fail quietly
        AtomicIntInc(&gAllowAllocFailure);
        bool appended = rsp->data.Append(buf, n);
        AtomicIntDec(&gAllowAllocFailure);
        if (!appended) {
            logf("HttpGet: data.Append failed\n");
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    }
}

static DWORD HttpGetWithSession(HINTERNET inet, const char* url, HttpRsp* rsp, const HttpLimits& limits) {
    DWORD flags = HttpRequestFlags(HttpRequestKind::Get, IsHttpsUrl(url));
    HINTERNET req = lazydll::InternetOpenUrlW(inet, ToWStrTemp(url), nullptr, 0, flags, 0);
    if (!req) {
        return LogFailure("HttpGet: InternetOpenUrl failed\n");
    }
    SetHttpTimeouts(req, limits.timeoutMs);
    DWORD err = ERROR_SUCCESS;
    if (!QueryStatusCode(req, &rsp->httpStatusCode)) {
        err = LogFailure("HttpGet: HttpQueryInfoW failed\n");
    } else {
        err = ReadBodyToMemory(req, rsp, limits.maxBodySize);
    }
    CloseInternetHandle(&req);
    return err;
}

bool HttpGet(const char* url, HttpRsp* rsp, const HttpLimits& limits) {
    logf("HttpGet: url: '%s'\n", url);
    rsp->error = ERROR_SUCCESS;
    rsp->httpStatusCode = 0;
    HINTERNET inet = OpenHttpSession(limits);
    DWORD err = ERROR_SUCCESS;
    if (!inet) {
        err = LogFailure("HttpGet: InternetOpen failed\n");
    } else {
        err = HttpGetWithSession(inet, url, rsp, limits);
        CloseInternetHandle(&inet);
    }
    if (err != ERROR_SUCCESS) {
        LogLastError(err);
        rsp->error = err;
    }
    return HttpRspOk(rsp);
}

// Copies a status-200 body into the open file; true when all of it arrived
// and was written.
static bool DownloadBodyToFile(HINTERNET req, HANDLE file, const FnCallback<void(i64*)>& progress,
                               const HttpLimits& limits) {
    DWORD status = 0;
    if (!QueryStatusCode(req, &status) || status != 200) {
        logf("HttpGetToFile: status %d\n", (int)status);
        return false;
    }
    u8* buf = (u8*)malloc(kHttpFileChunkSize);
    if (!buf) {
        return false;
    }
    i64 total = 0;
    bool ok = false;
    // each round takes at least one byte or ends, and the body is bounded
    for (;;) {
        DWORD nRead = 0;
        if (!lazydll::InternetReadFile(req, buf, kHttpFileChunkSize, &nRead)) {
            logf("HttpGetToFile: InternetReadFile failed\n");
            LogLastError();
            break;
        }
        if (nRead == 0) {
            ok = !IsBodyCutShort(req, (u64)total, "HttpGetToFile");
            break;
        }
        if ((u64)total + nRead > (u64)limits.maxBodySize) {
            logf("HttpGetToFile: body larger than %llu bytes\n", (unsigned long long)limits.maxBodySize);
            break;
        }
        DWORD nWritten = 0;
        if (!WriteFile(file, buf, nRead, &nWritten, nullptr) || nWritten != nRead) {
            logf("HttpGetToFile: WriteFile failed\n");
            LogLastError();
            break;
        }
        total += nRead;
        progress.Call(&total);
    }
    free(buf);
    return ok;
}

static bool DownloadToFile(const char* url, HANDLE file, const FnCallback<void(i64*)>& progress,
                           const HttpLimits& limits) {
    HINTERNET inet = OpenHttpSession(limits);
    if (!inet) {
        logf("HttpGetToFile: InternetOpen failed\n");
        LogLastError();
        return false;
    }
    bool ok = false;
    DWORD flags = HttpRequestFlags(HttpRequestKind::GetToFile, IsHttpsUrl(url));
    HINTERNET req = lazydll::InternetOpenUrlW(inet, ToWStrTemp(url), nullptr, 0, flags, 0);
    if (!req) {
        logf("HttpGetToFile: InternetOpenUrl failed\n");
        LogLastError();
    } else {
        SetHttpTimeouts(req, limits.timeoutMs);
        ok = DownloadBodyToFile(req, file, progress, limits);
        CloseInternetHandle(&req);
    }
    CloseInternetHandle(&inet);
    return ok;
}

bool HttpGetToFile(const char* url, const char* path, const FnCallback<void(i64*)>& progress,
                   const HttpLimits& limits) {
    logf("HttpGetToFile: url: '%s', file: '%s'\n", url, path);
    if (!url || !path) {
        return false;
    }
    // the body goes to a new file first, so that a failed download leaves
    // an existing file at path as it was
    const WCHAR* tmpPathW = ToWStrTemp(file::ReplacementPathTemp(path));
    HANDLE h = CreateFileW(tmpPathW, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        logf("HttpGetToFile: CreateFileW('%s') failed\n", ToUtf8Temp(tmpPathW));
        LogLastError();
        return false;
    }
    bool ok = DownloadToFile(url, h, progress, limits);
    // the body must be on disk before it replaces the old file
    ok = ok && FlushFileBuffers(h);
    CloseHandle(h);
    if (ok && !MoveFileExW(tmpPathW, ToWStrTemp(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        logf("HttpGetToFile: MoveFileExW to '%s' failed\n", path);
        LogLastError();
        ok = false;
    }
    if (!ok) {
        DeleteFileW(tmpPathW);
    }
    return ok;
}

// Reads and drops the whole answer; false when a read fails or it is too large.
static bool DrainResponse(HINTERNET req, size_t maxBodySize) {
    char buf[kHttpReadChunkSize];
    size_t total = 0;
    // each round takes at least one byte or ends, and the body is bounded
    for (;;) {
        DWORD n = 0;
        if (!lazydll::InternetReadFile(req, buf, sizeof(buf), &n)) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        total += n;
        if (total > maxBodySize) {
            return false;
        }
    }
}

static bool SendPost(HINTERNET req, const char* headers, const char* body) {
    DWORD headersLen = (DWORD)str::Len(headers);
    DWORD bodyLen = (DWORD)str::Len(body);
    return lazydll::HttpSendRequestA(req, headersLen ? headers : nullptr, headersLen, bodyLen ? (void*)body : nullptr,
                            bodyLen);
}

bool HttpPost(const char* server, int port, const char* objectPath, const char* headers, const char* body,
              const HttpLimits& limits) {
    HINTERNET inet = OpenHttpSession(limits);
    HINTERNET conn = nullptr;
    HINTERNET req = nullptr;
    bool ok = inet != nullptr;
    if (ok) {
        conn = lazydll::InternetConnectW(inet, ToWStrTemp(server), (INTERNET_PORT)port, nullptr, nullptr,
                                INTERNET_SERVICE_HTTP, 0, 1);
        ok = conn != nullptr;
    }
    if (ok) {
        DWORD flags = HttpRequestFlags(HttpRequestKind::Post, port == INTERNET_DEFAULT_HTTPS_PORT);
        req = lazydll::HttpOpenRequestW(conn, L"POST", ToWStrTemp(objectPath), nullptr, nullptr, nullptr, flags, 1);
        ok = req != nullptr;
    }
    if (ok) {
        SetHttpTimeouts(req, limits.timeoutMs);
        ok = SendPost(req, headers, body);
    }
    DWORD status = 0;
    ok = ok && QueryStatusCode(req, &status);
    ok = ok && DrainResponse(req, limits.maxBodySize);
    ok = ok && status == 200;
    CloseInternetHandle(&req);
    CloseInternetHandle(&conn);
    CloseInternetHandle(&inet);
    return ok;
}
