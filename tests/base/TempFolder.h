// A fresh folder in the system temporary folder for one test, removed with
// everything in it when the test ends. Built on the system calls alone, so
// it does not depend on the code under test.
#pragma once

#include <windows.h>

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
        RemoveTree(L"\\\\?\\" + dir);
    }
    // Removes a folder and what is in it, by long-form paths, so that files
    // deeper than 260 characters go too. Linked folders are removed, never
    // entered. (The shell's folder deletion is no help: Wine's, given a
    // tree with such paths, deleted the current folder's files instead.)
    static void RemoveTree(const std::wstring& longDir) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((longDir + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = fd.cFileName;
                if (name == L"." || name == L"..") {
                    continue;
                }
                std::wstring p = longDir + L"\\" + name;
                bool isDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                bool isLink = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (isDir && !isLink) {
                    RemoveTree(p);
                } else if (isDir) {
                    RemoveDirectoryW(p.c_str());
                } else {
                    DeleteFileW(p.c_str());
                }
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(longDir.c_str());
    }
    std::string Utf8(const wchar_t* name = nullptr) const {
        std::wstring p = name ? dir + L"\\" + name : dir;
        return ToUtf8Temp(p.c_str());
    }
    // count folders, each inside the one before, named name and their
    // number, made through the long form so that they may go past 260
    // characters; the innermost one, or "" when one could not be made
    std::wstring MakeNestedFolders(int count, const std::wstring& name) const {
        std::wstring nested = dir;
        for (int i = 0; i < count; i++) {
            nested += L"\\" + name + std::to_wstring(i);
            if (!CreateDirectoryW((L"\\\\?\\" + nested).c_str(), nullptr)) {
                return L"";
            }
        }
        return nested;
    }
    // the files of the system temporary folder whose names start with prefix
    // (what a run left behind there)
    static int CountSystemTempFiles(const wchar_t* prefix) {
        WCHAR tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((std::wstring(tmp) + prefix + L"*").c_str(), &fd);
        int n = 0;
        if (h != INVALID_HANDLE_VALUE) {
            do {
                n++;
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        return n;
    }
    void MakeFile(const wchar_t* name) const {
        HANDLE h = CreateFileW((dir + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        DWORD n;
        WriteFile(h, "x", 1, &n, nullptr);
        CloseHandle(h);
    }
};
