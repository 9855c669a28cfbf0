#include "app/startup/ModeSeams.h"

#include "base/Console.h"
#include "base/DataResource.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "app/devtools/Benchmark.h"
#include "app/devtools/RenderTool.h"
#include "base/Path.h"
#include "core/AppDataDir.h"
#include "core/FileHistory.h"
#include "base/DirIter.h"
#include "base/StrVec.h"
#include "view/Thumbnails.h"
#include "app/crash/CrashHandler.h"
#include "core/SettingsFile.h"
#include "app/startup/Flags.h"
#include "app/update/UpdateCheck.h"

static int NotAvailable(const char* mode) {
    logf("%s: not available in this build\n", mode);
    return kExitCodeModeNotAvailable;
}

// the crash files and the symbols folder share one folder per build kind,
// version and processor width inside the data folder
void InstallCrashHandler() {
    char* symDir = str::Dup(GetCrashInfoDirTemp());
    char* dumpPath = path::JoinTemp(symDir, kCrashDumpFileName);
    char* textPath = path::JoinTemp(symDir, kCrashTextFileName);
    InstallCrashHandler(dumpPath, textPath, symDir, PathInAppDataDir(kSettingsFileName));
    str::Free(symDir);
}

// the store installer runs the installer silently
int RunStoreInstaller(Flags& flags) {
    flags.silent = true;
    return RunInstaller(flags);
}

// RunInstaller and RunUninstaller live in app/installer.

// RunPreviewPipeServer, RunIFilterPipeServer and RunTestPreviewPipe live
// in app/pipes.

// the installer's payload is data resource 1; this build carries none
constexpr int kInstallerPayloadResourceId = 1;

bool HasInstallerPayload() {
    static DataResourceCache cache;
    return LockDataResource(kInstallerPayloadResourceId, &cache);
}

int RunRenderTool(Flags& flags) {
    if (flags.showConsole) {
        AttachOrAllocConsole();
        RedirectStdHandlesToConsole();
    }
    return RenderPageOfFiles(flags.fileNames, flags.pageNumber, flags.startZoom);
}

bool ParseToolPageRanges(const char* text, SmallArray<BenchPageRange>& ranges) {
    SmallArray<PageRange> parsed;
    if (!ParsePageRanges(text, parsed)) {
        return false;
    }
    for (size_t i = 0; i < parsed.Size(); i++) {
        ranges.Append({parsed[i].start, parsed[i].end});
    }
    return true;
}

// pathsToBenchmark holds pairs: a path, then its page ranges, "loadonly" or null
void RunBenchmarks(Flags& flags) {
    StrVec& list = flags.pathsToBenchmark;
    for (int i = 0; i + 1 < list.Size(); i += 2) {
        const char* path = list.At(i);
        const char* spec = list.At(i + 1);
        if (spec && !IsBenchPagesInfo(spec)) {
            logf("RunBenchmarks: '%s' is not a page range or \"loadonly\"\n", spec);
            continue;
        }
        bool loadOnly = spec && str::EqI(spec, "loadonly");
        SmallArray<BenchPageRange> benchRanges;
        if (!loadOnly) {
            ParseToolPageRanges(spec, benchRanges);
        }
        BenchmarkPath(path, benchRanges.Size() > 0 ? &benchRanges : nullptr, loadOnly);
    }
}

PrintFileFn gPrintFileHook = nullptr;

bool PrintCommandLineFile(const char* path, const char* printerName, bool displayErrors, const char* printSettings) {
    if (!gPrintFileHook) {
        logf("PrintFile: printing '%s' is not available in this build\n", path);
        return false;
    }
    return gPrintFileHook(path, printerName, displayErrors, printSettings);
}

// FindRunningInstance, CloseRunningInstanceMarker, SendDdeCommand and
// SendOpenCmdsToRunningInstance live with the DDE server (app/dde)

void (*gDetectExternalViewersHook)() = nullptr;

void DetectExternalViewers() {
    if (gDetectExternalViewersHook) {
        gDetectExternalViewersHook();
    }
}

void CheckForUpdateAutomatic(HWND hwnd) {
    CheckForUpdate(hwnd, true);
}

StartStressTestFn gStartStressTestHook = nullptr;

void StartStressTest(HWND hwnd, Flags& flags) {
    if (!gStartStressTestHook) {
        NotAvailable("StartStressTest");
        return;
    }
    gStartStressTestHook(hwnd, flags);
}

// the documents whose thumbnails the start page may show
constexpr int kThumbnailCacheKeep = 61;

// Matches the thumbnail files against the documents that may show one and
// logs documents without a file; no file is deleted.
void CleanUpThumbnailCache() {
    char* dir = ThumbnailCacheDir();
    if (!dir) {
        return;
    }
    StrVec files;
    DirTraverse walk{dir, true, false, false};
    for (const DirIterEntry* e : walk) {
        if (str::EndsWithI(e->name, ".png")) {
            files.Append(e->filePath);
        }
    }
    if (files.Size() == 0) {
        return;
    }
    SmallArray<FileState*> list;
    gFileHistory.GetByFrequency(list);
    for (int i = 0; i < (int)list.len && i < kThumbnailCacheKeep; i++) {
        char* bmpPath = GetThumbnailPath(list[i]->FilePath);
        int idx = bmpPath ? files.FindI(bmpPath) : -1;
        if (idx < 0) {
            logf("CleanUpThumbnailCache: failed to remove '%s'\n", bmpPath ? bmpPath : "");
            continue;
        }
        files.RemoveAt(idx);
    }
}
