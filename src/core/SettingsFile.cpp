#include "core/SettingsFile.h"

#include <math.h>

#include "base/Atomic.h"
#include "base/File.h"
#include "base/FileWatcher.h"
#include "base/Log.h"
#include "base/MemUtil.h"
#include "base/MurmurHash.h"
#include "base/SettingsText.h"
#include "base/StrConv.h"
#include "base/StrVec.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/Threading.h"
#include "base/Timing.h"
#include "base/UITask.h"
#include "core/AppDataDir.h"
#include "core/FileHistory.h"
#include "core/Languages.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "core/UiFonts.h"
#include "core/DisplayMode.h"

WatchedFile* gWatchedSettingsFile = nullptr;
bool gDontSaveSettings = false;
SmallArray<SessionData*>* gRestoredSession = nullptr;
SettingsHooks gSettingsHooks;
RunOverrideHooks gRunOverrideHooks;

// an outside change is read again this many times before giving up, with
// this pause before each try (the other writer may still be writing)
constexpr int kReloadTries = 5;
constexpr DWORD kReloadTryDelayMs = 200;
// one unit of a FILETIME's high word is 2^32 * 100 ns; 1408 units make
// about a week
constexpr u32 kFileTimeHighPerWeek = 1408;
// copies of corrupt settings files kept beside the file, at most
constexpr int kMaxCorruptCopies = 100;

char* GetSettingsPathTemp() {
    return PathInAppDataDir(kSettingsFileName);
}

int GetWeeksSince2011() {
    SYSTEMTIME st2011 = {2011, 1, 0, 1, 0, 0, 0, 0};
    FILETIME ft2011{};
    SystemTimeToFileTime(&st2011, &ft2011);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (int)((u32)(now.dwHighDateTime - ft2011.dwHighDateTime) / kFileTimeHighPerWeek);
}

int AgeOpenCount(int openCount, int weeksPassed) {
    if (weeksPassed <= 0) {
        return openCount;
    }
    // shifting an int by 32 or more is undefined; the count is long gone
    if (weeksPassed >= 32) {
        return 0;
    }
    return openCount >> weeksPassed;
}

static void AgeOpenCounts(GlobalPrefs* prefs, int currentWeek) {
    int weeksPassed = currentWeek - prefs->OpenCountWeek;
    prefs->OpenCountWeek = currentWeek;
    if (weeksPassed <= 0) {
        return;
    }
    for (FileState* fs : *prefs->FileStates) {
        fs->OpenCount = AgeOpenCount(fs->OpenCount, weeksPassed);
    }
}

// ascending, finite and within the zoom range
static void CleanZoomLevels(SmallArray<float>* levels) {
    if (!levels) {
        return;
    }
    SmallArray<float> kept;
    for (float zoom : *levels) {
        if (isfinite(zoom) && zoom >= kZoomMin && zoom <= kZoomMax) {
            kept.Append(zoom);
        }
    }
    std::sort(kept.els, kept.els + kept.len);
    *levels = kept;
}

static void ClampAtLeastZero(int* v) {
    *v = std::max(*v, 0);
}

static void ClampMargins(SettingsMargin& m, SettingsSize& spacing) {
    ClampAtLeastZero(&m.Top);
    ClampAtLeastZero(&m.Right);
    ClampAtLeastZero(&m.Bottom);
    ClampAtLeastZero(&m.Left);
    ClampAtLeastZero(&spacing.Dx);
    ClampAtLeastZero(&spacing.Dy);
}

void WarnInvalidValue(const char* key, const char* value) {
    if (!value) {
        return;
    }
    ShowSettingsWarning(str::FormatTemp(
        GetTranslation("The settings give '%s' for %s, which is not a valid value; the default is used"), value, key));
}

void NormalizeLoadedPrefs(GlobalPrefs* prefs, int currentWeek) {
    if (!IsValidLangCode(prefs->UiLanguage)) {
        WarnInvalidValue("UiLanguage", prefs->UiLanguage);
        str::ReplaceWithCopy(&prefs->UiLanguage, GetDefaultLangCode());
    }
    // a value no reader of the settings understands: the user is told, as
    // the default used instead shows nothing of what they wrote
    float zoom = ZoomFromString(prefs->DefaultZoom, kInvalidZoom);
    if (zoom == kInvalidZoom) {
        WarnInvalidValue("DefaultZoom", prefs->DefaultZoom);
        zoom = 100.f;
    }
    prefs->defaultZoomFloat = zoom;
    ReportIf(!IsValidZoom(prefs->defaultZoomFloat));
    constexpr int kNoDisplayMode = -1;
    int mode = (int)DisplayModeFromString(prefs->DefaultDisplayMode, (DisplayMode)kNoDisplayMode);
    if (mode == kNoDisplayMode) {
        WarnInvalidValue("DefaultDisplayMode", prefs->DefaultDisplayMode);
        mode = (int)DisplayMode::Automatic;
    }
    prefs->defaultDisplayModeEnum = mode;

    AgeOpenCounts(prefs, currentWeek);
    CleanZoomLevels(prefs->ZoomLevels);

    ClampMargins(prefs->FixedPageUI.WindowMargin, prefs->FixedPageUI.PageSpacing);
    ClampMargins(prefs->ComicBookUI.WindowMargin, prefs->ComicBookUI.PageSpacing);
    ClampAtLeastZero(&prefs->SidebarDx);
    ClampAtLeastZero(&prefs->TocDy);
    ClampAtLeastZero(&prefs->TreeFontSize);
    prefs->TabWidth = std::max(prefs->TabWidth, kMinTabWidth);
    if (prefs->ToolbarSize == 0) {
        prefs->ToolbarSize = kDefaultToolbarSize;
    }
    prefs->ToolbarSize = std::clamp(prefs->ToolbarSize, kMinToolbarSize, kMaxToolbarSize);
    prefs->Annotations.FreeTextOpacity = std::clamp(prefs->Annotations.FreeTextOpacity, 0, 100);
    if (!prefs->TreeFontName) {
        prefs->TreeFontName = str::Dup("automatic");
    }
}

