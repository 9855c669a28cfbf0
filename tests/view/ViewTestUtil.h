// Shared set-up of the view tests: known settings and a laid-out model over
// a FakeEngine.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "FakeEngine.h"
#include "core/GlobalPrefs.h"
#include "view/DisplayModel.h"

// margins and spacing all different, so that a mix-up shows
constexpr int kMarginTop = 10;
constexpr int kMarginRight = 20;
constexpr int kMarginBottom = 30;
constexpr int kMarginLeft = 40;
constexpr int kSpacingDx = 6;
constexpr int kSpacingDy = 8;
// with the engine's 72 DPI, zoom 100 maps one page unit to one pixel
constexpr int kScreenDpi = 72;

// Where the view stands: its current page, how far the view's top is below
// that page's top (negative while the margin above it shows) and the view's
// left. Navigation is checked by it, not by the page number alone.
struct ViewPlace {
    int page = 0;
    int topOnPage = 0;
    int x = 0;
    bool operator==(const ViewPlace& o) const {
        return page == o.page && topOnPage == o.topOnPage && x == o.x;
    }
};

inline void PrintTo(const ViewPlace& p, std::ostream* os) {
    *os << "page " << p.page << ", view top " << p.topOnPage << " below its top, view left " << p.x;
}

class ViewTest : public ::testing::Test {
  protected:
    RecordingCallback cb;
    FakeEngine* engine = nullptr; // owned by dm once it exists
    DisplayModel* dm = nullptr;

    void SetUp() override {
        gGlobalPrefs = ParseGlobalPrefs("");
        gGlobalPrefs->FixedPageUI.WindowMargin = SettingsMargin{kMarginTop, kMarginRight, kMarginBottom, kMarginLeft};
        gGlobalPrefs->FixedPageUI.PageSpacing = SettingsSize{kSpacingDx, kSpacingDy};
        gGlobalPrefs->FixedPageUI.HideScrollbars = true;
        gGlobalPrefs->ZoomIncrement = 0;
    }

    void TearDown() override {
        delete dm;
        DeleteGlobalPrefs(gGlobalPrefs);
        gGlobalPrefs = nullptr;
    }

    void MakeEngine(int nPages, SizeF pageSize = SizeF(200, 300)) {
        engine = new FakeEngine(nPages, pageSize);
    }

    // a model over engine (made with 5 pages when missing), laid out
    void MakeModel(DisplayMode mode, Size viewPort, float zoom = 100.f, int startPage = 1) {
        if (!engine) {
            MakeEngine(5);
        }
        dm = new DisplayModel(engine, &cb);
        dm->SetInitialViewSettings(mode, startPage, viewPort, kScreenDpi);
        dm->SetZoomVirtual(zoom, nullptr);
    }

    Rect Pos(int pageNo) const {
        return dm->GetPageInfo(pageNo)->pos;
    }

    ViewPlace PlaceNow() const {
        int page = dm->CurrentPageNo();
        Rect view = dm->GetViewPort();
        return {page, view.y - Pos(page).y, view.x};
    }

    // page at its top, below the top margin, with the view's left at x
    ViewPlace PageTopPlace(int page, int x = 0) const {
        return {page, -kMarginTop, x};
    }
};
