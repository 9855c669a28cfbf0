// Makes an ordinary dialog resizable from a table that says which edges of
// each control follow the dialog's right and bottom edges; keeps the dialog
// from shrinking below its first size and can show a size grip.
#pragma once

#include "base/Geometry.h"

#include <uxtheme.h>

// the flags of an anchor: what follows a growth of the client area by (dx, dy)
constexpr int DS_MoveX = 1; // x grows by dx
constexpr int DS_MoveY = 2; // y grows by dy
constexpr int DS_SizeX = 4; // width grows by dx
constexpr int DS_SizeY = 8; // height grows by dy

struct DialogSizerAnchor {
    int ctrlId;
    int flags; // -1 ends the table
};

// anchors beyond this count are refused
constexpr int kMaxDialogSizerAnchors = 1024;

struct DialogSizerData {
    int count = 0;
    DialogSizerAnchor* anchors = nullptr; // owned copy, without the end entry
    Size minSize;
    Size lastClientSize;
    UINT_PTR subclassId = 0;
    HWND hwnd = nullptr;
    Rect gripRect;
    HTHEME theme = nullptr;
    bool showGrip = false;
    bool isMaximized = false;

    ~DialogSizerData();
};

namespace DialogSizer {
// installs the sizer (replacing one installed before); false when the
// table could not be copied (nothing stays installed)
bool Set(HWND hwnd, const DialogSizerAnchor* anchors, bool showGrip);
} // namespace DialogSizer

// the sizer's data of a dialog, or null
DialogSizerData* DialogSizerGetData(HWND hwnd);

// Tests make the deferred moves fail to see the fallback; null restores
// DeferWindowPos.
using DeferWindowPosFn = HDWP(WINAPI*)(HDWP, HWND, HWND, int, int, int, int, UINT);
void SetDialogSizerDeferForTests(DeferWindowPosFn fn);
