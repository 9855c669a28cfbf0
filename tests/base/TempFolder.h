// A fresh folder in the system temporary folder for one test, removed with
// everything in it when the test ends. Built on the system calls alone, so
// it does not depend on the code under test.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "base/StrConv.h"

struct TempFolder {
    std::wstring dir;
    TempFolder() {
        WCHAR tmp[MAX_PATH], name[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        GetTempFileNameW(tmp, L"pth", 0, name);
        DeleteFileW(name);
        CreateDirectoryW(name, nullptr);
        dir = name;
    }
    ~TempFolder() {
        std::wstring list = dir + L'\0';
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = list.c_str();
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }
    std::string Utf8(const wchar_t* name = nullptr) const {
        std::wstring p = name ? dir + L"\\" + name : dir;
        return ToUtf8Temp(p.c_str());
    }
    void MakeFile(const wchar_t* name) const {
        HANDLE h = CreateFileW((dir + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        DWORD n;
        WriteFile(h, "x", 1, &n, nullptr);
        CloseHandle(h);
    }
};
