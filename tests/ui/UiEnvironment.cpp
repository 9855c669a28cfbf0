// Once per test program: the UI thread, the UI-task window, the settings
// defaults and the window classes, as the program entry sets them up.
#include <gtest/gtest.h>

#include "../base/TempFolder.h"
#include "ui/frame/ShellRecentDocs.h"
#include "core/AppDataDir.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/DynamicFunctions.h"
#include "base/FileWatcher.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "ui/ViewerUi.h"

namespace {

class UiEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        // A data folder of this process's own. The program's default, beside
        // the executable, is shared by every shard of this program that runs
        // at the same time: their saves replaced each other's settings file,
        // and a test that changes the file and waits for the frame to follow
        // read another shard's values instead.
        dataDir = new TempFolder();
        ASSERT_TRUE(SetAppDataDir(dataDir->Utf8().c_str()));
        RememberMainThreadId();
        // the system functions the program binds at its start (the theme's
        // among them), as the program has them
        LoadDynamicFunctions();
        InitAllCommonControls();
        uitask::Initialize();
        FileWatcherInit();
        // Wine's folder notifications are not to be trusted in every set-up
        FileWatcherSetForcePolling(true);
        // the shell's recent-documents call works on a thread beside the
        // tests and may set the pointer's cursor meanwhile; the test of that
        // call puts the real one back for itself
        gAddToShellRecentDocs = [](const char*) {};
        gGlobalPrefs = ParseGlobalPrefs(nullptr);
        // the values the program derives from the text when it loads its
        // settings (a save writes the default zoom back from them)
        NormalizeLoadedPrefs(gGlobalPrefs, GetWeeksSince2011());
        // the frame tests count document tabs; the chrome tests switch the
        // start-page tab on where they look at it
        gGlobalPrefs->NoHomeTab = true;
        ASSERT_TRUE(InitializeViewerUi());
    }
    void TearDown() override {
        delete dataDir;
        dataDir = nullptr;
    }

  private:
    TempFolder* dataDir = nullptr;
};

testing::Environment* const gUiEnv = testing::AddGlobalTestEnvironment(new UiEnvironment);

} // namespace
