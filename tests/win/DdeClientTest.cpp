// DDE execute against a server on a thread of its own, with its own message
// loop and a service name no other program uses.
#include <gtest/gtest.h>

#include <string>

#include "base/DdeClient.h"

namespace {

constexpr const WCHAR* kTopic = L"control";
// the server refuses this command
constexpr const WCHAR* kRefusedCommand = L"[Refuse()]";

// The constructor returns once the thread has registered the service or failed to, so IsRunning is
// valid from then on. The callback writes lastCommand and executes on the server's thread; the
// test reads them after DDEExecute has returned.
class DdeTestServer {
  public:
    std::wstring service;
    std::wstring lastCommand;
    int executes = 0;

    DdeTestServer() {
        // The process id keeps two test runs in one session from reaching each other's server.
        service = L"TessaryDdeTest" + std::to_wstring(GetCurrentProcessId());
        // Set before the thread starts, because the callback finds its server through it.
        gServer = this;
        ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, ThreadProc, this, 0, &threadId);
        WaitForSingleObject(ready, 10000);
    }
    ~DdeTestServer() {
        // WM_QUIT ends the message loop, and the thread then cleans up after itself. The wait
        // comes before gServer is cleared, as the callback may use it until the thread is done.
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        CloseHandle(ready);
        gServer = nullptr;
    }
    bool IsRunning() const {
        return registered;
    }

  private:
    // The callback is a plain function that gets no server pointer, so one server can exist at a
    // time.
    static DdeTestServer* gServer;
    HANDLE ready = nullptr;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    DWORD inst = 0;
    bool registered = false;

    static HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ hsz1, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
        DdeTestServer* self = gServer;
        // For a connect hsz1 is the topic, and a non-zero result accepts the conversation. Case is
        // ignored.
        if (type == XTYP_CONNECT) {
            WCHAR topic[64]{};
            DdeQueryStringW(self->inst, hsz1, topic, dimof(topic), CP_WINUNICODE);
            return (HDDEDATA)(ULONG_PTR)(_wcsicmp(topic, kTopic) == 0);
        }
        if (type == XTYP_EXECUTE) {
            WCHAR cmd[256]{};
            // One character less than the buffer holds is read, so the zeroed last one ends the
            // string: at most 255 characters of a command are kept.
            DdeGetData(data, (BYTE*)cmd, sizeof(cmd) - sizeof(WCHAR), 0);
            self->lastCommand = cmd;
            // Counted before the refusal is decided, so a refused command still shows that it
            // arrived.
            self->executes++;
            bool refuse = self->lastCommand == kRefusedCommand;
            return (HDDEDATA)(ULONG_PTR)(refuse ? DDE_FNOTPROCESSED : DDE_FACK);
        }
        return nullptr;
    }

    static DWORD WINAPI ThreadProc(void* arg) {
        DdeTestServer* self = (DdeTestServer*)arg;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists from now on
        // DDE ties an instance to the thread that initialised it, so set-up, message loop and
        // clean-up all stay in this function. The flags make pokes and requests fail without a
        // callback.
        UINT res = DdeInitializeW(&self->inst, Callback, APPCLASS_STANDARD | CBF_FAIL_POKES | CBF_FAIL_REQUESTS, 0);
        HSZ name = nullptr;
        if (res == DMLERR_NO_ERROR) {
            name = DdeCreateStringHandleW(self->inst, self->service.c_str(), CP_WINUNICODE);
            self->registered = name && DdeNameService(self->inst, name, nullptr, DNS_REGISTER);
        }
        // Signalled after a failure too; otherwise the constructor would sit out its ten seconds.
        SetEvent(self->ready);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (name) {
            DdeNameService(self->inst, name, nullptr, DNS_UNREGISTER);
            DdeFreeStringHandle(self->inst, name);
        }
        if (self->inst) {
            DdeUninitialize(self->inst);
        }
        return 0;
    }
};
DdeTestServer* DdeTestServer::gServer = nullptr;

TEST(DdeClient, ExecuteReachesTheServer) {
    DdeTestServer server;
    ASSERT_TRUE(server.IsRunning());
    // Quotes, backslashes and a character outside ASCII must arrive unchanged.
    const WCHAR* cmd = L"[Open(\"C:\\docs\\caf\u00e9.pdf\", 0, 1, 0)]";
    EXPECT_TRUE(DDEExecute(server.service.c_str(), kTopic, cmd));
    EXPECT_EQ(server.lastCommand, cmd);

    // a refused command, a topic the server does not serve, no such server
    EXPECT_FALSE(DDEExecute(server.service.c_str(), kTopic, kRefusedCommand));
    EXPECT_EQ(server.executes, 2);
    // The connect is already refused here, so no execute follows and the count stays at 2.
    EXPECT_FALSE(DDEExecute(server.service.c_str(), L"other topic", L"[x()]"));
    EXPECT_EQ(server.executes, 2);
    EXPECT_FALSE(DDEExecute(L"TessaryNoSuchDdeServer", kTopic, L"[x()]"));
    EXPECT_FALSE(DDEExecute(server.service.c_str(), kTopic, nullptr));
}

} // namespace
