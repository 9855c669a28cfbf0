// What the render thread draws, and when it runs: a real Tessary.exe on
// documents whose pages are drawn on screen, read back from the render lines
// of its log.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../view/PdfMaker.h"
#include "UiTestUtil.h"
#include "ViewerProcess.h"

namespace {

constexpr int kHeavyPages = 12;
// forms nested this deep, each drawing the next ten times: 10^4 squares a
// page, a render long enough for requests to wait behind it under Wine
constexpr int kHeavyFormDepth = 4;

// kHeavyPages pages that share one content stream of nested forms
std::string MakeHeavyPagesPdf() {
    constexpr int kFirstPage = 3;
    constexpr int kContents = kFirstPage + kHeavyPages;
    constexpr int kFirstForm = kContents + 1;
    auto ref = [](int obj) { return std::to_string(obj) + " 0 R"; };
    auto stream = [](const std::string& dict, const std::string& body) {
        return "<< " + dict + "/Length " + std::to_string(body.size()) + " >>\nstream\n" + body + "endstream";
    };
    std::string kids;
    for (int i = 0; i < kHeavyPages; i++) {
        kids += ref(kFirstPage + i) + " ";
    }
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kHeavyPages) + " >>");
    for (int i = 0; i < kHeavyPages; i++) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X " +
                          ref(kFirstForm) + " >> >> /Contents " + ref(kContents) + " >>");
    }
    objects.push_back(stream("", "/X Do\n"));
    for (int i = 0; i < kHeavyFormDepth; i++) {
        bool leaf = i == kHeavyFormDepth - 1;
        std::string body;
        for (int k = 0; k < 10; k++) {
            body += leaf ? "0." + std::to_string(k) + " 0 1 rg " + std::to_string(k * 50) + " 0 40 700 re f\n"
                         : "q 0.95 0 0 0.95 3 3 cm /X Do Q\n";
        }
        std::string res = leaf ? "" : "/Resources << /XObject << /X " + ref(kFirstForm + i + 1) + " >> >> ";
        objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + res, body));
    }
    return AssemblePdf(objects);
}

// One render the render thread ended, as its log line tells it.
struct RenderLine {
    int page = 0;
    bool thumbnail = false;
    bool aborted = false;
    // a thumbnail scaled down from the page's bitmap, not drawn by the engine
    bool scaled = false;
    std::string text;
};

// the renders logged from byte from of the log on, in the order they ended
// (one render thread: the order they started in)
std::vector<RenderLine> RendersFrom(const std::string& log, size_t from) {
    const std::string mark = "RenderThread: page ";
    std::vector<RenderLine> res;
    for (size_t at = log.find(mark, from); at != std::string::npos; at = log.find(mark, at + 1)) {
        RenderLine r;
        r.text = log.substr(at, log.find('\n', at) - at);
        r.page = atoi(r.text.c_str() + mark.size());
        r.thumbnail = r.text.find("(thumbnail)") != std::string::npos;
        r.aborted = r.text.find(" aborted") != std::string::npos;
        r.scaled = r.thumbnail && r.text.find(" scaled from ") != std::string::npos;
        res.push_back(r);
    }
    return res;
}

// the zoom a render line names ("... at zoom 0.9281 ...")
std::string ZoomOf(const RenderLine& r) {
    size_t at = r.text.find(" at zoom ");
    return at == std::string::npos ? std::string() : r.text.substr(at + 9, r.text.find_first_of(" ,", at + 9) - at - 9);
}

bool IsSharpRenderOf(const RenderLine& r, int page) {
    return r.page == page && !r.thumbnail && !r.aborted;
}

std::string DescribeRenders(const std::vector<RenderLine>& renders) {
    std::string s;
    for (const RenderLine& r : renders) {
        s += "  " + r.text + "\n";
    }
    return s;
}

// three pages of one coloured rectangle each
std::string ThreeColoredPagesPdf() {
    return MakePdf({"0 0 1 rg 100 100 400 600 re f\n", "0 1 0 rg 100 100 400 600 re f\n",
                    "1 0 0 rg 100 100 400 600 re f\n"});
}

void CloseViewer(ViewerProcess& viewer, HWND frame) {
    PostMessageW(frame, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(viewer.WaitForExit(&exitCode));
    EXPECT_EQ(0u, exitCode);
}

// Pumps until the viewer's log has not grown for quietMs: what the last
// step started (renders, thumbnails) is over.
bool WaitForTheLogToHoldStill(ViewerProcess& viewer, DWORD quietMs) {
    size_t size = 0;
    DWORD changedAt = GetTickCount();
    return PumpUntil([&] {
        size_t now = viewer.ReadLog().size();
        if (now != size) {
            size = now;
            changedAt = GetTickCount();
        }
        return GetTickCount() - changedAt > quietMs;
    });
}

} // namespace

