// The command language other processes send: parsing and the command table
// through an executor that records what it is asked to do, the refused
// commands, the WM_COPYDATA and DDE execute blocks, and the commands a
// second start sends.
#include <gtest/gtest.h>

#include <dde.h>

#include <functional>

#include <string>
#include <vector>

#include "../../base/TempFolder.h"
#include "base/DdeClient.h"
#include "base/StrUtil.h"
#include "app/dde/DdeCommands.h"
#include "app/dde/DdeServer.h"
#include "app/dde/SingleInstance.h"
#include "app/startup/Flags.h"
#include "app/startup/StartupRun.h"

namespace {

std::string S(const char* s) {
    return s ? s : "<null>";
}

class RecordingExecutor : public DdeExecutor {
  public:
    std::vector<std::string> calls;
    bool result = true;

    bool Rec(const std::string& call) {
        calls.push_back(call);
        return result;
    }
    bool Open(HWND, const char* path, int newWindow, int setFocus, int forceRefresh, int inCurrentTab) override {
        char buf[64];
        snprintf(buf, sizeof(buf), " %d %d %d %d", newWindow, setFocus, forceRefresh, inCurrentTab);
        return Rec("open " + S(path) + buf);
    }
    bool GotoNamedDest(const char* path, const char* name) override {
        return Rec("dest " + S(path) + " " + S(name));
    }
    bool GotoPage(const char* path, int page) override {
        return Rec("page " + S(path) + " " + std::to_string(page));
    }
    bool SetView(const char* path, const char* mode, float zoom, int x, int y) override {
        char buf[64];
        snprintf(buf, sizeof(buf), " %.2f %d %d", zoom, x, y);
        return Rec("view " + S(path) + " " + S(mode) + buf);
    }
    bool Search(const char* path, const char* text) override {
        return Rec("search " + S(path) + " " + S(text));
    }
    bool ForwardSearch(const char* path, const char* src, int line, int col, int newWindow, int setFocus) override {
        char buf[64];
        snprintf(buf, sizeof(buf), " %d %d %d %d", line, col, newWindow, setFocus);
        return Rec("sync " + S(path) + " " + S(src) + buf);
    }
    bool RunNamedCommand(HWND, const char* name) override {
        // the only names this table knows
        if (!str::Eq(name, "CmdNextPage") && !str::Eq(name, "CmdExit") && !str::Eq(name, "CmdDeleteFile")) {
            return false;
        }
        return Rec(std::string("cmd ") + name);
    }
    bool NewWindow() override {
        return Rec("newwindow");
    }
    bool IsFileLoaded(const char* path) override {
        calls.push_back("state " + S(path));
        return str::Eq(path, "loaded.pdf");
    }
};

struct CmdCase {
    const char* cmds;
    std::vector<std::string> calls;
    bool handled;
};

} // namespace

TEST(DdeCommands, ParsesEveryFormIntoTheExecutorsCalls) {
    const CmdCase cases[] = {
        {R"([Open("c:\a.pdf")][GotoPage("c:\a.pdf", 3)])", {"open c:\\a.pdf 0 0 0 0", "page c:\\a.pdf 3"}, true},
        {R"([Open("a.pdf", 2, 1, 0)])", {"open a.pdf 2 1 0 0"}, true},
        // a new window never opens in the current tab
        {R"([Open("a.pdf", 1, 1, 1, 1)])", {"open a.pdf 1 1 1 0"}, true},
        {R"([Open("a.pdf", 0, 0, 0, 1)])", {"open a.pdf 0 0 0 1"}, true},
        {R"([GotoNamedDest("a.pdf", "chap 1")])", {"dest a.pdf chap 1"}, true},
        {R"([GotoNamedDest("a.pdf","x")])", {"dest a.pdf x"}, true},
        {R"([SetView("a.pdf", "continuous", 150.5)])", {"view a.pdf continuous 150.50 -1 -1"}, true},
        {R"([SetView("a.pdf","single page",-1,10,20)])", {"view a.pdf single page -1.00 10 20"}, true},
        {R"([Search("a.pdf","needle")])", {"search a.pdf needle"}, true},
        {R"([Search("a.pdf","")])", {}, false},
        {R"([ForwardSearch("a.pdf", "b.tex", 12, 3)])", {"sync a.pdf b.tex 12 3 0 0"}, true},
        {R"([ForwardSearch("a.pdf","b.tex",12,3,1,1)])", {"sync a.pdf b.tex 12 3 1 1"}, true},
        {R"([ForwardSearch("b.tex",12,3)])", {"sync <null> b.tex 12 3 0 0"}, true},
        {R"([ForwardSearch("b.tex",12,3,0,1)])", {"sync <null> b.tex 12 3 0 1"}, true},
        {"[CmdNextPage]", {"cmd CmdNextPage"}, true},
        {"[NewWindow]", {"newwindow"}, true},
        // a malformed command is skipped; the next one still runs
        {R"([Open(c:\a.pdf)][NewWindow])", {"newwindow"}, true},
        {R"([GotoPage("a.pdf", x)][GotoPage("a.pdf", 2)])", {"page a.pdf 2"}, true},
        {"[Unknown][CmdNextPage]", {"cmd CmdNextPage"}, true},
        {"plain text", {}, false},
        // unterminated: nothing runs
        {R"([Open("c:\a.pdf")", {}, false},
        {R"([GotoPage("a.pdf", 3)", {}, false},
        {"", {}, false},
    };
    for (const CmdCase& c : cases) {
        RecordingExecutor exec;
        bool handled = HandleExecuteCmds(nullptr, c.cmds, &exec);
        EXPECT_EQ(c.calls, exec.calls) << c.cmds;
        EXPECT_EQ(c.handled, handled) << c.cmds;
    }
}

