#include <gtest/gtest.h>

#include <string>

#include "base/Log.h"
#include "base/SaveLog.h"
#include "../TestFixtures.h"
#include "TempFolder.h"

TEST(SaveLog, WritesMemoryLogIntoNewFolders) {
    TempFolder tmp;
    log("SaveLogTest: a line to save\n");
    std::wstring pathW = tmp.dir + L"\\logs\\run\\log.txt";
    std::string path = tmp.Utf8(L"logs\\run\\log.txt");

    // an earlier file is replaced
    CreateDirectoryW((tmp.dir + L"\\logs").c_str(), nullptr);
    CreateDirectoryW((tmp.dir + L"\\logs\\run").c_str(), nullptr);
    FILE* f = _wfopen(pathW.c_str(), L"wb");
    fputs("stale content that is longer than nothing\n", f);
    fclose(f);

    ASSERT_TRUE(WriteCurrentLogToFile(path.c_str()));
    EnterCriticalSection(&gLogCS);
    std::string memoryLog(gLogBuf->Get(), gLogBuf->len);
    LeaveCriticalSection(&gLogCS);
    EXPECT_EQ(ReadWholeFile(pathW.c_str()), memoryLog);

    std::string fresh = tmp.Utf8(L"new\\dir\\log.txt");
    EXPECT_TRUE(WriteCurrentLogToFile(fresh.c_str()));
    EXPECT_NE(ReadWholeFile((tmp.dir + L"\\new\\dir\\log.txt").c_str()).find("SaveLogTest: a line to save\n"),
              std::string::npos);

    // a folder that cannot be made (a bad name, or a file standing where the
    // folder should be), and a file that cannot be written (a folder stands
    // in its place): each logged, each false
    std::string badFolder = tmp.Utf8(L"bad*folder\\log.txt");
    EXPECT_FALSE(WriteCurrentLogToFile(badFolder.c_str()));
    std::string fileAsFolder = tmp.Utf8(L"logs\\run\\log.txt\\inside.txt");
    EXPECT_FALSE(WriteCurrentLogToFile(fileAsFolder.c_str()));
    std::string blocked = tmp.Utf8(L"logs\\run");
    EXPECT_FALSE(WriteCurrentLogToFile(blocked.c_str()));
    EnterCriticalSection(&gLogCS);
    std::string after(gLogBuf->Get(), gLogBuf->len);
    LeaveCriticalSection(&gLogCS);
    EXPECT_NE(after.find("WriteCurrentLogToFile: dir::CreateForFile('" + badFolder + "') failed\n"), std::string::npos);
    EXPECT_NE(after.find("WriteCurrentLogToFile: dir::CreateForFile('" + fileAsFolder + "') failed\n"),
              std::string::npos);
    EXPECT_NE(after.find("WriteCurrentLogToFile: file::WriteFile('" + blocked + "') failed\n"), std::string::npos);
}

TEST(SaveLogDeathTest, NothingBeforeTheFirstLine) {
    // a fresh process, in which nothing has been logged yet
    TempFolder tmp;
    std::string path = tmp.Utf8(L"sub\\log.txt");
    std::wstring subW = tmp.dir + L"\\sub";
    auto saveFirst = [&] {
        bool saved = WriteCurrentLogToFile(path.c_str());
        bool folderMade = GetFileAttributesW(subW.c_str()) != INVALID_FILE_ATTRIBUTES;
        exit(!saved && !folderMade ? 0 : 1);
    };
    EXPECT_EXIT(saveFirst(), testing::ExitedWithCode(0), "");
}
