/*
 * Drives and inspects real windows for the UI tests. Waiting goes through PumpUntil, which runs
 * the calling thread's message loop between checks, so the windows under test keep working while a
 * test waits. A modal dialog or menu runs a loop of its own and holds its caller, so those are
 * reached from outside the test's flow: DialogAnswerer from a second thread, ShootPopup from a
 * timer that fires inside the menu loop. The remaining functions read state out of windows, the
 * log, the clipboard and the render cache.
 */
#include "UiTestUtil.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <shlobj.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "../TestWatchdog.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"
#include "view/RenderCache.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/PreviewCache.h"
#include "ui/canvas/Selection.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/Frame.h"
#include "ui/services/DocumentWork.h"
#include "ui/thumbnails/ThumbnailsPanel.h"

bool PumpUntil(const std::function<bool()>& cond, DWORD ms) {
    // within a case of a table, no longer than the case has left
    ms = CaseWaitLeftMs(ms);
    // The unsigned difference taken from this start stays right when the tick counter wraps to
    // zero.
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Checked after the queue is drained and before the time, so even a wait of 0 ms
        // dispatches what is pending and tests the condition once.
        if (cond()) {
            return true;
        }
        if (GetTickCount() - start > ms) {
            return false;
        }
        // New input ends this wait early. The 10 ms limit is for conditions another thread makes
        // true without posting a message here.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

bool PumpUntilDocumentWorkDone(MainWindow* win) {
    return PumpUntil([win] { return !IsAnyDocumentWorkWaiting(win) && !IsCopyingSelection(win); });
}

// UI tasks run in the order queued: a marker counts the ones that ran
static LONG gMarkerTasksRan = 0;

static void MarkerTaskRan(LONG*) {
    gMarkerTasksRan++;
}

bool PumpUntilQueuedUiTasksRan() {
    // Read before posting: with 4 markers run so far, the wait ends when the count reaches 5. The
    // count changes only as tasks run, so it needs no lock.
    LONG want = gMarkerTasksRan + 1;
    if (!uitask::Post(MkFnCallback(MarkerTaskRan, &gMarkerTasksRan), nullptr)) {
        return false;
    }
    return PumpUntil([want] { return gMarkerTasksRan >= want; });
}

bool SaveCaptureBmp(const Capture& c, const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f) {
        return false;
    }
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels and a
    // row of 16. The padding keeps the zeros the vector starts with.
    int rowSize = (c.dx * 3 + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + rowSize * c.dy;
    ih.biSize = sizeof(ih);
    ih.biWidth = c.dx;
    ih.biHeight = c.dy;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    fwrite(&fh, sizeof(fh), 1, f);
    fwrite(&ih, sizeof(ih), 1, f);
    std::vector<unsigned char> row(rowSize);
    // A positive biHeight means the rows are stored bottom first, so the last line of the capture
    // is written first. Each 0xRRGGBB pixel goes out as blue, green, red.
    for (int y = c.dy - 1; y >= 0; y--) {
        for (int x = 0; x < c.dx; x++) {
            unsigned p = c.At(x, y);
            row[x * 3] = p & 0xFF;
            row[x * 3 + 1] = (p >> 8) & 0xFF;
            row[x * 3 + 2] = (p >> 16) & 0xFF;
        }
        fwrite(row.data(), rowSize, 1, f);
    }
    fclose(f);
    return true;
}

// The plain mean of the three channels, 0 to 255, rounded down: 0xFF8000 gives (255 + 128 + 0) / 3
// = 127.
int Brightness(unsigned rgb) {
    return (int)(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3;
}

DialogAnswerer::DialogAnswerer(const wchar_t* title, std::function<void(HWND)> answer, DWORD ms)
    : title(title), answer(std::move(answer)), ms(ms) {
    // Started in the body, once the members are initialized, because Run reads them through this
    // straight away.
    thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

// The thread uses this object, so it has to end before the members go. Without an earlier Stop()
// this can wait out the whole search time.
DialogAnswerer::~DialogAnswerer() {
    Join();
}

// May be called repeatedly: the handle is cleared after the first wait, and later calls just
// return the result. Reading answered after the wait means the thread can no longer be changing
// it.
bool DialogAnswerer::Join() {
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
    }
    return answered;
}

bool DialogAnswerer::Stop() {
    // Run sees the flag at its next look, at most one 20 ms sleep later. An answer already being
    // given is still finished first.
    InterlockedExchange(&stopped, 1);
    return Join();
}

DWORD WINAPI DialogAnswerer::Run(void* p) {
    auto* self = (DialogAnswerer*)p;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < self->ms && !InterlockedCompareExchange(&self->stopped, 0, 0)) {
        HWND hwnd = FindWindowW(nullptr, self->title.c_str());
        if (hwnd && IsWindowVisible(hwnd)) {
            // Runs on the helper thread, while the dialog's own thread sits in its modal loop. The
            // result is set only once the callback has returned.
            self->answer(hwnd);
            self->answered = true;
            return 0;
        }
        Sleep(20);
    }
    return 0;
}

struct FindData {
    DWORD pid;
    const wchar_t* cls;
    HWND found;
};

static BOOL CALLBACK FindProc(HWND hwnd, LPARAM lp) {
    auto* d = (FindData*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[128] = {};
    GetClassNameW(hwnd, cls, 128);
    if (pid == d->pid && wcscmp(cls, d->cls) == 0 && IsWindowVisible(hwnd)) {
        d->found = hwnd;
        // FALSE ends the enumeration, so the first match is the one kept.
        return FALSE;
    }
    return TRUE;
}

HWND FindProcessWindow(DWORD pid, const wchar_t* cls) {
    FindData d{pid, cls, nullptr};
    EnumWindows(FindProc, (LPARAM)&d);
    return d.found;
}

HGLOBAL FileDropOf(const std::string& path) {
    std::wstring wide(path.begin(), path.end());
    // Room for two terminators: one ends the path, the other ends the list of files. An
    // 8-character path takes 10 WCHARs. The copy below brings only the first; the second is there
    // because GHND zeroes the block.
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + (wide.size() + 2) * sizeof(WCHAR));
    auto* df = (DROPFILES*)GlobalLock(mem);
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    memcpy(df + 1, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    GlobalUnlock(mem);
    return mem;
}

std::string TreeItemText(HWND tree, HTREEITEM item) {
    WCHAR buf[128] = {};
    TVITEMW tvi{};
    tvi.mask = TVIF_TEXT;
    tvi.hItem = item;
    tvi.pszText = buf;
    tvi.cchTextMax = (int)dimof(buf);
    // If the call fails, the buffer stays empty and so does the result. Text beyond 127 characters
    // is cut off.
    TreeView_GetItem(tree, &tvi);
    return ToUtf8Temp(buf);
}

HTREEITEM FindTreeItem(HWND tree, HTREEITEM item, const char* text) {
    for (; item; item = TreeView_GetNextSibling(tree, item)) {
        if (TreeItemText(tree, item) == text) {
            return item;
        }
        // A row without children passes null here, which ends the recursion at once. A row's whole
        // subtree is searched before its next sibling.
        if (HTREEITEM found = FindTreeItem(tree, TreeView_GetChild(tree, item), text)) {
            return found;
        }
    }
    return nullptr;
}

std::string MessageBoxText(HWND box) {
    WCHAR buf[1024] = {};
    GetDlgItemTextW(box, kMessageBoxTextId, buf, (int)dimof(buf));
    // on the thread that answers the box: no temporary allocator there
    char* s = ToUtf8(buf);
    std::string text = s ? s : "";
    str::Free(s);
    return text;
}

std::vector<std::string> TreeTopRows(HWND tree) {
    std::vector<std::string> rows;
    for (HTREEITEM it = TreeView_GetRoot(tree); it; it = TreeView_GetNextSibling(tree, it)) {
        rows.push_back(TreeItemText(tree, it));
    }
    return rows;
}

size_t LogSize() {
    // Held because other threads may append to the log meanwhile. LogSince takes the same lock, so
    // a size taken here is a valid place to start reading from later.
    EnterCriticalSection(&gLogCS);
    size_t n = gLogBuf ? gLogBuf->Size() : 0;
    LeaveCriticalSection(&gLogCS);
    return n;
}

std::string LogSince(size_t from) {
    EnterCriticalSection(&gLogCS);
    std::string s = gLogBuf && gLogBuf->Size() > from ? std::string(gLogBuf->Get() + from) : std::string();
    LeaveCriticalSection(&gLogCS);
    return s;
}

std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) {
        ADD_FAILURE() << "clipboard not opened";
        return text;
    }
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        // Copied while the clipboard is open and the block locked, since the memory belongs to the
        // clipboard.
        text = ToUtf8Temp((const WCHAR*)GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

void ClickAtScreenPoint(POINT screen) {
    SetCursorPos(screen.x, screen.y);
    // With no move flag and zero offsets, both events land where SetCursorPos put the pointer.
    // Sending them in one call keeps other input from coming between press and release. They only
    // enter the input queue here: the caller has to pump messages before its windows see the
    // click.
    INPUT in[2] = {{INPUT_MOUSE}, {INPUT_MOUSE}};
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
}

std::vector<std::string> CanvasNoticeTexts(HWND canvas) {
    std::vector<std::pair<int, std::string>> found;
    for (HWND child = GetWindow(canvas, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // its own style: the frame of an in-process test may not be shown
        if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) {
            continue;
        }
        WCHAR text[1024] = {};
        GetWindowTextW(child, text, (int)std::size(text));
        RECT rc;
        GetWindowRect(child, &rc);
        found.emplace_back(rc.top, ToUtf8Temp(text));
    }
    // Windows are listed in z-order, which says nothing of their place on screen, so they are
    // sorted by top edge.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    for (auto& f : found) {
        texts.push_back(f.second);
    }
    return texts;
}

std::string CanvasNoticeText(HWND canvas) {
    std::string all;
    for (const std::string& text : CanvasNoticeTexts(canvas)) {
        all += text + "\n";
    }
    return all;
}

bool CanvasShowsNotice(HWND canvas, const char* prefix) {
    for (const std::string& text : CanvasNoticeTexts(canvas)) {
        if (str::StartsWith(text.c_str(), prefix)) {
            return true;
        }
    }
    return false;
}

void ForgetUnsavedAnnotations() {
    for (MainWindow* win : gWindows) {
        for (WindowTab* tab : win->tabs) {
            // The kind is compared before the cast because tabs may hold other engines, or none.
            // Only the flag is cleared; the annotations stay in the document.
            if (tab->GetEngine() && tab->GetEngine()->kind == kindEngineMupdf) {
                ((EngineMupdf*)tab->GetEngine())->modifiedAnnotations = false;
            }
        }
    }
}

int AnnotationCount(MainWindow* win) {
    // A null engine, from an empty window or another kind of document, leaves the array empty and
    // the count 0.
    EngineMupdf* engine = win->IsDocLoaded() ? AsEngineMupdf(win->AsFixed()->GetEngine()) : nullptr;
    SmallArray<Annotation*> annots;
    if (engine) {
        engine->GetAnnotations(annots);
    }
    return (int)annots.len;
}

std::vector<std::string> ChildTextsStartingWith(HWND parent, const char* prefix) {
    std::vector<std::string> texts;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char* text = HwndGetTextTemp(child);
        if (text && strncmp(text, prefix, strlen(prefix)) == 0) {
            texts.push_back(text);
        }
    }
    return texts;
}

