#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"
#include "base/Atomic.h"
#include "base/FileWatcher.h"
#include "base/Threading.h"

namespace {

// generous bounds: a report comes within a poll interval or a notification
constexpr DWORD kReportWaitMs = 5000;
// how long a change that must not be reported is given to show up anyway
constexpr DWORD kQuietWaitMs = 2500;

struct Reports {
    int count = 0;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Reports() {
        CloseHandle(event);
    }
    // true when a report came in time; consumes it
    bool Wait(DWORD ms = kReportWaitMs) {
        return WaitForSingleObject(event, ms) == WAIT_OBJECT_0;
    }
    FileChangedFunc Fn() {
        return MkFnCallback(OnChanged, this);
    }
    static void OnChanged(Reports* r) {
        AtomicIntInc(&r->count);
        SetEvent(r->event);
    }
};

void WriteText(const std::wstring& path, const std::string& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, text.data(), (DWORD)text.size(), &n, nullptr);
    CloseHandle(h);
}

// the way editors save: a new file renamed over the old one
void RewriteByRename(const std::wstring& path, const std::string& text) {
    std::wstring tmp = path + L".new";
    WriteText(tmp, text);
    MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Each case runs on both paths: folder notifications (which Wine backs with
// inotify) and one-second polling, forced because Wine shows drives as NTFS.
class FileWatcherTest : public testing::TestWithParam<bool> {
  protected:
    TempFolder tmp;
    void SetUp() override {
        FileWatcherInit();
        FileWatcherSetForcePolling(GetParam());
    }
    void TearDown() override {
        DWORD start = GetTickCount();
        FileWatcherWaitForShutdown();
        EXPECT_LT(GetTickCount() - start, kFileWatcherShutdownMs);
    }
    std::wstring MakeFile(const wchar_t* name, const std::string& text = "v1") {
        std::wstring path = tmp.dir + L"\\" + name;
        WriteText(path, text);
        return path;
    }
    WatchedFile* Subscribe(const std::wstring& path, Reports& r) {
        return FileWatcherSubscribe(ToUtf8Temp(path.c_str()), r.Fn());
    }
};

} // namespace

TEST_P(FileWatcherTest, RewriteByRenameIsReportedDeleteIsNot) {
    std::wstring path = MakeFile(L"doc.pdf");
    Reports r;
    WatchedFile* wf = Subscribe(path, r);
    ASSERT_NE(wf, nullptr);
    RewriteByRename(path, "version two");
    EXPECT_TRUE(r.Wait());
    Sleep(300); // let a burst of records for the one save settle
    ResetEvent(r.event);
    DeleteFileW(path.c_str());
    EXPECT_FALSE(r.Wait(kQuietWaitMs));
    FileWatcherUnsubscribe(wf);
}

TEST_P(FileWatcherTest, IgnoreFlagHolds) {
    std::wstring path = MakeFile(L"settings.txt");
    Reports r;
    WatchedFile* wf = Subscribe(path, r);
    ASSERT_NE(wf, nullptr);
    FileWatcherSetIgnore(wf, true);
    WriteText(path, "our own write");
    EXPECT_FALSE(r.Wait(kQuietWaitMs));
    FileWatcherSetIgnore(wf, false);
    WriteText(path, "another program's write");
    EXPECT_TRUE(r.Wait());
    FileWatcherUnsubscribe(wf);
}

TEST_P(FileWatcherTest, TwoFilesInOneFolder) {
    std::wstring a = MakeFile(L"a.txt");
    std::wstring b = MakeFile(L"b.txt");
    Reports ra, rb;
    WatchedFile* wa = Subscribe(a, ra);
    WatchedFile* wb = Subscribe(b, rb);
    ASSERT_TRUE(wa && wb);
    WriteText(b, "b changed");
    EXPECT_TRUE(rb.Wait());
    EXPECT_EQ(ra.count, 0);
    FileWatcherUnsubscribe(wa);
    WriteText(b, "b changed again");
    EXPECT_TRUE(rb.Wait());
    FileWatcherUnsubscribe(wb);
}

namespace {
struct Resubscriber {
    std::string other;
    Reports reports;
    WatchedFile* self = nullptr;
    WatchedFile* subscribed = nullptr;
};

void SubscribeOther(Resubscriber* rs) {
    rs->subscribed = FileWatcherSubscribe(rs->other.c_str(), rs->reports.Fn());
}

// A callback that waits for another thread's subscription, then drops its
// own: neither may deadlock on the watcher's locks.
void SubscribeFromCallback(Resubscriber* rs) {
    if (rs->self) {
        HANDLE worker = StartThread(MkFnCallback(SubscribeOther, rs));
        WaitForSingleObject(worker, 3000);
        CloseHandle(worker);
        FileWatcherUnsubscribe(rs->self);
        rs->self = nullptr;
    }
    SetEvent(rs->reports.event);
}
} // namespace

TEST_P(FileWatcherTest, CallbackMaySubscribeAndUnsubscribe) {
    std::wstring path = MakeFile(L"first.txt");
    std::wstring other = MakeFile(L"second.txt");
    Resubscriber rs;
    rs.other = ToUtf8Temp(other.c_str());
    rs.self = FileWatcherSubscribe(ToUtf8Temp(path.c_str()), MkFnCallback(SubscribeFromCallback, &rs));
    ASSERT_NE(rs.self, nullptr);
    WriteText(path, "changed");
    ASSERT_TRUE(rs.reports.Wait());
    EXPECT_NE(rs.subscribed, nullptr);
    EXPECT_EQ(rs.self, nullptr);
    FileWatcherUnsubscribe(rs.subscribed);
}

TEST_P(FileWatcherTest, MissingFileIsRefused) {
    Reports r;
    EXPECT_EQ(FileWatcherSubscribe(ToUtf8Temp((tmp.dir + L"\\missing.txt").c_str()), r.Fn()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileWatcherTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Polling" : "Notifications";
                         });
