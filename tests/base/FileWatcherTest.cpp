#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "base/Atomic.h"
#include "base/FileWatcher.h"
#include "base/Threading.h"

namespace {

// generous bounds: a report comes within a poll interval or a notification
constexpr DWORD kReportWaitMs = 5000;
// how long a change that must not be reported is given to show up anyway
constexpr DWORD kQuietWaitMs = 2500;
// a burst of records for one save is over once none came for this long
constexpr DWORD kQuietWindowMs = 1000;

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
    // Waits until no report has come for a while: one save can come as a
    // burst of records, whose last ones a busy machine delivers late.
    void WaitUntilQuiet() {
        DWORD start = GetTickCount();
        while (Wait(kQuietWindowMs) && GetTickCount() - start < kReportWaitMs * 2) {
        }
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
    r.WaitUntilQuiet();
    DeleteFileW(path.c_str());
    EXPECT_FALSE(r.Wait(kQuietWaitMs));
    FileWatcherUnsubscribe(wf);
}

// Watching a file must never get in the way of the program that writes it:
// an editor's save by rename and a delete succeed at any moment, whenever
// the watcher looks at the file. The file is watched many times over (one
// document in many tabs), so each look takes a while, and the saves go on
// over several of them.
TEST_P(FileWatcherTest, OtherProgramsSaveAndDeleteWhileTheFileIsWatched) {
    std::wstring path = MakeFile(L"edited.txt");
    Reports r;
    std::vector<WatchedFile*> subscriptions;
    for (int i = 0; i < 200; i++) {
        subscriptions.push_back(Subscribe(path, r));
        ASSERT_NE(subscriptions.back(), nullptr);
    }
    std::wstring tmpPath = path + L".new";
    int saves = 0, failedSaves = 0, failedDeletes = 0;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kFileWatcherPollMs * 3) {
        WriteText(tmpPath, "version " + std::to_string(saves++));
        if (!MoveFileExW(tmpPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            failedSaves++;
            continue;
        }
        if (saves % 2 == 0 && !DeleteFileW(path.c_str())) {
            failedDeletes++;
        }
    }
    EXPECT_EQ(0, failedSaves) << "of " << saves;
    EXPECT_EQ(0, failedDeletes) << "of " << saves / 2;
    for (WatchedFile* wf : subscriptions) {
        FileWatcherUnsubscribe(wf);
    }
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

namespace {
// A callback that stays inside until the test lets it go, so the test can
// act while a callback runs. It counts calls, and calls that came after
// Unsubscribe had returned.
struct HeldCallback {
    LONG calls = 0;
    LONG callsAfterUnsubscribe = 0;
    LONG unsubscribed = 0;
    HANDLE entered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WatchedFile* wf = nullptr;
    std::string other;
    WatchedFile* otherWf = nullptr;
    ~HeldCallback() {
        CloseHandle(entered);
        CloseHandle(release);
    }
    static void OnChanged(HeldCallback* h) {
        InterlockedIncrement(&h->calls);
        if (InterlockedCompareExchange(&h->unsubscribed, 0, 0)) {
            InterlockedIncrement(&h->callsAfterUnsubscribe);
        }
        SetEvent(h->entered);
        WaitForSingleObject(h->release, 10000);
    }
    static void Unsubscribe(HeldCallback* h) {
        FileWatcherUnsubscribe(h->wf);
        InterlockedExchange(&h->unsubscribed, 1);
    }
    Reports otherReports;
    static void SubscribeOther(HeldCallback* h) {
        h->otherWf = FileWatcherSubscribe(h->other.c_str(), h->otherReports.Fn());
    }
};
} // namespace

// Unsubscribe from another thread waits for a callback that is running,
// and once it has returned the callback does not run again.
TEST_P(FileWatcherTest, NoCallbackRunsOnceUnsubscribeReturned) {
    std::wstring path = MakeFile(L"held.txt");
    HeldCallback h;
    h.wf = FileWatcherSubscribe(ToUtf8Temp(path.c_str()), MkFnCallback(HeldCallback::OnChanged, &h));
    ASSERT_NE(h.wf, nullptr);
    WriteText(path, "changed");
    ASSERT_EQ(WaitForSingleObject(h.entered, kReportWaitMs), WAIT_OBJECT_0);

    HANDLE worker = StartThread(MkFnCallback(HeldCallback::Unsubscribe, &h));
    // the callback is still inside: Unsubscribe must not have returned
    EXPECT_EQ(WaitForSingleObject(worker, 500), (DWORD)WAIT_TIMEOUT);
    SetEvent(h.release);
    EXPECT_EQ(WaitForSingleObject(worker, kReportWaitMs), WAIT_OBJECT_0);
    CloseHandle(worker);

    // a second record of the first write may have run before Unsubscribe
    // got its turn: that one counts as before
    ResetEvent(h.entered);
    LONG calls = h.calls;
    WriteText(path, "changed again");
    EXPECT_NE(WaitForSingleObject(h.entered, kQuietWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(h.calls, calls);
    EXPECT_EQ(h.callsAfterUnsubscribe, 0);
}

// While a callback runs, another thread can still subscribe: callbacks run
// outside the watcher's list lock. (Unsubscribing waits, as above.)
TEST_P(FileWatcherTest, SubscribingWhileACallbackRuns) {
    std::wstring path = MakeFile(L"busy.txt");
    std::wstring other = MakeFile(L"other.txt");
    HeldCallback h;
    h.other = ToUtf8Temp(other.c_str());
    h.wf = FileWatcherSubscribe(ToUtf8Temp(path.c_str()), MkFnCallback(HeldCallback::OnChanged, &h));
    ASSERT_NE(h.wf, nullptr);
    WriteText(path, "changed");
    ASSERT_EQ(WaitForSingleObject(h.entered, kReportWaitMs), WAIT_OBJECT_0);

    HANDLE worker = StartThread(MkFnCallback(HeldCallback::SubscribeOther, &h));
    bool done = WaitForSingleObject(worker, kReportWaitMs) == WAIT_OBJECT_0;
    SetEvent(h.release);
    if (!done) {
        WaitForSingleObject(worker, kReportWaitMs);
    }
    CloseHandle(worker);
    EXPECT_TRUE(done);
    EXPECT_NE(h.otherWf, nullptr);
    FileWatcherUnsubscribe(h.otherWf);
    FileWatcherUnsubscribe(h.wf);
}

// A subscriber does not wait for its folder to be watched (a document's
// window opens meanwhile): a change made before the watcher thread got to
// the folder is still reported. The thread is held in a callback here, so
// the new folder cannot be armed until the change is made.
TEST_P(FileWatcherTest, AChangeBeforeTheFolderIsWatchedIsReported) {
    std::wstring path = MakeFile(L"busy.txt");
    CreateDirectoryW((tmp.dir + L"\\later").c_str(), nullptr);
    std::wstring late = tmp.dir + L"\\later\\doc.pdf";
    WriteText(late, "v1");
    HeldCallback h;
    h.wf = FileWatcherSubscribe(ToUtf8Temp(path.c_str()), MkFnCallback(HeldCallback::OnChanged, &h));
    ASSERT_NE(h.wf, nullptr);
    WriteText(path, "changed");
    ASSERT_EQ(WaitForSingleObject(h.entered, kReportWaitMs), WAIT_OBJECT_0);

    Reports r;
    WatchedFile* wf = Subscribe(late, r);
    ASSERT_NE(wf, nullptr);
    WriteText(late, "version two");
    SetEvent(h.release);
    EXPECT_TRUE(r.Wait());
    FileWatcherUnsubscribe(wf);
    FileWatcherUnsubscribe(h.wf);
}

TEST_P(FileWatcherTest, MissingFileIsRefused) {
    Reports r;
    EXPECT_EQ(FileWatcherSubscribe(ToUtf8Temp((tmp.dir + L"\\missing.txt").c_str()), r.Fn()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileWatcherTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Polling" : "Notifications";
                         });
