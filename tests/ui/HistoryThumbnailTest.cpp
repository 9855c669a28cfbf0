// The home page's picture of a document, kept in its history entry: made
// when the document is shown, and made anew when a changed file is reloaded.
#include <gtest/gtest.h>

#include <string>

#include "../view/BitmapFileProbes.h"
#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "base/Path.h"
#include "base/RenderedBitmap.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "core/SettingsStructs.h"
#include "view/Thumbnails.h"
#include "ui/commands/Commands.h"
#include "ui/frame/HistoryThumbnail.h"

namespace {

FileState* HistoryEntryOf(const std::string& path) {
    for (FileState* fs : *gFileHistory.States()) {
        if (fs->FilePath && path::IsSame(fs->FilePath, path.c_str())) {
            return fs;
        }
    }
    return nullptr;
}

class HistoryThumbnailTest : public DocWindowTest {
  protected:
    bool savedShowStartPage = false;

    void SetUp() override {
        EnsureDefaultPolicies();
        savedShowStartPage = gGlobalPrefs->ShowStartPage;
        gGlobalPrefs->ShowStartPage = true;
        gDontSaveSettings = true;
    }

    void TearDown() override {
        DocWindowTest::TearDown();
        gGlobalPrefs->ShowStartPage = savedShowStartPage;
        gDontSaveSettings = false;
    }
};

} // namespace

TEST_F(HistoryThumbnailTest, AReloadOfAChangedFileRenewsThePicture) {
    std::string path = WriteRaw("tessary-thumb-reload.pdf", MakePdf({"BT /F1 12 Tf 72 700 Td (white) Tj ET"}));
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    FileState* fs = HistoryEntryOf(path);
    ASSERT_NE(nullptr, fs);
    // the top of the first page, in the home page's proportions
    ASSERT_TRUE(PumpUntil([&] { return fs->thumbnail != nullptr; }));
    Size size = fs->thumbnail->GetSize();
    EXPECT_EQ(Size(kHistoryThumbnailDx, kHistoryThumbnailDy), size);
    Point mid(size.dx / 2, size.dy / 2);
    COLORREF before = PixelOf(fs->thumbnail, mid.x, mid.y);
    EXPECT_EQ(RGB(255, 255, 255), before);

    // another program makes the page black; the user reloads
    ASSERT_TRUE(WritePdf(path.c_str(), MakePdf({"0 0 0 rg 0 0 612 792 re f"})));
    // its time moved on, as a later save by another program would
    SetModTime(path.c_str(), 10);
    SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(CmdReloadDocument, 0), 0);
    EXPECT_TRUE(PumpUntil([&] {
        FileState* now = HistoryEntryOf(path);
        return now && now->thumbnail && PixelOf(now->thumbnail, mid.x, mid.y) == RGB(0, 0, 0);
    })) << "the home page still shows the old picture";

    if (FileState* now = HistoryEntryOf(path)) {
        DeleteThumbnail(now);
        gFileHistory.Remove(now);
        DeleteFileState(now);
    }
}
