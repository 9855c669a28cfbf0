#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Log.h"
#include "LogPipeListener.h"
#include "ReportWatch.h"
#include "../TestFixtures.h"

// the in-memory log as it is now
static std::string MemoryLog() {
    EnterCriticalSection(&gLogCS);
    std::string res = gLogBuf ? std::string(gLogBuf->Get(), gLogBuf->len) : std::string();
    LeaveCriticalSection(&gLogCS);
    return res;
}

// its length, without a copy: filling the log a line at a time, a copy of
// it after each line cost seconds under Wine (a megabyte allocated and
// freed per line)
static size_t MemoryLogSize() {
    EnterCriticalSection(&gLogCS);
    size_t len = gLogBuf ? gLogBuf->len : 0;
    LeaveCriticalSection(&gLogCS);
    return len;
}

static bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(Log, LinesGoToMemoryLog) {
    logf("LogTest: %d %s\n", 42, "first");
    log("LogTest: second\n");
    EXPECT_TRUE(EndsWith(MemoryLog(), "LogTest: 42 first\nLogTest: second\n"));
    // the logger raises the counter only while it logs
    EXPECT_EQ(gAllowAllocFailure, 0);
}

TEST(Log, MemoryLogStartsAgainAfterAboutOneMegabyte) {
    std::string line(999, 'x');
    line += "\n";
    log(line.c_str());
    while (MemoryLogSize() <= kMaxLogBufLen) {
        log(line.c_str());
    }
    EXPECT_GT(MemoryLog().size(), (size_t)kMaxLogBufLen);
    log("LogTest: after reset\n");
    EXPECT_EQ(MemoryLog(), "LogTest: after reset\n");
}

TEST(Log, LogFileGetsEveryLineAfterItIsSet) {
    WCHAR dir[MAX_PATH], path[MAX_PATH], path2[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"log", 0, path);
    GetTempFileNameW(dir, L"log", 0, path2);
    FILE* f = _wfopen(path, L"wb");
    fputs("earlier run\n", f);
    fclose(f);

    char pathUtf8[MAX_PATH * 3], path2Utf8[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, path, -1, pathUtf8, sizeof(pathUtf8), nullptr, nullptr);
    WideCharToMultiByte(CP_UTF8, 0, path2, -1, path2Utf8, sizeof(path2Utf8), nullptr, nullptr);

    ReportWatch reports;
    SetLogFilePath(pathUtf8, true);
    EXPECT_EQ(reports.Count(), 0);
    log("LogTest: to file 1\n");
    logf("LogTest: to file %d\n", 2);
    // the file is written in text mode
    const std::string firstLines = "LogTest: to file 1\r\nLogTest: to file 2\r\n";
    EXPECT_EQ(ReadWholeFile(path), firstLines);

    // a second path is reported (into the first file) and then replaces it
    SetLogFilePath(path2Utf8, false);
    EXPECT_EQ(reports.Last(), "gLogFilePath");
    log("LogTest: to file 3\n");
    EXPECT_EQ(ReadWholeFile(path2), "LogTest: to file 3\r\n");
    EXPECT_EQ(ReadWholeFile(path), firstLines + "_uploadDebugReport: gLogFilePath\r\n"
                                                "_uploadDebugReport skipping because !shouldUpload\r\n");

    SetLogFilePath(nullptr, false);
    EXPECT_EQ(gLogFilePath, nullptr);
    DeleteFileW(path);
    DeleteFileW(path2);
}

TEST(Log, PipeListenerGetsGreetingAndLines) {
    ResetLogPipeForTests();
    PipeListener listener;
    ASSERT_TRUE(listener.Start());
    log("LogTest: pipe line 1\n");
    logf("LogTest: pipe line %d\n", 2);
    logPipeValue("cache", 1234567890123LL);
    // closing our end ends the listener's reads
    ResetLogPipeForTests();
    listener.Join();
    std::vector<std::string> expected = {"app: Tessary\n", "LogTest: pipe line 1\n", "LogTest: pipe line 2\n",
                                         ":v cache size 1234567890123\n"};
    EXPECT_EQ(listener.messages, expected);
}

TEST(Log, PipeReconnectsOnlyAfterRetryInterval) {
    ResetLogPipeForTests();
    PipeListener first;
    ASSERT_TRUE(first.Start());
    log("LogTest: to first\n");
    // the listener goes away: the next write fails and closes the pipe
    Sleep(50);
    DisconnectNamedPipe(first.pipe);
    first.Join();
    log("LogTest: lost\n");

    PipeListener second;
    ASSERT_TRUE(second.Start());
    // within the retry interval no connection is attempted
    log("LogTest: too early\n");
    // ... once it has passed, the next line connects and greets again
    ResetLogPipeForTests();
    log("LogTest: reconnected\n");
    ResetLogPipeForTests();
    second.Join();
    std::vector<std::string> expected = {"app: Tessary\n", "LogTest: reconnected\n"};
    EXPECT_EQ(second.messages, expected);
}

TEST(LogDeathTest, NothingIsKeptAfterDestroyLogging) {
    auto destroyThenLog = [] {
        log("LogTest: before\n");
        DestroyLogging();
        logf("LogTest: %s\n", "after");
        log("LogTest: after\n");
        logAlways("LogTest: after\n");
        bool ok = gLogBuf == nullptr && gLogAllocator == nullptr && gLogShutdown;
        exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(destroyThenLog(), testing::ExitedWithCode(0), "");
}
