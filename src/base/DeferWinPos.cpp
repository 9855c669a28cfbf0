/*
 * Collects window moves in one deferred-positioning handle and applies them together in End. Every
 * move goes through SetWindowPos, which keeps the handle up to date.
 */
#include "base/DeferWinPos.h"

DeferWinPosHelper::DeferWinPosHelper() {
    hdwp = ::BeginDeferWindowPos(kDeferWinPosInitialCount);
}

DeferWinPosHelper::~DeferWinPosHelper() {
    End();
}

void DeferWinPosHelper::SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int dx, int dy, UINT flags) {
    // After a failure the handle is null and the remaining moves of the batch are dropped.
    if (!hdwp) {
        return;
    }
    // The system may return a different handle when the batch grows, so the old one must not be
    // used again.
    hdwp = ::DeferWindowPos(hdwp, hwnd, insertAfter, x, y, dx, dy, flags);
}

void DeferWinPosHelper::MoveWindow(HWND hwnd, int x, int y, int dx, int dy, bool repaint) {
    UINT flags = SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER;
    if (!repaint) {
        flags |= SWP_NOREDRAW;
    }
    SetWindowPos(hwnd, nullptr, x, y, dx, dy, flags);
}

void DeferWinPosHelper::MoveWindow(HWND hwnd, const Rect& r) {
    MoveWindow(hwnd, r.x, r.y, r.dx, r.dy, true);
}

void DeferWinPosHelper::MoveWindowNoZOrder(HWND hwnd, const Rect& r) {
    SetWindowPos(hwnd, nullptr, r.x, r.y, r.dx, r.dy, SWP_NOZORDER);
}

void DeferWinPosHelper::End() {
    if (hdwp) {
        ::EndDeferWindowPos(hdwp);
        hdwp = nullptr;
    }
}
