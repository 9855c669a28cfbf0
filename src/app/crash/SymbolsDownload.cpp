// Debug symbols: the check, the download (no symbol server in this build)
// and the debug command that tells the user the outcome in a box.
#include "app/crash/SymbolsDownload.h"

#include "base/BaseUtil.h"
#include "base/ControlUtil.h"
#include "base/File.h"
#include "base/HttpUtil.h"
#include "base/LzsaArchive.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "app/crash/CallStacks.h"
#include "app/crash/CrashHandler.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/frame/MainWindow.h"

// The address of the symbols archive on the maker's server. This build has
// no such server: the address is empty, and a download fails.
static const char* kSymbolsUrl = "";

// The two places are tried independently. A null symDir leaves out the folder, and a program whose
// path does not end in .exe leaves out the file beside it, so with both missing the answer is
// false without touching the disk.
bool AreSymbolsDownloaded(const char* symDir) {
    const char* exe = GetExePathTemp();
    char* exePdb = nullptr;
    if (str::EndsWithI(exe, ".exe")) {
        // Cuts the four characters of ".exe" and appends ".pdb": the 14 characters of
        // C:\bin\app.exe keep their first 10 and become C:\bin\app.pdb.
        exePdb = str::JoinTemp(str::DupTemp(exe, str::Len(exe) - 4), ".pdb", nullptr);
    }
    char* inDir = symDir ? path::JoinTemp(symDir, kSymbolsFileName) : nullptr;
    // The symbols folder wins when both files exist; the choice shows only in the log, as the
    // result is true either way.
    const char* found = inDir && file::Exists(inDir) ? inDir : (exePdb && file::Exists(exePdb) ? exePdb : nullptr);
    if (found) {
        logf("AreSymbolsDownloaded(): exist in '%s', symDir: '%s'\n", found, symDir ? symDir : "");
        return true;
    }
    logf("AreSymbolsDownloaded(): not downloaded, symDir: '%s'\n", symDir ? symDir : "");
    return false;
}

// writes every file of the LzSA archive in data into dir
static bool ExtractSymbols(const u8* data, size_t size, const char* dir) {
    logf("ExtractSymbols: dir '%s', size: %d\n", dir, (int)size);
    lzma::SimpleArchive archive;
    if (!lzma::ParseSimpleArchive(data, size, &archive)) {
        log("ExtractSymbols: ParseSimpleArchive failed\n");
        return false;
    }
    // Files are written in archive order, and the first one that cannot be unpacked or written
    // ends the loop with false. Those written before it stay in dir.
    for (int i = 0; i < archive.filesCount; i++) {
        const char* name = archive.files[i].name;
        logf("ExtractSymbols: file %d is '%s'\n", i, name);
        // Each file is unpacked whole into a heap buffer that this loop owns. It is released
        // before the write result is looked at, so a failed write does not leak it.
        char* uncompressed = lzma::GetFileDataByIdx(&archive, i, nullptr);
        if (!uncompressed) {
            return false;
        }
        char* filePath = path::JoinTemp(dir, name);
        bool ok = file::WriteFile(filePath, ByteSlice((u8*)uncompressed, archive.files[i].uncompressedSize));
        free(uncompressed);
        if (!ok) {
            logf("ExtractSymbols: failed to write '%s'\n", filePath);
            LogLastError();
            return false;
        }
    }
    return true;
}

bool DownloadAndUnzipSymbols() {
    const char* symDir = CrashHandlerSymbolsDir();
    // The folder has to exist before the fetch, because ExtractSymbols writes into it and creates
    // no folder itself.
    if (!symDir || !dir::CreateAll(symDir)) {
        logf("CrashHandlerDownloadSymbols: couldn't create symbols dir '%s'\n", symDir ? symDir : "");
        return false;
    }
    logf("DownloadAndUnzipSymbols: symDir: '%s', url: '%s'\n", symDir, kSymbolsUrl);
    if (!dir::Exists(symDir)) {
        log("DownloadAndUnzipSymbols: exiting because symDir doesn't exist\n");
        return false;
    }
    HttpRsp rsp;
    // no address: this build has no symbol server to ask
    if (str::IsEmpty(kSymbolsUrl) || !HttpGet(kSymbolsUrl, &rsp)) {
        log("DownloadAndUnzipSymbols: couldn't download symbols\n");
        return false;
    }
    if (!HttpRspOk(&rsp)) {
        log("DownloadAndUnzipSymbols: HttpRspOk() returned false\n");
    }
    // The archive is unpacked straight from the response in memory, so no archive file is left
    // behind in the symbols folder.
    if (!ExtractSymbols((const u8*)rsp.data.Get(), rsp.data.Size(), symDir)) {
        log("DownloadAndUnzipSymbols: ExtractSymbols() failed\n");
        return false;
    }
    return true;
}

bool InitializeDbgHelp(bool force) {
    const char* symDir = CrashHandlerSymbolsDir();
    // Without a symbols folder dbghelp is given a null search path. The wide copy belongs to this
    // function and is freed before the result is tested, which covers both returns.
    WCHAR* symPath = symDir ? ToWStr(symDir) : nullptr;
    bool ok = dbghelp::Initialize(symPath, force);
    str::Free(symPath);
    if (!ok) {
        logf("InitializeDbgHelp: dbghelp::Initialize('%s'), force: %d failed\n", symDir ? symDir : "", (int)force);
        return false;
    }
    // A successful set-up alone is not enough: dbghelp can start without finding symbols, and then
    // callers must get false.
    if (!dbghelp::HasSymbols()) {
        logf("InitializeDbgHelp(): dbghelp::HasSymbols(), symPath: '%s' force: %d failed\n", symDir ? symDir : "",
             (int)force);
        return false;
    }
    logf("InitializeDbgHelp(): did initialize ok, symPath: '%s'\n", symDir ? symDir : "");
    return true;
}

// the texts are the developers' own: not translated
static CmdResult OnDownloadSymbols(const CommandContext& ctx) {
    const char* symDir = CrashHandlerSymbolsDir();
    // Each branch puts a heap string here, the fixed texts through Dup, so that the single Free at
    // the end fits them all.
    char* msg;
    if (AreSymbolsDownloaded(symDir)) {
        msg = str::Dup("Symbols were already downloaded");
    } else if (DownloadAndUnzipSymbols()) {
        // symDir cannot be null here: DownloadAndUnzipSymbols reads the same folder and returns
        // true only when there is one.
        msg = str::Format("Downloaded symbols to %s", symDir);
        // Sets dbghelp up again with the new files in place. Its result is only logged, so the box
        // still reports a successful download.
        InitializeDbgHelp(true);
    } else {
        msg = str::Dup("Failed to download symbols");
    }
    MessageBoxWarningW(ctx.win->hwndFrame, ToWStrTemp(msg), L"Downloading symbols");
    str::Free(msg);
    return CmdResult::Done;
}

void InstallDownloadSymbolsCommand() {
    SetCommandHandler(CmdDebugDownloadSymbols, OnDownloadSymbols);
}
