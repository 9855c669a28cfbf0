/*
 * Checks how an editor's command line is filled in from a pattern, and how window rectangles are
 * fitted to the screen. Commands go through a helper that turns a refusal into plain text, so one
 * table covers both outcomes. The window checks compute their expected values from the work area
 * of the machine they run on.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "base/WindowPlacement.h"
#include "app/Editors.h"
#include "app/WindowPosition.h"

namespace {

std::string Cmd(const char* pattern, const char* path, int line = 12, int col = 3) {
    char* s = BuildOpenFileCmd(pattern, path, line, col);
    std::string res = s ? s : "(refused)";
    str::Free(s);
    ResetTempAllocator();
    return res;
}

} // namespace

TEST(Editors, OpenFileCommandTable) {
    const struct {
        const char* pattern;
        const char* path;
        const char* want;
    } cases[] = {
        {"ed \"%f\" %l:%c 100%% %x%", "C:\\src\\main.tex", "ed \"C:\\src\\main.tex\" 12:3 100% %x%"},
        {"-n%l \"%f\"", "C:\\a b\\x.tex", "-n12 \"C:\\a b\\x.tex\""},
        // a quote would end the argument and start new ones
        {"ed \"%f\"", "C:\\x\" --evil \".tex", "(refused)"},
        {"ed \"%f\"", "C:\\x\n.tex", "(refused)"},
        // these are fine for a plain command line ...
        {"ed \"%f\"", "C:\\it's [1] a|b.tex", "ed \"C:\\it's [1] a|b.tex\""},
        // ... but end the path inside an editor's bracketed command
        {"\"[Open(|%f|);SelPar(%l,8)]\"", "C:\\a|b.tex", "(refused)"},
        {"/ddecmd \"[goto('%f', '%l')]\"", "C:\\it's.tex", "(refused)"},
        {"/ddecmd \"[goto('%f', '%l')]\"", "C:\\x].tex", "(refused)"},
        {"/ddecmd \"[goto('%f', '%l')]\"", "C:\\ok.tex", "/ddecmd \"[goto('C:\\ok.tex', '12')]\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Cmd(c.pattern, c.path), c.want);
    }
    EXPECT_EQ(Cmd(nullptr, "C:\\a.tex"), "(refused)");
    // These two checks fix positions in the table: a rule inserted before index 20 would move
    // TeXworks.exe and fail here.
    EXPECT_EQ(kEditorRules[0].regValue, std::string("DisplayIcon"));
    EXPECT_STREQ(kEditorRules[20].exeName, "TeXworks.exe");
}

TEST(WindowPosition, SavedRectanglesAreMadeUsable) {
    Rect work = GetWorkAreaRect(Rect(), nullptr);
    // A work area 1100 high gives a page width of 850, unless the work area is narrower than that.
    int pageWidth = std::min(work.dx, (int)(work.dy * 17.0 / 22.0));

    // A width of 30 is too small to use and is replaced by the page width, while the height and
    // position stay.
    Rect narrow(work.x + 10, work.y + 10, 30, 400);
    EnsureWindowRectVisible(narrow);
    EXPECT_EQ(narrow.dx, pageWidth);
    EXPECT_EQ(narrow.dy, 400);
    EXPECT_EQ(narrow.x, work.x + 10);

    Rect offScreen(work.x + work.dx + 5000, work.y - 5000, 300, 300);
    EnsureWindowRectVisible(offScreen);
    EXPECT_EQ(offScreen.x, work.x);
    EXPECT_EQ(offScreen.y, work.y);
    EXPECT_EQ(offScreen.dx, 300);

    Rect tall(work.x, work.y, 300, work.dy + 100);
    EnsureWindowRectVisible(tall);
    EXPECT_EQ(tall.dy, work.dy);

    Rect def = GetDefaultWindowPos();
    EXPECT_EQ(def.dx, pageWidth);
    EXPECT_EQ(def.dy, work.dy);
    EXPECT_EQ(def.x, (work.dx - pageWidth) / 2);
}
