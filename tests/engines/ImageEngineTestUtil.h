// Shared by the image, comic and PostScript engine tests: GDI+ for the
// whole test program, engine ownership and reading rendered pixels.
#pragma once

#include <gtest/gtest.h>

#include "base/GdiBitmap.h"
#include "base/ImageDecoding.h"
#include "engines/EngineBase.h"

#include "RenderedPixels.h"

// released when the test ends
struct EnginePtr {
    EngineBase* e = nullptr;
    explicit EnginePtr(EngineBase* e = nullptr) : e(e) {
    }
    ~EnginePtr() {
        if (e) {
            e->Release();
        }
    }
    EngineBase* operator->() const {
        return e;
    }
    explicit operator bool() const {
        return e != nullptr;
    }
    EnginePtr(const EnginePtr&) = delete;
    EnginePtr& operator=(const EnginePtr&) = delete;
};

// COLORREF of a pixel, whatever the bitmap's depth (MuPDF renders pages of
// few colours with a palette)
inline COLORREF PixelAt(RenderedBitmap* bmp, int x, int y) {
    std::vector<u32> px = Pixels(bmp);
    if (px.empty()) {
        return 0xFFFFFFFF;
    }
    u32 c = px[(size_t)y * (size_t)bmp->GetSize().dx + (size_t)x];
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// COLORREF of the page's centre rendered at zoom 1, or 0xFFFFFFFF when the
// page does not render
inline COLORREF RenderedCenter(EngineBase* engine, int pageNo) {
    RenderPageArgs args(pageNo, 1.f, 0);
    RenderedBitmap* bmp = engine->RenderPage(args);
    if (!bmp) {
        return 0xFFFFFFFF;
    }
    COLORREF c = PixelAt(bmp, bmp->GetSize().dx / 2, bmp->GetSize().dy / 2);
    delete bmp;
    return c;
}

inline bool IsRunningOnWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
