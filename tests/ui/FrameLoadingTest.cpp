// What loading a document shows and remembers beyond the page: warnings of
// the document, parameters after the path, files that failed to open.
#include <gtest/gtest.h>

#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "base/File.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "ui/menus/CommandIds.h"

namespace {

class FrameLoadingTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
    }
    static std::string Title(MainWindow* win) {
        return HwndGetTextTemp(win->hwndFrame);
    }
};

} // namespace

TEST_F(FrameLoadingTest, WarnsOfUnsupportedFeaturesAndOpensAtAPageGivenAfterThePath) {
    std::string pdf = MakeTextPdf({{"form"}, {"two"}, {"three"}});
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    pdf.replace(pdf.find(catalog), catalog.size(),
                "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /XFA [] >> >>");
    std::string path = WriteRaw("tessary-loading-xfa.pdf", pdf);

    MainWindow* win = Load(path + "?page=3");
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->IsDocLoaded());
    EXPECT_TRUE(str::StartsWith(Title(win).c_str(), "tessary-loading-xfa.pdf")) << Title(win);
    EXPECT_TRUE(PumpUntil([&] { return str::Eq(HwndGetTextTemp(win->hwndPageEdit), "3"); }));
    std::string warning = "This document uses unsupported features (XFA) and might not render properly";
    EXPECT_TRUE(PumpUntil([&] { return !ChildTextsStartingWith(win->hwndCanvas, warning.c_str()).empty(); }));
}

TEST_F(FrameLoadingTest, NextFileInFolderStepsOverAFileThatFailedToOpen) {
    // a folder of its own, so that no other file of the temporary folder
    // comes between
    std::string dir = TempPdfPath("tessary-loading-folder");
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string a = dir + "\\a.pdf";
    std::string b = dir + "\\b.pdf";
    std::string c = dir + "\\c.pdf";
    ASSERT_TRUE(WriteTextPdf(a.c_str(), {{"first"}}));
    ASSERT_TRUE(file::WriteFile(b.c_str(), ByteSlice("not a document")));
    ASSERT_TRUE(WriteTextPdf(c.c_str(), {{"third"}}));
    files.insert(files.end(), {a, b, c});

    MainWindow* win = Load(a);
    ASSERT_NE(nullptr, win);
    // b fails once: from then on moving through the folder passes it by
    EXPECT_EQ(win, Load(b, win));
    ASSERT_TRUE(str::StartsWith(Title(win).c_str(), "a.pdf")) << Title(win);
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdOpenNextFileInFolder, 0);
    EXPECT_TRUE(PumpUntil([&] { return str::StartsWith(Title(win).c_str(), "c.pdf"); })) << Title(win);
    TearDown();
    RemoveDirectoryA(dir.c_str());
}
