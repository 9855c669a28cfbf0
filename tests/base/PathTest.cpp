/*
 * Covers splitting, joining, filtering, comparing and normalising paths. The pure string functions
 * run from tables, while the rest work on real files in a temporary folder. Two tests change the
 * process-wide current directory so that relative paths resolve there, and they move it back to
 * the executable's folder as their last step.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/DynamicFunctions.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "TempFolder.h"

// A dot in a folder name is no extension: "C:\docs.old\readme" has none. A final dot counts as the
// extension ".", and after a trailing separator the base name is empty.
TEST(Path, TakingApart) {
    struct Case {
        const char* path;
        const char* ext;
        const char* noExt;
        const char* base;
        const char* dir;
    };
    const Case cases[] = {
        {"file.pdf", ".pdf", "file", "file.pdf", "."},
        {"C:\\docs.old\\readme", "", "C:\\docs.old\\readme", "readme", "C:\\docs.old"},
        {"C:\\a\\name.", ".", "C:\\a\\name", "name.", "C:\\a"},
        {"C:\\x.tar.gz", ".gz", "C:\\x.tar", "x.tar.gz", "C:\\"},
        {"\\root.txt", ".txt", "\\root", "root.txt", "\\"},
        {"\\\\server", "", "\\\\server", "server", "\\\\server"},
        {"c:/a/b/c.d", ".d", "c:/a/b/c", "c.d", "c:/a/b"},
        {"dir\\", "", "dir\\", "", "dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // FindExt returns null when there is no extension, while GetExtTemp returns an empty
        // string. Mapping null to "" lets both share one column; the null itself is checked after
        // the loop.
        const char* ext = path::FindExt(c.path);
        EXPECT_STREQ(ext ? ext : "", c.ext);
        EXPECT_STREQ(path::GetExtTemp(c.path), c.ext);
        EXPECT_STREQ(path::GetPathNoExtTemp(c.path), c.noExt);
        EXPECT_STREQ(path::GetBaseNameNoFree(c.path), c.base);
        EXPECT_STREQ(path::GetDirTemp(c.path), c.dir);
    }
    EXPECT_EQ(path::FindExt("C:\\docs.old\\readme"), nullptr);
    EXPECT_STREQ(path::GetBaseNameNoFreeW(L"a/b\\c"), L"c");
    EXPECT_STREQ(path::GetDirTempW(L"C:\\file"), L"C:\\");
}

// Exactly one separator ends up between two parts when either or both supply one, and a forward
// slash already there is kept. An empty first part adds no separator, and a null part is skipped.
TEST(Path, Joining) {
    struct Case {
        const char* a;
        const char* b;
        const char* c;
        const char* joined;
    };
    const Case cases[] = {
        {"C:\\dir", "file", nullptr, "C:\\dir\\file"},
        {"C:\\dir\\", "\\file", nullptr, "C:\\dir\\file"},
        {"C:\\dir/", "file", nullptr, "C:\\dir/file"},
        {"C:\\dir", "\\\\file", nullptr, "C:\\dir\\\\file"}, // only one leading separator is dropped
        {"", "file", nullptr, "file"},
        {"a", "b", "\\c", "a\\b\\c"},
        {"a", nullptr, "c", "a\\c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << (c.b ? c.b : "null"));
        EXPECT_STREQ(path::JoinTemp(c.a, c.b, c.c), c.joined);
        // Join is called here with two parts, so rows with a third are left to JoinTemp and JoinW.
        // Join and JoinW return heap memory that the caller frees.
        if (!c.c) {
            char* heap = path::Join(c.a, c.b);
            EXPECT_STREQ(heap, c.joined);
            free(heap);
        }
        WCHAR* w = path::JoinW(ToWStrTemp(c.a), ToWStrTemp(c.b), ToWStrTemp(c.c));
        EXPECT_STREQ(w, ToWStrTemp(c.joined));
        free(w);
    }
}

// A filter is a list of patterns separated by semicolons, and one match is enough. Case is
// ignored, so BOOK.PDF matches *.pdf. The pattern must cover the whole name: "ab" does not match
// "abc", and an empty filter does not match "x".
TEST(Path, MatchFilter) {
    struct Case {
        const char* path;
        const char* filter;
        bool matches;
    };
    const Case cases[] = {
        {"C:\\docs\\BOOK.PDF", "*.pdf;*.xps", true},
        {"C:\\docs\\book.xps", "*.pdf;*.xps", true},
        {"C:\\docs\\book.epub", "*.pdf;*.xps", false},
        {"a.pdf\\book", "*.pdf", false},  // only the last component counts
        {"ab", "a?", true},
        {"a", "a?", false},  // ? never matches an empty remainder
        {"", "*", true},     // a single star matches any name, also an empty one
        {"anything", "*", true},
        {"abc", "a*c", true},
        {"abc", "a*", true},
        {"ab", "ab*", true},
        {"abc", "ab", false},
        {"x", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path::MatchFilter(c.path, c.filter), c.matches) << c.path << " ~ " << c.filter;
    }
}

TEST(Path, QueriesAndIdentity) {
    TempFolder tmp;
    tmp.MakeFile(L"Doc.pdf");
    CreateDirectoryW((tmp.dir + L"\\sub").c_str(), nullptr);
    std::string file = tmp.Utf8(L"Doc.pdf");

    EXPECT_EQ(path::GetType(file.c_str()), path::Type::File);
    EXPECT_EQ(path::GetType(tmp.Utf8(L"sub").c_str()), path::Type::Dir);
    EXPECT_EQ(path::GetType(tmp.Utf8(L"missing").c_str()), path::Type::None);
    EXPECT_TRUE(path::IsDirectory(tmp.Utf8().c_str()));
    EXPECT_FALSE(path::IsDirectory(file.c_str()));
    EXPECT_TRUE(path::IsAbsolute(file.c_str()));
    EXPECT_FALSE(path::IsAbsolute("rel\\file"));
    EXPECT_TRUE(path::IsNetworkPath("\\\\server\\share\\x"));
    EXPECT_FALSE(path::IsOnRemovableMedia("\\\\server\\share"));
    EXPECT_TRUE(path::IsOnFixedDrive(file.c_str()));

    // case, a relative path, and a detour through another folder
    std::string upper = file;
    // Changes the copy only; the original spelling in file is still needed below.
    str::ToUpperInPlace(upper.data());
    EXPECT_TRUE(path::IsSame(file.c_str(), upper.c_str()));
    // Relative names below, such as "Doc.pdf", now resolve inside the temporary folder.
    SetCurrentDirectoryW(tmp.dir.c_str());
    EXPECT_TRUE(path::IsSame("Doc.pdf", file.c_str()));
    EXPECT_TRUE(path::IsSame(tmp.Utf8(L"sub\\..\\Doc.pdf").c_str(), file.c_str()));
    // a missing file: by normalised path
    EXPECT_TRUE(path::IsSame("missing.pdf", tmp.Utf8(L"sub\\..\\missing.pdf").c_str()));
    EXPECT_FALSE(path::IsSame("Doc.pdf", "Other.pdf"));
    EXPECT_FALSE(path::IsSame(nullptr, "Doc.pdf"));

    // a hard link is the same file under another name: the names decide
    std::wstring link = tmp.dir + L"\\Link.pdf";
    // This must be an assertion: if the link were not created, the comparison below would be false
    // merely because Link.pdf is missing.
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), (tmp.dir + L"\\Doc.pdf").c_str(), nullptr));
    EXPECT_FALSE(path::IsSame(file.c_str(), tmp.Utf8(L"Link.pdf").c_str()));
    // Windows does not remove a folder that is some process's current directory, so leave the
    // temporary folder before it is cleaned up.
    WCHAR exeDir[MAX_PATH];
    GetModuleFileNameW(nullptr, exeDir, MAX_PATH);
    SetCurrentDirectoryW(path::GetDirTempW(exeDir));
}

TEST(Path, NormalizeAndLongPaths) {
    TempFolder tmp;
    tmp.MakeFile(L"Doc.pdf");
    SetCurrentDirectoryW(tmp.dir.c_str());
    // No folder "sub" is created in this test, so the ".." has to be resolved from the text of the
    // path.
    char* normalized = path::Normalize("sub\\..\\Doc.pdf");
    ASSERT_NE(normalized, nullptr);
    EXPECT_TRUE(path::IsSame(normalized, tmp.Utf8(L"Doc.pdf").c_str()));
    EXPECT_TRUE(path::IsAbsolute(normalized));
    EXPECT_FALSE(str::Contains(normalized, ".."));

    // longer than MAX_PATH and not existing, so without a short form
    std::wstring longPath = tmp.dir;
    // Each round adds 26 characters, so twelve add 312 and exceed MAX_PATH (260) whatever the
    // length of the temporary folder's path.
    for (int i = 0; i < 12; i++) {
        longPath += L"\\a-rather-long-folder-name";
    }
    longPath += L"\\file.pdf";
    ASSERT_GT(longPath.size(), (size_t)MAX_PATH);
    WCHAR* n = path::NormalizeW(longPath.c_str());
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(str::StartsWith(n, L"\\\\?\\"));
    EXPECT_TRUE(str::EndsWith(n, longPath.c_str() + 3)); // after "C:\"
    // already prefixed: not prefixed twice
    EXPECT_TRUE(str::Eq(path::NormalizeW(n), n));

    EXPECT_NE(path::ShortPath(L"Doc.pdf"), nullptr);
    // a path in its long form comes back as given, its folders not looked
    // up one by one (which under Wine would also give each its case on disk)
    EXPECT_TRUE(str::EndsWith(path::Normalize("sub\\..\\doc.PDF"), "\\doc.PDF"));
    // a short name (with its tilde) comes back in its long form
    tmp.MakeFile(L"A Long Document Name.pdf");
    WCHAR* shortName = path::ShortPath(L"A Long Document Name.pdf");
    ASSERT_NE(shortName, nullptr);
    // Without a tilde the volume has made no short name, and the expansion check below would prove
    // nothing.
    ASSERT_NE(str::FindChar(shortName, L'~'), nullptr) << ToUtf8Temp(shortName);
    EXPECT_TRUE(str::EndsWith(path::NormalizeW(shortName), L"\\A Long Document Name.pdf")) << ToUtf8Temp(shortName);
    // a path as given: one form per file, never a short folder name
    std::string docPath = tmp.Utf8(L"Doc.pdf");
    EXPECT_STREQ(path::NormalizeGivenPath(("\\\\?\\" + docPath).c_str()), docPath.c_str());
    std::string docUrl = "file:///" + docPath;
    // Turns the path into file URL form with forward slashes; normalising has to bring the
    // backslashes back.
    for (char& c : docUrl) {
        c = c == '\\' ? '/' : c;
    }
    EXPECT_STREQ(path::NormalizeGivenPath(docUrl.c_str()), docPath.c_str());
    std::wstring deepDir = tmp.MakeNestedFolders(11, L"a rather long folder name ");
    ASSERT_FALSE(deepDir.empty());
    std::wstring deep = deepDir + L"\\deep.pdf";
    ASSERT_GT(deep.size(), (size_t)MAX_PATH);
    // Beyond MAX_PATH the prefix is added instead of removed. Normalising the result again must
    // change nothing, or one file could end up under two names.
    char* deepNormalized = path::NormalizeGivenPath(ToUtf8Temp(deep.c_str()));
    EXPECT_STREQ(deepNormalized, ToUtf8Temp((L"\\\\?\\" + deep).c_str()));
    EXPECT_STREQ(path::NormalizeGivenPath(deepNormalized), deepNormalized);
    EXPECT_FALSE(path::IsNetworkPath(deepNormalized));
    EXPECT_TRUE(path::IsNetworkPath("\\\\?\\UNC\\server\\share\\x.pdf"));
    std::string exeFile = path::GetPathInExeDir("base_tests.exe");
    EXPECT_TRUE(path::IsSame(exeFile.c_str(), path::JoinTemp(GetExeDirTemp(), "base_tests.exe")));

    LoadDynamicFunctions();
    char* finalPath = path::GetFinalPathTemp(tmp.Utf8(L"Doc.pdf").c_str());
    EXPECT_TRUE(path::IsSame(finalPath, tmp.Utf8(L"Doc.pdf").c_str()));
    EXPECT_FALSE(str::StartsWith(finalPath, "\\\\?\\"));
    // A path that cannot be resolved to a file comes back unchanged, not as null.
    EXPECT_STREQ(path::GetFinalPathTemp("Z:\\missing\\file"), "Z:\\missing\\file");

    // With a prefix argument the file is really created, so the test has to delete it. Without one
    // the result is a folder.
    char* tempFile = path::GetTempFilePath("tst");
    ASSERT_NE(tempFile, nullptr);
    EXPECT_EQ(path::GetType(tempFile), path::Type::File);
    DeleteFileW(ToWStrTemp(tempFile));
    EXPECT_TRUE(path::IsDirectory(path::GetTempFilePath()));

    WCHAR exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    SetCurrentDirectoryW(path::GetDirTempW(exe));
}
