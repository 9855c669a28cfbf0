/*
 * Manages the tools of a system tooltip window, each addressed by its owner window and an id. The
 * free functions only send messages, while the class also keeps tooltipIds in step with the
 * window, so adding or deleting tools directly on a TooltipCtrl's window makes Count report a
 * mismatch. Create must succeed before tools are added, changed or read. Wrapping width and
 * reading direction belong to the whole window, so the latest call that sets them decides for
 * every tool.
 */
#include "toolkit/TooltipCtrl.h"

#include <commctrl.h>

#include "base/Atomic.h"
#include "base/ControlUtil.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "base/Utf8.h"
#include "base/WinUtil.h"

const char* kindTooltip = "tooltip";

// ids of all tooltip controls come from one counter: unique in the process
static int gNextTooltipId = 0;

TooltipCtrl::TooltipCtrl() {
    kind = kindTooltip;
}

// Without TTF_IDISHWND in the flags, uId is a plain number and not a window handle. Callers fill
// in the flags, rectangle and text they need afterwards.
static void InitToolInfo(TOOLINFOW& ti, HWND owner, int id) {
    ti = {};
    ti.cbSize = sizeof(TOOLINFOW);
    ti.hwnd = owner;
    ti.uId = (UINT_PTR)id;
}

WCHAR* TooltipTextTemp(const char* s) {
    WCHAR* ws = ToWStrTemp(s ? s : "");
    if (!ws) {
        return nullptr;
    }
    size_t n = str::Len(ws);
    // With 1500 units n becomes 1023. If the last unit kept is the first half of a surrogate pair,
    // it goes too and 1022 remain. The cut is made in place, in the temporary copy.
    if (n > (size_t)kMaxTooltipTextUnits) {
        n = kMaxTooltipTextUnits;
        if (IS_HIGH_SURROGATE(ws[n - 1])) {
            n--;
        }
        ws[n] = 0;
    }
    return ws;
}

HWND TooltipCtrl::Create(const TooltipCreateArgs& args) {
    parent = args.parent;
    hfont = args.font;
    DWORD exStyle = WS_EX_TOPMOST;
    if (args.isRtl) {
        exStyle |= WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT;
    }
    // hidden until it has something to show. A popup of no window: the
    // owner is only named in its tools (whose mouse messages it watches),
    // and the object that made it destroys it before the owner goes.
    DWORD style = WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX;
    hwnd = CreateWindowExW(exStyle, TOOLTIPS_CLASSW, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, GetInstance(), nullptr);
    if (ReportIf(!hwnd)) {
        return nullptr;
    }
    if (hfont) {
        HwndSetFont(hwnd, hfont);
    }
    Subclass();
    OnAttached();
    SetDelayTime(TTDT_AUTOPOP, kMaxTooltipDelayMs);
    return hwnd;
}

Size TooltipCtrl::GetIdealSize() {
    return Size(100, 32);
}

void TooltipSetMaxWidth(HWND hwnd, const char* text, bool multiline) {
    bool wrap = multiline || str::FindChar(text, '\n');
    // A width of -1 keeps the text on one line. A real width also makes the control honour line
    // breaks, so a newline alone is enough to ask for 500.
    SendMessageW(hwnd, TTM_SETMAXTIPWIDTH, 0, wrap ? kTooltipMaxWidth : -1);
}

char* TooltipGetTextTemp(HWND hwnd, HWND owner, int id) {
    // Wine and older comctl32 ignore the size in wparam: the buffer holds
    // the longest text we ever send
    constexpr int kBufUnits = kMaxTooltipTextUnits + 1;
    // Zeroed, so the buffer holds an empty text if the window does not know the tool.
    WCHAR buf[kBufUnits] = {};
    TOOLINFOW ti;
    InitToolInfo(ti, owner, id);
    ti.lpszText = buf;
    SendMessageW(hwnd, TTM_GETTEXTW, kBufUnits, (LPARAM)&ti);
    buf[kBufUnits - 1] = 0;
    return ToUtf8Temp(buf);
}

int TooltipGetToolCount(HWND hwnd) {
    return (int)SendMessageW(hwnd, TTM_GETTOOLCOUNT, 0, 0);
}

void TooltipDeleteAllTools(HWND hwnd) {
    int n = TooltipGetToolCount(hwnd);
    // From the last index down: a deletion moves the later tools forward, and an upward walk would
    // skip some. Enumerating fills in the owner and id that the deletion needs.
    for (int i = n - 1; i >= 0; i--) {
        TOOLINFOW ti{};
        ti.cbSize = sizeof(ti);
        if (SendMessageW(hwnd, TTM_ENUMTOOLSW, (WPARAM)i, (LPARAM)&ti)) {
            SendMessageW(hwnd, TTM_DELTOOLW, 0, (LPARAM)&ti);
        }
    }
}

void TooltipAddTools(HWND hwnd, HWND owner, const TooltipInfo* tools, int n) {
    int nRtl = 0;
    for (int i = 0; i < n; i++) {
        const TooltipInfo& t = tools[i];
        TOOLINFOW ti;
        InitToolInfo(ti, owner, t.id);
        ti.uFlags = TTF_SUBCLASS;
        ti.rect = ToRECT(t.rect);
        ti.lpszText = TooltipTextTemp(t.text);
        BOOL ok = (BOOL)SendMessageW(hwnd, TTM_ADDTOOLW, 0, (LPARAM)&ti);
        ReportIfQuick(!ok);
        if (str::IsRightToLeft(t.text)) {
            nRtl++;
        }
    }
    // A strict majority decides: 2 right-to-left texts of 3 give 2 > 1 and turn the window, 1 of 2
    // gives 1 > 1 and does not.
    HwndSetRtl(hwnd, nRtl > n - nRtl);
}

