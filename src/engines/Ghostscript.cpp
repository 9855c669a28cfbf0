// Finding Ghostscript and converting PostScript to PDF with it.
#include "engines/EnginePs.h"

#include "base/File.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/RegistryUtil.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "engines/EngineCreate.h"

#include <zlib.h>

DWORD gGhostscriptTimeoutMs = kGhostscriptTimeoutMs;

// the registry keys Ghostscript's installers write, in the order we prefer them
static const char* gGhostscriptProducts[] = {
    "AFPL Ghostscript",
    "Aladdin Ghostscript",
    "GPL Ghostscript",
    "GNU Ghostscript",
};
static const char* gGhostscriptExes[] = {"gswin32c.exe", "gswin64c.exe"};
// subkey names (versions) longer than this end the enumeration of a key
constexpr DWORD kMaxVersionKeyLen = 32;
// the buffer a compressed file is copied through
constexpr int kGunzipBufSize = 12288;
// how long we wait for a terminated Ghostscript to be gone
constexpr DWORD kTerminateWaitMs = 5000;

// --- registry

// appends the names of the key's subkeys
static void AppendSubkeyNames(HKEY root, const char* keyName, REGSAM view, StrVec& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, ToWStrTemp(keyName), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return;
    }
    WCHAR name[kMaxVersionKeyLen];
    for (DWORD i = 0;; i++) {
        DWORD len = kMaxVersionKeyLen;
        if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        out.Append(ToUtf8Temp(name));
    }
    RegCloseKey(key);
}

// the first Ghostscript console program in dir, or null
static char* FindGhostscriptIn(const char* dir) {
    for (const char* exe : gGhostscriptExes) {
        char* path = path::JoinTemp(dir, exe);
        if (file::Exists(path)) {
            return path;
        }
    }
    return nullptr;
}

static char* FindGhostscriptInRegistry() {
    REGSAM views[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
    StrVec versions;
    for (REGSAM view : views) {
        for (const char* product : gGhostscriptProducts) {
            AppendSubkeyNames(HKEY_LOCAL_MACHINE, str::JoinTemp("Software\\", product, nullptr), view, versions);
        }
    }
    versions.SortNatural();
    for (int i = versions.Size() - 1; i >= 0; i--) {
        for (const char* product : gGhostscriptProducts) {
            // the program's own view of the registry, the 32-bit one only
            // where the key or value is missing from it
            char* key = str::FormatTemp("Software\\%s\\%s", product, versions.At(i));
            char* dll = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, key, "GS_DLL");
            if (char* exe = dll ? FindGhostscriptIn(path::GetDirTemp(dll)) : nullptr) {
                return exe;
            }
        }
    }
    return nullptr;
}

// Only absolute folders of the PATH: a relative entry (or ".") would run a
// gswin32c.exe planted in whatever folder is current.
static char* FindGhostscriptOnPath() {
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (n == 0) {
        return nullptr;
    }
    WCHAR* buf = (WCHAR*)calloc(n + 1, sizeof(WCHAR));
    if (!buf) {
        return nullptr;
    }
    GetEnvironmentVariableW(L"PATH", buf, n);
    char* pathVar = ToUtf8Temp(buf);
    free(buf);
    StrVec dirs;
    dirs.Split(pathVar, ";", true);
    for (int i = 0; i < dirs.Size(); i++) {
        const char* dir = dirs.At(i);
        if (!path::IsAbsolute(dir)) {
            continue;
        }
        if (char* exe = FindGhostscriptIn(dir)) {
            return exe;
        }
    }
    return nullptr;
}

char* GetGhostscriptPath() {
    if (char* exe = FindGhostscriptInRegistry()) {
        return exe;
    }
    return FindGhostscriptOnPath();
}

bool IsGhostscriptAvailable() {
    return GetGhostscriptPath() != nullptr;
}