// a top-level key of the text names a setting
static bool HasKnownSetting(const SettingsNode* root) {
    const StructInfo& info = gGlobalPrefsInfo;
    for (const SettingsEntry& e : root->entries) {
        const char* name = info.fieldNames;
        for (int i = 0; i < info.fieldCount; i++) {
            if (*name && str::EqI(e.key, name)) {
                return true;
            }
            name += str::Len(name) + 1;
        }
    }
    return false;
}

static bool IsUtf16Text(const ByteSlice& data) {
    return data.size >= 2 && ((data.d[0] == 0xFF && data.d[1] == 0xFE) || (data.d[0] == 0xFE && data.d[1] == 0xFF));
}

// Zero bytes are never in a text our writer makes (a file cut short by a
// crash often ends in them, a careless program may put one into a line):
// they are dropped, so that the text around them reads as it was written,
// and the line they stood in is never cut in two. Returns whether there
// were any.
static bool DropZeroBytes(ByteSlice& data) {
    if (!data.d || IsUtf16Text(data)) {
        return false;
    }
    size_t kept = 0;
    for (size_t i = 0; i < data.size; i++) {
        if (data.d[i] != 0) {
            data.d[kept++] = data.d[i];
        }
    }
    bool found = kept < data.size;
    // the text ends at a zero, as read
    memset(data.d + kept, 0, data.size - kept);
    data.size = kept;
    return found;
}

// a text that is not blank and has no setting we know (another program's
// file); a section of another version before the settings ends at the first
// of them, as the settings are read
static bool IsNotSettingsText(const ByteSlice& data) {
    SettingsNode* root = ParseStructTextAsWritten(&gGlobalPrefsInfo, (const char*)data.d);
    bool known = root && HasKnownSetting(root);
    delete root;
    return !known && !str::IsWhitespaceOnly((const char*)data.d);
}

char* GetCorruptSettingsCopyPathTemp(int n) {
    const char* name = n == 0 ? "Tessary-settings-corrupt.txt" : str::FormatTemp("Tessary-settings-corrupt-%d.txt", n);
    return PathInAppDataDir(name);
}

// Copies the file to the first free "-corrupt" name; why says what is wrong
// with it. A copy of the same bytes kept before is enough. Returns the path
// of a copy made now, null when none was (kept before, or it failed).
static char* KeepCorruptCopyTemp(const char* path, const ByteSlice& data, const char* why) {
    for (int n = 0; n < kMaxCorruptCopies; n++) {
        char* copyPath = GetCorruptSettingsCopyPathTemp(n);
        if (file::Exists(copyPath)) {
            ByteSlice kept = file::ReadFile(copyPath);
            bool same = kept.size == data.size && memcmp(kept.d, data.d, data.size) == 0;
            free(kept.d);
            if (same) {
                logf("LoadSettings: '%s' %s, already kept as '%s'\n", path, why, copyPath);
                return nullptr;
            }
            continue;
        }
        bool ok = file::Copy(copyPath, path, true);
        logf("LoadSettings: '%s' %s, %s '%s'\n", path, why, ok ? "kept it as" : "failed to copy it to", copyPath);
        return ok ? copyPath : nullptr;
    }
    logf("LoadSettings: '%s' %s and no copy name is free\n", path, why);
    return nullptr;
}

// UI thread: what the user was told of the settings in this run
static StrVec gToldSettingsWarnings;

void ShowSettingsWarning(const char* msg) {
    // each is told once: a reload of the same file tells nothing new
    if (gToldSettingsWarnings.Contains(msg)) {
        logf("%s\n", msg);
        return;
    }
    gToldSettingsWarnings.Append(msg);
    if (gSettingsHooks.showWarning) {
        gSettingsHooks.showWarning(msg);
    } else {
        logf("%s\n", msg);
    }
}

void ForgetToldSettingsWarnings() {
    gToldSettingsWarnings.Reset();
}

// Before anything of this run is written over it, a file that could not be
// read whole is kept as it was, and the user is told once where.
static void KeepUnreadableFile(const char* path, const ByteSlice& data, const char* why) {
    char* copyPath = KeepCorruptCopyTemp(path, data, why);
    if (copyPath) {
        ShowSettingsWarning(str::FormatTemp(
            GetTranslation("Tessary could not read all of its settings file. What it could read is kept; the file as "
                           "it was is saved as %s"),
            copyPath));
    }
}

