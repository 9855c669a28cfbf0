// An off-screen bitmap in which a window paints before the result is copied
// to the screen in one step.
#pragma once

#include "base/Geometry.h"

class DoubleBuffer {
  public:
    HWND hTarget = nullptr;
    HDC hdcCanvas = nullptr;  // the window's DC, released at the end
    HDC hdcBuffer = nullptr;  // null when no buffer could be made
    HBITMAP doubleBuffer = nullptr;
    HGDIOBJ prevBitmap = nullptr; // selected back before doubleBuffer is deleted
    Rect rect;                    // window coordinates of the painted area

    // rect may start anywhere: drawing in window coordinates lands in the buffer
    DoubleBuffer(HWND hwnd, Rect rect);
    ~DoubleBuffer();
    DoubleBuffer(const DoubleBuffer&) = delete;
    DoubleBuffer& operator=(const DoubleBuffer&) = delete;

    // the buffer's DC, or the window's when there is no buffer
    HDC GetDC() const;
    // copies the buffer to rect of hdc; true when copied
    bool Flush(HDC hdc);
};

// Tests make the bitmap creation fail to see the clean-up; null restores
// CreateCompatibleBitmap of the window's DC.
using DoubleBufferBitmapCreator = HBITMAP(WINAPI*)(HDC hdcWindow, HDC hdcBuffer, int dx, int dy);
void SetDoubleBufferBitmapCreatorForTests(DoubleBufferBitmapCreator fn);
