// A reader's markup and save in a real Tessary.exe: Select All, a highlight
// over every page, and the save into the document's own file. The frame
// answers all the while, however long a render of the marked pages keeps
// the document (a busy machine), its thread never waits for the document,
// and the file reopens with every highlight.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../view/PdfMaker.h"
#include "../view/PdfReadBack.h"
#include "UiTestUtil.h"
#include "ViewerProcess.h"
#include "WatchedFrame.h"
#include "ui/commands/Commands.h"

TEST(MarkupSaveProcess, HighlightingEveryPageAndSavingItKeepsTheFrameAnswering) {
    std::string doc = TempPdfPath("tessary-markup-save.pdf");
    PdfPageLines lines;
    for (int i = 0; i < 40; i++) {
        lines.push_back("a line of text that a reader marks along with the whole page " + std::to_string(i));
    }
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {lines, lines, lines}));
    {
        ViewerProcess viewer(doc, {}, L"-log");
        ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
        HWND frame = viewer.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame);
        WatchedFrame watched(frame);
        auto logHas = [&](const char* text) { return viewer.ReadLog().find(text) != std::string::npos; };

        PostMessageW(frame, WM_COMMAND, CmdSelectAll, 0);
        PostMessageW(frame, WM_COMMAND, CmdCreateAnnotHighlight, 0);
        ASSERT_TRUE(watched.WaitFor([&] { return logHas("CreateTextMarkupFromSelection: made on 3 pages"); },
                                    kUiWaitMs))
            << viewer.ReadLog();
        // the reader saves while the marked pages are drawn again
        PostMessageW(frame, WM_COMMAND, CmdSaveAnnotations, 0);
        EXPECT_TRUE(watched.WaitFor([&] { return logHas("Saved annotations to '"); }, kUiWaitMs)) << viewer.ReadLog();
        // and goes on reading the saved document, loaded again
        EXPECT_TRUE(watched.WaitFor([&] { return logHas("ReloadDocument: "); }, kUiWaitMs)) << viewer.ReadLog();
        EXPECT_EQ(0, watched.unanswered) << "the frame stopped answering: " << watched.slowest.Describe()
                                         << "; the log:\n"
                                         << viewer.ReadLog();
        // a wait that a quiet machine makes too short to notice
        EXPECT_FALSE(logHas("the UI thread waits for the document")) << viewer.ReadLog();

        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD code = 1;
        EXPECT_TRUE(viewer.WaitForExit(&code)) << viewer.ReadLog();
        EXPECT_EQ(0u, code);
    }
    ExpectOpensWhole(doc, 3, 3);
    DeleteFileA(doc.c_str());
}
