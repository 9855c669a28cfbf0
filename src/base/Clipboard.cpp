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

static bool OpenAndEmptyClipboard() {
    if (!OpenClipboard(nullptr)) {
        logf("OpenAndEmptyClipboard: OpenClipboard failed, error %u\n", (unsigned)GetLastError());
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
