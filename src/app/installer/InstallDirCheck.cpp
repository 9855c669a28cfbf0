/*
 * Decides whether a folder may be installed into or removed, and gives the reason when it may not.
 * CheckCommon runs the tests both questions share, from the pure text test to those that ask the
 * shell and the disk, and stops at the first refusal. CheckExistingInstallDir and
 * CheckTargetInstallDir then add their own conditions on what the folder holds and where it lies.
 * No state is kept, so a verdict describes the folder at the moment of the call.
 */
#include "app/installer/InstallDirCheck.h"

#include <shlobj.h>

#include "core/AppDataDir.h"
#include "app/installer/InstallerRegistry.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/SysInfo.h"

const char* InstallDirVerdictName(InstallDirVerdict v) {
    switch (v) {
        case InstallDirVerdict::Ok:
            return "ok";
        case InstallDirVerdict::NotAbsolute:
            return "not an absolute path";
        case InstallDirVerdict::DriveRoot:
            return "a drive root";
        case InstallDirVerdict::ShellFolder:
            return "a shell folder";
        case InstallDirVerdict::ReparsePoint:
            return "a linked folder";
        case InstallDirVerdict::NotOurInstallation:
            return "not our installation";
        case InstallDirVerdict::NotUnderProgramFiles:
            return "not below Program Files";
    }
    return "?";
}

static bool IsDriveLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// the length of "X:\" or "\\server\share\", 0 when dir starts with neither
static size_t RootLen(const char* dir) {
    // The tests stop at the first mismatch, so a short string is not read past its end; "C:" and
    // "C:app" fail at the third character and get 0.
    if (IsDriveLetter(dir[0]) && dir[1] == ':' && path::IsSep(dir[2])) {
        return 3;
    }
    if (!path::IsSep(dir[0]) || !path::IsSep(dir[1]) || dir[2] == '?' || dir[2] == '.') {
        return 0;
    }
    // \\server\share\ (both parts non-empty)
    const char* s = dir + 2;
    // For "\\srv\pub\app" the first round ends behind "srv\" at 6 and the second behind "pub\" at
    // 10, so 10 is returned; "\\srv" fails in the second round, where the part is empty.
    for (int part = 0; part < 2; part++) {
        const char* start = s;
        while (*s && !path::IsSep(*s)) {
            s++;
        }
        if (s == start) {
            return 0;
        }
        if (*s) {
            s++;
        }
    }
    return (size_t)(s - dir);
}

InstallDirVerdict CheckInstallDirText(const char* dir) {
    if (str::IsEmpty(dir)) {
        return InstallDirVerdict::NotAbsolute;
    }
    size_t rootLen = RootLen(dir);
    if (rootLen == 0) {
        return InstallDirVerdict::NotAbsolute;
    }
    const char* s = dir + rootLen;
    bool hasName = false;
    while (*s) {
        const char* start = s;
        while (*s && !path::IsSep(*s)) {
            s++;
        }
        size_t n = (size_t)(s - start);
        // With dot components the later comparisons could see another folder than the one the
        // system resolves: "C:\a\.." has a name in it but means the root.
        if ((n == 1 && start[0] == '.') || (n == 2 && start[0] == '.' && start[1] == '.')) {
            return InstallDirVerdict::NotAbsolute;
        }
        // Empty components from doubled or trailing separators are no names, so "C:\\" is still a
        // drive root.
        hasName |= n > 0;
        if (*s) {
            s++;
        }
    }
    return hasName ? InstallDirVerdict::Ok : InstallDirVerdict::DriveRoot;
}

// Matched as whole paths: Program Files itself is refused, while a folder inside it is not.
static const int kShellFolderIds[] = {
    CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS, CSIDL_MYPICTURES,
    CSIDL_MYMUSIC, CSIDL_MYVIDEO, CSIDL_PROFILE, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA,
    CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, CSIDL_STARTUP, CSIDL_WINDOWS,
    CSIDL_SYSTEM, CSIDL_SYSTEMX86, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_FAVORITES, CSIDL_TEMPLATES,
};

