#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <wininet.h>

#include <string>
#include <vector>

#include "base/Allocator.h"
#include "base/HttpUtil.h"
#include "../TestFixtures.h"
#include "LocalHttpServer.h"
#include "LogCapture.h"
#include "TempFolder.h"

static HttpLimits TestLimits() {
    HttpLimits limits;
    limits.timeoutMs = kStallTimeoutMs;
    limits.maxBodySize = kTestMaxBody * 4;
    return limits;
}

// Every test that talks HTTP gets its own server and the tests' limits.
struct HttpServer : ::testing::Test {
    LocalHttpServer server;
    HttpLimits limits = TestLimits();
    void SetUp() override {
        ASSERT_NE(server.port, 0);
    }
};

// Each kind of request is opened with its own flags: a GET into memory is
// fresh from the server and never cached, a download takes WinINet's
// defaults, a POST shows no UI; TLS is asked for on a secure GET or POST.
// Nothing relaxes the certificate checks (real TLS cannot be tried here).
TEST(Http, EachKindOfRequestHasItsFlags) {
    const DWORD relaxing = INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID |
                           INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    const DWORD fresh = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    struct {
        HttpRequestKind kind;
        bool secure;
        DWORD flags;
    } cases[] = {
        {HttpRequestKind::Get, false, fresh},
        {HttpRequestKind::Get, true, fresh | INTERNET_FLAG_SECURE},
        {HttpRequestKind::GetToFile, false, 0},
        {HttpRequestKind::GetToFile, true, 0},
        {HttpRequestKind::Post, false, INTERNET_FLAG_NO_UI},
        {HttpRequestKind::Post, true, INTERNET_FLAG_NO_UI | INTERNET_FLAG_SECURE},
    };
    for (const auto& c : cases) {
        DWORD flags = HttpRequestFlags(c.kind, c.secure);
        EXPECT_EQ(flags, c.flags) << (int)c.kind << " secure " << c.secure;
        EXPECT_EQ(flags & relaxing, 0u);
    }
    EXPECT_TRUE(IsHttpsUrl("HTTPS://example.invalid/"));
    EXPECT_TRUE(IsHttpsUrl("https://example.invalid/"));
    EXPECT_FALSE(IsHttpsUrl("http://example.invalid/"));
    EXPECT_FALSE(IsHttpsUrl(nullptr));
}

TEST(Http, ResponseOk) {
    HttpRsp rsp;
    rsp.httpStatusCode = 200;
    EXPECT_TRUE(HttpRspOk(&rsp));
    LogCapture log;
    rsp.error = ERROR_INTERNET_CANNOT_CONNECT;
    EXPECT_FALSE(HttpRspOk(&rsp));
    rsp.error = 0;
    rsp.httpStatusCode = 300;
    EXPECT_FALSE(HttpRspOk(&rsp));
    EXPECT_EQ(log.Text(), "HttpRspOk: rsp->error 12029, should be 0 (ERROR_SUCCESS)\n"
                          "HttpRspOk: rsp->httpStatusCode: 300\n");
}

TEST_F(HttpServer, GetIntoMemory) {
    limits.maxBodySize = kMaxHttpBodySize;

    HttpRsp rsp;
    EXPECT_TRUE(HttpGet(server.Url("/chunks").c_str(), &rsp, limits));
    EXPECT_EQ(rsp.error, 0u);
    EXPECT_EQ(rsp.httpStatusCode, 200u);
    EXPECT_EQ(std::string(rsp.data.Get(), rsp.data.len), ChunksBody());

    HttpRsp redirected;
    EXPECT_TRUE(HttpGet(server.Url("/redirect").c_str(), &redirected, limits));
    EXPECT_EQ(redirected.httpStatusCode, 200u);
    EXPECT_EQ(std::string(redirected.data.Get(), redirected.data.len), ChunksBody());

    // an HTTP failure is no transfer failure, and its body is kept
    LogCapture log;
    HttpRsp missing;
    EXPECT_FALSE(HttpGet(server.Url("/missing").c_str(), &missing, limits));
    EXPECT_EQ(missing.error, 0u);
    EXPECT_EQ(missing.httpStatusCode, 404u);
    EXPECT_STREQ(missing.data.Get(), "not here");
    EXPECT_TRUE(log.Has("HttpRspOk: rsp->httpStatusCode: 404\n"));

    std::vector<SeenRequest> seen = server.Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/chunks");
    EXPECT_NE(seen[0].head.find("User-Agent: TessaryHTTP\r\n"), std::string::npos) << seen[0].head;
    EXPECT_EQ(gAllowAllocFailure, 0);
}

