// What stops the viewer from replacing a file, and what a failed replace
// may leave behind, for tests of the writers.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/File.h"

inline std::wstring WidePath(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], n);
    w.resize(n > 0 ? n - 1 : 0);
    return w;
}

enum class FileHoldKind { None, WithoutSharing, ByReader, ReadOnly };

// What another program does to a file the viewer is about to replace: it
// holds it open without sharing, holds it as a reader does (sharing reading
// only), or sets its read-only attribute. Lasts until Release or the end of
// the scope.
class HeldFile {
  public:
    HeldFile(const std::string& path, FileHoldKind kind) : path(path) {
        std::wstring w = WidePath(path);
        if (kind == FileHoldKind::WithoutSharing || kind == FileHoldKind::ByReader) {
            DWORD share = kind == FileHoldKind::ByReader ? FILE_SHARE_READ : 0;
            h = CreateFileW(w.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_NE(INVALID_HANDLE_VALUE, h) << path;
        } else if (kind == FileHoldKind::ReadOnly) {
            readOnly = SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE;
            EXPECT_TRUE(readOnly) << path;
        }
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    void Release() {
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
        }
        if (readOnly) {
            std::wstring w = WidePath(path);
            SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_NORMAL);
            readOnly = false;
        }
    }
    ~HeldFile() {
        Release();
    }

  private:
    std::string path;
    HANDLE h = INVALID_HANDLE_VALUE;
    bool readOnly = false;
};

// the files a save may have made beside target (its temporary files)
inline int CountFilesBeside(const std::string& target) {
    int n = 0;
    for (const char* pattern : {".saving-*", ".*.tmp"}) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(WidePath(target + pattern).c_str(), &fd);
        for (bool more = h != INVALID_HANDLE_VALUE; more; more = FindNextFileW(h, &fd) != FALSE) {
            n++;
        }
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
        }
    }
    return n;
}

// where a replacing write fails and why; hold None: a full disk at step,
// through the tests' seam
struct WriteFault {
    file::WriteStep step;
    FileHoldKind hold;
    const char* name;
};

// every step with a full disk, and the replace stopped by each hold
constexpr WriteFault kWriteFaults[] = {
    {file::WriteStep::TempMade, FileHoldKind::None, "temporary file made, disk full"},
    {file::WriteStep::Written, FileHoldKind::None, "written, disk full"},
    {file::WriteStep::Flushed, FileHoldKind::None, "flushed, disk full"},
    {file::WriteStep::Replaced, FileHoldKind::None, "replaced, disk full"},
    {file::WriteStep::Replaced, FileHoldKind::WithoutSharing, "replaced, held without sharing"},
    {file::WriteStep::Replaced, FileHoldKind::ByReader, "replaced, held by a reader"},
    {file::WriteStep::Replaced, FileHoldKind::ReadOnly, "replaced, read-only"},
};

