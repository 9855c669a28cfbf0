// What another program does to a file the viewer is about to replace: it
// holds it open without sharing, holds it as a reader does (sharing reading
// only), or sets its read-only attribute. Lasts until Release or the end of
// the scope.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

inline std::wstring WidePath(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], n);
    w.resize(n > 0 ? n - 1 : 0);
    return w;
}

enum class FileHoldKind { None, WithoutSharing, ByReader, ReadOnly };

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
