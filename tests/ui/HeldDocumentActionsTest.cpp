// What the user asks of a document while another thread holds it (as a
// render of a slow page does): the window goes on answering, and what was
// asked for is done once the document is free. Copying a rectangle or an
// image, the properties window, and stopping or replacing a search.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "HeldDocument.h"
#include "UiCommandTestUtil.h"
#include "base/StrUtil.h"
#include "engines/EngineCreate.h"
#include "view/RenderCache.h"
#include "ui/canvas/Canvas.h"
#include "ui/commands/Commands.h"
#include "ui/find/Find.h"
#include "ui/find/FindStatus.h"
#include "ui/menus/CommandIds.h"
#include "ui/properties/Properties.h"

namespace {

bool ClipboardHasBitmap() {
    return IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB);
}

void EmptyTheClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// no render is queued or under way: a hold that starts now keeps none
// waiting (closing a document waits a while for its render under way)
bool RendersIdle() {
    RenderCache* rc = gRenderCache;
    EnterCriticalSection(rc->requestAccess);
    bool idle = rc->requestCount == 0 && !rc->curReq;
    LeaveCriticalSection(rc->requestAccess);
    return idle;
}

// The engine of the window's document, held by another thread until
// Release() or the end of the scope. The test keeps a reference of its
// own: an engine freed while held would wait for the holder.
class Held {
  public:
    explicit Held(MainWindow* win) : engine(AsEngineMupdf(win->AsFixed()->GetEngine())) {
        engine->AddRef();
        busy = std::make_unique<HeldDocument>(engine, [this] { return letGo.load(); });
    }
    ~Held() {
        Release();
        engine->Release();
    }
    void Release() {
        letGo = true;
        busy.reset();
    }

  private:
    EngineMupdf* engine;
    std::atomic<bool> letGo{false};
    std::unique_ptr<HeldDocument> busy;
};

class HeldDocumentActionsTest : public DocWindowTest {
  protected:
    void SetUp() override {
        // text is selected and copied only where the policies allow it
        EnsureDefaultPolicies();
    }
    void Command(MainWindow* win, int cmd) {
        SendMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
    }
};

// the right click's menu starts the hold as it closes and chooses Copy Image
Held* gMenuHold = nullptr;
NullProbe* gMenuProbe = nullptr;
MainWindow* gMenuWin = nullptr;

int HoldAndChooseCopyImage(HMENU, HWND, int, int) {
    gMenuHold = new Held(gMenuWin);
    gMenuProbe = new NullProbe(gMenuWin->hwndFrame);
    return CmdCopyImage;
}

} // namespace

TEST_F(HeldDocumentActionsTest, CopyingARectangleWaitsForTheDocumentNotTheWindow) {
    MainWindow* win = LoadShown(WriteDoc("tessary-held-copy.pdf", {"Alpha beta", "Gamma delta"}));
    ASSERT_NE(nullptr, win);
    Command(win, CmdSelectAll);
    ASSERT_TRUE(win->showSelection);
    EmptyTheClipboard();
    {
        Held held(win);
        NullProbe probe(win->hwndFrame);
        Command(win, CmdCopySelection);
        EXPECT_TRUE(probe.Answered());
        EXPECT_FALSE(ClipboardHasBitmap()) << "the image waits for the document";
    }
    EXPECT_TRUE(PumpUntil(ClipboardHasBitmap));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));

    // a copy still waiting when something else reaches the clipboard is
    // dropped: it must not replace what the user copied since
    {
        Held held(win);
        Command(win, CmdCopySelection);
        EmptyTheClipboard();
    }
    // a few retries' time
    PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(ClipboardHasBitmap());
}

TEST_F(HeldDocumentActionsTest, CopyImageFromTheMenuWaitsForTheDocumentNotTheWindow) {
    std::string content =
        "BT /F1 12 Tf 50 740 Td (An image below) Tj ET\n"
        "q 100 0 0 60 100 300 cm BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 40808040> EI Q\n";
    MainWindow* win = LoadShown(WriteRaw("tessary-held-image.pdf", MakePdf({content})));
    ASSERT_NE(nullptr, win);
    Point image = CanvasPointOnPage(win, 1, 150, 462);
    ASSERT_TRUE(PumpUntil([&] {
        int pageNo = 0;
        IPageElement* el = win->AsFixed()->GetElementAtPos(image, &pageNo);
        return el && el->Is(kindPageElementImage);
    }));
    EmptyTheClipboard();
    auto prevHook = gTrackContextMenuHook;
    gMenuWin = win;
    gTrackContextMenuHook = HoldAndChooseCopyImage;
    RightClick(win, image);
    gTrackContextMenuHook = prevHook;
    ASSERT_NE(nullptr, gMenuHold);
    EXPECT_TRUE(gMenuProbe->Answered());
    EXPECT_FALSE(ClipboardHasBitmap()) << "the image waits for the document";
    delete gMenuProbe;
    delete gMenuHold;
    gMenuProbe = nullptr;
    gMenuHold = nullptr;
    EXPECT_TRUE(PumpUntil(ClipboardHasBitmap));
}