// Page Down twice, then End, while thumbnails are drawn on a document whose
// every page takes a while to draw: the pages paged past, still asked for
// when End came, are never rendered at full size after it (the one under way
// then may end, or be given up).
TEST(RenderOrderProcess, PagesPagedPastAreNotRenderedAfterAJump) {
    std::string doc = TempPdfPath("tessary-heavy-pages.pdf");
    ASSERT_TRUE(WritePdf(doc.c_str(), MakeHeavyPagesPdf()));
    ViewerProcess viewer(doc, {}, L"-log");
    ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame) << viewer.ReadLog();
    HWND pageBox = FindPageBox(frame);
    ASSERT_NE(nullptr, pageBox);

    for (int i = 0; i < 2; i++) {
        std::string before = WindowTextOf(pageBox);
        PostMessageW(frame, WM_KEYDOWN, VK_NEXT, 0);
        ASSERT_TRUE(PumpUntil([&] { return WindowTextOf(pageBox) != before; })) << before;
    }
    // the pages seen so far, and the one after them made ready in advance
    int passed = atoi(WindowTextOf(pageBox).c_str()) + 1;
    ASSERT_LT(passed, kHeavyPages - 2) << "the last screen holds a page paged past";
    size_t keyAt = viewer.ReadLog().size();
    PostMessageW(frame, WM_KEYDOWN, VK_END, 0);
    ASSERT_TRUE(PumpUntil([&] { return WindowTextOf(pageBox) == std::to_string(kHeavyPages); }));

    // the last screen (the end of page 11, page 12) sharp, and whatever was
    // still queued then taken
    std::vector<RenderLine> renders;
    auto lastScreenSharp = [&] {
        renders = RendersFrom(viewer.ReadLog(), keyAt);
        bool sharp[2] = {};
        for (const RenderLine& r : renders) {
            for (int k = 0; k < 2; k++) {
                sharp[k] |= IsSharpRenderOf(r, kHeavyPages - k);
            }
        }
        return sharp[0] && sharp[1];
    };
    ASSERT_TRUE(PumpUntil(lastScreenSharp, 60000)) << DescribeRenders(renders) << viewer.ReadLog();
    ASSERT_TRUE(WaitForTheLogToHoldStill(viewer, 1000));
    renders = RendersFrom(viewer.ReadLog(), keyAt);
    for (size_t i = 1; i < renders.size(); i++) {
        const RenderLine& r = renders[i];
        EXPECT_TRUE(r.thumbnail || r.page > passed)
            << "a page paged past was rendered: " << r.text << "\n"
            << DescribeRenders(renders);
    }

    CloseViewer(viewer, frame);
    DeleteFileA(doc.c_str());
}

// Start-up renders each page on screen once, at the zoom it is shown at, and
// each thumbnail once: nothing is rendered for a page area that the panes,
// bars or a late document then change. (Page 1 has two thumbnails of two
// sizes: the pane's, and the picture of the file's history.) The thumbnails
// of the pages the view drew are scaled down from its bitmaps.
TEST(RenderOrderProcess, AtStartUpNothingIsRenderedTwice) {
    std::string doc = TempPdfPath("tessary-render-once.pdf");
    ASSERT_TRUE(WritePdf(doc.c_str(), ThreeColoredPagesPdf()));
    ViewerProcess viewer(doc, {}, L"-log");
    ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame) << viewer.ReadLog();
    // the pane draws its thumbnails in page order, after the pages on
    // screen; page 1 has the history's picture too
    std::vector<RenderLine> renders;
    ASSERT_TRUE(PumpUntil([&] {
        renders = RendersFrom(viewer.ReadLog(), 0);
        int thumbs[4] = {};
        for (const RenderLine& r : renders) {
            if (r.thumbnail && !r.aborted && r.page >= 1 && r.page <= 3) {
                thumbs[r.page]++;
            }
        }
        return thumbs[1] >= 2 && thumbs[2] >= 1 && thumbs[3] >= 1;
    })) << viewer.ReadLog();

    std::string sharpZoom;
    int sharpOfPage1 = 0;
    int thumbnailsOf[4] = {};
    bool drawn[4] = {};
    for (size_t i = 0; i < renders.size(); i++) {
        const RenderLine& r = renders[i];
        if (!r.thumbnail) {
            sharpOfPage1 += r.page == 1;
            sharpZoom = sharpZoom.empty() ? ZoomOf(r) : sharpZoom;
            EXPECT_EQ(sharpZoom, ZoomOf(r)) << "pages rendered at two zooms:\n" << DescribeRenders(renders);
            drawn[r.page >= 1 && r.page <= 3 ? r.page : 0] |= !r.aborted;
        } else if (r.page >= 1 && r.page <= 3) {
            thumbnailsOf[r.page]++;
            // a page the view drew is scaled down, never drawn again
            EXPECT_TRUE(!drawn[r.page] || r.scaled) << "the engine drew a page already drawn: " << r.text << "\n"
                                                    << DescribeRenders(renders);
        }
        for (size_t j = 0; j < i; j++) {
            const RenderLine& o = renders[j];
            bool again = o.page == r.page && o.thumbnail == r.thumbnail && (!r.thumbnail || ZoomOf(o) == ZoomOf(r));
            EXPECT_FALSE(again) << "rendered twice: " << r.text << "\n" << DescribeRenders(renders);
        }
    }
    EXPECT_EQ(1, sharpOfPage1) << DescribeRenders(renders);
    EXPECT_LE(thumbnailsOf[1], 2) << DescribeRenders(renders);
    EXPECT_EQ(1, thumbnailsOf[2]) << "the pane asked for a thumbnail at two sizes:\n" << DescribeRenders(renders);

    CloseViewer(viewer, frame);
    DeleteFileA(doc.c_str());
}