std::vector<HWND> ShownMenuWindows() {
    std::vector<HWND> menus;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM lp) -> BOOL {
            WCHAR cls[16] = {};
            GetClassNameW(hwnd, cls, 16);
            if (wcscmp(cls, L"#32768") == 0 && IsWindowVisible(hwnd)) {
                ((std::vector<HWND>*)lp)->push_back(hwnd);
            }
            return TRUE;
        },
        (LPARAM)&menus);
    return menus;
}

bool RenderThreadIdle() {
    // Both fields are read under one lock, so a request passing from the queue to the renderer
    // cannot be missed between the two reads.
    EnterCriticalSection(gRenderCache->requestAccess);
    bool idle = gRenderCache->requestCount == 0 && !gRenderCache->curReq;
    LeaveCriticalSection(gRenderCache->requestAccess);
    return idle && !PreviewRenderPendingForTests();
}

bool ThumbsPanelDone(MainWindow* win) {
    ThumbsPanelState s;
    // A pane that is missing, hidden or without state counts as done, as there is nothing to wait
    // for. A shown one needs at least one picture, so it does not pass before its first request.
    if (!win->hwndThumbs || !IsWindowVisible(win->hwndThumbs) || !GetThumbsPanelState(win, &s)) {
        return true;
    }
    return s.bitmaps > 0 && !s.rendering;
}