bool IsShellFolder(const char* dir) {
    for (int csidl : kShellFolderIds) {
        char* folder = GetSpecialFolderTemp(csidl);
        if (folder && path::IsSame(folder, dir)) {
            return true;
        }
    }
    char* temp = GetTempDirTemp();
    if (temp && path::IsSame(temp, dir)) {
        return true;
    }
    // the profiles' folder ("C:\Users") holds every user's folder
    char* profile = GetSpecialFolderTemp(CSIDL_PROFILE);
    return profile && path::IsSame(path::GetDirTemp(profile), dir);
}

static bool IsReparsePoint(const char* dir) {
    DWORD attrs = file::GetAttributes(dir);
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a folder that does not
    // exist would count as a link.
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

static InstallDirVerdict CheckCommon(const char* dir) {
    InstallDirVerdict v = CheckInstallDirText(dir);
    if (v != InstallDirVerdict::Ok) {
        return v;
    }
    if (IsShellFolder(dir)) {
        return InstallDirVerdict::ShellFolder;
    }
    if (IsReparsePoint(dir)) {
        return InstallDirVerdict::ReparsePoint;
    }
    return InstallDirVerdict::Ok;
}

static bool HoldsOurExe(const char* dir) {
    return file::Exists(path::JoinTemp(dir, kInstalledExeName));
}

static bool IsEmptyDir(const char* dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(ToWStrTemp(path::JoinTemp(dir, "*")), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        // A folder that cannot be listed counts as not empty, so CheckTargetInstallDir does not
        // accept it on this ground.
        return false;
    }
    bool empty = true;
    do {
        bool dot = fd.cFileName[0] == L'.' &&
                   (fd.cFileName[1] == 0 || (fd.cFileName[1] == L'.' && fd.cFileName[2] == 0));
        empty &= dot;
    } while (empty && FindNextFileW(h, &fd));
    FindClose(h);
    return empty;
}

InstallDirVerdict CheckExistingInstallDir(const char* dir) {
    InstallDirVerdict v = CheckCommon(dir);
    if (v == InstallDirVerdict::Ok && !HoldsOurExe(dir)) {
        v = InstallDirVerdict::NotOurInstallation;
    }
    return v;
}

static bool IsBelow(const char* dir, const char* folder) {
    if (!folder) {
        return false;
    }
    // The climb starts at the parent, so a folder is not below itself. "C:\Program Files\App\bin"
    // leads to "C:\Program Files\App", then to "C:\Program Files", which matches. At a root the
    // parent equals the folder and the loop ends.
    char* d = path::GetDirTemp(dir);
    while (d && !str::Eq(d, ".")) {
        if (path::IsSame(d, folder)) {
            return true;
        }
        char* parent = path::GetDirTemp(d);
        if (str::Eq(parent, d)) {
            break;
        }
        d = parent;
    }
    return false;
}

InstallDirVerdict CheckTargetInstallDir(const char* dir, bool allUsers) {
    InstallDirVerdict v = CheckCommon(dir);
    if (v != InstallDirVerdict::Ok) {
        return v;
    }
    if (allUsers && !IsBelow(dir, GetSpecialFolderTemp(CSIDL_PROGRAM_FILES)) &&
        !IsBelow(dir, GetSpecialFolderTemp(CSIDL_PROGRAM_FILESX86))) {
        return InstallDirVerdict::NotUnderProgramFiles;
    }
    // A folder yet to be created needs no further test; an existing one has to be recognised, or
    // our files would be mixed with those of another program.
    if (!dir::Exists(dir) || HoldsOurExe(dir) || IsEmptyDir(dir)) {
        return InstallDirVerdict::Ok;
    }
    // the per-user default folder is also the viewer's data folder
    char* local = GetSpecialFolderTemp(CSIDL_LOCAL_APPDATA);
    if (local && path::IsSame(dir, path::JoinTemp(local, kAppDataFolderName))) {
        return InstallDirVerdict::Ok;
    }
    return InstallDirVerdict::NotOurInstallation;
}