TEST_F(HeldDocumentActionsTest, PropertiesOpenOnceTheDocumentIsFree) {
    MainWindow* win = LoadShown(WriteDoc("tessary-held-props.pdf", {"one", "two", "three"}));
    ASSERT_NE(nullptr, win);
    {
        Held held(win);
        NullProbe probe(win->hwndFrame);
        Command(win, CmdProperties);
        EXPECT_TRUE(probe.Answered());
        EXPECT_EQ(0u, gPropertiesWindows.len) << "its values wait for the document";
    }
    ASSERT_TRUE(PumpUntil([] { return gPropertiesWindows.len == 1; }));
    PropertiesLayout* pl = gPropertiesWindows[0];
    EXPECT_TRUE(IsWindowVisible(pl->hwnd));
    bool pages = false;
    for (int i = 0; i < pl->LineCount(); i++) {
        pages = pages || (str::Eq(pl->Label(i), "Number of Pages:") && str::Eq(pl->Value(i), "3"));
    }
    EXPECT_TRUE(pages);
}

// A search waiting for a page behind a render stops when asked (match case,
// closing the tab; a new search stops it the same way) instead of keeping the window waiting for
// the render; a search started after the render finds the text.
TEST_F(HeldDocumentActionsTest, ASearchWaitingForTheDocumentStopsAtOnce) {
    constexpr int kPages = 30;
    std::vector<std::string> lines(kPages, "nothing here");
    lines[kPages - 1] = "the Needle at last";
    MainWindow* win = LoadShown(WriteDoc("tessary-held-find.pdf", lines));
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->hwndFindEdit);
    SetWindowTextW(win->hwndFindEdit, L"Needle");
    ASSERT_TRUE(PumpUntil(RendersIdle));
    auto searchWaits = [&] {
        // it reached a page whose text needs the document
        return PumpUntil([&] { return IsFindRunning(win) && SearchedPage(win) > 1; });
    };
    // Find Next, once a stopped search has given the button back
    auto startSearch = [&] {
        EXPECT_TRUE(PumpUntil(
            [&] { return SendMessageW(win->hwndToolbar, TB_ISBUTTONENABLED, CmdFindNext, 0) != 0; }));
        SendMessageW(win->hwndFindEdit, EM_SETMODIFY, TRUE, 0);
        Command(win, CmdFindNext);
        return searchWaits();
    };
    {
        Held held(win);
        ASSERT_TRUE(startSearch());
        NullProbe probe(win->hwndFrame);
        Command(win, CmdFindToggleMatchCase);
        EXPECT_TRUE(probe.Answered());
        EXPECT_TRUE(win->findMatchCase);

        // the next search waits in its place
        ASSERT_TRUE(startSearch());
    }
    ASSERT_TRUE(PumpUntil([&] { return !IsFindRunning(win) && win->findThread == nullptr; }));
    Command(win, CmdFindToggleMatchCase);
    EXPECT_FALSE(win->findMatchCase);
    SendMessageW(win->hwndFindEdit, EM_SETMODIFY, TRUE, 0);
    Command(win, CmdFindNext);
    ASSERT_TRUE(PumpUntil([&] { return !IsFindRunning(win) && win->findThread == nullptr; }));
    const char* status = FindStatusText(win);
    EXPECT_STREQ("Found text at page 30", status ? status : "");

    // closing the tab while its search waits (in a document of its own: the
    // first one's texts are all read by now)
    Load(WriteDoc("tessary-held-find-close.pdf", lines));
    ASSERT_EQ(2, win->TabCount());
    ASSERT_TRUE(PumpUntil([&] { return win->ctrl && win->ctrl->PageCount() == kPages; }));
    // the pages and their thumbnails are all drawn: closing then has no
    // render of its own to wait for
    DWORD idleSince = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (!RendersIdle()) {
            idleSince = 0;
            return false;
        }
        idleSince = idleSince ? idleSince : GetTickCount();
        return GetTickCount() - idleSince > 1000;
    }));
    {
        Held held(win);
        ASSERT_TRUE(startSearch());
        NullProbe probe(win->hwndFrame);
        Command(win, CmdClose);
        EXPECT_TRUE(probe.Answered());
        EXPECT_EQ(1, win->TabCount());
    }
}
