// A fixture for tests of one frame window showing generated PDF documents:
// writes the documents, loads them, and closes every window and removes the
// files afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../view/PdfMaker.h"
#include "UiTestUtil.h"
#include "UiCommandTestUtil.h"
#include "base/UITask.h"
#include "core/SettingsFile.h"
#include "engines/EngineMupdf.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Canvas.h"
#include "ui/frame/Frame.h"
#include "ui/palette/CommandPalette.h"

class DocWindowTest : public testing::Test {
  protected:
    std::vector<std::string> files;

    // one text line per page of pageLines, each page also says its number
    std::string WriteDoc(const char* name, const std::vector<std::string>& pageLines) {
        std::vector<PdfPageLines> pages;
        for (size_t i = 0; i < pageLines.size(); i++) {
            pages.push_back({"Page " + std::to_string(i + 1), pageLines[i]});
        }
        return WriteRaw(name, MakeTextPdf(pages));
    }

    std::string WriteRaw(const char* name, const std::string& pdf) {
        std::string path = TempPdfPath(name);
        EXPECT_TRUE(WritePdf(path.c_str(), pdf));
        files.push_back(path);
        return path;
    }

    MainWindow* Load(const std::string& path, MainWindow* win = nullptr) {
        return LoadPath(path, win);
    }

    // loads the document and waits until its first page was painted and its
    // links read, as they are a moment after
    MainWindow* LoadShown(const std::string& path) {
        MainWindow* win = Load(path);
        if (!win || !win->AsFixed()) {
            ADD_FAILURE() << "not loaded: " << path;
            return nullptr;
        }
        EXPECT_TRUE(PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; }));
        EXPECT_TRUE(PumpUntil([&] { return PageElementsRead(win); }));
        return win;
    }

    void TearDown() override {
        // A closed palette is deleted by a queued task: run it now, or the
        // next test finds the palette still open and its palette command is
        // refused (the task then runs in its wait, and no palette comes).
        if (gCommandPaletteWnd) {
            SafeDeleteCommandPaletteWnd();
        }
        uitask::DrainQueue();
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        for (const std::string& f : files) {
            DeleteFileA(f.c_str());
        }
    }
};

// A DocWindowTest under the default policies whose frames never write the
// user's settings file.
class QuietDocWindowTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
    }
    void TearDown() override {
        DocWindowTest::TearDown();
        gDontSaveSettings = false;
    }
};
