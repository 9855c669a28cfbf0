#include "app/dde/DdeServer.h"

#include "base/Log.h"
#include "base/SmallArray.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "app/dde/DdeCommands.h"
#include "ui/frame/Frame.h"
#include "ui/frame/ProgramClosing.h"

#include <dde.h>

namespace {

DdeExecutor* gDdeExecutor = nullptr;

// the answer to a request that found no loaded document
constexpr const char* kRequestErrorReply = "error: unknoqn command";
constexpr const char* kRequestOkReply = "ok";
// fAck of a WM_DDE_ACK status word
constexpr WORD kDdeAckPositive = 0x8000;

// the text of a DDE execute block, or null when it has no terminator
// within its size or is longer than a command may be
char* CommandFromGlobal(HGLOBAL mem, bool isUnicode) {
    SIZE_T size = GlobalSize(mem);
    void* data = GlobalLock(mem);
    if (!data) {
        return nullptr;
    }
    char* cmd = nullptr;
    if (isUnicode) {
        auto* s = (const WCHAR*)data;
        size_t n = size / sizeof(WCHAR);
        size_t len = 0;
        while (len < n && s[len]) {
            len++;
        }
        if (len < n && len <= kMaxDdeCommandLen) {
            cmd = ToUtf8(s, len);
        }
    } else {
        auto* s = (const char*)data;
        size_t len = 0;
        while (len < size && s[len]) {
            len++;
        }
        if (len < size && len <= kMaxDdeCommandLen) {
            WCHAR* ws = AnsiToWStrTemp(s, (int)len);
            cmd = ws ? ToUtf8(ws) : nullptr;
        }
    }
    GlobalUnlock(mem);
    return cmd;
}

// a DDEDATA block holding text in the format, or null
HGLOBAL MakeDdeDataReply(const char* text, UINT fmt) {
    WCHAR* ws = ToWStrTemp(text);
    size_t cb = fmt == CF_UNICODETEXT ? (str::Len(ws) + 1) * sizeof(WCHAR) : str::Len(text) + 1;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(DDEDATA) + cb);
    auto* data = mem ? (DDEDATA*)GlobalLock(mem) : nullptr;
    if (!data) {
        if (mem) {
            GlobalFree(mem);
        }
        return nullptr;
    }
    ZeroMemory(data, sizeof(DDEDATA));
    data->fRelease = 1;
    data->cfFormat = (short)fmt;
    memcpy(data->Value, fmt == CF_UNICODETEXT ? (const void*)ws : (const void*)text, cb);
    GlobalUnlock(mem);
    return mem;
}

} // namespace

void SetDdeExecutor(DdeExecutor* exec) {
    gDdeExecutor = exec;
    gFrameDdeMessageHandler = HandleFrameDdeMessage;
}

LRESULT OnDDEInitiate(HWND hwnd, WPARAM wp, LPARAM lp) {
    // a program on its way out would lose what it is handed: it is no
    // server now, and the sender opens the documents itself
    if (IsProgramClosing()) {
        log("OnDDEInitiate: closing, not answering\n");
        return 0;
    }
    ATOM server = GlobalAddAtomW(kDdeServerName);
    ATOM topic = GlobalAddAtomW(kDdeTopicName);
    if (LOWORD(lp) == server && HIWORD(lp) == topic) {
        // the client deletes the atoms of the answer
        SendMessageW((HWND)wp, WM_DDE_ACK, (WPARAM)hwnd, MAKELPARAM(server, topic));
    } else {
        GlobalDeleteAtom(server);
        GlobalDeleteAtom(topic);
    }
    return 0;
}