TEST(DdeCommands, RefusesCommandsThatDestroyDataOrEndTheProgram) {
    for (const char* cmds : {"[CmdExit]", "[CmdDeleteFile]", "[cmdexit]", "[CmdClearHistory]",
                             "[CmdSaveAnnotations]", "[CmdDebugCrashMe]",
                             // the command table ignores blanks in names
                             "[Cmd Exit]", "[ CmdDeleteFile ]", "[Cmd Debug CrashMe]"}) {
        RecordingExecutor exec;
        EXPECT_FALSE(HandleExecuteCmds(nullptr, cmds, &exec)) << cmds;
        EXPECT_TRUE(exec.calls.empty()) << cmds;
    }
    RecordingExecutor exec;
    EXPECT_TRUE(HandleExecuteCmds(nullptr, "[CmdExit][CmdNextPage]", &exec));
    EXPECT_EQ(std::vector<std::string>{"cmd CmdNextPage"}, exec.calls);
}

TEST(DdeCommands, ReportsNotHandledWhenNoCommandDidItsWork) {
    RecordingExecutor exec;
    exec.result = false;
    EXPECT_FALSE(HandleExecuteCmds(nullptr, R"([GotoPage("a.pdf", 3)][NewWindow])", &exec));
    EXPECT_EQ(2u, exec.calls.size());
}

TEST(DdeCommands, OpenDuringStartupIsQueuedAndCountsAsHandled) {
    RecordingExecutor exec;
    gIsStartup = true;
    bool handled = HandleExecuteCmds(nullptr, R"([Open("c:\q.pdf")])", &exec);
    gIsStartup = false;
    EXPECT_TRUE(handled);
    EXPECT_TRUE(exec.calls.empty());
    ASSERT_EQ(1, gDdeOpenOnStartup.Size());
    EXPECT_STREQ("c:\\q.pdf", gDdeOpenOnStartup.At(0));
    gDdeOpenOnStartup.Reset();
}

TEST(DdeCommands, RefusesCommandTextLongerThanTheCap) {
    std::string cmds = "[NewWindow]";
    cmds.resize(kMaxDdeCommandLen + 1, ' ');
    RecordingExecutor exec;
    EXPECT_FALSE(HandleExecuteCmds(nullptr, cmds.c_str(), &exec));
    EXPECT_TRUE(exec.calls.empty());
}

TEST(DdeCommands, GetFileStateRequestsLookUpTheirDocument) {
    RecordingExecutor exec;
    EXPECT_TRUE(HandleRequestCmds(R"([GetFileState("loaded.pdf")])", &exec));
    EXPECT_FALSE(HandleRequestCmds(R"([GetFileState("other.pdf")][GetFileState()][GetFileState][x])", &exec));
    EXPECT_EQ((std::vector<std::string>{"state loaded.pdf", "state other.pdf"}), exec.calls);
}

