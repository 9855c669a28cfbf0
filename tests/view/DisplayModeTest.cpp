/*
 * Checks how display modes and zoom values convert to and from text, and what a document
 * controller does when it relies on its base class. The conversion tests run tables of inputs,
 * with fallback values chosen so that a rejected text can be told from a parsed one. The
 * controller test drives a stub whose page state is changed only through GoToPage, so its counters
 * show which base class calls really reached it.
 */
#include <gtest/gtest.h>

#include "FakeEngine.h"
#include "core/SettingsStructs.h"
#include "base/StrUtil.h"
#include "core/DisplayMode.h"
#include "view/DocController.h"

TEST(DisplayMode, NamesRoundTripAndLooseMatching) {
    // The fallback is Facing, so a name that fails to parse back shows up as a mismatch for every
    // mode except Facing itself.
    for (int i = 0; i <= 6; i++) {
        DisplayMode mode = (DisplayMode)i;
        EXPECT_EQ(mode, DisplayModeFromString(DisplayModeToString(mode), DisplayMode::Facing)) << i;
    }
    // Case and spaces don't matter, including missing, doubled or leading ones. Unknown text and
    // null both give the caller's fallback.
    struct {
        const char* text;
        DisplayMode expected;
    } cases[] = {
        {"Continuous Single Page", DisplayMode::Continuous},
        {"continuoussinglepage", DisplayMode::Continuous},
        {"ContinuousFacing", DisplayMode::ContinuousFacing},
        {"  BOOK   view", DisplayMode::BookView},
        {"sideways", DisplayMode::SinglePage},
        {nullptr, DisplayMode::SinglePage},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.expected, DisplayModeFromString(c.text, DisplayMode::SinglePage)) << (c.text ? c.text : "null");
    }
    // 7 is one past the last mode in the loop above; it gets a fixed text rather than null.
    EXPECT_STREQ("unknown display mode", DisplayModeToString((DisplayMode)7));
}

TEST(DisplayMode, Predicates) {
    // Automatic counts two columns although it is neither facing nor book view, so the column
    // count can't be derived from those two predicates.
    struct {
        DisplayMode mode;
        int columns;
        bool continuous, facing, bookView;
    } cases[] = {
        {DisplayMode::Automatic, 2, false, false, false},
        {DisplayMode::SinglePage, 1, false, false, false},
        {DisplayMode::Facing, 2, false, true, false},
        {DisplayMode::BookView, 2, false, false, true},
        {DisplayMode::Continuous, 1, true, false, false},
        {DisplayMode::ContinuousFacing, 2, true, true, false},
        {DisplayMode::ContinuousBookView, 2, true, false, true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.columns, ColumnsFromDisplayMode(c.mode));
        EXPECT_EQ(c.continuous, IsContinuous(c.mode));
        EXPECT_EQ(c.facing, IsFacing(c.mode));
        EXPECT_EQ(c.bookView, IsBookView(c.mode));
    }
}

TEST(Zoom, FromString) {
    // 42 marks a rejected text. The limits have a little slack: 8.32 and 6400.01 pass, while 8.3
    // and 6401 don't. A negative number is accepted when it is the value of a virtual zoom, as
    // "-2" is for fit width, but "-4" is not.
    struct {
        const char* text;
        float expected;
    } cases[] = {
        {"fit page", kZoomFitPage}, {"FitWidth", kZoomFitWidth}, {"fit  content", kZoomFitContent},
        {"8.32", 8.32f},            {"6400.01", 6400.01f},       {"8.3", 42.f},
        {"0", 42.f},                {"6401", 42.f},              {"-2", kZoomFitWidth},
        {"-4", 42.f},               {"abc", 42.f},               {nullptr, 42.f},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.expected, ZoomFromString(c.text, 42.f)) << (c.text ? c.text : "null");
    }
}

