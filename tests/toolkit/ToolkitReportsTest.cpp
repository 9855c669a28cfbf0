// The toolkit's failed checks are reported under the texts the crash and
// debug reports name them by, and the program goes on after each.

#include <gtest/gtest.h>

#include <string>

#include "../TableCases.h"
#include "../base/ReportWatch.h"
#include "ToolkitTestUtil.h"
#include "toolkit/LayoutNodes.h"
#include "toolkit/TooltipCtrl.h"
#include "toolkit/TreeViewCtrl.h"
#include "toolkit/WindowBase.h"

namespace {

// a tooltip of the shared host window holding one tool it did not hand out
// (no id of its own to update or delete)
struct TooltipWithForeignTool {
    TooltipCtrl tooltip;
    TooltipWithForeignTool() {
        TooltipCreateArgs args;
        args.parent = TestHostWindow();
        tooltip.Create(args);
        TTTOOLINFOW ti = {sizeof(ti)};
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = TestHostWindow();
        ti.uId = 0x7e57;
        ti.lpszText = (WCHAR*)L"foreign";
        SendMessageW(tooltip.hwnd, TTM_ADDTOOLW, 0, (LPARAM)&ti);
    }
};

} // namespace

TEST(ToolkitReports, FailedChecksAreReportedByTheirNames) {
    // each provokes one failed check and answers the report it saw last
    struct Case {
        const char* report;
        std::string (*provoke)();
    } cases[] = {
        {"!IsWindow(hwnd)",
         [] {
             ReportWatch reports;
             WindowBase w;
             EXPECT_FALSE(w.Attach((HWND)(INT_PTR)0x7ff0));
             return reports.Last();
         }},
        {"wnd",
         [] {
             // a second creation message for a window that has its object:
             // the new object takes over
             RecordingWnd w;
             HWND h = w.CreateChild(TestHostWindow());
             WindowBase other;
             CREATESTRUCTW cs{};
             cs.lpCreateParams = &other;
             ReportWatch reports;
             SendMessageW(h, WM_NCCREATE, 0, (LPARAM)&cs);
             std::string last = reports.Last();
             EXPECT_EQ(h, other.hwnd);
             other.ForgetHwnd();
             w.Destroy();
             return last;
         }},
        {"rows <= 0",
         [] {
             ReportWatch reports;
             TableLayout table;
             table.SetSize(0, 2);
             EXPECT_EQ(nullptr, table.cells);
             return reports.Last();
         }},
        {"cols <= 0",
         [] {
             ReportWatch reports;
             TableLayout table;
             table.SetSize(2, -1);
             EXPECT_EQ(nullptr, table.cells);
             return reports.Last();
         }},
        {"timeInMs > 32767",
         [] {
             TreeViewCtrl tree;
             TreeViewCreateArgs args;
             args.parent = TestHostWindow();
             tree.Create(args);
             ReportWatch reports;
             tree.SetToolTipsDelayTime(TTDT_INITIAL, 40000);
             return reports.Last();
         }},
        {"(size_t)idx >= len",
         [] {
             TooltipWithForeignTool t;
             ReportWatch reports;
             EXPECT_EQ(-1, t.tooltip.SetSingle("mine", Rect(0, 0, 5, 5), false));
             return reports.Last();
         }},
        {"(size_t)idx >= len",
         [] {
             TooltipWithForeignTool t;
             ReportWatch reports;
             t.tooltip.Delete(0);
             EXPECT_EQ(1, TooltipGetToolCount(t.tooltip.hwnd));
             return reports.Last();
         }},
    };
    for (const Case& c : cases) {
        RunTableCase(c.report, 10000, [&] { EXPECT_EQ(c.report, c.provoke()); });
    }
}
