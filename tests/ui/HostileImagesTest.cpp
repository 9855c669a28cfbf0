// A large photo shown in the real frame: it appears from a view decoded at
// the size the window shows, never from all of its pixels. Large and damaged
// pictures decode on the render thread while the window answers.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "../TestFixtures.h"
#include "../base/ImageDecodingJpeg.h"
#include "DocWindowTest.h"
#include "ui/commands/Commands.h"
#include "ui/frame/MainWindow.h"

using HostileImagesTest = DocWindowTest;

TEST_F(HostileImagesTest, LargeJpegAppearsFromAReducedDecode) {
    std::string jpeg = MakeHalvesJpeg(4000, 3000);
    ASSERT_FALSE(jpeg.empty());
    std::string path = TempPdfPath("tessary-large-photo.jpg");
    ASSERT_TRUE(WritePdf(path.c_str(), jpeg));
    files.push_back(path);
    JpegDecodeWatch watch;
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    EXPECT_GE(watch.count, 1);
    EXPECT_GE(watch.leastReduction, 1);
    // a reduced side is less than twice the side shown, and nothing shows
    // more than the canvas
    RECT rc{};
    GetClientRect(win->hwndCanvas, &rc);
    EXPECT_LE(watch.mostPixels, 4 * (i64)rc.right * rc.bottom);
}

namespace {

// The first decode on another thread than the window's, once armed, waits
// until the test lets it go: a large or damaged page that takes long. The
// wait is bounded, so that a window that waits for the decode gets its
// answer in the end, too late.
struct HeldDecode {
    static constexpr DWORD kHoldLimitMs = 10000;
    static inline HANDLE entered = nullptr;
    static inline HANDLE release = nullptr;
    static inline DWORD uiThread = 0;
    static inline std::atomic<bool> armed{false};
    static inline std::atomic<bool> holding{false};

    HeldDecode() {
        entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        uiThread = GetCurrentThreadId();
        armed = false;
        holding = false;
        gImageDecoderEnteredHook = [] {
            if (GetCurrentThreadId() == uiThread || !armed.exchange(false)) {
                return;
            }
            holding = true;
            SetEvent(entered);
            WaitForSingleObject(release, kHoldLimitMs);
            holding = false;
        };
    }
    ~HeldDecode() {
        SetEvent(release);
        // the render thread leaves the hook before it goes
        PumpUntil([] { return !holding; });
        gImageDecoderEnteredHook = nullptr;
        CloseHandle(entered);
        CloseHandle(release);
    }
};

} // namespace

// While the render thread decodes a page (held here as a page of seconds
// would take), the window's thread answers the user at once: a new zoom and
// the paint it asks for go through, the decode still under way.
TEST_F(HostileImagesTest, TheWindowAnswersWhileAPageDecodes) {
    struct {
        const char* fixture;
        // what makes the render thread decode anew, whatever it drew ahead
        // before: a reload starts with no decoded page, a zoom of a photo
        // decodes it at another reduction
        int command;
    } cases[] = {
        {"comic/huge-webp.cbz", CmdReloadDocument},
        {"comic/claiming-webp.cbz", CmdReloadDocument},
        {"img/repeated-scan.jpg", CmdZoom100},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        MainWindow* win = LoadShown(FixturePath(c.fixture));
        ASSERT_NE(nullptr, win);
        ASSERT_TRUE(PumpUntil([] { return RenderThreadIdle(); }));
        HeldDecode held;
        held.armed = true;
        SendMessageW(win->hwndFrame, WM_COMMAND, c.command, 0);
        ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(held.entered, 0) == WAIT_OBJECT_0; }));
        // the page's place and size, its render requests and their paint
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoomIn, 0);
        UpdateWindow(win->hwndCanvas);
        POINT mid = {100, 100};
        SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, MAKELPARAM(mid.x, mid.y));
        EXPECT_TRUE(held.holding) << "the window waited for the decode";
        SetEvent(held.release);
        DestroyWindow(win->hwndFrame);
    }
}