TEST(Zoom, ToStringKeepsEquivalentTextAndFormats) {
    char* slot = str::Dup("fit page");
    // EXPECT_EQ on char pointers compares addresses, so an equal pointer shows that the string was
    // left in place and not replaced by the same text.
    char* before = slot;
    ZoomToString(&slot, kZoomFitPage, nullptr);
    EXPECT_EQ(before, slot);

    // a hand-written number that means the same zoom stays as written
    str::ReplaceWithCopy(&slot, "125.000");
    // The pointer must be taken again, because ReplaceWithCopy has put another string in the slot.
    before = slot;
    ZoomToString(&slot, 125.f, nullptr);
    EXPECT_EQ(before, slot);

    ZoomToString(&slot, 33.33f, nullptr);
    EXPECT_STREQ("33.33", slot);
    // The same zoom gave "125.000" above only because the slot already held it; now the slot holds
    // "33.33", so the number is formatted afresh without trailing zeros.
    ZoomToString(&slot, 125.f, nullptr);
    EXPECT_STREQ("125", slot);
    ZoomToString(&slot, kZoomFitContent, nullptr);
    EXPECT_STREQ("fit content", slot);
    str::Free(slot);

    // A null slot is valid input and receives a new string, which the caller frees.
    char* empty = nullptr;
    ZoomToString(&empty, kZoomFitWidth, nullptr);
    EXPECT_STREQ("fit width", empty);
    str::Free(empty);
}

// the defaults a controller gets without overriding them
class MinimalController : public DocController {
  public:
    int current = 1;
    int gotoCalls = 0;
    bool lastAddNavPoint = false;

    explicit MinimalController(ControllerCallback* cb) : DocController(cb) {
    }
    const char* FilePath() override {
        return "x.pdf";
    }
    const char* DefaultFileExt() override {
        return ".pdf";
    }
    int PageCount() override {
        return 9;
    }
    char* GetProperty(DocumentProperty) override {
        return nullptr;
    }
    int CurrentPageNo() override {
        return current;
    }
    // Takes any page number unchecked, so keeping within the range is left to the caller.
    void GoToPage(int pageNo, bool addNavPoint) override {
        current = pageNo;
        lastAddNavPoint = addNavPoint;
        gotoCalls++;
    }
    bool CanNavigate(int) override {
        return false;
    }
    void Navigate(int) override {
    }
    void SetDisplayMode(DisplayMode, bool) override {
    }
    DisplayMode GetDisplayMode() override {
        return DisplayMode::SinglePage;
    }
    void SetPresentationMode(bool) override {
    }
    void SetZoomVirtual(float, Point*) override {
    }
    float GetZoomVirtual(bool) override {
        return 100;
    }
    float GetNextZoomStep(float t) override {
        return t;
    }
    void SetViewPortSize(Size) override {
    }
    TocTree* GetToc() override {
        return nullptr;
    }
    void ScrollTo(int, RectF, float) override {
    }
    IPageDestination* GetNamedDest(const char*) override {
        return nullptr;
    }
    void GetDisplayState(FileState*) override {
    }
    void CreateThumbnail(Size, OnBitmapRendered*) override {
    }
};

TEST(DocController, Defaults) {
    RecordingCallback cb;
    MinimalController ctrl(&cb);
    EXPECT_STREQ("7", ctrl.GetPageLabel(7));
    // Parsing stops at the first non-digit, and the result isn't checked against the page count:
    // 12 comes back although there are 9 pages.
    EXPECT_EQ(12, ctrl.GetPageByLabel("12abc"));
    EXPECT_FALSE(ctrl.ValidPageNo(0));
    EXPECT_TRUE(ctrl.ValidPageNo(9));
    EXPECT_FALSE(ctrl.ValidPageNo(10));

    // On page 1 there is nowhere to go back to, so the base returns false without calling
    // GoToPage.
    EXPECT_FALSE(ctrl.GoToFirstPage());
    EXPECT_EQ(0, ctrl.gotoCalls);
    EXPECT_FALSE(ctrl.GoToPrevPage(true));
    // Called without an argument, the move from page 1 to 9 still asks for a navigation point.
    EXPECT_TRUE(ctrl.GoToLastPage());
    EXPECT_EQ(9, ctrl.current);
    EXPECT_TRUE(ctrl.lastAddNavPoint);
    EXPECT_FALSE(ctrl.GoToNextPage());
    EXPECT_TRUE(ctrl.GoToPrevPage(false));
    EXPECT_EQ(8, ctrl.current);
    EXPECT_FALSE(ctrl.lastAddNavPoint);
    EXPECT_EQ(nullptr, ctrl.AsFixed());
    EXPECT_EQ(nullptr, ctrl.AsChm());
}