void TooltipSetToolRect(HWND hwnd, HWND owner, int id, const Rect& rect) {
    TOOLINFOW ti;
    InitToolInfo(ti, owner, id);
    ti.rect = ToRECT(rect);
    SendMessageW(hwnd, TTM_NEWTOOLRECTW, 0, (LPARAM)&ti);
}

// The id is recorded only after the system took the tool, so a refusal leaves the list matching
// the window.
int TooltipCtrl::Add(const char* text, const Rect& rect, bool multiline) {
    int id = AtomicIntInc(&gNextTooltipId);
    TooltipSetMaxWidth(hwnd, text, multiline);
    TOOLINFOW ti;
    InitToolInfo(ti, parent, id);
    ti.uFlags = TTF_SUBCLASS;
    ti.rect = ToRECT(rect);
    ti.lpszText = TooltipTextTemp(text);
    BOOL ok = (BOOL)SendMessageW(hwnd, TTM_ADDTOOLW, 0, (LPARAM)&ti);
    if (ReportIfQuick(!ok)) {
        return -1;
    }
    HwndSetRtl(hwnd, str::IsRightToLeft(text));
    tooltipIds.Append(id);
    return id;
}

// The rectangle is sent every time, the text only when it differs from what the control holds.
void TooltipCtrl::Update(int id, const char* text, const Rect& rect, bool multiline) {
    // compared as sent: a cut text equals its cut copy
    const char* cur = GetTextTemp(id);
    const char* sent = ToUtf8Temp(TooltipTextTemp(text));
    if (!str::Eq(cur, sent)) {
        TooltipSetMaxWidth(hwnd, text, multiline);
        TOOLINFOW ti;
        InitToolInfo(ti, parent, id);
        ti.uFlags = TTF_SUBCLASS;
        ti.lpszText = TooltipTextTemp(text);
        SendMessageW(hwnd, TTM_UPDATETIPTEXTW, 0, (LPARAM)&ti);
        HwndSetRtl(hwnd, str::IsRightToLeft(text));
    }
    TooltipSetToolRect(hwnd, parent, id, rect);
}

// The first call adds the tool and later ones change it, so the id stays the same. A text of 300
// ASCII bytes is over the limit and gets shortened, one of 256 passes whole.
int TooltipCtrl::SetSingle(const char* text, const Rect& rect, bool multiline) {
    if (text && str::Len(text) > (size_t)kMaxSingleTooltipBytes) {
        text = str::TruncateMiddleWithEllipsisTemp(text, kSingleTooltipShortened);
    }
    int n = Count();
    if (n == 0) {
        return Add(text, rect, multiline);
    }
    ReportIf(n > 1);
    // Count returns the window's number, not the list's, so a nonzero count does not prove there
    // is an id to index.
    if (ReportIfCond(tooltipIds.IsEmpty(), "(size_t)idx >= len", true)) {
        return -1;
    }
    int id = tooltipIds[0];
    Update(id, text, rect, multiline);
    return id;
}

void TooltipCtrl::Delete(int id) {
    if (Count() == 0) {
        return;
    }
    int removeIdx;
    if (id == 0) {
        ReportIf(Count() > 1);
        if (ReportIfCond(tooltipIds.IsEmpty(), "(size_t)idx >= len", true)) {
            return;
        }
        removeIdx = 0;
        id = tooltipIds[0];
    } else {
        removeIdx = tooltipIds.Find(id);
        // not one of ours: reported, and nothing is deleted
        if (ReportIf(removeIdx < 0)) {
            return;
        }
    }
    // TTM_DELTOOL returns no result, so the counts before and after show whether a tool went.
    int n1 = TooltipGetToolCount(hwnd);
    TOOLINFOW ti;
    InitToolInfo(ti, parent, id);
    SendMessageW(hwnd, TTM_DELTOOLW, 0, (LPARAM)&ti);
    int n2 = TooltipGetToolCount(hwnd);
    ReportIf(n1 != n2 + 1);
    tooltipIds.RemoveAt((size_t)removeIdx);
}

int TooltipCtrl::Count() {
    int n = TooltipGetToolCount(hwnd);
    int n2 = tooltipIds.Isize();
    ReportIf(n != n2);
    return n;
}

void TooltipCtrl::SetDelayTime(int type, int timeInMs) {
    ReportIf(!IsValidDelayType(type));
    ReportIf(timeInMs < 0);
    ReportIfCond(timeInMs > kMaxTooltipDelayMs, "timeInMs > 32767", true);
    SendMessageW(hwnd, TTM_SETDELAYTIME, (WPARAM)type, (LPARAM)timeInMs);
}

char* TooltipCtrl::GetTextTemp(int id) {
    return TooltipGetTextTemp(hwnd, parent, id);
}

// Lasts until the next Add, or an Update with a changed text, sets the width again.
void TooltipCtrl::SetMaxTipWidth(int width) {
    SendMessageW(hwnd, TTM_SETMAXTIPWIDTH, 0, (LPARAM)width);
}
