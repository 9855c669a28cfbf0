// A real Tessary.exe told to exit while its threads are busy or ending (a
// search in a long document just stopped with Esc, several tabs open and
// one closed): the process is gone at once, and the settings it saves on
// the way out are never taken for another program's change.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "../TypedKeys.h"
#include "../view/PdfMaker.h"
#include "ViewerProcess.h"

// named: the window tests are built in batches of several files
namespace exit_while_busy_process {

// the pages of the long document: its search runs for seconds
constexpr int kLongDocPages = 3000;
constexpr int kLinesPerPage = 50;
// a program that says it exits is gone within this
constexpr DWORD kGoneMs = 2000;
// runs of the whole sequence: a hold that comes now and then shows
constexpr int kRuns = 3;

std::string WriteLongDocument() {
    std::vector<std::string> pages;
    for (int i = 0; i < kLongDocPages; i++) {
        std::string page = "BT /F1 10 Tf 72 760 Td 12 TL";
        for (int line = 0; line < kLinesPerPage; line++) {
            page += " (Line " + std::to_string(line + 1) + " of page " + std::to_string(i + 1) +
                    " of a long document, which a search reads to its end) '";
        }
        pages.push_back(page + " ET");
    }
    std::string path = TempPdfPath("tessary-exit-long.pdf");
    return WritePdf(path.c_str(), MakePdf(pages)) ? path : std::string();
}

std::string WriteShortDocument(int n) {
    std::string path = TempPdfPath(("tessary-exit-short-" + std::to_string(n) + ".pdf").c_str());
    return WritePdf(path.c_str(), MakePdf({"BT /F1 24 Tf 72 700 Td (A short one) Tj ET"})) ? path : std::string();
}

// a window of the frame (the search's progress over the canvas) whose text starts with prefix
bool HasChildWithText(HWND frame, const char* prefix) {
    struct Look {
        const char* prefix;
        bool found = false;
    } look{prefix};
    EnumChildWindows(
        frame,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto l = (Look*)lp;
            l->found = WindowTextOf(hwnd).rfind(l->prefix, 0) == 0;
            return !l->found;
        },
        (LPARAM)&look);
    return look.found;
}

// the text after the last occurrence of marker ("" when none)
std::string After(const std::string& text, const char* marker) {
    size_t at = text.rfind(marker);
    return at == std::string::npos ? std::string() : text.substr(at);
}

} // namespace exit_while_busy_process

TEST(ExitWhileBusyProcess, CtrlQAfterAStoppedSearchEndsTheProcessAtOnce) {
    using namespace exit_while_busy_process;
    std::string longDoc = WriteLongDocument();
    ASSERT_FALSE(longDoc.empty());
    std::wstring others = L"-log";
    for (int i = 0; i < 3; i++) {
        std::string doc = WriteShortDocument(i);
        ASSERT_FALSE(doc.empty());
        others += L" \"" + std::wstring(doc.begin(), doc.end()) + L"\"";
    }
    for (int run = 0; run < kRuns; run++) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        // the long document opens last, into the tab shown
        ViewerProcess viewer(longDoc, {}, others);
        ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
        HWND frame = viewer.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame) << viewer.ReadLog();
        auto logHas = [&](const char* text) { return viewer.ReadLog().find(text) != std::string::npos; };
        ASSERT_TRUE(PumpUntil([&] { return logHas("tessary-exit-long.pdf' into its tab in "); })) << viewer.ReadLog();

        SetForegroundWindow(frame);
        Type({VK_CONTROL, 'F'});
        for (WORD vk : {'Z', 'E', 'B', 'R', 'A'}) {
            Type({vk});
        }
        Type({VK_RETURN});
        ASSERT_TRUE(PumpUntil([&] { return HasChildWithText(frame, "Searching "); })) << viewer.ReadLog();
        // the first Esc in the find box stops the search, the second leaves it
        Type({VK_ESCAPE});
        Type({VK_ESCAPE});
        ASSERT_TRUE(PumpUntil([&] { return logHas("stopping search") || logHas("WasCanceled() returns true"); }))
            << viewer.ReadLog();
        // a short document's tab closed, the others stay
        Type({VK_CONTROL, VK_SHIFT, VK_TAB});
        Type({VK_CONTROL, 'W'});

        SetForegroundWindow(frame);
        Type({VK_CONTROL, 'Q'});
        ASSERT_TRUE(PumpUntil([&] { return logHas("Exiting with exit code: "); })) << viewer.ReadLog();
        DWORD start = GetTickCount();
        DWORD exitCode = 1;
        bool gone = viewer.WaitForExit(&exitCode);
        DWORD tookMs = GetTickCount() - start;
        std::string log = viewer.ReadLog();
        EXPECT_TRUE(gone) << "the process did not end; its log:\n" << log;
        EXPECT_LT(tookMs, kGoneMs) << "from its last line to the end of the process";
        EXPECT_EQ(0u, exitCode);
        // its own save on the way out is not read back
        EXPECT_EQ(std::string::npos, After(log, "SaveSettings\n").find("LoadSettings(")) << log;
    }
}
