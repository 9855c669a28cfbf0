// A small HTTP server on 127.0.0.1 for tests of the HTTP client and of what
// is built on it: fixed answers by path, and answers a test sets.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// the server answers for at most this long, then stops by itself
constexpr DWORD kServeMaxMs = 60000;
// one request's head and body are read up to this size
constexpr size_t kMaxRequestSize = 64 * 1024;
// Limits a single recv or send on an accepted connection, so a silent client can't hold up the one
// server thread.
constexpr DWORD kSocketTimeoutMs = 5000;
// the client gives up on a stalled server after this
constexpr DWORD kStallTimeoutMs = 1000;
// a body small enough to be refused by the tests' limit
constexpr size_t kTestMaxBody = 2048;

// path keeps its query; head is the request line and headers, each line with its CRLF, without the
// blank line.
struct SeenRequest {
    std::string method, path, head, body;
};

// The body of "/chunks": 5000 bytes sent as three chunks of a chunked answer.
static std::string ChunksBody() {
    // The letters run a, h, o, v, c... and repeat every 26 bytes. The chunks start at 1000 and
    // 3500, not multiples of 26, so a lost or swapped chunk changes the text.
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
    // Stays 0 when the listener couldn't be set up; no thread runs then.
    int port = 0;

    LocalHttpServer() {
        InitializeCriticalSection(&cs);
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        // Manual-reset, so once set it stays visible to both the accept loop and a stalled answer.
        // releaseStall resets itself, so one signal frees one stall.
        stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        releaseStall = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one, which getsockname reads back below. The socket
        // listens before the constructor returns, so a client may connect at once, even before the
        // thread accepts.
        addr.sin_port = 0;
        int len = sizeof(addr);
        if (bind(listener, (sockaddr*)&addr, sizeof(addr)) == 0 && listen(listener, 8) == 0 &&
            getsockname(listener, (sockaddr*)&addr, &len) == 0) {
            port = ntohs(addr.sin_port);
            thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
        }
    }
    ~LocalHttpServer() {
        // The thread must be told to stop and waited for before anything it uses, the listener,
        // the events and the lock, is torn down.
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
    // later requests of path (the query is ignored) get this answer
    void SetAnswer(const std::string& path, int status, const std::string& body) {
        EnterCriticalSection(&cs);
        answers[path] = {status, body};
        LeaveCriticalSection(&cs);
    }
    std::vector<SeenRequest> Seen() {
        EnterCriticalSection(&cs);
        // Copied under the lock, so a test can walk the result while the thread records more
        // requests.
        std::vector<SeenRequest> res = seen;
        LeaveCriticalSection(&cs);
        return res;
    }

  private:
    SOCKET listener = INVALID_SOCKET;
    HANDLE thread = nullptr;
    HANDLE stop = nullptr;
    HANDLE releaseStall = nullptr;
    // Guards seen and answers, which the server thread shares with the test's thread.
    CRITICAL_SECTION cs;
    std::vector<SeenRequest> seen;
    std::map<std::string, std::pair<int, std::string>> answers;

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
            // Wakes every 100 ms without a client, so stop and the deadline are noticed soon. The
            // set is rebuilt each round because select overwrites it.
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
                // Recorded first, so a client that has its answer finds its request in Seen(). The
                // lock is released before answering, or a stalled answer would block Seen() and
                // SetAnswer().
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
            // Searches all data so far, as the blank line may be split between two reads.
            headEnd = data.find("\r\n\r\n");
        }
        if (headEnd == std::string::npos) {
            return false;
        }
        req->head = data.substr(0, headEnd + 2);
        // For "GET /small?x=1 HTTP/1.1" the spaces are at 3 and 14, so the path is the 10
        // characters from 4.
        size_t sp1 = req->head.find(' ');
        size_t sp2 = req->head.find(' ', sp1 + 1);
        req->method = req->head.substr(0, sp1);
        req->path = req->head.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t bodyLen = 0;
        size_t cl = req->head.find("Content-Length: ");
        if (cl != std::string::npos) {
            // 16 is the length of "Content-Length: ". Without that header the expected body length
            // is 0.
            bodyLen = std::min((size_t)atoi(req->head.c_str() + cl + 16), kMaxRequestSize);
        }
        // The reads for the head may already have brought in part of the body, so only the
        // remainder is received below.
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

    // extra holds whole header lines, each with its own CRLF; the last CRLF added here is the
    // blank line that ends the head.
    static std::string Head(const char* status, const std::string& extra) {
        return std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\n" + extra + "\r\n";
    }

    bool AnswerSet(SOCKET s, const std::string& path) {
        // "/a?b=1" is looked up as "/a"; without a query, find gives npos and substr keeps the
        // whole path.
        std::string key = path.substr(0, path.find('?'));
        EnterCriticalSection(&cs);
        auto it = answers.find(key);
        bool found = it != answers.end();
        // Copied so that sending happens outside the lock.
        std::pair<int, std::string> a = found ? it->second : std::pair<int, std::string>();
        LeaveCriticalSection(&cs);
        if (found) {
            std::string status = std::to_string(a.first) + (a.first == 200 ? " OK" : " Error");
            Send(s, Head(status.c_str(), "Content-Length: " + std::to_string(a.second.size()) + "\r\n") + a.second);
        }
        return found;
    }

    void Answer(SOCKET s, const std::string& path) {
        // Answers set by a test come first and so can replace a built-in one. The built-in paths
        // below are compared with their query, so "/small?x" gets the 404.
        if (AnswerSet(s, path)) {
            return;
        }
        if (path == "/chunks") {
            std::string body = ChunksBody();
            Send(s, Head("200 OK", "Transfer-Encoding: chunked\r\n"));
            // These must add up to the 5000 bytes of the body. Sizes go out in hex: 3e8, 9c4 and
            // 5dc.
            size_t pieces[] = {1000, 2500, 1500};
            size_t at = 0;
            for (size_t n : pieces) {
                char size[16];
                snprintf(size, sizeof(size), "%x\r\n", (unsigned)n);
                Send(s, size + body.substr(at, n) + "\r\n");
                at += n;
            }
            // A chunk of size zero ends the body.
            Send(s, "0\r\n\r\n");
        } else if (path == "/redirect") {
            Send(s, Head("302 Found", "Location: " + Url("/chunks") + "\r\nContent-Length: 0\r\n"));
        } else if (path == "/stall") {
            // promises more than it sends, then waits until the client gave up
            Send(s, Head("200 OK", "Content-Length: 100000\r\n") + "0123456789");
            // stop is waited for too, so destroying the server doesn't have to wait for a stall
            // nobody released.
            HANDLE events[] = {stop, releaseStall};
            WaitForMultipleObjects(2, events, FALSE, kServeMaxMs);
        } else if (path == "/short") {
            // promises more than it sends, then closes the connection
            Send(s, Head("200 OK", "Content-Length: 100\r\n") + "0123456789");
        } else if (path == "/big") {
            // 3048 bytes against the limit of 2048, with the true size announced in the head.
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

