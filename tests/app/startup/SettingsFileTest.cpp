#include <gtest/gtest.h>

#include <math.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/File.h"
#include "base/FileWatcher.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "core/AppDataDir.h"
#include "core/Languages.h"
#include "core/Translations.h"
#include "core/Permissions.h"
#include "app/startup/Flags.h"
#include "core/SettingsFile.h"
#include "core/UiFonts.h"
#include "../../base/LogCapture.h"
#include "../../base/ReportWatch.h"
#include "../../base/TempFolder.h"

namespace {

std::string ReadText(const std::string& path) {
    ByteSlice d = file::ReadFile(path.c_str());
    std::string res = d.d ? std::string((const char*)d.d, d.size) : std::string();
    free(d.d);
    return res;
}

// writes the way another program would: straight into the file
void WriteOutside(const std::string& path, const std::string& text) {
    HANDLE h = CreateFileW(ToWStrTemp(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, text.data(), (DWORD)text.size(), &n, nullptr);
    CloseHandle(h);
}


// the longest the test's holder keeps the file while the save waits for it
constexpr DWORD kReleaseWithinMs = 60000;

// Each test gets its own data folder, all permissions and no settings loaded.
class SettingsFileTest : public testing::Test {
  protected:
    TempFolder tmp;
    std::string settingsPath;

    void SetUp() override {
        ResetPoliciesForTests();
        InitializePoliciesFromFile(false, tmp.Utf8(L"no-policies.ini").c_str());
        ResetAppDataDirForTests();
        ASSERT_TRUE(SetAppDataDir(tmp.Utf8().c_str()));
        settingsPath = GetSettingsPathTemp();
        gDontSaveSettings = false;
        gSettingsHooks = SettingsHooks();
        ForgetToldSettingsWarnings();
    }
    void TearDown() override {
        StopWatchingSettingsFile();
        if (gGlobalPrefs) {
            FreeSettings();
        }
        gSettingsHooks = SettingsHooks();
        gCli = nullptr;
        ResetAppDataDirForTests();
        ResetPoliciesForTests();
        ResetTempAllocator();
    }
};

struct ReloadSeen {
    int count = 0;
    std::string prevLang;
};
ReloadSeen gReloadSeen;

void OnReloaded(const char* prevLang, bool) {
    gReloadSeen.count++;
    gReloadSeen.prevLang = prevLang ? prevLang : "";
}

} // namespace

TEST_F(SettingsFileTest, FirstStartWritesTheFileAndUnchangedSavesWriteNothing) {
    ASSERT_FALSE(file::Exists(settingsPath.c_str()));
    ASSERT_TRUE(LoadSettings());
    ASSERT_TRUE(file::Exists(settingsPath.c_str()));
    std::string first = ReadText(settingsPath);
    EXPECT_NE(first.find("UiLanguage = "), std::string::npos);

    // saving without a change keeps the file as it is
    SetFileAttributesW(ToWStrTemp(settingsPath.c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(SaveSettings());
    SetFileAttributesW(ToWStrTemp(settingsPath.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadText(settingsPath), first);

    gGlobalPrefs->TabWidth = 321;
    EXPECT_TRUE(SaveSettings());
    EXPECT_NE(ReadText(settingsPath).find("TabWidth = 321"), std::string::npos);
}

TEST_F(SettingsFileTest, ReloadsWhatASecondWriterChanged) {
    RememberMainThreadId();
    uitask::Initialize();
    FileWatcherInit();
    ASSERT_TRUE(LoadSettings());
    gGlobalPrefs->TabWidth = 250;
    ASSERT_TRUE(SaveSettings());
    gSettingsHooks.afterReload = OnReloaded;
    gReloadSeen = ReloadSeen();
    std::string lang = gGlobalPrefs->UiLanguage;
    const char* newLang = lang == "de" ? "fr" : "de";

    // this run's command line overrides survive the reload
    Flags flags;
    flags.globalPrefArgs.Append("-esc-to-exit");
    gCli = &flags;
    InstallCliOverrideHooks();
    ApplyCliOverridesToPrefs(flags, gGlobalPrefs);

    StartWatchingSettingsFile();
    ASSERT_NE(gWatchedSettingsFile, nullptr);
    SetCurrentLangByCode(lang.c_str());
    std::string text = ReadText(settingsPath);
    size_t pos = text.find("UiLanguage = " + lang);
    ASSERT_NE(pos, std::string::npos);
    text.replace(pos, 13 + lang.size(), std::string("UiLanguage = ") + newLang);
    pos = text.find("TabWidth = 250");
    ASSERT_NE(pos, std::string::npos);
    text.replace(pos, 14, "TabWidth = 10");
    WriteOutside(settingsPath, text);

    // the watcher posts the reload to this thread; a generous bound only
    // keeps a broken watcher from hanging the run
    DWORD deadline = GetTickCount() + 30000;
    while (gReloadSeen.count == 0 && GetTickCount() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
    }
    ASSERT_EQ(gReloadSeen.count, 1);
    EXPECT_EQ(gReloadSeen.prevLang, lang);
    EXPECT_STREQ(gGlobalPrefs->UiLanguage, newLang);
    EXPECT_STREQ(GetCurrentLangCode(), newLang);
    // loaded values are cleaned as on every load
    EXPECT_EQ(gGlobalPrefs->TabWidth, kMinTabWidth);
    EXPECT_TRUE(gGlobalPrefs->EscToExit);
    EXPECT_EQ(ReadText(settingsPath).find("EscToExit = true"), std::string::npos);
    StopWatchingSettingsFile();
    uitask::Destroy();
    DeleteFlags(flags);
    SetCurrentLangByCode("en");
}

// Another program's write right after ours can leave the file the very time
// ours did (file times move in steps of the system's clock): it is told
// from ours by what the file holds, and read; the file as read is then ours.
TEST_F(SettingsFileTest, AWriteThatLeftTheTimeOfOursIsReadBack) {
    ASSERT_TRUE(LoadSettings());
    gGlobalPrefs->TabWidth = 250;
    ASSERT_TRUE(SaveSettings());
    FILETIME ours = file::GetModificationTime(settingsPath.c_str());
    gSettingsHooks.afterReload = OnReloaded;
    gReloadSeen = ReloadSeen();

    std::string text = ReadText(settingsPath);
    size_t pos = text.find("TabWidth = 250");
    ASSERT_NE(pos, std::string::npos);
    text.replace(pos, 14, "TabWidth = 222");
    WriteOutside(settingsPath, text);
    HANDLE h = CreateFileW(ToWStrTemp(settingsPath.c_str()), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ours));
    CloseHandle(h);

    ASSERT_TRUE(ReloadSettings());
    EXPECT_EQ(gReloadSeen.count, 1);
    EXPECT_EQ(gGlobalPrefs->TabWidth, 222);
    // a second notice of the same write reads nothing again
    ASSERT_TRUE(ReloadSettings());
    EXPECT_EQ(gReloadSeen.count, 1);
}

TEST_F(SettingsFileTest, CorruptFileGivesWhatCanBeReadAndIsKeptAside) {
    // zero bytes around a setting (a crash's tail) cost only themselves;
    // another program's file gives the defaults
    const std::string junk[] = {
        std::string("\0\0\0\0TabWidth = 400\0\0", 21),
        "<html>this is not a settings file</html>\n",
    };
    const int tabWidths[] = {400, 300};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        WriteOutside(settingsPath, junk[i]);
        ReportWatch reports;
        ASSERT_TRUE(LoadSettings());
        EXPECT_EQ(reports.Count(), 0);
        EXPECT_EQ(gGlobalPrefs->TabWidth, tabWidths[i]);
        EXPECT_EQ(ReadText(GetCorruptSettingsCopyPathTemp(i)), junk[i]);
        gGlobalPrefs->TabWidth = 111;
        EXPECT_TRUE(SaveSettings());
        FreeSettings();
    }
    // the first copy was not overwritten by the second corrupt file
    EXPECT_EQ(ReadText(GetCorruptSettingsCopyPathTemp(0)), junk[0]);
    // a valid file with unknown keys is no reason for a copy
    WriteOutside(settingsPath, "TabWidth = 222\nSomeFutureKey = 1\n");
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(gGlobalPrefs->TabWidth, 222);
    EXPECT_FALSE(file::Exists(GetCorruptSettingsCopyPathTemp(2)));
    gGlobalPrefs->TabWidth = 223;
    EXPECT_TRUE(SaveSettings());
    EXPECT_NE(ReadText(settingsPath).find("SomeFutureKey = 1"), std::string::npos);
}

TEST_F(SettingsFileTest, FileThatWouldLoseEntriesIsKeptAsACopyOnce) {
    // cut short while it was written: the second history entry's block and
    // everything after it never made it to the disk
    const std::string truncated =
        "TabWidth = 222\nFileStates [\n\t[\n\t\tFilePath = C:\\a.pdf\n\t\tOpenCount = 3\n\t]\n"
        "\t[\n\t\tFilePath = C:\\b.pdf\n\t\tOpenCo";
    WriteOutside(settingsPath, truncated);
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(gGlobalPrefs->TabWidth, 222);
    EXPECT_EQ(ReadText(GetCorruptSettingsCopyPathTemp(0)), truncated);
    FreeSettings();
    // loaded again unchanged: the copy already kept is enough
    ASSERT_TRUE(LoadSettings());
    EXPECT_FALSE(file::Exists(GetCorruptSettingsCopyPathTemp(1)));
    FreeSettings();
    // what the program itself wrote loses nothing: no copy
    DeleteFileW(ToWStrTemp(GetCorruptSettingsCopyPathTemp(0)));
    WriteOutside(settingsPath, "TabWidth = 222\n");
    ASSERT_TRUE(LoadSettings());
    gGlobalPrefs->TabWidth = 250;
    ASSERT_TRUE(SaveSettings());
    FreeSettings();
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(gGlobalPrefs->TabWidth, 250);
    EXPECT_FALSE(file::Exists(GetCorruptSettingsCopyPathTemp(0)));
}

TEST_F(SettingsFileTest, ReadOnlyFileIsNotWrittenAndTheNextSaveTriesAgain) {
    WriteOutside(settingsPath, "TabWidth = 150\n");
    ASSERT_TRUE(LoadSettings());
    SetFileAttributesW(ToWStrTemp(settingsPath.c_str()), FILE_ATTRIBUTE_READONLY);
    gGlobalPrefs->TabWidth = 160;
    EXPECT_FALSE(SaveSettings());
    EXPECT_EQ(ReadText(settingsPath), "TabWidth = 150\n");
    EXPECT_EQ(gGlobalPrefs->TabWidth, 160);
    SetFileAttributesW(ToWStrTemp(settingsPath.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(SaveSettings());
    EXPECT_NE(ReadText(settingsPath).find("TabWidth = 160"), std::string::npos);
}

TEST_F(SettingsFileTest, SkippedSavesNeverReportSuccess) {
    ASSERT_TRUE(LoadSettings());
    std::string before = ReadText(settingsPath);
    gGlobalPrefs->TabWidth = 170;
    gDontSaveSettings = true;
    EXPECT_FALSE(SaveSettings());
    gDontSaveSettings = false;
    RestrictPolicies(Perm::SavePreferences);
    EXPECT_FALSE(SaveSettings());
    StartWatchingSettingsFile();
    EXPECT_EQ(gWatchedSettingsFile, nullptr);
    EXPECT_EQ(ReadText(settingsPath), before);
}

TEST_F(SettingsFileTest, EveryLoadCleansTheValues) {
    WriteOutside(settingsPath,
                 "ZoomLevels = 1 5 8.33 100 nan 7000 6400 inf -inf\nTabWidth = 10\nToolbarSize = 0\n"
                 "UiLanguage = xx\nSidebarDx = -4\nAnnotations [\nFreeTextOpacity = -5\n]\n"
                 "FixedPageUI [\nWindowMargin = -1 2 -3 4\n]\n");
    ASSERT_TRUE(LoadSettings());
    GlobalPrefs* p = gGlobalPrefs;
    ASSERT_EQ(p->ZoomLevels->len, 3u);
    EXPECT_FLOAT_EQ(p->ZoomLevels->els[0], 8.33f);
    EXPECT_FLOAT_EQ(p->ZoomLevels->els[1], 100.f);
    EXPECT_FLOAT_EQ(p->ZoomLevels->els[2], 6400.f);
    EXPECT_EQ(p->TabWidth, 60);
    EXPECT_EQ(p->ToolbarSize, 24);
    EXPECT_EQ(p->Annotations.FreeTextOpacity, 0);
    EXPECT_EQ(p->SidebarDx, 0);
    EXPECT_EQ(p->FixedPageUI.WindowMargin.Top, 0);
    EXPECT_EQ(p->FixedPageUI.WindowMargin.Right, 2);
    EXPECT_NE(IsValidLangCode(p->UiLanguage), nullptr);
    EXPECT_STREQ(p->TreeFontName, "automatic");

    p->ToolbarSize = 100;
    NormalizeLoadedPrefs(p, p->OpenCountWeek);
    EXPECT_EQ(p->ToolbarSize, 64);
}

TEST(SettingsOpenCounts, AgeByWeeks) {
    const struct {
        int count;
        int weeks;
        int want;
    } cases[] = {
        {12, 2, 3}, {12, 0, 12}, {12, -3, 12}, {1 << 30, 31, 0},
        {0x7fffffff, 32, 0}, {0x7fffffff, 33, 0}, {5, 1000, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(AgeOpenCount(c.count, c.weeks), c.want) << c.count << " " << c.weeks;
    }
    int week = GetWeeksSince2011();
    EXPECT_GT(week, 52 * 10); // after 2021
}

TEST_F(SettingsFileTest, UiFontsFollowTheSettingsAndAreMadeAgainAfterALoad) {
    WriteOutside(settingsPath, "UIFontSize = 13\nTreeFontSize = 20\nTreeFontName = Courier New\n");
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(GetUiFontSize(), 13);
    EXPECT_EQ(GetMenuFontSize(), 13);
    EXPECT_FALSE(IsDefaultUiFontSize());
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(GetTreeFont(), sizeof(lf), &lf));
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_STREQ(lf.lfFaceName, L"Courier New");
    ASSERT_TRUE(GetObjectW(GetLargeUiFont(), sizeof(lf), &lf));
    EXPECT_EQ(lf.lfHeight, -13);
    HFONT before = GetDefaultUiFont();
    EXPECT_EQ(GetDefaultUiFont(), before);

    FreeSettings();
    WriteOutside(settingsPath, "UIFontSize = 0\n");
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(IsDefaultUiFontSize());
    ASSERT_TRUE(GetObjectW(GetDefaultUiFont(), sizeof(lf), &lf));
    EXPECT_EQ(-lf.lfHeight, GetUiFontSize());
    // the font made before the load stays valid for windows that hold it
    EXPECT_TRUE(GetObjectW(before, sizeof(lf), &lf));

    EXPECT_EQ(LargeUiFontSizeForSystemSize(11), 14);
    EXPECT_EQ(LargeUiFontSizeForSystemSize(12), 14);
    EXPECT_EQ(LargeUiFontSizeForSystemSize(15), 18);
}

// Another program holding the file for a moment (a backup, a scanner, a
// second instance reading it) does not cost the change: the save waits.
// Saves written by the worker land whole and in the order they were made:
// the newest of several waiting texts, a save made at once after them, and
// what still waits when the run ends. A text of the worker keeps the
// unknown keys of the file as a save made at once does.
TEST_F(SettingsFileTest, SavesInTheBackgroundLandInTheOrderTheyWereMade) {
    WriteOutside(settingsPath, "TabWidth = 150\r\nFutureSetting = kept\r\n");
    ASSERT_TRUE(LoadSettings());
    for (int width : {201, 202, 203}) {
        gGlobalPrefs->TabWidth = width;
        SaveSettingsInBackground();
    }
    FinishSettingsWrites();
    std::string text = ReadText(settingsPath);
    EXPECT_NE(text.find("TabWidth = 203"), std::string::npos) << text;
    EXPECT_NE(text.find("FutureSetting = kept"), std::string::npos) << text;

    gGlobalPrefs->TabWidth = 204;
    SaveSettingsInBackground();
    gGlobalPrefs->TabWidth = 205;
    EXPECT_TRUE(SaveSettings());
    // a text the worker still had is older than the one written at once
    FinishSettingsWrites();
    text = ReadText(settingsPath);
    EXPECT_NE(text.find("TabWidth = 205"), std::string::npos) << text;
    EXPECT_NE(text.find("FutureSetting = kept"), std::string::npos) << text;

    // the end of the run writes what waits
    gGlobalPrefs->TabWidth = 206;
    SaveSettingsInBackground();
    StopWatchingSettingsFile();
    EXPECT_NE(ReadText(settingsPath).find("TabWidth = 206"), std::string::npos);
}

// A save made at once whose text is the one still waiting for the worker
// (the end of a Windows session after a tab's close) returns with it on disk.
TEST_F(SettingsFileTest, ASaveMadeAtOnceOfTheTextTheWorkerHoldsReturnsWithItOnDisk) {
    ASSERT_TRUE(LoadSettings());
    // another program reads the file: the worker's replacing write waits
    HANDLE held = CreateFileW(ToWStrTemp(settingsPath.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        Sleep(50);
        CloseHandle(held);
    });
    gGlobalPrefs->TabWidth = 207;
    SaveSettingsInBackground();
    EXPECT_TRUE(SaveSettings());
    std::string text = ReadText(settingsPath);
    release.join();
    EXPECT_NE(text.find("TabWidth = 207"), std::string::npos) << text;
}

// Another program holds the file, for neither reading nor writing, longer
// than a few tries 20 ms apart cover (a busy machine stretches a backup's or
// a scanner's moment): here until the save has waited through five tries,
// about 0.3 s. The save reads the file and writes it once it is free, and
// neither the change nor what the file held is lost.
TEST_F(SettingsFileTest, SaveWaitsForAFileAnotherProgramHoldsForAMoment) {
    WriteOutside(settingsPath, "TabWidth = 150\r\nFutureSetting = kept\r\n");
    ASSERT_TRUE(LoadSettings());
    HANDLE held = CreateFileW(ToWStrTemp(settingsPath.c_str()), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    LogCapture log;
    std::atomic<bool> saveEnded{false};
    std::thread release([&] {
        // (a save that gave up before its fifth try lets it go too)
        for (DWORD start = GetTickCount(); GetTickCount() - start < kReleaseWithinMs; Sleep(1)) {
            if (saveEnded || log.Has("cannot be read now, attempt 5")) {
                break;
            }
        }
        CloseHandle(held);
    });
    gGlobalPrefs->TabWidth = 333;
    bool saved = SaveSettings();
    saveEnded = true;
    release.join();
    EXPECT_TRUE(saved) << log.Text();
    std::string text = ReadText(settingsPath);
    EXPECT_NE(text.find("TabWidth = 333"), std::string::npos) << text;
    EXPECT_NE(text.find("FutureSetting = kept"), std::string::npos) << text;
}
