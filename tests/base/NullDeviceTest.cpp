#include <gtest/gtest.h>

#include "base/NullDevice.h"

// The standard output of a program started from the desktop is often the
// null device, and the logger skips it; a pipe, a file or no handle at all
// is not the null device.
TEST(NullDevice, OnlyTheNullDeviceCounts) {
    EXPECT_FALSE(IsNullDevice(nullptr));
    EXPECT_FALSE(IsNullDevice(INVALID_HANDLE_VALUE));

    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(IsNullDevice(nul));
    CloseHandle(nul);

    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    EXPECT_FALSE(IsNullDevice(writeEnd));
    CloseHandle(readEnd);
    CloseHandle(writeEnd);

    WCHAR dir[MAX_PATH];
    WCHAR path[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, dir), 0u);
    ASSERT_NE(GetTempFileNameW(dir, L"nul", 0, path), 0u);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(IsNullDevice(file));
    CloseHandle(file);
}
