#include "base/Clipboard.h"

#include "base/GlobalMem.h"
#include "base/Log.h"
#include "base/StrConv.h"

bool CopyTextToClipboard(const char* s) {
    return PutTextOnClipboard(s, false);
}

bool AppendTextToClipboard(const char* s) {
    return PutTextOnClipboard(s, true);
}

// tries and pauses between them: some 200 ms in all, well below the time
// after which a window counts as hung
constexpr int kClipboardOpenTries = 20;
constexpr DWORD kClipboardRetryMs = 10;

bool OpenClipboardWhenFree() {
    for (int i = 0; i < kClipboardOpenTries; i++) {
        if (OpenClipboard(nullptr)) {
            return true;
        }
        Sleep(kClipboardRetryMs);
    }
    HWND holder = GetOpenClipboardWindow();
    logf("OpenClipboardWhenFree: the clipboard stayed held (window 0x%p), error %u\n", (void*)holder,
         (unsigned)GetLastError());
    return false;
}

static bool OpenAndEmptyClipboard() {
    if (!OpenClipboardWhenFree()) {
        return false;
    }
    EmptyClipboard();
    return true;
}

bool PutTextOnClipboard(const char* s, bool append) {
    WCHAR* ws = ToWStrTemp(s);
    if (!ws) {
        return false;
    }
    if (!append && !OpenAndEmptyClipboard()) {
        return false;
    }
    bool ok = false;
    HGLOBAL h = AllocGlobalCopy(ws, (wcslen(ws) + 1) * sizeof(WCHAR), GMEM_MOVEABLE);
    if (h) {
        // the clipboard owns the block only when it took it
        ok = SetClipboardData(CF_UNICODETEXT, h) != nullptr;
        if (!ok) {
            logf("PutTextOnClipboard: SetClipboardData failed, error %u\n", (unsigned)GetLastError());
            GlobalFree(h);
        }
    }
    if (!append) {
        CloseClipboard();
    }
    return ok;
}

// The clipboard always gets a bitmap of its own: it deletes what it holds
// when it is emptied, while the caller goes on using and deleting its bitmap.
static bool PutBitmapCopy(HBITMAP hbmp) {
    BITMAP bmpInfo{};
    if (!GetObjectW(hbmp, sizeof(bmpInfo), &bmpInfo)) {
        logf("CopyImageToClipboard: not a bitmap\n");
        return false;
    }
    HANDLE copy = CopyImage(hbmp, IMAGE_BITMAP, bmpInfo.bmWidth, bmpInfo.bmHeight, 0);
    if (!copy) {
        logf("CopyImageToClipboard: CopyImage failed, error %u\n", (unsigned)GetLastError());
        return false;
    }
    if (!SetClipboardData(CF_BITMAP, copy)) {
        logf("CopyImageToClipboard: SetClipboardData failed, error %u\n", (unsigned)GetLastError());
        DeleteObject(copy);
        return false;
    }
    return true;
}

bool CopyImageToClipboard(HBITMAP hbmp, bool append) {
    if (append) {
        return hbmp && PutBitmapCopy(hbmp);
    }
    if (!OpenAndEmptyClipboard()) {
        return false;
    }
    bool ok = hbmp && PutBitmapCopy(hbmp);
    CloseClipboard();
    return ok;
}
