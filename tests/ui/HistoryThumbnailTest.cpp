// The home page's picture of a document, kept in its history entry: made
// when the document is shown, and made anew when a changed file is reloaded.
#include <gtest/gtest.h>

#include <string>

#include "../view/BitmapFileProbes.h"
#include "DocWindowTest.h"
#include "TestFixtures.h"
#include "UiCommandTestUtil.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/RenderedBitmap.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "core/SettingsStructs.h"
#include "view/Thumbnails.h"
#include "ui/dialogs/Dialogs.h"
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

// Encoding and writing the PNG is no work of the window's thread: the file
// is there before the window's thread runs the task that gives the history
// entry its bitmap. Each message is taken off the queue before the file is
// looked for, and put back unrun once it is there: a message taken before
// the file was written is never the one that follows the write.
TEST_F(HistoryThumbnailTest, ThePictureFileIsWrittenWithoutTheWindowsThread) {
    std::string path = WriteRaw("tessary-thumb-worker.pdf", MakePdf({"0 0 0 rg 0 0 612 792 re f"}));
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    FileState* fs = HistoryEntryOf(path);
    ASSERT_NE(nullptr, fs);
    ASSERT_TRUE(PumpUntil([&] { return fs->thumbnail != nullptr; }));
    DeleteThumbnail(fs);
    char* png = GetThumbnailPath(path.c_str());
    ASSERT_NE(nullptr, png);
    ASSERT_FALSE(file::Exists(png));

    CreateThumbnailForFile(win->ctrl, fs);
    bool written = false;
    for (DWORD start = GetTickCount(); !written && GetTickCount() - start < 20000;) {
        MSG msg;
        bool taken = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        written = file::Exists(png);
        if (taken && written && msg.message != WM_QUIT) {
            if (msg.hwnd) {
                PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            } else {
                PostThreadMessageW(GetCurrentThreadId(), msg.message, msg.wParam, msg.lParam);
            }
        } else if (taken) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else if (!written) {
            Sleep(5);
        }
    }
    EXPECT_TRUE(written) << "the file waits for the window's thread";
    EXPECT_EQ(nullptr, fs->thumbnail);
    EXPECT_TRUE(PumpUntil([&] { return fs->thumbnail != nullptr; }));
    if (fs->thumbnail) {
        EXPECT_EQ(Size(kHistoryThumbnailDx, kHistoryThumbnailDy), fs->thumbnail->GetSize());
    }
    DeleteThumbnail(fs);
    gFileHistory.Remove(fs);
    DeleteFileState(fs);
}

// An encrypted document changed by another program and reloaded: when the
// user keeps the password this time, the history holds the key of the file
// as it is now (the key of a file that is gone opens nothing).
TEST_F(HistoryThumbnailTest, AReloadOfAChangedFileKeepsTheKeyOfTheNewFile) {
    std::string path = TempPdfPath("tessary-thumb-key.pdf");
    files.push_back(path);
    ASSERT_TRUE(CopyFileA(FixturePath("encrypted-aes.pdf").c_str(), path.c_str(), FALSE));
    // the reloads are the user's: no automatic one asks for the password too
    bool autoReload = gGlobalPrefs->ReloadModifiedDocuments;
    gGlobalPrefs->ReloadModifiedDocuments = false;
    auto typePassword = [](bool remember) {
        return [remember](HWND dlg) {
            SetDlgItemTextW(dlg, kIdPasswordEdit, L"user");
            CheckDlgButton(dlg, kIdRememberPassword, remember ? BST_CHECKED : BST_UNCHECKED);
            PostMessageW(dlg, WM_COMMAND, IDOK, 0);
        };
    };
    MainWindow* win = nullptr;
    {
        DialogAnswerer answer(L"Enter password", typePassword(false));
        win = Load(path);
        EXPECT_TRUE(answer.Join());
    }
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->AsFixed());
    ASSERT_NE(nullptr, HistoryEntryOf(path));
    EXPECT_TRUE(str::IsEmpty(HistoryEntryOf(path)->DecryptionKey));

    // the same document encrypted anew each time: another file, another key
    std::string keyBefore;
    for (const char* fixture : {"encrypted-rc4.pdf", "encrypted-aes.pdf"}) {
        SCOPED_TRACE(fixture);
        ASSERT_TRUE(CopyFileA(FixturePath(fixture).c_str(), path.c_str(), FALSE));
        DialogAnswerer answer(L"Enter password", typePassword(true));
        PostMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(CmdReloadDocument, 0), 0);
        EXPECT_TRUE(PumpUntil([&] {
            FileState* fs = HistoryEntryOf(path);
            return fs && !str::IsEmpty(fs->DecryptionKey) && keyBefore != fs->DecryptionKey;
        })) << "the history keeps no key or the key of the old file";
        EXPECT_TRUE(answer.Join());
        ASSERT_NE(nullptr, win->AsFixed());
        char* engineKey = win->AsFixed()->GetEngine()->GetDecryptionKey();
        ASSERT_NE(nullptr, engineKey);
        EXPECT_STREQ(engineKey, HistoryEntryOf(path)->DecryptionKey);
        keyBefore = engineKey;
        str::Free(engineKey);
    }
    gGlobalPrefs->ReloadModifiedDocuments = autoReload;

    if (FileState* now = HistoryEntryOf(path)) {
        DeleteThumbnail(now);
        gFileHistory.Remove(now);
        DeleteFileState(now);
    }
}

