// Batches the moves of a window's children into one deferred-positioning
// transaction, ended by End or the destructor.
#pragma once

#include "base/Geometry.h"

// windows a transaction is prepared for; it grows when more are moved
constexpr int kDeferWinPosInitialCount = 32;

class DeferWinPosHelper {
  public:
    HDWP hdwp = nullptr; // null once ended or after a failure

    DeferWinPosHelper();
    ~DeferWinPosHelper();
    DeferWinPosHelper(const DeferWinPosHelper&) = delete;
    DeferWinPosHelper& operator=(const DeferWinPosHelper&) = delete;

    void SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int dx, int dy, UINT flags);
    void MoveWindow(HWND hwnd, int x, int y, int dx, int dy, bool repaint = true);
    void MoveWindow(HWND hwnd, const Rect& r);
    void MoveWindowNoZOrder(HWND hwnd, const Rect& r);
    // applies the moves; a second call does nothing
    void End();
};