TEST_F(HttpServer, GetFailures) {
    limits.maxBodySize = kTestMaxBody;

    // a body over the limit is refused, and nothing of it kept
    HttpRsp big;
    EXPECT_FALSE(HttpGet(server.Url("/big").c_str(), &big, limits));
    EXPECT_EQ(big.error, (DWORD)ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(big.data.len, 0u);
    EXPECT_EQ(gAllowAllocFailure, 0);

    // a connection that closes before the announced length arrived
    HttpRsp cut;
    EXPECT_FALSE(HttpGet(server.Url("/short").c_str(), &cut, limits));
    EXPECT_EQ(cut.error, (DWORD)ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_EQ(gAllowAllocFailure, 0);

    // nobody listens on a port that was free a moment ago
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    ASSERT_EQ(bind(s, (sockaddr*)&addr, sizeof(addr)), 0);
    ASSERT_EQ(getsockname(s, (sockaddr*)&addr, &len), 0);
    closesocket(s);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    HttpRsp refused;
    EXPECT_FALSE(HttpGet(url.c_str(), &refused, limits));
    EXPECT_EQ(refused.error, (DWORD)ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(refused.httpStatusCode, 0u);

    // the error is the connection's also when the failure is logged to a
    // file, whose writing sets an error of its own
    TempFolder logDir;
    SetLogFilePath(logDir.Utf8(L"log.txt").c_str(), true);
    HttpRsp refusedLogged;
    EXPECT_FALSE(HttpGet(url.c_str(), &refusedLogged, limits));
    SetLogFilePath(nullptr, false);
    EXPECT_EQ(refusedLogged.error, (DWORD)ERROR_INTERNET_CANNOT_CONNECT);
}

static int CountFiles(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    int n = 0;
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    do {
        n += (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

static void OnProgress(std::vector<i64>* counts, i64* n) {
    counts->push_back(*n);
}

TEST_F(HttpServer, GetToFileReplacesOnlyOnSuccess) {
    TempFolder tmp;
    std::wstring target = tmp.dir + L"\\update.bin";
    std::string path = tmp.Utf8(L"update.bin");

    std::vector<i64> counts;
    EXPECT_TRUE(HttpGetToFile(server.Url("/redirect").c_str(), path.c_str(), MkFnCallback(OnProgress, &counts),
                              limits));
    EXPECT_EQ(ReadWholeFile(target.c_str()), ChunksBody());
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), (i64)ChunksBody().size());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));

    // every failure keeps the earlier download and leaves no other file
    const char* failing[] = {"/missing", "/big", "/short"};
    limits.maxBodySize = kTestMaxBody;
    for (const char* p : failing) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(HttpGetToFile(server.Url(p).c_str(), path.c_str(), FnCallback<void(i64*)>(), limits));
        EXPECT_EQ(ReadWholeFile(target.c_str()), ChunksBody());
        EXPECT_EQ(CountFiles(tmp.dir), 1);
    }

    EXPECT_TRUE(HttpGetToFile(server.Url("/small").c_str(), path.c_str(), FnCallback<void(i64*)>(), limits));
    EXPECT_EQ(ReadWholeFile(target.c_str()), "small");
    EXPECT_EQ(CountFiles(tmp.dir), 1);

    // a file that cannot be created: no request is made at all
    size_t nSeen = server.Seen().size();
    std::string noDir = tmp.Utf8(L"no-such-folder\\f.bin");
    EXPECT_FALSE(HttpGetToFile(server.Url("/small").c_str(), noDir.c_str(), FnCallback<void(i64*)>(), limits));
    EXPECT_EQ(server.Seen().size(), nSeen);
}

TEST_F(HttpServer, PostSendsVerbHeadersAndBody) {
    const char* body = "crash report\r\nline two";
    EXPECT_TRUE(HttpPost("127.0.0.1", server.port, "/upload", "Content-Type: text/plain\r\n", body, limits));
    EXPECT_TRUE(HttpPost("127.0.0.1", server.port, "/upload", nullptr, nullptr, limits));
    EXPECT_FALSE(HttpPost("127.0.0.1", server.port, "/missing", "", "x", limits));

    std::vector<SeenRequest> seen = server.Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/upload");
    EXPECT_NE(seen[0].head.find("Content-Type: text/plain\r\n"), std::string::npos) << seen[0].head;
    EXPECT_NE(seen[0].head.find("User-Agent: TessaryHTTP\r\n"), std::string::npos) << seen[0].head;
    EXPECT_EQ(seen[0].body, body);
    EXPECT_EQ(seen[1].body, "");
    EXPECT_EQ(seen[2].path, "/missing");
}

static bool IsRunningOnWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A server that stops sending in the middle of a body: the receive time-out
// ends each request, and an earlier download survives.
TEST_F(HttpServer, StalledServerTimesOut) {
    if (IsRunningOnWine()) {
        GTEST_SKIP() << "Wine's WinINet ignores receive time-outs: a stalled read waits until the server closes";
    }
    HttpRsp stalled;
    EXPECT_FALSE(HttpGet(server.Url("/stall").c_str(), &stalled, limits));
    EXPECT_EQ(stalled.error, (DWORD)ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(gAllowAllocFailure, 0);
    server.ReleaseStall();

    TempFolder tmp;
    tmp.MakeFile(L"update.bin");
    std::string path = tmp.Utf8(L"update.bin");
    EXPECT_FALSE(HttpGetToFile(server.Url("/stall").c_str(), path.c_str(), FnCallback<void(i64*)>(), limits));
    server.ReleaseStall();
    EXPECT_EQ(ReadWholeFile((tmp.dir + L"\\update.bin").c_str()), "x");
    EXPECT_EQ(CountFiles(tmp.dir), 1);

    EXPECT_FALSE(HttpPost("127.0.0.1", server.port, "/stall", nullptr, "x", limits));
}