namespace {

// The longest a command string holds its frame at a time: what is left
// runs after the frame has painted and taken its input.
constexpr DWORD kCommandSliceMs = 50;

// a command string still running, with the DDE client to acknowledge at its
// end (none for a WM_COPYDATA, answered already)
struct PendingCommands {
    CommandRun run;
    HWND client = nullptr;
    HGLOBAL mem = nullptr; // the client's block, handed back with the answer
};

// in the order they came: the first runs, one part per timer message
SmallArray<PendingCommands*> gPendingCommands;
UINT_PTR gPendingCommandsTimer = 0;

void AckExecute(HWND hwnd, HWND client, HGLOBAL mem, bool handled) {
    LPARAM ackParam = PackDDElParam(WM_DDE_ACK, handled ? kDdeAckPositive : 0, (UINT_PTR)mem);
    if (!PostMessageW(client, WM_DDE_ACK, (WPARAM)hwnd, ackParam)) {
        // the block stays the client's; only the packed parameter is ours
        FreeDDElParam(WM_DDE_ACK, ackParam);
    }
}

void FinishPendingCommands(PendingCommands* p) {
    if (p->client) {
        AckExecute(p->run.hwnd, p->client, p->mem, p->run.handled);
    }
    FreeCommandRun(&p->run);
    delete p;
}

void ScheduleNextCommands();

// A timer message comes only when no input or painting waits: between two
// parts of a run the frame is as lively as without it.
void CALLBACK RunPendingCommands(HWND, UINT, UINT_PTR, DWORD) {
    KillTimer(nullptr, gPendingCommandsTimer);
    gPendingCommandsTimer = 0;
    if (gPendingCommands.len == 0) {
        return;
    }
    PendingCommands* p = gPendingCommands[0];
    // a program that closes runs no more commands: the client gets its answer
    if (IsProgramClosing() || ContinueCommandRun(&p->run, gDdeExecutor, kCommandSliceMs)) {
        gPendingCommands.RemoveAt(0);
        FinishPendingCommands(p);
    }
    ScheduleNextCommands();
}

void ScheduleNextCommands() {
    if (gPendingCommands.len == 0 || gPendingCommandsTimer) {
        return;
    }
    gPendingCommandsTimer = SetTimer(nullptr, 0, 0, RunPendingCommands);
    if (!gPendingCommandsTimer) {
        // no timer to be had: the commands run now, as a whole
        log("ScheduleNextCommands: SetTimer failed, running the rest at once\n");
        while (gPendingCommands.len > 0) {
            PendingCommands* p = gPendingCommands[0];
            gPendingCommands.RemoveAt(0);
            ContinueCommandRun(&p->run, gDdeExecutor, kWholeCommandRun);
            FinishPendingCommands(p);
        }
    }
}

void QueueCommands(PendingCommands* p) {
    if (!gPendingCommands.Append(p)) {
        ContinueCommandRun(&p->run, gDdeExecutor, kWholeCommandRun);
        FinishPendingCommands(p);
        return;
    }
    ScheduleNextCommands();
}

} // namespace

LRESULT OnDDEExecute(HWND hwnd, WPARAM wp, LPARAM lp) {
    HWND client = (HWND)wp;
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_EXECUTE, lp, &lo, &hi);
    auto mem = (HGLOBAL)hi;
    char* cmd = CommandFromGlobal(mem, IsWindowUnicode(client));
    auto* p = new PendingCommands{CommandRun(), client, mem};
    // the answer names this window, also for commands that never ran
    p->run.hwnd = hwnd;
    bool started = false;
    if (IsProgramClosing()) {
        log("OnDDEExecute: closing, commands refused\n");
    } else if (!cmd) {
        log("OnDDEExecute: the command has no terminator or is too long\n");
    } else {
        started = StartCommandRun(&p->run, hwnd, cmd, gDdeExecutor);
    }
    str::Free(cmd);
    // After the strings that came before it; a short one is answered at once.
    // The client's block goes back with the answer, when the last command ran.
    if (started && (gPendingCommands.len > 0 || !ContinueCommandRun(&p->run, gDdeExecutor, kCommandSliceMs))) {
        QueueCommands(p);
        return 0;
    }
    FinishPendingCommands(p);
    return 0;
}

LRESULT OnDDETerminate(HWND hwnd, WPARAM wp, LPARAM) {
    PostMessageW((HWND)wp, WM_DDE_TERMINATE, (WPARAM)hwnd, 0);
    return 0;
}

