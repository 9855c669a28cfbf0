/*
 * Runs the file and folder helpers against real files and folders on disk. The tests set a scene
 * inside a TempFolder, mostly with WriteRaw, call the helper with a UTF-8 path and then check the
 * outcome by another route: ReadWholeFile for content, FolderNames for leftovers, MemoryLogTail
 * for logged errors. The log buffer and the current folder belong to the whole process, so log
 * checks look only at the end of the buffer, and the one test that changes the current folder puts
 * it back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "../TestFixtures.h"
#include "ReportWatch.h"
#include "TempFolder.h"

#include <winioctl.h>

// Writes the bytes exactly as given: binary mode keeps "\n" as one byte, and the length comes from
// data.size(), so embedded zeros survive. A failed ASSERT leaves only this helper, not the calling
// test, and it needs the void return type.
static void WriteRaw(const std::wstring& path, const std::string& data) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// the names in a folder, without "." and ".."
static std::vector<std::wstring> FolderNames(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        // A folder that is missing or cannot be listed gives the same empty list as an empty one,
        // so a check for "empty" means something only once the folder is known to exist.
        return names;
    }
    do {
        if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0) {
            names.push_back(fd.cFileName);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

// Copies the log while holding its lock, because another thread may be appending, and cuts the
// copy after letting go. No buffer yet gives an empty string, and a log shorter than n comes back
// whole; with 12 bytes and n = 5 the result starts at byte 7.
static std::string MemoryLogTail(size_t n) {
    EnterCriticalSection(&gLogCS);
    std::string s = gLogBuf ? std::string(gLogBuf->Get(), gLogBuf->len) : std::string();
    LeaveCriticalSection(&gLogCS);
    return s.size() > n ? s.substr(s.size() - n) : s;
}

TEST(File, ReadAndWriteWholeFiles) {
    TempFolder tmp;
    std::string path = tmp.Utf8(L"ten.bin");
    // The literal is split because "\0" followed by 5 and 6 would be read as the single octal
    // escape \056. The explicit length of 10 (4 + 1 + 4 + 1) keeps the zero in the middle from
    // ending the string.
    WriteRaw(tmp.dir + L"\\ten.bin", std::string("0123\0" "5678\xFF", 10));
    ByteSlice d = file::ReadFile(path.c_str());
    ASSERT_EQ(d.size, 10u);
    // Compares 13 bytes although the size is 10: the buffer must carry three zero bytes past the
    // data, which d.size does not count.
    EXPECT_EQ(memcmp(d.d, "0123\0" "5678\xFF\0\0\0", 13), 0);
    // The caller owns the returned buffer and releases it with free.
    free(d.d);

    WriteRaw(tmp.dir + L"\\empty.bin", "");
    // An empty file yields a null pointer, just like a missing one, so the pointer alone does not
    // tell the two apart.
    d = file::ReadFile(tmp.Utf8(L"empty.bin").c_str());
    EXPECT_EQ(d.d, nullptr);
    EXPECT_EQ(d.size, 0u);
    EXPECT_EQ(file::ReadFile(tmp.Utf8(L"missing.bin").c_str()).d, nullptr);

    // replacing keeps nothing of the old content and leaves no helper file
    EXPECT_TRUE(file::WriteFile(path.c_str(), ByteSlice("new")));
    EXPECT_EQ(ReadWholeFile((tmp.dir + L"\\ten.bin").c_str()), "new");
    EXPECT_TRUE(file::WriteFile(tmp.Utf8(L"created.txt").c_str(), ByteSlice("")));
    EXPECT_TRUE(file::Exists(tmp.Utf8(L"created.txt").c_str()));
    EXPECT_EQ(file::GetSize(tmp.Utf8(L"created.txt").c_str()), 0);
    // ten.bin, empty.bin and created.txt; a helper file left by a write would be a fourth name.
    EXPECT_EQ(FolderNames(tmp.dir).size(), 3u);
    // WriteFile does not create missing parent folders.
    EXPECT_FALSE(file::WriteFile(tmp.Utf8(L"no-such-dir\\x.txt").c_str(), ByteSlice("x")));
}

TEST(File, FailedWriteLeavesOldFileIntact) {
    TempFolder tmp;
    std::wstring pathW = tmp.dir + L"\\settings.txt";
    WriteRaw(pathW, "old settings\n");

    // data whose second page cannot be read: the write fails part way
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size_t page = si.dwPageSize;
    // Two pages in one block, so the slice is contiguous but only its first half can be read. With
    // 4096-byte pages the write below is asked for 8192 bytes and can get at most the first 4096.
    u8* mem = (u8*)VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(mem, nullptr);
    memset(mem, 'n', page);
    DWORD oldProtect;
    ASSERT_TRUE(VirtualProtect(mem + page, page, PAGE_NOACCESS, &oldProtect));

    EXPECT_FALSE(file::WriteFile(tmp.Utf8(L"settings.txt").c_str(), ByteSlice(mem, 2 * page)));
    // MEM_RELEASE requires a size of 0 and frees both pages, whatever their protection.
    VirtualFree(mem, 0, MEM_RELEASE);
    EXPECT_EQ(ReadWholeFile(pathW.c_str()), "old settings\n");
    // The exact list also proves that no half-written helper file stays beside the old one.
    EXPECT_EQ(FolderNames(tmp.dir), std::vector<std::wstring>{L"settings.txt"});
}

TEST(File, FilesOfTwoGigabytesAreRefused) {
    TempFolder tmp;
    std::wstring pathW = tmp.dir + L"\\huge.bin";
    // Share mode 0 keeps everyone else out, so the handle has to be closed before the helpers open
    // the file.
    HANDLE h = CreateFileW(pathW.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // sparse where the file system allows: no 2 GB are written
    DWORD unused;
    // The result is ignored because a file system without sparse files only makes the test slower.
    // The byte count pointer is still required, as the call is not overlapped.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = kMaxReadFileSize;
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
    // The file grows to the current file pointer, which is why the pointer is moved first.
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);

    std::string path = tmp.Utf8(L"huge.bin");
    EXPECT_EQ(file::GetSize(path.c_str()), kMaxReadFileSize);
    ByteSlice d = file::ReadFile(path.c_str());
    EXPECT_EQ(d.d, nullptr);
    EXPECT_EQ(d.size, 0u);
    std::string expected = "ReadFileWithAllocator: file of 2147483648 bytes is too big (2 GB or more), path: '" + path +
                           "'\n";
    // The tail is cut to the length of the message, so the refusal must be the very last thing
    // logged.
    EXPECT_EQ(MemoryLogTail(expected.size()), expected);
}

TEST(File, PartialReadsAndQueries) {
    TempFolder tmp;
    WriteRaw(tmp.dir + L"\\abc.txt", "abc");
    std::string path = tmp.Utf8(L"abc.txt");
    u8 buf[8];
    // Filled with a non-zero byte so that the zeros expected after "abc" can only come from ReadN,
    // which clears the rest of the buffer.
    memset(buf, 0xEE, sizeof(buf));
    EXPECT_EQ(file::ReadN(path.c_str(), buf, sizeof(buf)), 3);
    EXPECT_EQ(memcmp(buf, "abc\0\0\0\0\0", 8), 0);
    EXPECT_EQ(file::ReadN(tmp.Utf8(L"missing").c_str(), buf, sizeof(buf)), 0);
    EXPECT_TRUE(file::StartsWith(path.c_str(), "ab"));
    EXPECT_FALSE(file::StartsWith(path.c_str(), "abd"));
    // missing bytes count as zero
    EXPECT_TRUE(file::StartsWithN(path.c_str(), "abc\0", 4));
    EXPECT_FALSE(file::StartsWith(tmp.Utf8(L"missing").c_str(), "a"));

    EXPECT_TRUE(file::Exists(path.c_str()));
    // The path exists but is a folder, and only files count here.
    EXPECT_FALSE(file::Exists(tmp.Utf8().c_str()));
    EXPECT_FALSE(file::Exists(nullptr));
    EXPECT_EQ(file::GetSize(path.c_str()), 3);
    // -1 means the size could not be had, which keeps it apart from the 0 of an empty file.
    EXPECT_EQ(file::GetSize(tmp.Utf8(L"missing").c_str()), -1);
    EXPECT_EQ(file::GetSizeFromHandle(INVALID_HANDLE_VALUE), -1);

    // The low half comes first, then the high half. The comparison is for equality, so the time
    // has to survive the round trip in full.
    FILETIME t{0x12345600, 0x01D9ABCD};
    EXPECT_TRUE(file::SetModificationTime(path.c_str(), t));
    EXPECT_TRUE(FileTimeEq(file::GetModificationTime(path.c_str()), t));
    FILETIME zero{};
    EXPECT_TRUE(FileTimeEq(file::GetModificationTime(tmp.Utf8(L"missing").c_str()), zero));

    EXPECT_TRUE(file::SetAttributes(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(file::GetAttributes(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    // Clears the read-only flag again; Windows refuses a plain delete of a read-only file.
    EXPECT_TRUE(file::SetAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL));

    ReportWatch reports;
    EXPECT_EQ(file::GetSize(nullptr), -1);
    EXPECT_EQ(file::OpenReadOnlyStdio(nullptr), nullptr);
    // Holds the text of the failed check from the latest call, so this line speaks for
    // OpenReadOnlyStdio.
    EXPECT_EQ(reports.Last(), "!path");
}

TEST(File, CopyAndRemove) {
    TempFolder tmp;
    WriteRaw(tmp.dir + L"\\src.txt", "source");
    std::string src = tmp.Utf8(L"src.txt"), dst = tmp.Utf8(L"dst.txt");
    // The destination comes first. The last argument forbids overwriting: the same call succeeds
    // here and fails below, once dst.txt exists.
    EXPECT_TRUE(file::Copy(dst.c_str(), src.c_str(), true));
    EXPECT_EQ(ReadWholeFile((tmp.dir + L"\\dst.txt").c_str()), "source");
    EXPECT_FALSE(file::Copy(dst.c_str(), src.c_str(), true));
    EXPECT_NE(MemoryLogTail(200).find("LogLastError: "), std::string::npos);

    EXPECT_TRUE(file::Remove(dst.c_str()));
    EXPECT_FALSE(file::Exists(dst.c_str()));
    EXPECT_TRUE(file::Remove(dst.c_str())); // already gone
    EXPECT_FALSE(file::Remove(nullptr));

    // a file another handle holds without delete sharing cannot go
    HANDLE locked = CreateFileW((tmp.dir + L"\\src.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    // Marks a place in the log. The search below starts at the marker, so a sharing error logged
    // by an earlier step cannot satisfy it; if the marker is not in the tail, the search finds
    // nothing and the check fails.
    log("FileTest: marker\n");
    EXPECT_FALSE(file::Remove(src.c_str()));
    std::string tail = MemoryLogTail(300);
    // 32 is ERROR_SHARING_VIOLATION, the error Windows gives while the other handle is open.
    EXPECT_NE(tail.find("LogLastError: 0x20 (32)", tail.find("FileTest: marker")), std::string::npos);
    // Takes the handle's address so that it can reset it to null. The file can be removed only
    // after this.
    SafeCloseHandle(&locked);
    EXPECT_EQ(locked, nullptr);
    EXPECT_TRUE(file::Remove(src.c_str()));
}

TEST(File, RecycleBin) {
    TempFolder tmp;
    WriteRaw(tmp.dir + L"\\bin.txt", "x");
    if (!file::DeleteToRecycleBin(tmp.Utf8(L"bin.txt").c_str())) {
        GTEST_SKIP() << "the shell cannot move files to the recycle bin here";
    }
    EXPECT_FALSE(file::Exists(tmp.Utf8(L"bin.txt").c_str()));
}

TEST(File, ZoneIdentifier) {
    TempFolder tmp;
    WriteRaw(tmp.dir + L"\\download.pdf", "%PDF");
    std::string path = tmp.Utf8(L"download.pdf");
    EXPECT_EQ(file::GetZoneId(path.c_str()), -1);
    // A reported success is not enough: the value is read back, and the test is skipped unless it
    // really arrived.
    if (!file::SetZoneId(path.c_str(), 3) || file::GetZoneId(path.c_str()) != 3) {
        GTEST_SKIP() << "alternate data streams (\":Zone.Identifier\") are not supported here (Wine on a Unix file "
                        "system)";
    }
    EXPECT_TRUE(file::DeleteZoneIdentifier(path.c_str()));
    EXPECT_EQ(file::GetZoneId(path.c_str()), -1);
}

TEST(Dir, CreateTestAndRemove) {
    TempFolder tmp;
    std::string deep = tmp.Utf8(L"one\\two\\three");
    EXPECT_FALSE(dir::Exists(deep.c_str()));
    EXPECT_TRUE(dir::CreateAll(deep.c_str()));
    EXPECT_TRUE(dir::Exists(deep.c_str()));
    // A folder that is already there counts as success, for CreateAll as for Create.
    EXPECT_TRUE(dir::CreateAll(deep.c_str()));
    EXPECT_TRUE(dir::Create(tmp.Utf8().c_str()));
    EXPECT_TRUE(dir::CreateForFile(tmp.Utf8(L"a\\b\\file.txt").c_str()));
    EXPECT_TRUE(dir::ExistsW((tmp.dir + L"\\a\\b").c_str()));
    EXPECT_FALSE(dir::Exists(nullptr));
    WriteRaw(tmp.dir + L"\\plain.txt", "x");
    EXPECT_FALSE(dir::Exists(tmp.Utf8(L"plain.txt").c_str()));

    // the probe leaves nothing behind
    EXPECT_TRUE(dir::IsWritable(deep.c_str()));
    EXPECT_TRUE(FolderNames(tmp.dir + L"\\one\\two\\three").empty());
    // a file of the probe's name in the way (a user's, or another process's
    // probe held open at this moment) leaves the folder writable: the file
    // stays as it was, and nothing else is left behind
    WriteRaw(tmp.dir + L"\\one\\__tessary_write_test__.tmp", "mine");
    EXPECT_TRUE(dir::IsWritable(tmp.Utf8(L"one").c_str()));
    EXPECT_EQ(ReadWholeFile((tmp.dir + L"\\one\\__tessary_write_test__.tmp").c_str()), "mine");
    std::wstring held = tmp.dir + L"\\one\\two\\__tessary_write_test__.tmp";
    HANDLE probe = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_NORMAL, nullptr);
    // With share mode 0 and delete-on-close, the file occupies the probe's name until CloseHandle,
    // which then removes it. The listing below therefore has to come after the close.
    ASSERT_NE(INVALID_HANDLE_VALUE, probe);
    EXPECT_TRUE(dir::IsWritable(tmp.Utf8(L"one\\two").c_str()));
    CloseHandle(probe);
    EXPECT_EQ(std::vector<std::wstring>{L"three"}, FolderNames(tmp.dir + L"\\one\\two"));
    EXPECT_FALSE(dir::IsWritable(nullptr));
    EXPECT_FALSE(dir::IsWritable(tmp.Utf8(L"missing").c_str()));

    EXPECT_TRUE(dir::RemoveAll(tmp.Utf8(L"one").c_str()));
    EXPECT_FALSE(dir::Exists(tmp.Utf8(L"one").c_str()));
}

// A folder is removed with everything in it, also past the 260-character
// limit and read-only files; nothing outside it goes: not the current
// folder (Wine's shell deletion of such a tree deleted that folder's files
// instead) and not the folder a link inside points to.
TEST(Dir, RemoveAllTakesDeepTreesAndNothingElse) {
    TempFolder cwd;
    cwd.MakeFile(L"canary.txt");
    WCHAR savedCwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, savedCwd);
    ASSERT_TRUE(SetCurrentDirectoryW(cwd.dir.c_str()));

    TempFolder tmp;
    std::wstring root = tmp.dir + L"\\tree";
    std::wstring deep = root;
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    for (int i = 0; i < 10; i++) {
        // Each level adds 28 characters, so ten levels add 280 and pass MAX_PATH (260) whatever
        // the length of the temp folder's path.
        deep += L"\\a-folder-name-long-enough-" + std::to_wstring(i);
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
    }
    ASSERT_GT(deep.size(), (size_t)MAX_PATH);
    WriteRaw(L"\\\\?\\" + deep + L"\\deep.txt", "deep");
    WriteRaw(root + L"\\ro.txt", "read-only");
    SetFileAttributesW((root + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_TRUE(dir::RemoveAll(ToUtf8Temp(root.c_str())));
    EXPECT_EQ(GetFileAttributesW(root.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(FolderNames(cwd.dir), std::vector<std::wstring>{L"canary.txt"});
    // A missing folder is a failure here, unlike file::Remove, which accepts a file that is
    // already gone.
    EXPECT_FALSE(dir::RemoveAll(ToUtf8Temp(root.c_str())));

    // the linked folder's files stay (the link may stay too: Wine cannot
    // remove a host link to a folder that is not empty)
    std::string linked = FixturePath("linkremove");
    ASSERT_FALSE(linked.empty());
    // The result is deliberately not checked, since the link itself may remain; what matters is
    // the file behind it.
    dir::RemoveAll(path::JoinTemp(linked.c_str(), "tree"));
    EXPECT_TRUE(file::Exists(path::JoinTemp(linked.c_str(), "victim\\keep.txt")));
    EXPECT_EQ(FolderNames(cwd.dir), std::vector<std::wstring>{L"canary.txt"});
    // Has to happen before cwd is destroyed, because Windows does not remove a folder that is the
    // current one of a process.
    SetCurrentDirectoryW(savedCwd);
}
