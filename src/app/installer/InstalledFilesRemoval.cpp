/*
 * Deletes the named files of an installation and then its folder. RemoveInstalledFiles first has
 * the folder checked, then passes the names one by one to RemoveOneFile, and lists what is left
 * when the folder cannot be removed. A file that resists deletion goes to MoveHeldFile; a failure
 * there is logged and does not stop the rest.
 */
#include "app/installer/InstalledFilesRemoval.h"

#include "app/installer/InstallDirCheck.h"
#include "app/installer/InstallerPayload.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"

// A running executable cannot be deleted but may be renamed on its volume.
static void MoveHeldFile(const char* path, const char* name, const char* heldDir) {
    if (!heldDir || !dir::Create(heldDir)) {
        return;
    }
    char* target = path::JoinTemp(heldDir, name);
    // Without MOVEFILE_COPY_ALLOWED the call fails across volumes instead of falling back to a
    // copy. A file of the same name left in heldDir by an earlier removal is replaced.
    bool ok = MoveFileExW(ToWStrTemp(path), ToWStrTemp(target), MOVEFILE_REPLACE_EXISTING);
    logf("RemoveInstalledFiles: moved '%s' in use to '%s', ok = %d\n", path, target, ok);
}

static void RemoveOneFile(const char* dir, const char* name, const char* heldDir) {
    // A name with a folder part could lead out of dir, so it is refused before a path is built
    // from it.
    if (!IsPlainFileName(name)) {
        logf("RemoveInstalledFiles: '%s' is no plain file name, skipped\n", name);
        return;
    }
    char* path = path::JoinTemp(dir, name);
    WCHAR* pathW = ToWStrTemp(path);
    DWORD attrs = GetFileAttributesW(pathW);
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        logf("RemoveInstalledFiles: '%s' is a folder or a link, left alone\n", path);
        return;
    }
    // DeleteFileW refuses a read-only file, so the attribute is cleared first.
    if (attrs & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(pathW, attrs & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!DeleteFileW(pathW)) {
        logf("RemoveInstalledFiles: failed to delete '%s' (error %d)\n", path, (int)GetLastError());
        MoveHeldFile(path, name, heldDir);
    }
}

static void ListRemaining(const char* dir, StrVec& remaining) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(ToWStrTemp(path::JoinTemp(dir, "*")), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        char* name = ToUtf8Temp(fd.cFileName);
        if (!str::Eq(name, ".") && !str::Eq(name, "..")) {
            remaining.Append(name);
            logf("RemoveInstalledFiles: '%s' remains\n", name);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

bool RemoveInstalledFiles(const char* dir, const StrVec& names, StrVec& remaining, const char* heldDir) {
    // Checked before the loop, because the check needs the executable in place and the loop may
    // delete it. On refusal remaining stays untouched.
    InstallDirVerdict v = CheckExistingInstallDir(dir);
    if (v != InstallDirVerdict::Ok) {
        logf("RemoveInstalledFiles: '%s' refused: %s\n", dir ? dir : "", InstallDirVerdictName(v));
        return false;
    }
    for (int i = 0; i < names.Size(); i++) {
        RemoveOneFile(dir, names.At(i), heldDir);
    }
    // succeeds only for an empty folder: anything the user put there stays
    bool ok = RemoveDirectoryW(ToWStrTemp(dir));
    if (!ok) {
        ListRemaining(dir, remaining);
    }
    logf("RemoveInstalledFiles(): removed dir '%s', ok = %d\n", dir, ok);
    return ok;
}
