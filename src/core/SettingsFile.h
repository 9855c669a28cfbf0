// The settings file "Tessary-settings.txt" in the data folder: loading it
// into gGlobalPrefs with the clean-up every load does, saving it when its
// text changed, and reloading it when another process changed it.
#pragma once

#include "core/GlobalPrefs.h"

struct WatchedFile;

constexpr const char* kSettingsFileName = "Tessary-settings.txt";

// the watcher subscription of the settings file, or null
extern WatchedFile* gWatchedSettingsFile;
// While set, SaveSettings writes nothing (and reports false): set once the
// settings were saved on the way to exit or at the end of the session, so
// that windows closing afterwards do not overwrite the saved session.
extern bool gDontSaveSettings;
// the session start-up restored; tabs never loaded take their state from it
extern SmallArray<SessionData*>* gRestoredSession;

// What the settings file needs of the windows above it. Null hooks are
// skipped (tools and tests run without windows).
struct SettingsHooks {
    // after every load: file history, custom commands, themes, accelerator
    // tables and toolbars from the new settings
    void (*afterLoad)(GlobalPrefs* prefs) = nullptr;
    // before a load frees the old settings: drop pointers into them
    void (*beforeFree)() = nullptr;
    // before a save: each window's tabs store their current view and the
    // session (SessionData) is collected
    void (*collectState)(GlobalPrefs* prefs) = nullptr;
    // after a reload: the windows follow the new settings (language,
    // toolbar, favorites, colours)
    void (*afterReload)(const char* prevLang, bool prevShowToolbar) = nullptr;
    // tells the user what is wrong with the settings (in the window once
    // there is one); null: only logged
    void (*showWarning)(const char* msg) = nullptr;
};
extern SettingsHooks gSettingsHooks;

// The settings the command line overrides for one run, which start-up sets:
// they are kept out of the saved file and applied again after a reload.
struct RunOverrideHooks {
    // before the text to save is made: the values the file had
    void (*putFileValues)(GlobalPrefs* prefs) = nullptr;
    // after it is made: the overrides again
    void (*putOverrides)(GlobalPrefs* prefs) = nullptr;
    // after a reload read the file, before the windows follow it
    void (*reapply)(GlobalPrefs* prefs) = nullptr;
};
extern RunOverrideHooks gRunOverrideHooks;

// bounds of values read from the file
constexpr int kMinTabWidth = 60;
constexpr int kDefaultToolbarSize = 24;
constexpr int kMinToolbarSize = 16;
constexpr int kMaxToolbarSize = 64;

char* GetSettingsPathTemp();
// Reads the file into gGlobalPrefs (which must be null). A file that is not
// settings text is copied aside first, so nothing of it is lost when the
// defaults are saved over it.
bool LoadSettings();
// Writes the file when its text changed; false when it was not written:
// saving is switched off, the policies deny it, or the write failed.
// UI thread, as the two below.
bool SaveSettings();
// SaveSettings whose text is made here and written by a worker: for saves
// the user should not wait for (an open, a tab's close). Writes never
// interleave and land in the order their texts were made; a text not yet
// written is replaced by a newer one.
void SaveSettingsInBackground();
// writes a text still waiting for the worker now (the end of the run does)
void FinishSettingsWrites();
// after an outside change of the file (UI thread)
bool ReloadSettings();
void FreeSettings();
void StartWatchingSettingsFile();
void StopWatchingSettingsFile();

// the week number that ages open counts (weeks since 2011-01-01)
int GetWeeksSince2011();
// open counts halved once per week passed; 0 once 32 or more weeks passed
int AgeOpenCount(int openCount, int weeksPassed);
// the clean-up after every load (clamps, sorted zoom levels, aged counts)
void NormalizeLoadedPrefs(GlobalPrefs* prefs, int currentWeek);
// logs msg and shows it to the user through gSettingsHooks.showWarning
void ShowSettingsWarning(const char* msg);
// tells the user that the settings' value of key cannot be used (null: absent, no warning)
void WarnInvalidValue(const char* key, const char* value);
// each warning is told once a run; tests that load again forget them
void ForgetToldSettingsWarnings();
// where a corrupt settings file is kept (tests)
char* GetCorruptSettingsCopyPathTemp(int n);
