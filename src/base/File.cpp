#include "base/File.h"

#include <shellapi.h>

#include "base/Atomic.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/SysInfo.h"
#include "base/TempAllocator.h"
#include "base/MemUtil.h"
#include "base/Process.h"
#include "base/SmallArray.h"
#include "base/StrUtil.h"

// one WriteFile call writes at most this many bytes
constexpr size_t kMaxWriteFileSize = 0xFFFFFFFF;
// one ReadFile call reads at most this many bytes
constexpr size_t kMaxReadNSize = 0x7FFFFFFF;
constexpr const char* kZoneIdentifierStream = ":Zone.Identifier";
constexpr const char* kWriteTestFileName = "__tessary_write_test__.tmp";

void SafeCloseHandle(HANDLE* h) {
    SafeCloseHandleAndClear(h);
}

bool FileTimeEq(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// the size of an open stdio file, -1 on failure; in 64 bits so that a file
// of 2 GB or more is seen as such instead of failing like a 32-bit ftell
static i64 StdioFileSize(FILE* f) {
    if (_fseeki64(f, 0, SEEK_END) != 0) {
        return -1;
    }
    return _ftelli64(f);
}

static ByteSlice ReadOpenFile(FILE* f, const char* path, Allocator* allocator) {
    i64 size = StdioFileSize(f);
    if (size <= 0) {
        return {};
    }
    if (size >= kMaxReadFileSize) {
        logf("ReadFileWithAllocator: file of %lld bytes is too big (2 GB or more), path: '%s'\n", (long long)size,
             path);
        return {};
    }
    u8* data = (u8*)Allocator::AllocZero(allocator, (size_t)size + kFileZeroPadding);
    if (!data) {
        return {};
    }
    _fseeki64(f, 0, SEEK_SET);
    size_t nRead = fread(data, 1, (size_t)size, f);
    if (nRead != (size_t)size) {
        int err = ferror(f);
        int isEof = feof(f);
        logf("ReadFileWithAllocator: fread() failed, path: '%s', size: %d, nRead: %d, err: %d, isEof: %d\n", path,
             (int)size, (int)nRead, err, isEof);
        ReportIf(!(isEof || (err != 0)));
        Allocator::Free(allocator, data);
        return {};
    }
    return ByteSlice(data, (size_t)size);
}

ByteSlice ReadFileWithAllocator(const char* path, Allocator* allocator) {
    FILE* f = file::OpenReadOnlyStdio(path);
    if (!f) {
        return {};
    }
    ByteSlice res = ReadOpenFile(f, path, allocator);
    fclose(f);
    return res;
}

static bool GetAttributeData(const WCHAR* pathW, WIN32_FILE_ATTRIBUTE_DATA* data) {
    return pathW && GetFileAttributesExW(pathW, GetFileExInfoStandard, data);
}

// SHFileOperationW's FO_DELETE on one path (a double-zero-terminated list)
static bool ShellDelete(const char* path, FILEOP_FLAGS flags) {
    const WCHAR* pathW = ToWStrTemp(path);
    if (!pathW) {
        return false;
    }
    size_t len = str::Len(pathW);
    WCHAR* from = (WCHAR*)Allocator::AllocZero(GetTempAllocator(), (len + 2) * sizeof(WCHAR));
    if (!from) {
        return false;
    }
    memcpy(from, pathW, len * sizeof(WCHAR));
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from;
    op.fFlags = flags;
    return SHFileOperationW(&op) == 0;
}

namespace file {

ByteSlice ReadFile(const char* path) {
    return ReadFileWithAllocator(path, nullptr);
}

i64 gWriteFailsAfterBytesForTesting = -1;
WriteStep gWriteFailsAtForTesting = WriteStep::None;
int gWriteStepPassesForTesting = 0;

bool FailsForTesting(WriteStep step) {
    if (gWriteFailsAtForTesting != step || step == WriteStep::None) {
        return false;
    }
    if (gWriteStepPassesForTesting > 0) {
        gWriteStepPassesForTesting--;
        return false;
    }
    SetLastError(ERROR_DISK_FULL);
    return true;
}

// writes everything to a new file; false (and nothing left behind) on failure

static bool WriteNewFile(const WCHAR* pathW, const ByteSlice& data) {
    if (FailsForTesting(WriteStep::TempMade)) {
        return false;
    }
    HANDLE h = CreateFileW(pathW, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD dataLen = (DWORD)data.size;
    DWORD size = 0;
    BOOL ok = TRUE;
    i64 failAfter = file::gWriteFailsAfterBytesForTesting;
    if (FailsForTesting(WriteStep::Written)) {
        ok = FALSE;
    } else if (failAfter >= 0 && (i64)dataLen > failAfter) {
        ::WriteFile(h, data.d, (DWORD)failAfter, &size, nullptr);
        SetLastError(ERROR_DISK_FULL);
        ok = FALSE;
    } else if (dataLen > 0) {
        ok = ::WriteFile(h, data.d, dataLen, &size, nullptr);
        ReportIf(ok && (dataLen != (size_t)size));
    }
    bool written = ok && size == dataLen;
    // the data must be on disk before it replaces the old file
    written = written && !FailsForTesting(WriteStep::Flushed) && FlushFileBuffers(h);
    CloseHandle(h);
    if (!written) {
        DeleteFileW(pathW);
    }
    return written;
}

char* ReplacementPathTemp(const char* path) {
    static int counter = 0;
    int n = AtomicIntInc(&counter);
    return str::FormatTemp("%s.%x-%x.tmp", path, (unsigned)GetCurrentProcessId(), (unsigned)n);
}

bool WriteFile(const char* path, const ByteSlice& data) {
    if (!path || (data.size > 0 && !data.d)) {
        return false;
    }
    if (data.size > kMaxWriteFileSize) {
        logf("file::WriteFile: %llu bytes are too many for one write, path: '%s'\n", (unsigned long long)data.size,
             path);
        return false;
    }
    // Windows refuses to replace a read-only file, not every system that
    // runs us does
    DWORD attrs = GetFileAttributesW(ToWStrTemp(path));
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        logf("file::WriteFile: '%s' is read-only\n", path);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const WCHAR* tmpPathW = ToWStrTemp(ReplacementPathTemp(path));
    if (!WriteNewFile(tmpPathW, data)) {
        return false;
    }
    DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (FailsForTesting(WriteStep::Replaced) || !MoveFileExW(tmpPathW, ToWStrTemp(path), flags)) {
        LogLastError();
        DeleteFileW(tmpPathW);
        return false;
    }
    return true;
}

int ReadN(const char* path, u8* buf, size_t n) {
    HANDLE h = OpenReadOnly(path);
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    memset(buf, 0, n);
    DWORD toRead = (DWORD)std::min(n, kMaxReadNSize);
    DWORD nRead = 0;
    BOOL ok = ::ReadFile(h, buf, toRead, &nRead, nullptr);
    CloseHandle(h);
    return ok ? (int)nRead : -1;
}

bool StartsWithN(const char* path, const char* s, size_t n) {
    u8* buf = (u8*)Allocator::AllocZero(GetTempAllocator(), n + 1);
    if (!buf || ReadN(path, buf, n) <= 0) {
        return false;
    }
    return memcmp(buf, s, n) == 0;
}

bool StartsWith(const char* path, const char* s) {
    return StartsWithN(path, s, str::Len(s));
}

FILE* OpenReadOnlyStdio(const char* path) {
    if (ReportIf(!path)) {
        return nullptr;
    }
    return _wfopen(ToWStrTemp(path), L"rb");
}

HANDLE OpenReadOnly(const char* path) {
    const WCHAR* pathW = ToWStrTemp(path);
    if (!pathW) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(pathW, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Exists(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetAttributeData(ToWStrTemp(path), &data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

i64 GetSizeFromHandle(HANDLE h) {
    LARGE_INTEGER size;
    if (!IsValidHandle(h) || !GetFileSizeEx(h, &size)) {
        return -1;
    }
    return size.QuadPart;
}

i64 GetSize(const char* path) {
    if (ReportIf(!path)) {
        return -1;
    }
    HANDLE h = OpenReadOnly(path);
    i64 size = GetSizeFromHandle(h);
    SafeCloseHandle(&h);
    return size;
}

FILETIME GetModificationTime(const char* path) {
    FILETIME lastMod{};
    HANDLE h = OpenReadOnly(path);
    if (IsValidHandle(h)) {
        GetFileTime(h, nullptr, nullptr, &lastMod);
    }
    SafeCloseHandle(&h);
    return lastMod;
}

bool SetModificationTime(const char* path, FILETIME lastModTime) {
    HANDLE h = CreateFileW(ToWStrTemp(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!IsValidHandle(h)) {
        return false;
    }
    BOOL ok = SetFileTime(h, nullptr, nullptr, &lastModTime);
    CloseHandle(h);
    return ok != FALSE;
}

DWORD GetAttributes(const char* path) {
    return GetFileAttributesW(ToWStrTemp(path));
}

bool SetAttributes(const char* path, DWORD attrs) {
    return SetFileAttributesW(ToWStrTemp(path), attrs) != FALSE;
}

bool Remove(const char* path) {
    if (!path) {
        return false;
    }
    if (DeleteFileW(ToWStrTemp(path))) {
        return true;
    }
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) {
        return true;
    }
    LogLastError(err);
    return false;
}

bool Copy(const char* dst, const char* src, bool failIfExists) {
    if (!FailsForTesting(WriteStep::Written) && CopyFileW(ToWStrTemp(src), ToWStrTemp(dst), failIfExists)) {
        return true;
    }
    LogLastError();
    return false;
}

bool DeleteToRecycleBin(const char* path) {
    return ShellDelete(path, FOF_NO_UI | FOF_ALLOWUNDO);
}

static const WCHAR* ZoneStreamPathTemp(const char* path) {
    return ToWStrTemp(str::JoinTemp(path, kZoneIdentifierStream, nullptr));
}

int GetZoneId(const char* path) {
    return (int)GetPrivateProfileIntW(L"ZoneTransfer", L"ZoneId", -1, ZoneStreamPathTemp(path));
}

bool SetZoneId(const char* path, int zoneId) {
    const WCHAR* value = ToWStrTemp(str::FormatTemp("%d", zoneId));
    return WritePrivateProfileStringW(L"ZoneTransfer", L"ZoneId", value, ZoneStreamPathTemp(path)) != FALSE;
}

bool DeleteZoneIdentifier(const char* path) {
    return Remove(str::JoinTemp(path, kZoneIdentifierStream, nullptr));
}

} // namespace file

namespace dir {

bool Exists(const char* path) {
    return ExistsW(ToWStrTemp(path));
}

bool ExistsW(const WCHAR* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetAttributeData(path, &data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Create(const char* path) {
    const WCHAR* pathW = ToWStrTemp(path);
    if (!pathW) {
        return false;
    }
    // a file of that name is no folder, though the system says it exists
    return CreateDirectoryW(pathW, nullptr) || (GetLastError() == ERROR_ALREADY_EXISTS && ExistsW(pathW));
}

bool CreateAll(const char* path) {
    if (!path) {
        return false;
    }
    char* parent = path::GetDirTemp(path);
    if (!str::Eq(parent, path) && !Exists(parent)) {
        CreateAll(parent);
    }
    return Create(path);
}

bool CreateForFile(const char* filePath) {
    return filePath && CreateAll(path::GetDirTemp(filePath));
}

static bool CanCreateProbeFile(const char* dir, const char* name) {
    const WCHAR* testPath = ToWStrTemp(path::JoinTemp(dir, name));
    HANDLE h = CreateFileW(testPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    // closing deletes it
    CloseHandle(h);
    return true;
}

bool IsWritable(const char* path) {
    if (!path) {
        return false;
    }
    if (CanCreateProbeFile(path, kWriteTestFileName)) {
        return true;
    }
    // The usual name may be taken while the folder is writable: another
    // process probing the same folder at this moment (two documents opened
    // at once from a portable copy), or a file a user left there. Told
    // "not writable", a portable copy would keep its settings elsewhere.
    // A name of this process and thread settles it.
    char* own = str::FormatTemp("__tessary_write_test_%lu_%lu__.tmp", GetCurrentProcessId(), GetCurrentThreadId());
    return CanCreateProbeFile(path, own);
}

// The full path in its long form ("\\?\C:\..." or "\\?\UNC\server\..."),
// which no length limit applies to; heap, null when it cannot be made.
static WCHAR* LongFormPathW(const WCHAR* path) {
    DWORD n = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (n == 0) {
        return nullptr;
    }
    WCHAR* full = AllocArray<WCHAR>((size_t)n + 1);
    DWORD got = full ? GetFullPathNameW(path, n + 1, full, nullptr) : 0;
    if (got == 0 || got > n) {
        free(full);
        return nullptr;
    }
    if (str::StartsWith(full, L"\\\\?\\")) {
        return full;
    }
    WCHAR* res = str::StartsWith(full, L"\\\\") ? str::Join(L"\\\\?\\UNC\\", full + 2) : str::Join(L"\\\\?\\", full);
    free(full);
    return res;
}

static bool IsLinkAttr(DWORD attrs) {
    return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// a read-only file or folder is removed like any other
static void ClearReadOnly(const WCHAR* path, DWORD attrs) {
    if (attrs & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(path, attrs & ~FILE_ATTRIBUTE_READONLY);
    }
}

// Deletes the files of one folder and appends its sub-folders (heap paths)
// to dirs; a linked folder is removed as a link, never entered. False when
// something could not be deleted.
static bool RemoveFolderFiles(const WCHAR* dir, SmallArray<WCHAR*>& dirs) {
    WCHAR* pattern = path::JoinW(dir, L"*");
    WIN32_FIND_DATAW fd;
    HANDLE h = pattern ? FindFirstFileW(pattern, &fd) : INVALID_HANDLE_VALUE;
    str::Free(pattern);
    if (h == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    bool ok = true;
    do {
        if (str::Eq(fd.cFileName, L".") || str::Eq(fd.cFileName, L"..")) {
            continue;
        }
        WCHAR* p = path::JoinW(dir, fd.cFileName);
        if (!p) {
            ok = false;
            continue;
        }
        DWORD attrs = fd.dwFileAttributes;
        ClearReadOnly(p, attrs);
        if ((attrs & FILE_ATTRIBUTE_DIRECTORY) && !IsLinkAttr(attrs)) {
            if (!dirs.Append(p)) {
                str::Free(p);
                ok = false;
            }
            continue;
        }
        bool removed = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(p) : DeleteFileW(p);
        if (!removed) {
            logf("dir::RemoveAll: cannot delete '%s'\n", ToUtf8Temp(p));
            ok = false;
        }
        str::Free(p);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return ok;
}

// Folder by folder with the system's file calls: the shell's deletion
// (SHFileOperationW) gives up on paths past 260 characters, and Wine's,
// given such a tree, deleted the files of the current folder instead.
// Folders are listed without recursion and removed deepest first.
bool RemoveAll(const char* path) {
    const WCHAR* pathW = ToWStrTemp(path);
    WCHAR* root = str::IsEmpty(pathW) ? nullptr : LongFormPathW(pathW);
    if (!root) {
        return false;
    }
    DWORD attrs = GetFileAttributesW(root);
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        str::Free(root);
        return false;
    }
    ClearReadOnly(root, attrs);
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || IsLinkAttr(attrs)) {
        bool removed = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(root) : DeleteFileW(root);
        str::Free(root);
        return removed;
    }
    SmallArray<WCHAR*> dirs;
    dirs.Append(root);
    bool ok = true;
    // dirs grows while it is walked: each folder's sub-folders come after it
    for (size_t i = 0; i < dirs.Size(); i++) {
        ok &= RemoveFolderFiles(dirs[i], dirs);
    }
    for (size_t i = dirs.Size(); i > 0; i--) {
        WCHAR* dir = dirs[i - 1];
        if (!RemoveDirectoryW(dir)) {
            logf("dir::RemoveAll: cannot remove folder '%s'\n", ToUtf8Temp(dir));
            ok = false;
        }
        str::Free(dir);
    }
    return ok;
}

} // namespace dir
