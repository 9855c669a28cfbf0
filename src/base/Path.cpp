#include "base/Path.h"

#include <ctype.h>
#include <shlwapi.h>

#include "base/DynamicFunctions.h"
#include "base/InputBounds.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/SysInfo.h"
#include "base/TempAllocator.h"
#include "base/Url.h"

// GetShortPathNameW results up to this long are usable in place of a long path
constexpr DWORD kMaxUsableShortPathCch = MAX_PATH;
// a short folder joined with a long last component must stay below MAX_PATH
constexpr size_t kMaxMixedPathCch = MAX_PATH - 1;
// GetFinalPathNameByHandleW's buffer
constexpr DWORD kFinalPathCch = 1040;
// GetVolumePathNameW and GetVolumeInformationW buffers
constexpr DWORD kVolumeBufCch = MAX_PATH;
constexpr WCHAR kLongPathPrefix[] = L"\\\\?\\";

namespace path {

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

bool IsSep(WCHAR c) {
    return c == L'\\' || c == L'/';
}

template <typename T>
static const T* BaseName(const T* path) {
    const T* res = path;
    for (const T* s = path; *s; s++) {
        if (IsSep(*s)) {
            res = s + 1;
        }
    }
    return res;
}

const char* GetBaseNameNoFree(const char* path) {
    return BaseName(path);
}

const WCHAR* GetBaseNameNoFreeW(const WCHAR* path) {
    return BaseName(path);
}

const char* FindExt(const char* path) {
    const char* base = GetBaseNameNoFree(path);
    const char* dot = strrchr(base, '.');
    return dot;
}

char* GetExtTemp(const char* path) {
    const char* ext = FindExt(path);
    return str::DupTemp(ext ? ext : "");
}

char* GetPathNoExtTemp(const char* path) {
    const char* ext = FindExt(path);
    return str::DupTemp(path, ext ? (size_t)(ext - path) : str::kLenToZero);
}

template <typename T>
static T* DirTemp(const T* path) {
    static const T kDot[] = {'.', 0};
    const T* base = BaseName(path);
    size_t baseIdx = (size_t)(base - path);
    if (baseIdx == 0) {
        return str::DupTemp(kDot);
    }
    if (baseIdx == 1) {
        return str::DupTemp(path, 1);
    }
    if (baseIdx == 3 && path[1] == ':') {
        return str::DupTemp(path, 3);
    }
    if (baseIdx == 2 && path[0] == '\\' && path[1] == '\\') {
        return str::DupTemp(path);
    }
    return str::DupTemp(path, baseIdx - 1);
}

char* GetDirTemp(const char* path) {
    return DirTemp(path);
}

WCHAR* GetDirTempW(const WCHAR* path) {
    return DirTemp(path);
}

// appends part to s: one leading separator of part dropped, one \ between
template <typename S, typename T>
static void AppendPart(S& s, const T* part) {
    if (!part) {
        return;
    }
    if (IsSep(*part)) {
        part++;
    }
    if (s.len > 0 && !IsSep(s.LastChar())) {
        s.AppendChar('\\');
    }
    s.Append(part);
}

template <typename S, typename T>
static void JoinInto(S& s, const T* a, const T* b, const T* c) {
    if (a) {
        s.Append(a);
    }
    AppendPart(s, b);
    AppendPart(s, c);
}

char* JoinAlloc(Allocator* allocator, const char* a, const char* b) {
    Str s;
    JoinInto(s, a, b, (const char*)nullptr);
    return str::Dup(allocator, s.Get(), s.len);
}

char* JoinTemp(const char* a, const char* b, const char* c) {
    Str s;
    JoinInto(s, a, b, c);
    return str::DupTemp(s.Get(), s.len);
}

char* Join(const char* a, const char* b) {
    return JoinAlloc(nullptr, a, b);
}

WCHAR* JoinTempW(const WCHAR* a, const WCHAR* b, const WCHAR* c) {
    WStr s;
    JoinInto(s, a, b, c);
    return str::DupTemp(s.Get(), s.len);
}

WCHAR* JoinW(const WCHAR* a, const WCHAR* b, const WCHAR* c) {
    WStr s;
    JoinInto(s, a, b, c);
    return str::Dup(s.Get(), s.len);
}

bool IsDirectory(const char* path) {
    DWORD attrs = GetFileAttributesW(ToWStrTemp(path));
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

Type GetType(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    const WCHAR* pathW = ToWStrTemp(path);
    if (!pathW || !GetFileAttributesExW(pathW, GetFileExInfoStandard, &data)) {
        return Type::None;
    }
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Type::Dir : Type::File;
}

bool IsAbsolute(const char* path) {
    return !PathIsRelativeW(ToWStrTemp(path));
}

bool IsNetworkPath(const char* path) {
    // the long-path form of a drive path starts with two backslashes as a
    // server's does: what follows the prefix decides
    if (str::StartsWithI(path, "\\\\?\\UNC\\")) {
        return true;
    }
    if (str::StartsWith(path, "\\\\?\\")) {
        path += 4;
    }
    return PathIsNetworkPathW(ToWStrTemp(path));
}

bool IsOnRemovableMedia(const char* path) {
    if (!path) {
        return false;
    }
    char letter = (char)toupper((unsigned char)path[0]);
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    char root[] = {letter, ':', '\\', 0};
    UINT type = GetDriveTypeA(root);
    return type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_NO_ROOT_DIR;
}

// the volume that holds path, or path itself when that cannot be found
static const WCHAR* VolumePathTemp(const WCHAR* pathW) {
    WCHAR* volume = (WCHAR*)Allocator::AllocZero(GetTempAllocator(), kVolumeBufCch * sizeof(WCHAR));
    if (volume && GetVolumePathNameW(pathW, volume, kVolumeBufCch)) {
        return volume;
    }
    return pathW;
}

bool IsOnFixedDrive(const char* path) {
    if (!path || IsNetworkPath(path)) {
        return false;
    }
    return GetDriveTypeW(VolumePathTemp(ToWStrTemp(path))) == DRIVE_FIXED;
}

bool IsOnNtfsOrRefsVolume(const char* path) {
    if (!path || IsNetworkPath(path)) {
        return false;
    }
    WCHAR volume[kVolumeBufCch];
    if (!GetVolumePathNameW(ToWStrTemp(path), volume, kVolumeBufCch)) {
        return false;
    }
    WCHAR fsName[kVolumeBufCch];
    if (!GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, fsName, kVolumeBufCch)) {
        return false;
    }
    return str::EqI(fsName, L"NTFS") || str::EqI(fsName, L"ReFS");
}

static bool IsPatternEnd(char c) {
    return c == 0 || c == ';';
}

// the pattern runs to ';' or its end
static bool MatchWildcardsRec(const char* name, const char* pattern) {
    for (; !IsPatternEnd(*pattern); pattern++, name++) {
        if (*pattern == '*') {
            for (const char* rest = name; *rest; rest++) {
                if (MatchWildcardsRec(rest, pattern + 1)) {
                    return true;
                }
            }
            // at the end of the name only a final star matches
            return IsPatternEnd(pattern[1]);
        }
        if (!*name) {
            return false;
        }
        if (*pattern != '?' && tolower((unsigned char)*pattern) != tolower((unsigned char)*name)) {
            return false;
        }
    }
    return !*name;
}

bool MatchFilter(const char* path, const char* filter) {
    if (!path || !filter) {
        return false;
    }
    const char* name = GetBaseNameNoFree(path);
    for (const char* pattern = filter; pattern; pattern = strchr(pattern, ';')) {
        if (*pattern == ';') {
            pattern++;
        }
        if (MatchWildcardsRec(name, pattern)) {
            return true;
        }
    }
    return false;
}

// a handle that identifies the file or folder without any access rights
static HANDLE OpenForIdentity(const char* path) {
    return CreateFileW(ToWStrTemp(path), 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

static bool SameFileInfo(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow && a.nFileSizeHigh == b.nFileSizeHigh &&
           a.nFileSizeLow == b.nFileSizeLow && a.dwFileAttributes == b.dwFileAttributes &&
           a.nNumberOfLinks == b.nNumberOfLinks && CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0 &&
           CompareFileTime(&a.ftCreationTime, &b.ftCreationTime) == 0;
}

bool IsSame(const char* a, const char* b) {
    if (!a || !b) {
        return false;
    }
    if (str::EqI(a, b)) {
        return true;
    }
    if (!str::EqI(GetBaseNameNoFree(a), GetBaseNameNoFree(b))) {
        return false;
    }
    HANDLE ha = OpenForIdentity(a);
    HANDLE hb = OpenForIdentity(b);
    bool opened = ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION ia, ib;
    bool haveInfo = opened && GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib);
    if (ha != INVALID_HANDLE_VALUE) {
        CloseHandle(ha);
    }
    if (hb != INVALID_HANDLE_VALUE) {
        CloseHandle(hb);
    }
    if (haveInfo) {
        return SameFileInfo(ia, ib);
    }
    return str::EqI(Normalize(a), Normalize(b));
}

// Calls a (path, buffer, size) function whose answer is the needed size when
// the buffer is too small; the result in the temporary allocator, or null.
// A buffer of MAX_PATH is tried first: the long and short names walk the
// path's folders one by one (under Wine each a directory lookup), and a
// call only to learn the size would walk them twice.
template <typename Fn>
static WCHAR* CallForPathTemp(Fn fn, const WCHAR* path, DWORD* cchOut) {
    DWORD cch = MAX_PATH;
    for (int attempt = 0; attempt < 2; attempt++) {
        WCHAR* buf = (WCHAR*)Allocator::AllocZero(GetTempAllocator(), ((size_t)cch + 1) * sizeof(WCHAR));
        if (!buf) {
            return nullptr;
        }
        DWORD res = fn(path, buf, cch + 1);
        if (res == 0) {
            return nullptr;
        }
        if (res <= cch) {
            *cchOut = res;
            return buf;
        }
        // too small: res is the size needed, with its terminating zero
        cch = res;
    }
    return nullptr;
}

static DWORD FullPathName(const WCHAR* path, WCHAR* buf, DWORD cch) {
    return GetFullPathNameW(path, cch, buf, nullptr);
}

WCHAR* NormalizeW(const WCHAR* path) {
    if (!path) {
        return nullptr;
    }
    // a name no file can have is no file: it goes back as it came, and no
    // system call sees it (some copy the parts into buffers of fixed size)
    if (!IsPathInBoundsW(path)) {
        return str::DupTemp(path);
    }
    DWORD cch = 0;
    WCHAR* fullPath = CallForPathTemp(FullPathName, path, &cch);
    if (!fullPath) {
        fullPath = str::DupTemp(path);
    }
    if (!IsPathInBoundsW(fullPath)) {
        return fullPath;
    }
    // Only a short name (the system's 8.3 alias of a long one) has a
    // tilde: a full path without one is in its long form already, and is
    // not walked folder by folder to say so.
    if (!str::FindChar(fullPath, L'~') && str::Len(fullPath) <= MAX_PATH) {
        return fullPath;
    }
    WCHAR* longPath = CallForPathTemp(GetLongPathNameW, fullPath, &cch);
    if (longPath && cch <= MAX_PATH) {
        return longPath;
    }
    WCHAR* candidate = longPath ? longPath : fullPath;
    WCHAR* shortPath = CallForPathTemp(GetShortPathNameW, fullPath, &cch);
    if (shortPath && cch >= 1 && cch <= kMaxUsableShortPathCch) {
        WCHAR* shortDir = GetDirTempW(shortPath);
        const WCHAR* lastComponent = GetBaseNameNoFreeW(candidate);
        if (str::Len(shortDir) + 1 + str::Len(lastComponent) > kMaxMixedPathCch) {
            return shortPath;
        }
        return JoinTempW(shortDir, lastComponent);
    }
    if (str::StartsWith(candidate, kLongPathPrefix)) {
        return candidate;
    }
    return str::JoinTemp(kLongPathPrefix, candidate, nullptr);
}

char* Normalize(const char* path) {
    WCHAR* res = NormalizeW(ToWStrTemp(path));
    return res ? ToUtf8Temp(res) : nullptr;
}

constexpr WCHAR kLongUncPrefix[] = L"\\\\?\\UNC\\";

// "\\?\C:\x" as "C:\x", "\\?\UNC\srv\x" as "\\srv\x": where the plain form
// fits MAX_PATH and names the same file (the prefix also keeps names the
// plain form would change, such as one ending in a dot)
static WCHAR* WithoutLongPathPrefix(WCHAR* path) {
    WCHAR* plain = nullptr;
    if (str::StartsWithI(path, kLongUncPrefix)) {
        plain = str::JoinTemp(L"\\\\", path + dimof(kLongUncPrefix) - 1, nullptr);
    } else if (str::StartsWith(path, kLongPathPrefix)) {
        plain = str::DupTemp(path + dimof(kLongPathPrefix) - 1);
    }
    if (!plain || str::Len(plain) > MAX_PATH) {
        return path;
    }
    DWORD cch = 0;
    WCHAR* full = CallForPathTemp(FullPathName, plain, &cch);
    return full && str::Eq(full, plain) ? plain : path;
}

// the long-path form of a full path: "\\?\" before a drive path,
// "\\?\UNC\" in place of the two backslashes of a server path
static WCHAR* WithLongPathPrefix(WCHAR* path) {
    if (str::StartsWith(path, kLongPathPrefix)) {
        return path;
    }
    if (str::StartsWith(path, L"\\\\")) {
        return str::JoinTemp(kLongUncPrefix, path + 2, nullptr);
    }
    return str::JoinTemp(kLongPathPrefix, path, nullptr);
}

char* NormalizeGivenPath(const char* path) {
    if (!path) {
        return nullptr;
    }
    char* fromUrl = url::FilePathFromUrlTemp(path);
    WCHAR* given = ToWStrTemp(fromUrl ? fromUrl : path);
    if (!IsPathInBoundsW(given)) {
        return ToUtf8Temp(given);
    }
    DWORD cch = 0;
    WCHAR* full = CallForPathTemp(FullPathName, given, &cch);
    full = WithoutLongPathPrefix(full ? full : given);
    if (str::Len(full) <= MAX_PATH && !str::StartsWith(full, kLongPathPrefix)) {
        // only a short (8.3) name has a tilde: a path without one is long
        // already, and is not walked folder by folder to say so
        WCHAR* longPath = str::FindChar(full, L'~') ? CallForPathTemp(GetLongPathNameW, full, &cch) : nullptr;
        if (!longPath) {
            return ToUtf8Temp(full);
        }
        if (cch <= MAX_PATH) {
            return ToUtf8Temp(longPath);
        }
        full = longPath;
    }
    // past MAX_PATH only the prefixed form reaches the file
    WCHAR* prefixed = WithLongPathPrefix(full);
    WCHAR* longPath = CallForPathTemp(GetLongPathNameW, prefixed, &cch);
    return ToUtf8Temp(longPath ? longPath : prefixed);
}

WCHAR* ShortPath(const WCHAR* path) {
    WCHAR* normalized = NormalizeW(path);
    if (!normalized) {
        return nullptr;
    }
    DWORD cch = 0;
    WCHAR* shortPath = CallForPathTemp(GetShortPathNameW, normalized, &cch);
    return shortPath ? shortPath : normalized;
}

char* GetPathInExeDir(const char* name) {
    return Normalize(JoinTemp(GetExeDirTemp(), name));
}

// "\\?\" is dropped from a final path
constexpr size_t kLongPathPrefixLen = dimof(kLongPathPrefix) - 1;

char* GetFinalPathTemp(const char* path) {
    FnGetFinalPathNameByHandleW fn = DynGetFinalPathNameByHandleW;
    if (!path) {
        return nullptr;
    }
    if (!fn) {
        return str::DupTemp(path);
    }
    HANDLE h = CreateFileW(ToWStrTemp(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return str::DupTemp(path);
    }
    WCHAR buf[kFinalPathCch];
    DWORD cch = fn(h, buf, kFinalPathCch, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (cch == 0 || cch >= kFinalPathCch) {
        return str::DupTemp(path);
    }
    const WCHAR* res = buf;
    if (str::StartsWith(res, kLongPathPrefix)) {
        res += kLongPathPrefixLen;
    }
    return ToUtf8Temp(res);
}

char* GetTempFilePath(const char* prefix) {
    WCHAR dir[MAX_PATH];
    DWORD cch = GetTempPathW(dimof(dir), dir);
    if (cch == 0 || cch >= dimof(dir)) {
        return nullptr;
    }
    if (!prefix) {
        return ToUtf8Temp(dir);
    }
    WCHAR path[MAX_PATH];
    if (!GetTempFileNameW(dir, ToWStrTemp(prefix), 0, path)) {
        return nullptr;
    }
    return ToUtf8Temp(path);
}

} // namespace path

char* GetExeDirTemp() {
    return path::GetDirTemp(GetExePathTemp());
}
