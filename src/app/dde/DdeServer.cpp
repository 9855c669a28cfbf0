#include "app/dde/DdeServer.h"

#include "base/Log.h"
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

LRESULT OnDDEExecute(HWND hwnd, WPARAM wp, LPARAM lp) {
    HWND client = (HWND)wp;
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_EXECUTE, lp, &lo, &hi);
    auto mem = (HGLOBAL)hi;
    char* cmd = CommandFromGlobal(mem, IsWindowUnicode(client));
    WORD status = 0;
    if (IsProgramClosing()) {
        log("OnDDEExecute: closing, commands refused\n");
    } else if (!cmd) {
        log("OnDDEExecute: the command has no terminator or is too long\n");
    } else if (HandleExecuteCmds(hwnd, cmd, gDdeExecutor)) {
        status = kDdeAckPositive;
    }
    str::Free(cmd);
    LPARAM ackParam = PackDDElParam(WM_DDE_ACK, status, (UINT_PTR)mem);
    if (!PostMessageW(client, WM_DDE_ACK, (WPARAM)hwnd, ackParam)) {
        // the block stays the client's; only the packed parameter is ours
        FreeDDElParam(WM_DDE_ACK, ackParam);
    }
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
    bool handled = HandleExecuteCmds(hwnd, cmd, gDdeExecutor);
    str::Free(cmd);
    return handled ? 1 : 0;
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