// the path of every plain entry under node ("key/key/..." in lower case)
static void AppendEntryPaths(const SettingsNode* node, const char* prefix, StrVec& paths) {
    for (const SettingsEntry& e : node->entries) {
        char* path = str::JoinTemp(prefix, "/", e.key ? e.key : "");
        str::ToLowerInPlace(path);
        if (e.child) {
            AppendEntryPaths(e.child, path, paths);
        } else {
            paths.Append(path);
        }
    }
}

// the entries as the text itself places them (a section header that names
// no block of the settings takes no entry of the top level)
static StrVec EntryPathsOf(const char* text) {
    StrVec paths;
    SettingsNode* root = ParseStructTextAsWritten(&gGlobalPrefsInfo, text);
    if (root) {
        AppendEntryPaths(root, "", paths);
    }
    delete root;
    paths.Sort();
    return paths;
}

// "/filestates//<key>" of each view-state key of a history entry: while the
// state is not remembered per document, the save leaves them out by choice
static StrVec ViewStatePathsOfHistory() {
    StrVec paths;
    const char* name = gFileStateInfo.fieldNames;
    for (int i = 0; i < gFileStateInfo.fieldCount; i++) {
        if (i >= kFileStateKeysWithoutViewState) {
            char* path = str::JoinTemp("/filestates", "//", name);
            str::ToLowerInPlace(path);
            paths.Append(path);
        }
        name += str::Len(name) + 1;
    }
    return paths;
}

// True when some entry of the file's text is not in the text the loaded
// settings will be written as (a file cut short loses its open block, an
// entry the reader could not use is dropped): the next save would lose it.
// The view state of history entries, which the user chose not to keep,
// is no loss.
static bool LosesEntriesOnSave(GlobalPrefs* prefs, const char* fileText) {
    ByteSlice written = SerializeGlobalPrefs(prefs, fileText);
    StrVec had = EntryPathsOf(fileText);
    if (!prefs->RememberStatePerDocument) {
        StrVec dropped = ViewStatePathsOfHistory();
        StrVec rest;
        for (char* path : had) {
            bool isViewState = false;
            for (char* viewStatePath : dropped) {
                // a compact record's or a list's parts lie below its key
                isViewState = isViewState || str::Eq(path, viewStatePath) ||
                              (str::StartsWith(path, viewStatePath) && path[str::Len(viewStatePath)] == '/');
            }
            if (!isViewState) {
                rest.Append(path);
            }
        }
        had = rest;
    }
    StrVec kept = EntryPathsOf((const char*)written.d);
    free(written.d);
    // both sorted: every path of the file must be matched by one kept
    int k = 0;
    for (char* path : had) {
        while (k < kept.Size() && strcmp(kept[k], path) < 0) {
            k++;
        }
        if (k == kept.Size() || !str::Eq(kept[k], path)) {
            logf("LoadSettings: the entry '%s' would not be saved again\n", path);
            return true;
        }
        k++;
    }
    return false;
}

// UI thread: a hash of the text the file held when last loaded or saved.
// The file's time alone cannot tell another program's write from ours: the
// system's clock for file times moves in steps of milliseconds, and a write
// right after ours can leave the same time.
static u32 gSettingsKnownTextHash = 0;

static u32 SettingsTextHash(ByteSlice text) {
    return MurmurHash2(text.d, text.size);
}

// the hash of what the file holds now (a missing file: of no text)
static u32 SettingsFileHash(const char* path) {
    ByteSlice data = file::ReadFile(path);
    u32 hash = SettingsTextHash(data);
    free(data.d);
    return hash;
}

static bool IsReadOnlyFile(const char* path) {
    DWORD attrs = file::GetAttributes(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY);
}

// the text SaveSettings would write, without this run's overrides
static ByteSlice SerializeForSave(GlobalPrefs* prefs, const char* prevText) {
    if (gRunOverrideHooks.putFileValues) {
        gRunOverrideHooks.putFileValues(prefs);
    }
    ByteSlice text = SerializeGlobalPrefs(prefs, prevText);
    if (gRunOverrideHooks.putOverrides) {
        gRunOverrideHooks.putOverrides(prefs);
    }
    return text;
}

// Another program may hold the file for a moment (a backup, a virus
// scanner, an editor or a second instance reading it): a load or a save
// tries a few times, each pause twice the one before (about 1.3 s in all),
// before it goes on without the file. A busy machine stretches "a moment"
// well past the 80 ms that five tries 20 ms apart covered.
constexpr int kSettingsIoAttempts = 7;
constexpr DWORD kSettingsIoFirstRetryMs = 20;

static DWORD SettingsIoPauseMs(int attempt) {
    return kSettingsIoFirstRetryMs << (attempt - 1);
}