TEST(DdeCommands, CopyDataMustBeATaggedEvenNulTerminatedString) {
    static const WCHAR text[] = L"[NewWindow]";
    struct Case {
        ULONG_PTR tag;
        WPARAM sender;
        DWORD cb;
        bool ok;
    } cases[] = {
        {kCopyDataCommandTag, 0, sizeof(text), true},
        {kCopyDataCommandTag + 1, 0, sizeof(text), false},
        {kCopyDataCommandTag, 0x1234, sizeof(text), false},
        // without the NUL, odd, empty and shorter than one character
        {kCopyDataCommandTag, 0, sizeof(text) - sizeof(WCHAR), false},
        {kCopyDataCommandTag, 0, sizeof(text) - 1, false},
        {kCopyDataCommandTag, 0, 1, false},
        {kCopyDataCommandTag, 0, 0, false},
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT cds = {c.tag, c.cb, (void*)text};
        char* cmd = CommandFromCopyData(c.sender, &cds);
        EXPECT_EQ(c.ok, cmd != nullptr) << c.cb << " " << c.sender;
        if (cmd) {
            EXPECT_STREQ("[NewWindow]", cmd);
        }
        str::Free(cmd);
    }
}

namespace {

// a frame stand-in: a window whose procedure hands the messages to the
// DDE server, and a client window that collects the acknowledgements
std::vector<WORD> gAcks;
std::vector<std::wstring> gReplies;

LRESULT CALLBACK ServerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT res = 0;
    if (HandleFrameDdeMessage(hwnd, msg, wp, lp, &res)) {
        return res;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DDE_ACK) {
        UINT_PTR lo = 0, hi = 0;
        UnpackDDElParam(WM_DDE_ACK, lp, &lo, &hi);
        FreeDDElParam(WM_DDE_ACK, lp);
        gAcks.push_back((WORD)lo);
        return 0;
    }
    if (msg == WM_DDE_DATA) {
        UINT_PTR mem = 0, item = 0;
        UnpackDDElParam(WM_DDE_DATA, lp, &mem, &item);
        FreeDDElParam(WM_DDE_DATA, lp);
        auto* data = (DDEDATA*)GlobalLock((HGLOBAL)mem);
        gReplies.push_back(data->cfFormat == CF_UNICODETEXT ? std::wstring((const WCHAR*)data->Value) : L"?");
        GlobalUnlock((HGLOBAL)mem);
        GlobalFree((HGLOBAL)mem);
        GlobalDeleteAtom((ATOM)item);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND MakeWindow(const WCHAR* cls, WNDPROC proc) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    return CreateWindowW(cls, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

void PumpUntil(const std::function<bool()>& done) {
    DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < kDdeExecuteTimeoutMs * 2) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

// posts an execute block of cb bytes holding text (no NUL added)
void PostExecute(HWND server, HWND client, const void* text, size_t cb) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, cb);
    memcpy(GlobalLock(mem), text, cb);
    GlobalUnlock(mem);
    PostMessageW(server, WM_DDE_EXECUTE, (WPARAM)client, PackDDElParam(WM_DDE_EXECUTE, 0, (UINT_PTR)mem));
}

} // namespace

TEST(DdeServer, ExecuteBlocksAreAcknowledgedByWhetherTheyRan) {
    RecordingExecutor exec;
    SetDdeExecutor(&exec);
    HWND server = MakeWindow(L"TessaryDdeTestServer", ServerProc);
    HWND client = MakeWindow(L"TessaryDdeTestClient", ClientProc);
    ASSERT_TRUE(server && client);
    gAcks.clear();

    static const WCHAR good[] = L"[NewWindow]";
    PostExecute(server, client, good, sizeof(good));
    // the same text without its terminator: refused without reading past it
    PostExecute(server, client, good, sizeof(good) - sizeof(WCHAR));
    static const WCHAR refused[] = L"[CmdExit]";
    PostExecute(server, client, refused, sizeof(refused));
    PumpUntil([] { return gAcks.size() == 3; });
    ASSERT_EQ(3u, gAcks.size());
    EXPECT_EQ(0x8000, gAcks[0] & 0x8000);
    EXPECT_EQ(0, gAcks[1] & 0x8000);
    EXPECT_EQ(0, gAcks[2] & 0x8000);
    EXPECT_EQ(std::vector<std::string>{"newwindow"}, exec.calls);

    // WM_COPYDATA answers with the result; data that is no command gives 0
    exec.calls.clear();
    COPYDATASTRUCT cds = {kCopyDataCommandTag, sizeof(good), (void*)good};
    EXPECT_EQ(1, SendMessageW(server, WM_COPYDATA, 0, (LPARAM)&cds));
    cds.cbData -= sizeof(WCHAR);
    EXPECT_EQ(0, SendMessageW(server, WM_COPYDATA, 0, (LPARAM)&cds));
    EXPECT_EQ(std::vector<std::string>{"newwindow"}, exec.calls);

    // requests are answered in the asked text format; others get no answer
    gReplies.clear();
    for (UINT fmt : {(UINT)CF_BITMAP, (UINT)CF_UNICODETEXT}) {
        ATOM item = GlobalAddAtomW(L"[GetFileState(\"loaded.pdf\")]");
        PostMessageW(server, WM_DDE_REQUEST, (WPARAM)client, PackDDElParam(WM_DDE_REQUEST, fmt, item));
    }
    PumpUntil([] { return gReplies.size() == 1; });
    EXPECT_EQ(std::vector<std::wstring>{L"ok"}, gReplies);

    DestroyWindow(client);
    DestroyWindow(server);
    SetDdeExecutor(nullptr);
}

