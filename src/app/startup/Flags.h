// The command line of one run: the Flags record that ParseFlags fills from
// the process's arguments, the open parameters of "-a" and of "path?page=3"
// (FileArgs), page-range texts, and the settings overrides the command line
// applies for this run only.
#pragma once

#include "base/Geometry.h"
#include "base/StrVec.h"
#include "base/SmallArray.h"
#include "core/DisplayMode.h"
#include "core/FileArgs.h"

// unset values of the fields that are not simply zero
constexpr int kFlagsNoPage = -1;
constexpr int kFlagsNoScroll = -1;

struct Flags {
    // documents to open (shortcuts resolved)
    StrVec fileNames;
    // pairs: a file, then a page range, "loadonly" or null
    StrVec pathsToBenchmark;
    bool exitWhenDone = false;
    bool printDialog = false;
    char* printerName = nullptr;
    char* printSettings = nullptr;
    char* forwardSearchOrigin = nullptr;
    int forwardSearchLine = 0;
    bool reuseDdeInstance = false;
    char* destName = nullptr;
    int pageNumber = kFlagsNoPage;
    bool restrictedUse = false;
    bool enterPresentation = false;
    bool enterFullScreen = false;
    DisplayMode startView = DisplayMode::Automatic;
    float startZoom = kInvalidZoom;
    Point startScroll{kFlagsNoScroll, kFlagsNoScroll};
    bool showConsole = false;
    HWND pluginParent = nullptr;
    char* pluginURL = nullptr;
    bool exitImmediately = false;
    bool silent = false;
    bool fastInstall = false;
    char* appdataDir = nullptr;
    char* inverseSearchCmdLine = nullptr;
    bool invertColors = false;
    bool regress = false;
    bool tester = false;
    bool inNewWindow = false;
    char* search = nullptr;
    char* stressTestPath = nullptr;
    char* stressTestFilter = nullptr;
    char* stressTestRanges = nullptr;
    int stressTestCycles = 1;
    int stressTestWindowCount = 1;
    bool stressTestRandom = false;
    int stressTestMaxFilesToScan = 0;
    int stressTestMaxFiles = 0;
    bool render = false;
    bool extractText = false;
    bool testApp = false;
    char* dde = nullptr;
    bool crashOnOpen = false;
    char* lang = nullptr;
    // settings overrides as typed: each option, then its values
    StrVec globalPrefArgs;
    bool showHelp = false;
    char* installDir = nullptr;
    bool install = false;
    bool uninstall = false;
    bool withFilter = false;
    bool withPreview = false;
    bool justExtractFiles = false;
    bool log = false;
    bool allUsers = false;
    bool runInstallNow = false;
    bool storeInstaller = false;
    char* updateSelfTo = nullptr;
    char* deleteFile = nullptr;
    int sleepMs = 0;
    char* previewPipeName = nullptr;
    char* ifilterPipeName = nullptr;
    char* testPreviewPipe = nullptr;
};

// the record of this run; set by the program entry, lives until exit
extern Flags* gCli;

// Fills flags (which holds its unset values) from a whole command line; the
// first argument is the program and is skipped. Never fails: unknown or
// incomplete options become file names.
void ParseFlags(const WCHAR* cmdLine, Flags& flags);
// frees every string the record owns and empties its vectors
void DeleteFlags(Flags& flags);

// "2-4,7,9-": inclusive ranges, "9-" reaching the largest int
struct PageRange {
    int start;
    int end;
};
// false for an empty text or any piece that is not a valid range
bool ParsePageRanges(const char* text, SmallArray<PageRange>& ranges);
bool IsValidPageRange(const char* text);
// "loadonly" (any case) or a valid page range
bool IsBenchPagesInfo(const char* text);

struct GlobalPrefs;

// Applies the settings the command line overrides (-inverse-search,
// -invertcolors, -bgcolor and the other globalPrefArgs) to prefs for this
// run. Call again after every (re)load of the settings.
void ApplyCliOverridesToPrefs(const Flags& flags, GlobalPrefs* prefs);
// Around writing the settings file, so that one run's overrides never reach
// it: the first puts back the values the file had (a value the user changed
// since stays and drops its override), the second the overrides again.
void PutFileValuesBeforeSave(GlobalPrefs* prefs);
void PutOverridesAfterSave(GlobalPrefs* prefs);
// Lets the settings file keep the overrides of gCli (when set) out of the
// saved text and apply them again after every reload; once, at start-up.
void InstallCliOverrideHooks();