LRESULT OnDDERequest(HWND hwnd, WPARAM wp, LPARAM lp) {
    HWND client = (HWND)wp;
    UINT_PTR fmt = 0, item = 0;
    UnpackDDElParam(WM_DDE_REQUEST, lp, &fmt, &item);
    FreeDDElParam(WM_DDE_REQUEST, lp);
    if (fmt != CF_TEXT && fmt != CF_UNICODETEXT) {
        logf("OnDDERequest: invalid fmt '%d'\n", (int)fmt);
        return 0;
    }
    WCHAR name[256] = {};
    GlobalGetAtomNameW((ATOM)item, name, dimof(name));
    char* request = ToUtf8(name);
    bool found = HandleRequestCmds(request, gDdeExecutor);
    str::Free(request);
    HGLOBAL mem = MakeDdeDataReply(found ? kRequestOkReply : kRequestErrorReply, (UINT)fmt);
    if (!mem) {
        return 0;
    }
    LPARAM dataParam = PackDDElParam(WM_DDE_DATA, (UINT_PTR)mem, item);
    if (!PostMessageW(client, WM_DDE_DATA, (WPARAM)hwnd, dataParam)) {
        FreeDDElParam(WM_DDE_DATA, dataParam);
        GlobalFree(mem);
        GlobalDeleteAtom((ATOM)item);
    }
    return 0;
}

char* CommandFromCopyData(WPARAM wp, const COPYDATASTRUCT* cds) {
    if (!cds || cds->dwData != kCopyDataCommandTag || wp != 0 || !cds->lpData) {
        return nullptr;
    }
    DWORD cb = cds->cbData;
    if (cb < sizeof(WCHAR) || cb % sizeof(WCHAR) != 0 || cb / sizeof(WCHAR) > kMaxDdeCommandLen + 1) {
        return nullptr;
    }
    auto* s = (const WCHAR*)cds->lpData;
    size_t n = cb / sizeof(WCHAR);
    if (s[n - 1] != 0) {
        return nullptr;
    }
    return ToUtf8(s, n - 1);
}

LRESULT OnCopyData(HWND hwnd, WPARAM wp, LPARAM lp) {
    char* cmd = CommandFromCopyData(wp, (const COPYDATASTRUCT*)lp);
    if (!cmd) {
        log("OnCopyData: not a command string\n");
        return 0;
    }
    if (IsProgramClosing()) {
        log("OnCopyData: closing, commands refused\n");
        str::Free(cmd);
        return 0;
    }
    CommandRun run;
    bool started = StartCommandRun(&run, hwnd, cmd, gDdeExecutor);
    str::Free(cmd);
    if (!started) {
        return 0;
    }
    while (!ContinueCommandRun(&run, gDdeExecutor, kCommandSliceMs)) {
        // The answer, once yes, stays yes: the sender goes on and the rest
        // runs in parts like a DDE string. A sender of this thread waits
        // for the whole run.
        if (run.handled && InSendMessage()) {
            ReplyMessage(1);
            QueueCommands(new PendingCommands{run, nullptr, nullptr});
            return 1;
        }
        // meanwhile the frame answers what other programs send it
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    FreeCommandRun(&run);
    return run.handled ? 1 : 0;
}

bool HandleFrameDdeMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* res) {
    switch (msg) {
        case WM_DDE_INITIATE:
            *res = OnDDEInitiate(hwnd, wp, lp);
            return true;
        case WM_DDE_EXECUTE:
            *res = OnDDEExecute(hwnd, wp, lp);
            return true;
        case WM_DDE_REQUEST:
            *res = OnDDERequest(hwnd, wp, lp);
            return true;
        case WM_DDE_TERMINATE:
            *res = OnDDETerminate(hwnd, wp, lp);
            return true;
        case WM_COPYDATA:
            *res = OnCopyData(hwnd, wp, lp);
            return true;
    }
    return false;
}
