#include "base/DoubleBuffer.h"

static HBITMAP WINAPI CreateBufferBitmap(HDC hdcWindow, HDC, int dx, int dy) {
    return CreateCompatibleBitmap(hdcWindow, dx, dy);
}

static DoubleBufferBitmapCreator gCreateBitmap = CreateBufferBitmap;

void SetDoubleBufferBitmapCreatorForTests(DoubleBufferBitmapCreator fn) {
    gCreateBitmap = fn ? fn : CreateBufferBitmap;
}

DoubleBuffer::DoubleBuffer(HWND hwnd, Rect rect) : hTarget(hwnd), rect(rect) {
    hdcCanvas = ::GetDC(hwnd);
    if (rect.IsEmpty()) {
        return;
    }
    HDC dc = CreateCompatibleDC(hdcCanvas);
    HBITMAP bmp = dc ? gCreateBitmap(hdcCanvas, dc, rect.dx, rect.dy) : nullptr;
    if (!dc || !bmp) {
        // whatever was made is freed: no buffer, painting goes to the window
        if (bmp) {
            DeleteObject(bmp);
        }
        if (dc) {
            DeleteDC(dc);
        }
        return;
    }
    hdcBuffer = dc;
    doubleBuffer = bmp;
    if (rect.x != 0 || rect.y != 0) {
        SetGraphicsMode(hdcBuffer, GM_ADVANCED);
        XFORM ctm = {1.0f, 0, 0, 1.0f, (float)-rect.x, (float)-rect.y};
        SetWorldTransform(hdcBuffer, &ctm);
    }
    // the memory DC's own bitmap goes back in before ours is deleted: a
    // bitmap still selected into a DC cannot be deleted
    prevBitmap = SelectObject(hdcBuffer, doubleBuffer);
}

DoubleBuffer::~DoubleBuffer() {
    if (hdcBuffer && prevBitmap) {
        SelectObject(hdcBuffer, prevBitmap);
    }
    if (doubleBuffer) {
        DeleteObject(doubleBuffer);
    }
    if (hdcBuffer) {
        DeleteDC(hdcBuffer);
    }
    ReleaseDC(hTarget, hdcCanvas);
}

HDC DoubleBuffer::GetDC() const {
    if (hdcBuffer) {
        return hdcBuffer;
    }
    return hdcCanvas;
}

bool DoubleBuffer::Flush(HDC hdc) {
    ReportIf(hdc == hdcBuffer);
    if (!hdcBuffer) {
        return false;
    }
    // the source is given in the buffer's own (translated) coordinates, in
    // which the painted area starts at rect's corner
    return BitBlt(hdc, rect.x, rect.y, rect.dx, rect.dy, hdcBuffer, rect.x, rect.y, SRCCOPY);
}
