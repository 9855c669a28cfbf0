// Shared by the image, comic and PostScript engine tests: GDI+ for the
// whole test program, engine ownership and reading rendered pixels.
#pragma once

#include <gtest/gtest.h>

#include "base/GdiBitmap.h"
#include "base/ImageDecoding.h"
#include "engines/EngineBase.h"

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

// COLORREF of the page's centre rendered at zoom 1, or 0xFFFFFFFF when the
// page does not render
inline COLORREF RenderedCenter(EngineBase* engine, int pageNo) {
    RenderPageArgs args(pageNo, 1.f, 0);
    RenderedBitmap* bmp = engine->RenderPage(args);
    if (!bmp) {
        return 0xFFFFFFFF;
    }
    BitmapPixels* px = GetBitmapPixels(bmp->GetBitmap());
    COLORREF c = px ? GetPixelColor(px, px->size.dx / 2, px->size.dy / 2) : 0xFFFFFFFF;
    if (px) {
        FinishBitmapPixels(px);
    }
    delete bmp;
    return c;
}

inline bool IsRunningOnWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