// A reader's pause does not end the render thread: the page after it is
// drawn by the thread that drew the first ones, not by a new one whose
// start the window would wait for.
TEST(RenderOrderProcess, AfterAPauseThePageIsDrawnWithoutANewRenderThread) {
    std::string doc = TempPdfPath("tessary-pause.pdf");
    std::vector<std::string> pages(6, "0 0 1 rg 100 100 400 600 re f\n");
    ASSERT_TRUE(WritePdf(doc.c_str(), MakePdf(pages)));
    ViewerProcess viewer(doc, {}, L"-log");
    ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame) << viewer.ReadLog();
    HWND pageBox = FindPageBox(frame);
    ASSERT_NE(nullptr, pageBox);
    // the reader pauses: nothing is logged for well over a second
    ASSERT_TRUE(WaitForTheLogToHoldStill(viewer, 1500)) << viewer.ReadLog();

    size_t keyAt = viewer.ReadLog().size();
    std::string before = WindowTextOf(pageBox);
    PostMessageW(frame, WM_KEYDOWN, VK_NEXT, 0);
    ASSERT_TRUE(PumpUntil([&] {
        if (WindowTextOf(pageBox) == before) {
            return false;
        }
        for (const RenderLine& r : RendersFrom(viewer.ReadLog(), keyAt)) {
            if (!r.thumbnail && !r.aborted) {
                return true;
            }
        }
        return false;
    })) << viewer.ReadLog();
    std::string log = viewer.ReadLog();
    EXPECT_EQ(std::string::npos, log.find("RenderCacheThread: idle, exiting")) << log;
    size_t started = log.find("render thread started");
    ASSERT_NE(std::string::npos, started) << log;
    EXPECT_EQ(std::string::npos, log.find("render thread started", started + 1)) << "started again:\n" << log;

    CloseViewer(viewer, frame);
    DeleteFileA(doc.c_str());
}

// The render thread starts with the program, before the settings are read,
// serves every page of the run from then on and ends at the exit: not at
// the first page, nor after a pause.
TEST(RenderOrderProcess, TheRenderThreadRunsFromStartUpToTheExit) {
    std::string doc = TempPdfPath("tessary-thread-lifetime.pdf");
    ASSERT_TRUE(WritePdf(doc.c_str(), ThreeColoredPagesPdf()));
    ViewerProcess viewer(doc, {}, L"-log");
    ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame) << viewer.ReadLog();
    std::string log = viewer.ReadLog();
    size_t started = log.find("render thread started");
    ASSERT_NE(std::string::npos, started) << log;
    EXPECT_LT(started, log.find("LoadSettings(")) << "started after the settings were read:\n" << log;

    CloseViewer(viewer, frame);
    log = viewer.ReadLog();
    EXPECT_EQ(std::string::npos, log.find("render thread started", started + 1)) << "started again:\n" << log;
    EXPECT_EQ(std::string::npos, log.find("idle, exiting")) << log;
    size_t exited = log.find("RenderCacheThread: exiting");
    EXPECT_NE(std::string::npos, exited) << "the render thread did not end at the exit:\n" << log;
    EXPECT_LT(exited, log.find("Exiting with exit code")) << log;
    DeleteFileA(doc.c_str());
}