// runs the command and returns its exit code, 1 when it did not end in time
static DWORD RunGhostscript(const char* cmdLine) {
    HANDLE process = LaunchProcess(cmdLine, nullptr, CREATE_NO_WINDOW);
    if (!process) {
        return 1;
    }
    bool noTimeout = GetEnvironmentVariableW(ToWStrTemp(kNoGhostscriptTimeoutEnv), nullptr, 0) > 0;
    WaitForSingleObject(process, noTimeout ? INFINITE : gGhostscriptTimeoutMs);
    DWORD exitCode = 1;
    if (!GetExitCodeProcess(process, &exitCode) || exitCode == STILL_ACTIVE) {
        exitCode = 1;
    }
    // a process still running holds the output file open: it must be gone
    // before the file can be deleted
    TerminateProcess(process, 1);
    WaitForSingleObject(process, kTerminateWaitMs);
    CloseHandle(process);
    return exitCode;
}

EngineBase* CreatePdfEngineFromPsFile(const char* path) {
    WCHAR* shortW = path ? path::ShortPath(ToWStrTemp(path)) : nullptr;
    char* shortPath = shortW ? ToUtf8Temp(shortW) : nullptr;
    char* tmpFile = path::GetTempFilePath("PsE");
    char* gsPath = GetGhostscriptPath();
    EngineBase* engine = nullptr;
    if (shortPath && tmpFile && gsPath) {
        char* cmdLine = str::FormatTemp(
            "\"%s\" -q -dSAFER -dNOPAUSE -dBATCH -dEPSCrop -sOutputFile=\"%s\" -sDEVICE=pdfwrite -f \"%s\"", gsPath,
            tmpFile, shortPath);
        logf("- %s:%d: using '%s' for creating '%%TEMP%%\\%s'\n", path::GetBaseNameNoFree(__FILE__), __LINE__,
             gsPath, path::GetBaseNameNoFree(tmpFile));
        if (RunGhostscript(cmdLine) == 0) {
            ByteSlice pdf = file::ReadFile(tmpFile);
            if (pdf.d) {
                engine = CreateEngineMupdfFromData(pdf, str::JoinTemp(path, ".pdf", nullptr), nullptr);
                free(pdf.d);
            }
        }
    }
    if (tmpFile) {
        file::Remove(tmpFile);
    }
    return engine;
}

// Decompresses the whole file into dst; false for a damaged or truncated
// file or one that expands beyond kMaxDecompressedPsSize.
static bool GunzipToFile(const char* path, const char* dst) {
    gzFile gz = gzopen_w(ToWStrTemp(path), "rb");
    if (!gz) {
        return false;
    }
    FILE* out = _wfopen(ToWStrTemp(dst), L"wb");
    if (!out) {
        gzclose(gz);
        return false;
    }
    static_assert(kGunzipBufSize > 0);
    char* buf = (char*)malloc(kGunzipBufSize);
    bool ok = buf != nullptr;
    i64 total = 0;
    while (ok) {
        int n = gzread(gz, buf, kGunzipBufSize);
        if (n == 0) {
            break;
        }
        total += n;
        ok = n > 0 && total <= kMaxDecompressedPsSize && fwrite(buf, 1, (size_t)n, out) == (size_t)n;
    }
    free(buf);
    // a stream cut off before its end is reported when closing
    ok = gzclose(gz) == Z_OK && ok;
    ok = fclose(out) == 0 && ok;
    if (!ok) {
        logf("GunzipToFile: cannot decompress '%s'\n", path);
    }
    return ok;
}

EngineBase* CreatePdfEngineFromGzippedPsFile(const char* path) {
    char* tmpFile = path::GetTempFilePath("PsE");
    if (!tmpFile) {
        return nullptr;
    }
    EngineBase* engine = GunzipToFile(path, tmpFile) ? CreatePdfEngineFromPsFile(tmpFile) : nullptr;
    file::Remove(tmpFile);
    return engine;
}