TEST(DdeServer, TakesCommandsFromADdeClientOfAnotherThread) {
    RecordingExecutor exec;
    SetDdeExecutor(&exec);
    HWND server = MakeWindow(L"TessaryDdeTestServer", ServerProc);
    ASSERT_TRUE(server);
    struct Job {
        bool ok = false;
        volatile LONG done = 0;
    } job;
    HANDLE th = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* j = (Job*)p;
            j->ok = DDEExecute(kDdeServerName, kDdeTopicName, L"[GotoPage(\"a.pdf\", 4)]");
            InterlockedExchange(&j->done, 1);
            return 0;
        },
        &job, 0, nullptr);
    PumpUntil([&] { return job.done != 0; });
    WaitForSingleObject(th, INFINITE);
    CloseHandle(th);
    EXPECT_TRUE(job.ok);
    EXPECT_EQ(std::vector<std::string>{"page a.pdf 4"}, exec.calls);
    DestroyWindow(server);
    SetDdeExecutor(nullptr);
}

TEST(SingleInstance, OpenCommandsCarryTheOptionsOfTheFirstFile) {
    TempFolder tmp;
    tmp.MakeFile(L"a.pdf");
    tmp.MakeFile(L"b.pdf");
    tmp.MakeFile(L"b.tex");
    std::string a = tmp.Utf8(L"a.pdf"), b = tmp.Utf8(L"b.pdf"), tex = tmp.Utf8(L"b.tex");
    Flags flags;
    flags.pageNumber = 5;
    flags.startZoom = 200.f;
    flags.search = str::Dup("word");
    flags.forwardSearchOrigin = str::Dup(tex.c_str());
    flags.forwardSearchLine = 7;
    char* cmd = BuildOpenCmds(a.c_str(), flags, true);
    std::string q = "\"" + a + "\"";
    EXPECT_EQ("[Open(" + q + ", 0, 1, 0)][GotoPage(" + q + ", 5)][SetView(" + q +
                  ", \"automatic\", 200.00, -1, -1)][ForwardSearch(" + q + ", \"" + tex +
                  "\", 7, 0, 0, 1)][Search(" + q + ",\"word\")]",
              S(cmd));
    str::Free(cmd);
    // later files only open
    flags.inNewWindow = true;
    str::FreePtr(&flags.search);
    str::FreePtr(&flags.forwardSearchOrigin);
    cmd = BuildOpenCmds(b.c_str(), flags, false);
    EXPECT_EQ("[Open(\"" + b + "\", 2, 1, 0)]", S(cmd));
    str::Free(cmd);
}

TEST(SingleInstance, TextWithAQuoteIsNeverSent) {
    // a quote would end the argument and let the rest run as commands
    TempFolder tmp;
    tmp.MakeFile(L"a.pdf");
    std::string a = tmp.Utf8(L"a.pdf");
    Flags flags;
    flags.destName = str::Dup("x\")][CmdExit][(\"");
    flags.search = str::Dup("a\"b");
    flags.forwardSearchOrigin = str::Dup("c:\\s\"rc.tex");
    flags.forwardSearchLine = 3;
    char* cmd = BuildOpenCmds(a.c_str(), flags, true);
    EXPECT_EQ("[Open(\"" + a + "\", 0, 1, 0)]", S(cmd));
    str::Free(cmd);
}
