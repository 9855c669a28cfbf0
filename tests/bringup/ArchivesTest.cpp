// Archive libraries work under Windows: libarchive lists and reads a ZIP,
// the UnRAR library refuses what is not a RAR, CHMLib refuses a non-CHM.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include <archive.h>
#include <archive_entry.h>
#include <chm_lib.h>
#include <unrar/dll.hpp>

#include "../TestFixtures.h"

namespace {

TEST(LibArchive, ReadsZipEntries) {
    std::string path = FixturePath("bringup.zip");
    struct archive* a = archive_read_new();
    ASSERT_NE(a, nullptr);
    // Only the ZIP reader is enabled, so a file in another format would fail to open.
    archive_read_support_format_zip(a);
    ASSERT_EQ(archive_read_open_filename(a, path.c_str(), 16384), ARCHIVE_OK) << archive_error_string(a);

    std::map<std::string, std::string> entries;
    struct archive_entry* e;
    // An error ends this loop just as the end of the archive does; the entry count checked
    // afterwards is what reveals an early stop.
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        std::string content((size_t)archive_entry_size(e), '\0');
        la_ssize_t n = archive_read_data(a, content.data(), content.size());
        EXPECT_EQ(n, (la_ssize_t)content.size());
        entries[archive_entry_pathname(e)] = content;
    }
    // Freed before the fatal assertions, which would return from the test and leak the handle.
    archive_read_free(a);

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries["hello.txt"], "Hello from a zip\n");
    ASSERT_EQ(entries["dir/stored.bin"].size(), 256u);
    // Without the cast, byte 255 would compare as -1 where char is signed.
    EXPECT_EQ((unsigned char)entries["dir/stored.bin"][255], 255);
}

TEST(UnRar, NonRarIsABadArchive) {
    std::string path = FixturePath("bringup.zip");
    RAROpenArchiveDataEx data = {};
    data.ArcName = const_cast<char*>(path.c_str());
    data.OpenMode = RAR_OM_LIST;
    HANDLE h = RAROpenArchiveEx(&data);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(data.OpenResult, (unsigned)ERAR_BAD_ARCHIVE);
    // Runs only if the expectation above failed, so that a handle opened by mistake is not leaked.
    if (h) {
        RARCloseArchive(h);
    }
}

TEST(ChmLib, NonChmDoesNotOpen) {
    std::string path = FixturePath("bringup.zip");
    // Widens byte by byte, which is correct only for an ASCII path.
    std::wstring wpath(path.begin(), path.end());
    EXPECT_EQ(chm_open(const_cast<WCHAR*>(wpath.c_str())), nullptr);
}

} // namespace
