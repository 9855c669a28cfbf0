// Help > Check for Updates in a real frame, against a local server standing
// in for the product's website: the progress over the canvas and what each
// answer leaves the user with (a message, a warning box, the offer).
#include <gtest/gtest.h>

#include "../base/LocalHttpServer.h"
#include "../base/Sha256Hex.h"
#include "DialogTestUtil.h"
#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "app/update/UpdateCheck.h"
#include "app/update/UpdateUiWin.h"
#include "base/CryptoUtil.h"
#include "base/StrConv.h"
#include "ui/menus/CommandIds.h"

#include <string>
#include <vector>

namespace {

// the texts of a dialog and of its controls, one per line
std::string DialogTexts(HWND dlg) {
    std::string texts = WindowTextUtf8(dlg) + "\n";
    EnumChildWindows(
        dlg,
        [](HWND child, LPARAM lp) -> BOOL {
            *(std::string*)lp += WindowTextUtf8(child) + "\n";
            return TRUE;
        },
        (LPARAM)&texts);
    return texts;
}

// a notification over the canvas that reads text
bool CanvasShows(MainWindow* win, const wchar_t* text) {
    return FindWindowExW(win->hwndCanvas, nullptr, nullptr, text) != nullptr;
}

class UpdateCheckWindowTest : public DocWindowTest {
  protected:
    LocalHttpServer server;
    void SetUp() override {
        EnsureDefaultPolicies();
        ASSERT_NE(server.port, 0);
        SetUpdateAddresses(server.Url("/check").c_str(), server.Url("").c_str(), server.Url("/page").c_str());
        InstallFrameUpdateUi();
    }
    void TearDown() override {
        SetUpdateAddresses("https://www.tessary.example/update-check.txt", "https://www.tessary.example",
                           "https://www.tessary.example/download.html");
        DocWindowTest::TearDown();
    }
    // the check of the Help menu, and the answer's dialog driven by drive
    // (null: none may come); true when the check ended
    bool CheckWith(MainWindow* win, std::function<void(HWND)> drive, std::string* dialogTexts) {
        std::unique_ptr<ModalDialogDriver> driver;
        if (drive) {
            driver.reset(new ModalDialogDriver([=](HWND dlg) {
                *dialogTexts = DialogTexts(dlg);
                drive(dlg);
            }));
        }
        // The check is under way once the frame took the command; its answer
        // comes as a task. (Waiting for the flag to show instead missed a
        // check whose answer came within the same round of messages.)
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdCheckUpdate, 0);
        EXPECT_TRUE(gUpdateCheckInProgress);
        bool ended = PumpUntil([] { return !gUpdateCheckInProgress; });
        return driver ? driver->Join() && ended : ended;
    }
};

} // namespace

TEST_F(UpdateCheckWindowTest, EachAnswerReachesTheUser) {
    MainWindow* win = LoadShown(WriteDoc("tessary-update-check.pdf", {"one"}));
    ASSERT_NE(nullptr, win);

    // the same version: the progress turns into a message for a while
    server.SetAnswer("/check", 200, "[Tessary]\nLatest = 1.2\n");
    EXPECT_TRUE(CheckWith(win, nullptr, nullptr));
    EXPECT_TRUE(PumpUntil([&] { return CanvasShows(win, L"You have the latest version."); }));
    EXPECT_FALSE(CanvasShows(win, L"Checking for update..."));

    // no answer: a warning names the error
    server.SetAnswer("/check", 404, "gone");
    std::string texts;
    EXPECT_TRUE(CheckWith(win, [](HWND dlg) { PressDialogButton(dlg, IDOK); }, &texts));
    EXPECT_NE(std::string::npos, texts.find("Tessary Update\n")) << texts;
    EXPECT_NE(std::string::npos, texts.find("Can't connect to the Internet (error 0x2ee5).")) << texts;

    // a newer, verified download: offered, and declined
    const std::string program = "MZ a newer program";
    server.SetAnswer("/dl.exe", 200, program);
    server.SetAnswer("/check", 200,
                     "[Tessary]\nLatest = 9.0\nPortableExe64 = " + server.Url("/dl.exe") + "\nSha256 = " +
                         Sha256Hex(program) + "\n");
    texts.clear();
    EXPECT_TRUE(CheckWith(win, [](HWND dlg) { PressDialogButton(dlg, 100); }, &texts));
    EXPECT_NE(std::string::npos, texts.find("New version available")) << texts;
    EXPECT_NE(std::string::npos, texts.find("You have version '1.2' and version '9.0' is available.")) << texts;
    EXPECT_NE(std::string::npos, texts.find("Install and relaunch")) << texts;
    EXPECT_FALSE(CanvasShows(win, L"Checking for update..."));
    EXPECT_TRUE(IsWindow(win->hwndFrame)) << "declined: the program goes on";
}
