/*
 * Formats file sizes, opens files through the shell, looks for a file under other drive letters
 * and tells whether a file came from outside. The size functions return temporary strings that the
 * caller must not free or keep for long. FindFileOnOtherDrive works directly in the caller's path
 * buffer.
 */
#include "core/FileHelpers.h"

#include "base/File.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/Path.h"
#include "base/StrFormatter.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "core/Translations.h"

// zone ids above this (3 Internet, 4 untrusted) come from outside
constexpr int kMaxLocalZoneId = 2;

char* FormatSizeShort(i64 size) {
    const char* units[3] = {GetTranslation("GB"), GetTranslation("MB"), GetTranslation("KB")};
    return str::FormatSizeShortTemp(size, units);
}

char* FormatFileSize(i64 size) {
    if (size <= 0) {
        return str::FormatTemp("%d", (int)size);
    }
    char* exact = str::FormatNumWithThousandSepTemp(size);
    return str::FormatTemp("%s (%s %s)", FormatSizeShort(size), exact, GetTranslation("Bytes"));
}

bool LaunchFileIfExists(const char* path) {
    if (!path) {
        return false;
    }
    if (!file::Exists(path)) {
        logf("LaunchFileIfExists: !file::Exists('%s')\n", path);
        return false;
    }
    return LaunchFile(path, nullptr, "open");
}

bool FindFileOnOtherDrive(char* path) {
    if (file::Exists(path)) {
        return true;
    }
    // Needs at least a drive, a backslash and one character, as in "C:\x"; network paths have no
    // drive letter to swap.
    if (str::Len(path) < 4 || path[1] != ':') {
        return false;
    }
    char origDrive = path[0];
    DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; i++) {
        char letter = (char)('A' + i);
        // Bit 0 of the mask is drive A, so bit 3 stands for D. The original drive was already
        // tried above.
        if (!(drives & (1u << i)) || letter == (char)toupper((u8)origDrive)) {
            continue;
        }
        char root[] = {letter, ':', '\\', 0};
        if (!path::IsOnRemovableMedia(root)) {
            continue;
        }
        // A letter replaces a letter, so the length is unchanged, but the buffer must be writable.
        // On success the new letter stays.
        path[0] = letter;
        if (file::Exists(path)) {
            return true;
        }
    }
    path[0] = origDrive;
    return false;
}

// "http:", "ftp:": a scheme of two or more letters that is not "file"
static bool IsRemoteUrl(const char* url) {
    const char* colon = str::FindChar(url, ':');
    // A colon at index 1 is a drive letter, as in "C:\doc.pdf", and not a scheme.
    if (!colon || colon - url < 2) {
        return false;
    }
    return !str::EqNI(url, "file:", 5);
}

bool IsFromInternetZone(const char* path, const char* url) {
    if (url && IsRemoteUrl(url)) {
        return true;
    }
    if (!path) {
        return false;
    }
    // "doc.pdf:stream" paths are checked as the file they belong to, too
    char* p = str::DupTemp(path);
    // "C:\a.pdf:s" is checked first, then "C:\a.pdf"; the colon left at index 1 belongs to the
    // drive and ends the loop.
    for (;;) {
        if (file::GetZoneId(p) > kMaxLocalZoneId) {
            return true;
        }
        char* colon = (char*)str::FindCharLast(p, ':');
        if (!colon || colon - p < 2) {
            return false;
        }
        *colon = 0;
    }
}