// the file holds bytes (its size, read without opening it)
static bool FileHasBytes(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA fad{};
    if (!GetFileAttributesExW(ToWStrTemp(path), GetFileExInfoStandard, &fad)) {
        return false;
    }
    return !(fad.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (fad.nFileSizeHigh != 0 || fad.nFileSizeLow != 0);
}

// The file as it is now: empty when there is none or it is empty. A file
// that holds bytes but cannot be read is waited for (when wait is set);
// *unreadable tells that it still could not be read.
static ByteSlice ReadSettingsFile(const char* path, bool wait, bool* unreadable) {
    for (int attempt = 1;; attempt++) {
        ByteSlice text = file::ReadFile(path);
        *unreadable = !text.d && FileHasBytes(path);
        if (!*unreadable || !wait || attempt == kSettingsIoAttempts) {
            if (*unreadable) {
                logf("ReadSettingsFile: '%s' cannot be read\n", path);
            }
            return text;
        }
        logf("ReadSettingsFile: '%s' cannot be read now, attempt %d\n", path, attempt);
        Sleep(SettingsIoPauseMs(attempt));
    }
}

// the file as it is now, for the text of a save; zero bytes dropped as the
// load drops them
static ByteSlice ReadPrevSettingsText(const char* path, bool* unreadable) {
    ByteSlice text = ReadSettingsFile(path, true, unreadable);
    DropZeroBytes(text);
    return text;
}

// --- a file that could not be read
//
// Another program may hold the file past every wait (a backup or sync tool
// working through the folder). The run then goes on with the defaults and
// the user is told; nothing is written over the file until it was read,
// and a timer tries to read it again: once it can, it is read as after
// another program's change, and what this run did meanwhile (documents
// opened) joins it.

namespace {
// UI thread: the file holds bytes that the last load could not read
bool gSettingsFileUnread = false;
UINT_PTR gUnreadRetryTimer = 0;
// UI thread: the session of a file first read after the start, which this
// run did not restore; written again while this run has none of its own
SmallArray<SessionData*>* gUnrestoredSession = nullptr;
bool gStartedUnread = false;
} // namespace

constexpr DWORD kUnreadRetryMs = 1000;

static void CALLBACK OnUnreadRetryTimer(HWND, UINT, UINT_PTR, DWORD) {
    char* path = GetSettingsPathTemp();
    bool unreadable = false;
    ByteSlice data = ReadSettingsFile(path, false, &unreadable);
    free(data.d);
    if (unreadable) {
        return;
    }
    KillTimer(nullptr, gUnreadRetryTimer);
    gUnreadRetryTimer = 0;
    logf("LoadSettings: '%s' can be read now\n", path);
    ReloadSettings();
}

static void NoteSettingsFileUnread(const char* path, bool unread) {
    gSettingsFileUnread = unread;
    if (!unread) {
        if (gUnreadRetryTimer) {
            KillTimer(nullptr, gUnreadRetryTimer);
            gUnreadRetryTimer = 0;
        }
        return;
    }
    ShowSettingsWarning(str::FormatTemp(
        GetTranslation("Tessary could not read its settings file %s: another program may be using it. Tessary "
                       "runs with the default settings and leaves the file as it is until it can read it."),
        path));
    if (!gUnreadRetryTimer) {
        gUnreadRetryTimer = SetTimer(nullptr, 0, kUnreadRetryMs, OnUnreadRetryTimer);
    }
}

// UI thread: told once a run, when the file is read-only at a load or a
// write of it fails
static void TellSettingsNotWritable(const char* path) {
    ShowSettingsWarning(str::FormatTemp(
        GetTranslation("Tessary cannot write its settings file %s: changes to the settings will not be kept."),
        path));
}

static void TellSettingsNotWritableTask(char* path) {
    TellSettingsNotWritable(path);
    str::Free(path);
}

// The history entries of this run (documents opened while the file was
// not read) join those of the file; an entry the file has is the file's.
static void JoinCarriedFileStates(GlobalPrefs* prefs, SmallArray<FileState*>* carried) {
    if (!carried) {
        return;
    }
    for (FileState* fs : *carried) {
        bool known = false;
        for (FileState* had : *prefs->FileStates) {
            known = known || (fs->FilePath && had->FilePath && str::EqI(fs->FilePath, had->FilePath));
        }
        if (known) {
            DeleteFileState(fs);
        } else {
            prefs->FileStates->Append(fs);
        }
    }
    delete carried;
}

static void WarnInvalidValues(const StrVec& invalid) {
    for (int i = 0; i + 1 < invalid.Size(); i += 2) {
        WarnInvalidValue(invalid[i], invalid[i + 1]);
    }
}

// Builds gGlobalPrefs from data (owned; the file's bytes, or none).
// unreadable: the file holds bytes that could not be read, so data is
// empty. carried: history entries of this run to keep (owned), or null.
static bool LoadSettingsFrom(const char* path, ByteSlice data, bool unreadable,
                             SmallArray<FileState*>* carried) {
    i64 start = TimeStampNow();
    gSettingsKnownTextHash = SettingsTextHash(data);
    // the copy keeps the bytes as they were
    ByteSlice original = data.d ? ByteSlice((u8*)MemDup(data.d, data.size, 2), data.size) : ByteSlice();
    bool hadZeros = DropZeroBytes(data);
    SettingsReadReport report;
    gGlobalPrefs = ParseGlobalPrefs((const char*)data.d, &report);
    if (ReportIf(!gGlobalPrefs)) {
        free(data.d);
        free(original.d);
        DeleteFileStates(carried);
        return false;
    }
    // compared before anything of this run changes the settings: an entry
    // lost or changed keeps the file as it was, and the user is told
    if (data.d) {
        const char* why = nullptr;
        if (IsNotSettingsText(data)) {
            why = "is not a settings file";
        } else if (hadZeros || report.text.dropped || report.text.reencoded) {
            why = "is damaged";
        } else if (report.invalidValues.Size() > 0) {
            why = "has values that cannot be used";
        } else if (LosesEntriesOnSave(gGlobalPrefs, (const char*)data.d)) {
            why = "has entries that would be lost";
        }
        if (why) {
            KeepUnreadableFile(path, original, why);
        }
    }
    WarnInvalidValues(report.invalidValues);
    free(original.d);
    free(data.d);
    GlobalPrefs* prefs = gGlobalPrefs;
    prefs->lastPrefUpdate = file::GetModificationTime(path);
    JoinCarriedFileStates(prefs, carried);
    NoteSettingsFileUnread(path, unreadable);
    NormalizeLoadedPrefs(prefs, GetWeeksSince2011());
    ForgetUiFonts();
    if (gSettingsHooks.afterLoad) {
        gSettingsHooks.afterLoad(prefs);
    }
    if (!file::Exists(path)) {
        // the first start writes a complete file
        SaveSettings();
    } else if (!unreadable && IsReadOnlyFile(path) && HasPermission(Perm::SavePreferences)) {
        TellSettingsNotWritable(path);
    }
    logf("LoadSettings('%s') took %.2f ms\n", path, ElapsedMs(start));
    return true;
}

bool LoadSettings() {
    if (ReportIf(gGlobalPrefs)) {
        return false;
    }
    char* path = GetSettingsPathTemp();
    bool unreadable = false;
    ByteSlice data = ReadSettingsFile(path, true, &unreadable);
    gStartedUnread = unreadable;
    return LoadSettingsFrom(path, data, unreadable, nullptr);
}

static bool WriteSettingsText(const char* path, const ByteSlice& text) {
    if (!dir::CreateForFile(path)) {
        return false;
    }
    for (int attempt = 1;; attempt++) {
        if (file::WriteFile(path, text)) {
            return true;
        }
        if (attempt == kSettingsIoAttempts) {
            return false;
        }
        logf("SaveSettings: '%s' cannot be written now, attempt %d\n", path, attempt);
        Sleep(SettingsIoPauseMs(attempt));
    }
}

static void OnSettingsFileChanged();

// --- writing the file, one write after the other
//
// A write goes through a new file renamed over the old one and waits for the
// disk: 3-150 ms under Wine on a busy machine. The saves made while the user
// works (an open, a tab's close) give their text to a worker instead; the
// others write at once. Either way the writes never interleave and land in
// the order their texts were made, a text still waiting for the worker is
// replaced by a newer one, and the end of the run writes what still waits.

namespace {

// one text of ours for the file
struct SettingsWrite {
    char* path = nullptr; // owned
    ByteSlice text;       // owned
    int generation = 0;
};

// held for each write and while a writer takes the waiting text, so that
// the texts reach the file in the order they were made
CRITICAL_SECTION gSettingsWriteMutex;
// held only to hand over the waiting text: making a text never waits for
// the disk
CRITICAL_SECTION gSettingsQueueMutex;
bool gSettingsWriteMutexesReady = false;
// under gSettingsQueueMutex: the newest text given to the worker and not
// yet taken, and whether the worker runs
SettingsWrite gQueuedSettingsWrite;
bool gSettingsWorkerRuns = false;

// UI thread: the number of the last text made for the file and a copy of
// it, the text the file will hold once the writes end
int gSettingsMadeGeneration = 0;
ByteSlice gSettingsMadeText;
// the number of the last text in the file (or given up); any thread
int gSettingsWrittenGeneration = 0;
// UI thread: the number of the text whose modification time the prefs keep
int gSettingsNotedGeneration = 0;

// what a finished write tells the UI thread
struct SettingsWritten {
    int generation = 0;
    FILETIME modified{};
    u32 textHash = 0;
};

} // namespace

// UI thread, before the first write (the first load saves before any
// worker can run)
static void InitSettingsWriteMutexes() {
    if (!gSettingsWriteMutexesReady) {
        InitializeCriticalSection(&gSettingsWriteMutex);
        InitializeCriticalSection(&gSettingsQueueMutex);
        gSettingsWriteMutexesReady = true;
    }
}

static void FreeSettingsWrite(SettingsWrite& w) {
    str::FreePtr(&w.path);
    free(w.text.d);
    w.text = {};
}

// the waiting text, taken from the queue (none: a null path)
static SettingsWrite TakeQueuedSettingsWrite() {
    EnterCriticalSection(&gSettingsQueueMutex);
    SettingsWrite w = gQueuedSettingsWrite;
    gQueuedSettingsWrite = SettingsWrite();
    LeaveCriticalSection(&gSettingsQueueMutex);
    return w;
}

// UI thread: the prefs keep the time of our newest write, which tells a
// change notice of our own write from another program's
static void NoteSettingsWritten(const SettingsWritten& done) {
    if (done.generation < gSettingsNotedGeneration) {
        return;
    }
    gSettingsNotedGeneration = done.generation;
    gSettingsKnownTextHash = done.textHash;
    if (gGlobalPrefs) {
        gGlobalPrefs->lastPrefUpdate = done.modified;
    }
}

static void NoteSettingsWrittenTask(SettingsWritten* done) {
    NoteSettingsWritten(*done);
    delete done;
}

// the user learns of a write that failed on the UI thread
static void TellNotWritableFrom(const char* path, bool onUiThread) {
    if (onUiThread) {
        TellSettingsNotWritable(path);
    } else {
        uitask::Post(MkFnCallback(TellSettingsNotWritableTask, str::Dup(path)), "TaskSettingsNotWritable");
    }
}

// Writes one text under gSettingsWriteMutex; any thread. The change notices
// of the file are ignored meanwhile; onUiThread tells whether the prefs may
// be told of it at once or through a UI task, which then runs before any
// change notice that follows.
static bool WriteSettingsNow(const SettingsWrite& w, bool onUiThread) {
    i64 start = TimeStampNow();
    bool ok = false;
    if (IsReadOnlyFile(w.path)) {
        // the user's way of keeping the settings as they are; the write goes
        // through a rename, which would replace even a read-only file
        logf("SaveSettings: '%s' is read-only, not saving\n", w.path);
        AtomicIntExchange(&gSettingsWrittenGeneration, w.generation);
        TellNotWritableFrom(w.path, onUiThread);
        return false;
    }
    if (gWatchedSettingsFile) {
        FileWatcherSetIgnore(gWatchedSettingsFile, true);
    }
    ok = WriteSettingsText(w.path, w.text);
    SettingsWritten done{w.generation, {}, SettingsTextHash(w.text)};
    if (ok) {
        done.modified = file::GetModificationTime(w.path);
        if (onUiThread) {
            NoteSettingsWritten(done);
        } else {
            uitask::Post(MkFnCallback(NoteSettingsWrittenTask, new SettingsWritten(done)), "TaskSettingsWritten");
        }
    } else {
        logf("SaveSettings: failed to write '%s'\n", w.path);
        TellNotWritableFrom(w.path, onUiThread);
    }
    AtomicIntExchange(&gSettingsWrittenGeneration, w.generation);
    if (gWatchedSettingsFile) {
        FileWatcherSetIgnore(gWatchedSettingsFile, false);
        // another program's write while ours was ignored would otherwise
        // never be read: its change was reported inside the ignored span.
        // So too when our write failed: the file then still holds theirs.
        bool theirs = !ok || !FileTimeEq(file::GetModificationTime(w.path), done.modified) ||
                      SettingsFileHash(w.path) != done.textHash;
        if (theirs) {
            logf("SaveSettings: '%s' changed again meanwhile, reading it back\n", w.path);
            OnSettingsFileChanged();
        }
    }
    logf("SaveSettings: %s '%s' in %.2f ms%s\n", ok ? "wrote" : "did not write", w.path, ElapsedMs(start),
         onUiThread ? "" : " (worker)");
    return ok;
}

// the worker: writes the waiting texts until none waits
static void SettingsWriterThread() {
    for (;;) {
        EnterCriticalSection(&gSettingsWriteMutex);
        SettingsWrite w = TakeQueuedSettingsWrite();
        if (!w.path) {
            EnterCriticalSection(&gSettingsQueueMutex);
            // a text queued after the take above finds the worker running
            bool more = gQueuedSettingsWrite.path != nullptr;
            gSettingsWorkerRuns = more;
            LeaveCriticalSection(&gSettingsQueueMutex);
            LeaveCriticalSection(&gSettingsWriteMutex);
            if (more) {
                continue;
            }
            return;
        }
        WriteSettingsNow(w, false);
        LeaveCriticalSection(&gSettingsWriteMutex);
        FreeSettingsWrite(w);
    }
}

static void StartSettingsWriterThread() {
    HANDLE h = StartThread(MkFnCallback(SettingsWriterThread));
    if (h) {
        CloseHandle(h);
        return;
    }
    // no thread: the text is written here, as it would have been before
    log("SaveSettings: no thread for the write, writing it now\n");
    EnterCriticalSection(&gSettingsQueueMutex);
    gSettingsWorkerRuns = false;
    LeaveCriticalSection(&gSettingsQueueMutex);
    FinishSettingsWrites();
}

// UI thread: w (owned) goes to the file now, after a write under way, or on
// the worker
static bool WriteSettingsInTurn(SettingsWrite w, bool inBackground) {
    InitSettingsWriteMutexes();
    if (!inBackground) {
        EnterCriticalSection(&gSettingsWriteMutex);
        // a text still waiting for the worker is older than this one
        SettingsWrite older = TakeQueuedSettingsWrite();
        FreeSettingsWrite(older);
        bool ok = WriteSettingsNow(w, true);
        LeaveCriticalSection(&gSettingsWriteMutex);
        FreeSettingsWrite(w);
        return ok;
    }
    EnterCriticalSection(&gSettingsQueueMutex);
    SettingsWrite older = gQueuedSettingsWrite;
    gQueuedSettingsWrite = w;
    bool start = !gSettingsWorkerRuns;
    gSettingsWorkerRuns = true;
    LeaveCriticalSection(&gSettingsQueueMutex);
    FreeSettingsWrite(older);
    if (start) {
        StartSettingsWriterThread();
    }
    return true;
}

static bool IsSettingsWritePending() {
    return AtomicIntGet(&gSettingsWrittenGeneration) < gSettingsMadeGeneration;
}

void FinishSettingsWrites() {
    if (!gSettingsWriteMutexesReady) {
        return;
    }
    EnterCriticalSection(&gSettingsWriteMutex);
    SettingsWrite w = TakeQueuedSettingsWrite();
    if (w.path) {
        WriteSettingsNow(w, true);
    }
    LeaveCriticalSection(&gSettingsWriteMutex);
    FreeSettingsWrite(w);
}

// the text of the file that a new text keeps the unknown keys of: the text
// our writes still under way leave in it, else the file as it is
static ByteSlice SettingsTextBeforeSave(const char* path, bool* unreadable) {
    *unreadable = false;
    if (IsSettingsWritePending()) {
        return {(u8*)str::Dup((const char*)gSettingsMadeText.d, gSettingsMadeText.size), gSettingsMadeText.size};
    }
    return ReadPrevSettingsText(path, unreadable);
}

// the text to save: a session the file held that this run never restored
// is written again, its windows first, then those of this run: what this
// run opened never takes the place of the session the user had
static ByteSlice MakeSettingsText(GlobalPrefs* prefs, const char* prevText) {
    SmallArray<SessionData*>* ownSession = prefs->SessionData;
    // the records stay owned by the two lists
    SmallArray<SessionData*> both;
    bool keepUnrestored = gUnrestoredSession && gUnrestoredSession->len > 0;
    if (keepUnrestored) {
        both.Append(gUnrestoredSession->els, gUnrestoredSession->len);
        if (ownSession) {
            both.Append(ownSession->els, ownSession->len);
        }
        prefs->SessionData = &both;
    }
    ByteSlice text = SerializeForSave(prefs, prevText);
    prefs->SessionData = ownSession;
    return text;
}

static bool SaveSettingsWith(bool inBackground) {
    if (gDontSaveSettings) {
        log("SaveSettings: skipped, saving is switched off\n");
        return false;
    }
    if (!HasPermission(Perm::SavePreferences)) {
        return false;
    }
    GlobalPrefs* prefs = gGlobalPrefs;
    if (ReportIf(!prefs)) {
        return false;
    }
    if (gSettingsFileUnread) {
        // what the file holds was never read: this run's text would erase it
        log("SaveSettings: the settings file was not read, not writing over it\n");
        return false;
    }
    log("SaveSettings\n");
    i64 start = TimeStampNow();
    if (gSettingsHooks.collectState) {
        ResetSessionData(prefs->SessionData);
        gSettingsHooks.collectState(prefs);
    }
    // the saved history keeps what the next run needs, never without bound
    gFileHistory.Purge(!prefs->RememberStatePerDocument);
    str::ReplaceWithCopy(&prefs->DefaultDisplayMode, DisplayModeToString((DisplayMode)prefs->defaultDisplayModeEnum));
    ZoomToString(&prefs->DefaultZoom, prefs->defaultZoomFloat, nullptr);

    char* path = GetSettingsPathTemp();
    bool prevUnreadable = false;
    ByteSlice prevText = SettingsTextBeforeSave(path, &prevUnreadable);
    if (prevUnreadable) {
        // its keys of other versions would be lost: the next save tries again
        logf("SaveSettings: '%s' cannot be read, not written this time\n", path);
        free(prevText.d);
        return false;
    }
    ByteSlice text = MakeSettingsText(prefs, (const char*)prevText.d);
    bool same = text.size == prevText.size && (text.size == 0 || memcmp(text.d, prevText.d, text.size) == 0);
    free(prevText.d);
    if (ReportIf(text.size == 0)) {
        free(text.d);
        return false;
    }
    if (same) {
        free(text.d);
        if (!inBackground) {
            // the same text may still wait for the worker, or be under way:
            // a save made at once returns with it on disk
            FinishSettingsWrites();
        }
        return true;
    }
    free(gSettingsMadeText.d);
    gSettingsMadeText = {(u8*)str::Dup((const char*)text.d, text.size), text.size};
    SettingsWrite w;
    w.path = str::Dup(path);
    w.text = text;
    w.generation = ++gSettingsMadeGeneration;
    logf("SaveSettings: text made in %.2f ms\n", ElapsedMs(start));
    return WriteSettingsInTurn(w, inBackground);
}

bool SaveSettings() {
    return SaveSettingsWith(false);
}

void SaveSettingsInBackground() {
    SaveSettingsWith(true);
}

void FreeSettings() {
    DeleteGlobalPrefs(gGlobalPrefs);
    gGlobalPrefs = nullptr;
}

// our own write (or the file as we last read it): one under way, or the
// file's time and text are the ones it left
static bool IsOwnSettingsWrite(const char* path) {
    if (gSettingsFileUnread) {
        // nothing of ours is in it: every change is read
        return false;
    }
    if (IsSettingsWritePending()) {
        return true;
    }
    if (!gGlobalPrefs || !FileTimeEq(file::GetModificationTime(path), gGlobalPrefs->lastPrefUpdate)) {
        return false;
    }
    return SettingsFileHash(path) == gSettingsKnownTextHash;
}

bool ReloadSettings() {
    char* path = GetSettingsPathTemp();
    if (!file::Exists(path)) {
        return false;
    }
    if (IsOwnSettingsWrite(path)) {
        return true;
    }
    bool unreadable = false;
    ByteSlice data = ReadSettingsFile(path, false, &unreadable);
    if (unreadable) {
        // the settings in use stay: a later notice (or the timer of a file
        // never read) reads it
        free(data.d);
        return false;
    }
    char* prevLang = str::DupTemp(gGlobalPrefs ? gGlobalPrefs->UiLanguage : nullptr);
    bool prevShowToolbar = gGlobalPrefs && gGlobalPrefs->ShowToolbar;
    if (gSettingsHooks.beforeFree) {
        gSettingsHooks.beforeFree();
    }
    // the first read of a file that could not be read: the documents this
    // run opened meanwhile join its history
    bool firstRead = gSettingsFileUnread;
    SmallArray<FileState*>* carried = nullptr;
    if (firstRead && gGlobalPrefs) {
        carried = gGlobalPrefs->FileStates;
        gGlobalPrefs->FileStates = new SmallArray<FileState*>();
    }
    FreeSettings();
    bool ok = LoadSettingsFrom(path, data, false, carried);
    if (ReportIf(!ok || !gGlobalPrefs)) {
        return false;
    }
    if (firstRead && gStartedUnread) {
        // the session this run did not restore is kept for the next start
        gStartedUnread = false;
        if (gUnrestoredSession) {
            ResetSessionData(gUnrestoredSession);
            delete gUnrestoredSession;
        }
        gUnrestoredSession = gGlobalPrefs->SessionData;
        gGlobalPrefs->SessionData = new SmallArray<SessionData*>();
    }
    if (gRunOverrideHooks.reapply) {
        // the command line's overrides hold for the whole run
        gRunOverrideHooks.reapply(gGlobalPrefs);
    }
    if (!str::Eq(prevLang, gGlobalPrefs->UiLanguage)) {
        // the windows relabel themselves in afterReload
        SetCurrentLangByCode(gGlobalPrefs->UiLanguage);
    }
    if (gSettingsHooks.afterReload) {
        gSettingsHooks.afterReload(prevLang, prevShowToolbar);
    }
    return true;
}

namespace {
// UI thread: the timer of a reload that waits for the other writer, and
// how often it found the file unreadable
UINT_PTR gReloadTimer = 0;
int gReloadTriesFailed = 0;
} // namespace

// Another writer may not be done yet: the file is read once it can be read
// and is not empty, tried again a few times. The tries wait on a thread
// timer, never in a sleep: the window answers meanwhile.
static void CALLBACK OnReloadSettingsTimer(HWND, UINT, UINT_PTR, DWORD) {
    char* path = GetSettingsPathTemp();
    ByteSlice data = file::ReadFile(path);
    bool readable = data.size > 0;
    free(data.d);
    if (!readable) {
        logf("ReloadSettings: failed to load '%s', i=%d\n", path, gReloadTriesFailed);
        if (++gReloadTriesFailed < kReloadTries) {
            return;
        }
    }
    KillTimer(nullptr, gReloadTimer);
    gReloadTimer = 0;
    if (readable) {
        ReloadSettings();
    }
}

// A change notice. Our own writes are known at once; only another
// program's change waits for the file to be readable.
static void ReloadSettingsTask() {
    char* path = GetSettingsPathTemp();
    if (gReloadTimer || !file::Exists(path) || IsOwnSettingsWrite(path)) {
        return;
    }
    gReloadTriesFailed = 0;
    gReloadTimer = SetTimer(nullptr, 0, kReloadTryDelayMs, OnReloadSettingsTimer);
    if (!gReloadTimer) {
        ReloadSettings();
    }
}

// on the watcher's thread, or the writer's: the reload runs on the UI thread
static void OnSettingsFileChanged() {
    uitask::Post(MkFnCallback(ReloadSettingsTask), "TaskReloadSettings");
}

void StartWatchingSettingsFile() {
    if (!HasPermission(Perm::SavePreferences)) {
        return;
    }
    if (ReportIf(gWatchedSettingsFile)) {
        return;
    }
    gWatchedSettingsFile = FileWatcherSubscribe(GetSettingsPathTemp(), MkFnCallback(OnSettingsFileChanged));
}

void StopWatchingSettingsFile() {
    // the end of the run: what waits for the writer is written first, while
    // its change notices are still ignored
    FinishSettingsWrites();
    FileWatcherUnsubscribe(gWatchedSettingsFile);
    gWatchedSettingsFile = nullptr;
}
