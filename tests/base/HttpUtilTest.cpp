#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <wininet.h>

#include <string>
#include <vector>

#include "base/Allocator.h"
#include "base/HttpUtil.h"
#include "../TestFixtures.h"
#include "LogCapture.h"
#include "TempFolder.h"

// the server answers for at most this long, then stops by itself
constexpr DWORD kServeMaxMs = 60000;
// one request's head and body are read up to this size
constexpr size_t kMaxRequestSize = 64 * 1024;
constexpr DWORD kSocketTimeoutMs = 5000;
// the client gives up on a stalled server after this
constexpr DWORD kStallTimeoutMs = 1000;
// a body small enough to be refused by the tests' limit
constexpr size_t kTestMaxBody = 2048;

struct SeenRequest {
    std::string method, path, head, body;
};

// The body of "/chunks": 5000 bytes sent as three chunks of a chunked answer.
static std::string ChunksBody() {
    std::string s;
    for (int i = 0; i < 5000; i++) {
        s += (char)('a' + (i * 7) % 26);
    }
    return s;
}

// A one-connection-at-a-time HTTP server on 127.0.0.1 with a fixed set of
// answers by path. It records every request before answering it.
class LocalHttpServer {
  public:
    int port = 0;

    LocalHttpServer() {
        InitializeCriticalSection(&cs);
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        releaseStall = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        int len = sizeof(addr);
        if (bind(listener, (sockaddr*)&addr, sizeof(addr)) == 0 && listen(listener, 8) == 0 &&
            getsockname(listener, (sockaddr*)&addr, &len) == 0) {
            port = ntohs(addr.sin_port);
            thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
        }
    }
    ~LocalHttpServer() {
        SetEvent(stop);
        SetEvent(releaseStall);
        if (thread) {
            WaitForSingleObject(thread, kServeMaxMs);
            CloseHandle(thread);
        }
        closesocket(listener);
        CloseHandle(stop);
        CloseHandle(releaseStall);
        WSACleanup();
        DeleteCriticalSection(&cs);
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // lets one stalled answer finish (the client has given up by then)
    void ReleaseStall() {
        SetEvent(releaseStall);
    }
    std::vector<SeenRequest> Seen() {
        EnterCriticalSection(&cs);
        std::vector<SeenRequest> res = seen;
        LeaveCriticalSection(&cs);
        return res;
    }

  private:
    SOCKET listener = INVALID_SOCKET;
    HANDLE thread = nullptr;
    HANDLE stop = nullptr;
    HANDLE releaseStall = nullptr;
    CRITICAL_SECTION cs;
    std::vector<SeenRequest> seen;

    static DWORD WINAPI ThreadProc(void* self) {
        ((LocalHttpServer*)self)->Run();
        return 0;
    }

    void Run() {
        ULONGLONG deadline = GetTickCount64() + kServeMaxMs;
        while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT && GetTickCount64() < deadline) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(listener, &fds);
            timeval tv{0, 100 * 1000};
            if (select(0, &fds, nullptr, nullptr, &tv) != 1) {
                continue;
            }
            SOCKET s = accept(listener, nullptr, nullptr);
            if (s == INVALID_SOCKET) {
                continue;
            }
            DWORD ms = kSocketTimeoutMs;
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof(ms));
            setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char*)&ms, sizeof(ms));
            SeenRequest req;
            if (ReadRequest(s, &req)) {
                EnterCriticalSection(&cs);
                seen.push_back(req);
                LeaveCriticalSection(&cs);
                Answer(s, req.path);
            }
            shutdown(s, SD_SEND);
            closesocket(s);
        }
    }

    static bool ReadRequest(SOCKET s, SeenRequest* req) {
        std::string data;
        size_t headEnd = std::string::npos;
        char buf[4096];
        while (headEnd == std::string::npos && data.size() < kMaxRequestSize) {
            int n = recv(s, buf, sizeof(buf), 0);
            if (n <= 0) {
                return false;
            }
            data.append(buf, n);
            headEnd = data.find("\r\n\r\n");
        }
        if (headEnd == std::string::npos) {
            return false;
        }
        req->head = data.substr(0, headEnd + 2);
        size_t sp1 = req->head.find(' ');
        size_t sp2 = req->head.find(' ', sp1 + 1);
        req->method = req->head.substr(0, sp1);
        req->path = req->head.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t bodyLen = 0;
        size_t cl = req->head.find("Content-Length: ");
        if (cl != std::string::npos) {
            bodyLen = std::min((size_t)atoi(req->head.c_str() + cl + 16), kMaxRequestSize);
        }
        req->body = data.substr(headEnd + 4);
        while (req->body.size() < bodyLen) {
            int n = recv(s, buf, sizeof(buf), 0);
            if (n <= 0) {
                return false;
            }
            req->body.append(buf, n);
        }
        return true;
    }

    static void Send(SOCKET s, const std::string& d) {
        send(s, d.data(), (int)d.size(), 0);
    }

    static std::string Head(const char* status, const std::string& extra) {
        return std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\n" + extra + "\r\n";
    }

    void Answer(SOCKET s, const std::string& path) {
        if (path == "/chunks") {
            std::string body = ChunksBody();
            Send(s, Head("200 OK", "Transfer-Encoding: chunked\r\n"));
            size_t pieces[] = {1000, 2500, 1500};
            size_t at = 0;
            for (size_t n : pieces) {
                char size[16];
                snprintf(size, sizeof(size), "%x\r\n", (unsigned)n);
                Send(s, size + body.substr(at, n) + "\r\n");
                at += n;
            }
            Send(s, "0\r\n\r\n");
        } else if (path == "/redirect") {
            Send(s, Head("302 Found", "Location: " + Url("/chunks") + "\r\nContent-Length: 0\r\n"));
        } else if (path == "/stall") {
            // promises more than it sends, then waits until the client gave up
            Send(s, Head("200 OK", "Content-Length: 100000\r\n") + "0123456789");
            HANDLE events[] = {stop, releaseStall};
            WaitForMultipleObjects(2, events, FALSE, kServeMaxMs);
        } else if (path == "/short") {
            // promises more than it sends, then closes the connection
            Send(s, Head("200 OK", "Content-Length: 100\r\n") + "0123456789");
        } else if (path == "/big") {
            std::string body(kTestMaxBody + 1000, 'b');
            Send(s, Head("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
        } else if (path == "/upload") {
            Send(s, Head("200 OK", "Content-Length: 2\r\n") + "ok");
        } else if (path == "/small") {
            Send(s, Head("200 OK", "Content-Length: 5\r\n") + "small");
        } else {
            Send(s, Head("404 Not Found", "Content-Length: 8\r\n") + "not here");
        }
    }
};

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

TEST(Http, RequestFlagsNeverRelaxCertificateChecks) {
    const DWORD relaxing = INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID |
                           INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    for (bool secure : {false, true}) {
        DWORD flags = HttpRequestFlags(secure);
        EXPECT_EQ(flags & relaxing, 0u);
        EXPECT_EQ((flags & INTERNET_FLAG_SECURE) != 0, secure);
        EXPECT_NE(flags & INTERNET_FLAG_RELOAD, 0u);
        EXPECT_NE(flags & INTERNET_FLAG_NO_CACHE_WRITE, 0u);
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
    EXPECT_NE(refused.error, 0u);
    EXPECT_EQ(refused.httpStatusCode, 0u);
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
