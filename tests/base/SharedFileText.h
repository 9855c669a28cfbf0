// A file's whole content read while another process may still write it.
// Header only: the standalone probes of the installer tests use it too.
#pragma once

#include <windows.h>

#include <string>

// "" when there is no such file; a file the program under test still has
// open for writing is read too
inline std::string ReadSharedFile(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string text;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof(buf), &n, nullptr) && n > 0) {
        text.append(buf, n);
    }
    CloseHandle(f);
    return text;
}