// The settings' DefaultPasswords are tried in turn before the user is asked.
TEST_F(HistoryThumbnailTest, DefaultPasswordsAreTriedBeforeAsking) {
    std::string path = TempPdfPath("tessary-thumb-default-password.pdf");
    files.push_back(path);
    ASSERT_TRUE(CopyFileA(FixturePath("encrypted-aes.pdf").c_str(), path.c_str(), FALSE));
    SmallArray<char*>* prev = gGlobalPrefs->DefaultPasswords;
    SmallArray<char*> passwords;
    passwords.Append((char*)"wrong");
    passwords.Append((char*)"user");
    gGlobalPrefs->DefaultPasswords = &passwords;
    DialogAnswerer asked(L"Enter password", [](HWND dlg) { PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0); });
    MainWindow* win = Load(path);
    bool wasAsked = asked.Stop();
    gGlobalPrefs->DefaultPasswords = prev;
    EXPECT_FALSE(wasAsked) << "asked although the second default password opens it";
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->AsFixed());
    EXPECT_EQ(3, win->ctrl->PageCount());
}

// The password the user asked to remember: the next open of the document
// takes the key from its history entry and asks nothing.
TEST_F(HistoryThumbnailTest, ARememberedPasswordOpensTheDocumentWithoutAsking) {
    std::string path = TempPdfPath("tessary-thumb-remembered.pdf");
    files.push_back(path);
    ASSERT_TRUE(CopyFileA(FixturePath("encrypted-aes.pdf").c_str(), path.c_str(), FALSE));
    ASSERT_TRUE(gGlobalPrefs->RememberOpenedFiles);
    {
        DialogAnswerer answer(L"Enter password", [](HWND dlg) {
            SetDlgItemTextW(dlg, kIdPasswordEdit, L"user");
            CheckDlgButton(dlg, kIdRememberPassword, BST_CHECKED);
            PostMessageW(dlg, WM_COMMAND, IDOK, 0);
        });
        ASSERT_NE(nullptr, Load(path));
        EXPECT_TRUE(answer.Join());
    }
    // the tab's state goes to the history as it closes; the quit the last
    // window posts would end the next dialog at once
    while (gWindows.len > 0) {
        DestroyWindow(gWindows[0]->hwndFrame);
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    ASSERT_NE(nullptr, HistoryEntryOf(path));
    ASSERT_FALSE(str::IsEmpty(HistoryEntryOf(path)->DecryptionKey));

    DialogAnswerer asked(L"Enter password", [](HWND dlg) { PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0); });
    MainWindow* win = Load(path);
    EXPECT_FALSE(asked.Stop()) << "asked for the password again";
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->AsFixed());
    EXPECT_EQ(3, win->ctrl->PageCount());

    if (FileState* fs = HistoryEntryOf(path)) {
        DeleteThumbnail(fs);
        gFileHistory.Remove(fs);
        DeleteFileState(fs);
    }
}
