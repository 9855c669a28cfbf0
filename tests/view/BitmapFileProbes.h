// Small probes shared by the tests of pictures kept for documents: a pixel
// of a rendered bitmap, and a file's time moved as a later save would.
#pragma once

#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/RenderedBitmap.h"

inline COLORREF PixelOf(RenderedBitmap* bmp, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(dc, bmp->GetBitmap());
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, prev);
    DeleteDC(dc);
    return c;
}

inline void SetModTime(const char* path, int secondsFromNow) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t{{ft.dwLowDateTime, ft.dwHighDateTime}};
    t.QuadPart += (i64)secondsFromNow * 10000000;
    ft = FILETIME{t.LowPart, t.HighPart};
    file::SetModificationTime(path, ft);
}