bool PageElementsRead(MainWindow* win) {
    DisplayModel* dm = win->AsFixed();
    return RenderThreadIdle() && (!dm || dm->GetEngine()->PageAwaitingElements() == 0);
}

MainWindow* LoadPath(const std::string& path, MainWindow* win) {
    LoadArgs args(path.c_str(), win);
    return LoadDocument(&args);
}

unsigned ThemeBackgroundRgb() {
    COLORREF c = ThemeWindowBackgroundColor();
    // COLORREF keeps red in the low byte while captures keep it in the third, so the channels are
    // swapped: 0x00332211 becomes 0x112233.
    return ((unsigned)GetRValue(c) << 16) | ((unsigned)GetGValue(c) << 8) | GetBValue(c);
}

namespace {

PopupShot* gPopupShot = nullptr;

BOOL CALLBACK FindPopupOf(HWND hwnd, LPARAM lp) {
    WCHAR cls[16] = {};
    GetClassNameW(hwnd, cls, dimof(cls));
    // The class alone would match any open menu. Asking the window for its HMENU picks out the one
    // under test.
    if (wcscmp(cls, L"#32768") == 0 && IsWindowVisible(hwnd) &&
        (HMENU)SendMessageW(hwnd, MN_GETHMENU, 0, 0) == gPopupShot->menu) {
        *(HWND*)lp = hwnd;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK ShootShownPopup(HWND, UINT, UINT_PTR id, DWORD) {
    PopupShot* m = gPopupShot;
    HWND popup = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindPopupOf, (LPARAM)&popup);
    // Up to 99 ticks return here to try again; at 20 ms each that is about two seconds before
    // giving up.
    if (!popup && ++m->tries < 100) {
        return;
    }
    KillTimer(nullptr, id);
    if (popup) {
        // Paints the popup now, so that the capture does not catch it half drawn.
        RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        m->popup = popup;
        m->rect = WindowRect(popup);
        HDC dc = GetWindowDC(popup);
        m->shot = CaptureDcRect(dc, {0, 0, m->rect.dx, m->rect.dy});
        ReleaseDC(popup, dc);
        for (int i = 0; i < GetMenuItemCount(m->menu); i++) {
            RECT r{};
            GetMenuItemRect(nullptr, m->menu, i, &r);
            // Item rectangles come in screen coordinates: an item at x 143 in a popup at x 140 is
            // stored at 3.
            m->items.push_back(Rect(r.left - m->rect.x, r.top - m->rect.y, r.right - r.left, r.bottom - r.top));
        }
    }
    // Reached with or without a popup, since otherwise TrackPopupMenuEx would not return to
    // ShootPopup.
    EndMenu();
}

} // namespace

PopupShot ShootPopup(HWND frame, HMENU menu) {
    PopupShot m;
    m.menu = menu;
    gPopupShot = &m;
    // the pointer away from where the popup opens: a test before may have
    // left it there, and the item under it would show selected
    SetCursorPos(0, GetSystemMetrics(SM_CYSCREEN) - 1);
    // (the first menu loop after a dialog may end at once: the dialog's end
    // cancels it)
    for (int attempt = 0; attempt < 3 && !m.popup; attempt++) {
        m.tries = 0;
        UINT_PTR timer = SetTimer(nullptr, 0, 20, ShootShownPopup);
        Rect fr = WindowRect(frame);
        SetForegroundWindow(frame);
        // Blocks until the menu closes, and the timer callback runs from within it. The flags keep
        // the menu from sending a command to the frame.
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY, fr.x + 40, fr.y + 60, frame, nullptr);
        // Needed when the menu loop ended before the callback did its work: a timer left running
        // would fire after gPopupShot is cleared.
        KillTimer(nullptr, timer);
    }
    gPopupShot = nullptr;
    return m;
}
