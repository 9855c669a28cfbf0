/*
 * Walks real folder trees and checks which paths come out and in what order. Walk gathers the
 * paths of a DirTraverse range for most checks. Other tests remove a folder in the middle of a
 * walk or follow links that lead back to a parent. The last one reads the paths that
 * DirTraverseThread puts into a StrQueue, up to the closing sentinel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>
#include <winioctl.h>

#include "../TestFixtures.h"
#include "TempFolder.h"
#include "base/DirIter.h"
#include "base/StrQueue.h"
#include "base/StrUtil.h"

namespace {

// the walk's paths relative to the root, with a cap so a faulty walk ends
std::vector<std::string> Walk(const std::string& root, bool files, bool dirs, bool recurse, size_t cap = 1000) {
    std::vector<std::string> res;
    DirTraverse walk{root.c_str(), files, dirs, recurse};
    for (const DirIterEntry* e : walk) {
        // This skips the root and the separator after it, so root must not end in a backslash.
        // With the root C:\t, 5 characters are skipped and C:\t\sub\b.txt becomes sub\b.txt.
        res.push_back(e->filePath + root.size() + 1);
        if (res.size() >= cap) {
            break;
        }
    }
    return res;
}

// A string that is not found gives v.size(), so an index below the size means that the path was
// listed.
size_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
    return (size_t)(std::find(v.begin(), v.end(), s) - v.begin());
}

// CreateDirectoryW makes one level only, so a parent has to be made before its subfolders.
void MakeDir(const TempFolder& tmp, const wchar_t* name) {
    CreateDirectoryW((tmp.dir + L"\\" + name).c_str(), nullptr);
}

} // namespace

TEST(DirIter, FoldersComeBeforeTheirContents) {
    TempFolder tmp;
    MakeDir(tmp, L"sub");
    MakeDir(tmp, L"sub\\deeper");
    MakeDir(tmp, L"empty");
    tmp.MakeFile(L"a.txt");
    tmp.MakeFile(L"sub\\b.txt");
    tmp.MakeFile(L"sub\\deeper\\c.txt");
    std::string root = tmp.Utf8();

    auto all = Walk(root, true, true, true);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_LT(IndexOf(all, "sub"), IndexOf(all, "sub\\b.txt"));
    EXPECT_LT(IndexOf(all, "sub"), IndexOf(all, "sub\\deeper"));
    EXPECT_LT(IndexOf(all, "sub\\deeper"), IndexOf(all, "sub\\deeper\\c.txt"));
    EXPECT_LT(IndexOf(all, "empty"), all.size());

    EXPECT_EQ(Walk(root, true, false, false), std::vector<std::string>{"a.txt"});
    auto dirs = Walk(root, false, true, false);
    // The order among siblings is up to the file system, so the names are sorted before they are
    // compared.
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(dirs, (std::vector<std::string>{"empty", "sub"}));
    EXPECT_EQ(Walk(root, true, false, true).size(), 3u);

    // the walk keeps the path it is given: it must outlive the walk
    std::string emptyDir = tmp.Utf8(L"empty");
    DirTraverse emptyWalk{emptyDir.c_str(), true, true, true};
    EXPECT_FALSE(emptyWalk.begin() != emptyWalk.end());
    EXPECT_TRUE(Walk(tmp.Utf8(L"missing"), true, true, true).empty());
}

TEST(DirIter, AnUnreadableFolderDoesNotEndTheWalk) {
    TempFolder tmp;
    MakeDir(tmp, L"x1");
    MakeDir(tmp, L"x2");
    tmp.MakeFile(L"x1\\f.txt");
    tmp.MakeFile(L"x2\\f.txt");
    std::string root = tmp.Utf8();
    // The second folder found is listed first (last in, first out); it goes
    // away before it is reached, so the walk meets a folder it cannot list
    // and must go on to the other one.
    DirTraverse walk{root.c_str(), true, true, true};
    int dirsSeen = 0;
    std::vector<std::string> files;
    for (const DirIterEntry* e : walk) {
        // Only folders raise the count, and the first one passes through both branches untouched.
        // The second has been reported but not yet entered; its file goes first because
        // RemoveDirectoryW takes only an empty folder.
        if (IsDirectoryAttr(e->fd->dwFileAttributes) && ++dirsSeen == 2) {
            std::wstring gone = ToWStrTemp(e->filePath);
            DeleteFileW((gone + L"\\f.txt").c_str());
            ASSERT_TRUE(RemoveDirectoryW(gone.c_str()));
        } else if (!IsDirectoryAttr(e->fd->dwFileAttributes)) {
            files.push_back(e->filePath);
        }
    }
    EXPECT_EQ(dirsSeen, 2);
    // One f.txt went away with its folder; the other shows that the walk carried on.
    EXPECT_EQ(files.size(), 1u);
}

// a junction at link to target; false when the system cannot make one
static bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) {
        return false;
    }
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all, and
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself instead of its target.
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BOOL ok = FALSE;
    if (h != INVALID_HANDLE_VALUE) {
        // A junction stores its target as an NT path, hence the prefix, so target has to be an
        // absolute path.
        std::wstring subst = L"\\??\\" + target;
        // The layout is that of a mount point's reparse data: an 8-byte header, four 16-bit name
        // fields, then both names. Starting from zeros supplies the terminators and an empty print
        // name.
        struct {
            DWORD tag;
            WORD dataLen, reserved;
            WORD substOffset, substLen, printOffset, printLen;
            WCHAR buf[1024];
        } rd{};
        rd.tag = IO_REPARSE_TAG_MOUNT_POINT;
        // Lengths count bytes without the terminator. A target of 10 characters becomes 14 with
        // the prefix: substLen is 28, printOffset 30 and dataLen 8 + 30 + 2 = 40, and with the
        // header 48 bytes are sent.
        rd.substLen = (WORD)(subst.size() * sizeof(WCHAR));
        rd.printOffset = rd.substLen + sizeof(WCHAR);
        memcpy(rd.buf, subst.c_str(), rd.substLen);
        rd.dataLen = (WORD)(8 + rd.printOffset + sizeof(WCHAR));
        DWORD n = 0;
        ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &rd, 8 + rd.dataLen, nullptr, 0, &n, nullptr);
        CloseHandle(h);
    }
    // A plain folder must not stay behind where the caller asked for a link.
    if (!ok) {
        RemoveDirectoryW(link.c_str());
    }
    return ok;
}

static void ExpectCycleEnds(const std::string& root) {
    auto all = Walk(root, true, true, true, 1000);
    EXPECT_LT(all.size(), 10u);
    EXPECT_LT(IndexOf(all, "sub\\back"), all.size()); // listed, not entered
    EXPECT_LT(IndexOf(all, "sub\\f.txt"), all.size());
}

TEST(DirIter, AJunctionCycleEnds) {
    TempFolder tmp;
    MakeDir(tmp, L"sub");
    tmp.MakeFile(L"sub\\f.txt");
    if (!MakeJunction(tmp.dir + L"\\sub\\back", tmp.dir)) {
        GTEST_SKIP() << "this Wine cannot create junctions (FSCTL_SET_REPARSE_POINT fails); "
                        "DirIter.AHostLinkCycleEnds covers linked folders";
    }
    ExpectCycleEnds(tmp.Utf8());
    // This removes the junction and not the folder it points to, so the cycle is gone before tmp
    // goes out of scope.
    RemoveDirectoryW((tmp.dir + L"\\sub\\back").c_str());
}

// the build makes linkloop/sub/back, a host symbolic link to linkloop
TEST(DirIter, AHostLinkCycleEnds) {
    std::string root = FixturePath("linkloop");
    ASSERT_FALSE(root.empty());
    ExpectCycleEnds(root);
}

TEST(DirIter, TraversalThreadStreamsFilesThenTheSentinel) {
    TempFolder tmp;
    MakeDir(tmp, L"sub");
    tmp.MakeFile(L"a.txt");
    tmp.MakeFile(L"sub\\b.txt");
    StrQueue* queue = new StrQueue();
    // The call runs on this thread and returns only when the walk is over, so the temporary path
    // string lives long enough and the queue is already complete at the first pop.
    DirTraverseThread(queue, tmp.Utf8().c_str(), true);
    std::vector<std::string> got;
    for (char* s = queue->PopFront(); !StrQueue::IsSentinel(s); s = queue->PopFront()) {
        got.push_back(s);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{tmp.Utf8(L"a.txt"), tmp.Utf8(L"sub\\b.txt")}));
    delete queue;

    StrQueue missing;
    // Even a folder that does not exist must yield the sentinel, or a reader looping until it sees
    // one would not end.
    DirTraverseThread(&missing, tmp.Utf8(L"missing").c_str(), true);
    EXPECT_TRUE(StrQueue::IsSentinel(missing.PopFront()));
}
