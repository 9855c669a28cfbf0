// The uninstaller removes only the files the installer wrote, and the folder
// only when nothing else is left in it.
#include <gtest/gtest.h>

#include "app/installer/InstalledFilesRemoval.h"
#include "base/File.h"
#include "base/TempFolder.h"

namespace {

struct RemovalCase {
    const char* what;
    const wchar_t* extraFile; // a file the user put into the installation, or null
    const wchar_t* subDir;    // the installation is this sub-folder of the temporary one
    bool wantFolderGone;
};

} // namespace

TEST(InstalledFilesRemoval, OnlyOurFilesThenTheEmptyFolder) {
    const RemovalCase cases[] = {
        {"only our files", nullptr, L"Tessary", true},
        {"a user's file", L"my notes.txt", L"Tessary", false},
    };
    for (const RemovalCase& c : cases) {
        TempFolder tf;
        std::wstring sub = c.subDir;
        CreateDirectoryW((tf.dir + L"\\" + sub).c_str(), nullptr);
        tf.MakeFile((sub + L"\\Tessary.exe").c_str());
        tf.MakeFile((sub + L"\\libmupdf.dll").c_str());
        if (c.extraFile) {
            tf.MakeFile((sub + L"\\" + c.extraFile).c_str());
        }
        std::string dir = tf.Utf8(c.subDir);
        StrVec names;
        names.Append("Tessary.exe");
        names.Append("libmupdf.dll");
        // a name that would leave the folder is never followed
        names.Append("..\\keep.txt");
        tf.MakeFile(L"keep.txt");
        StrVec remaining;
        bool ok = RemoveInstalledFiles(dir.c_str(), names, remaining);
        EXPECT_EQ(ok, c.wantFolderGone) << c.what;
        EXPECT_EQ(dir::Exists(dir.c_str()), !c.wantFolderGone) << c.what;
        EXPECT_FALSE(file::Exists((dir + "\\Tessary.exe").c_str())) << c.what;
        EXPECT_FALSE(file::Exists((dir + "\\libmupdf.dll").c_str())) << c.what;
        EXPECT_TRUE(file::Exists(tf.Utf8(L"keep.txt").c_str())) << c.what;
        if (c.extraFile) {
            ASSERT_EQ(remaining.Size(), 1) << c.what;
            EXPECT_STREQ(remaining.At(0), "my notes.txt");
        }
    }
}

TEST(InstalledFilesRemoval, RefusedFoldersAreLeftAlone) {
    TempFolder tf;
    tf.MakeFile(L"libmupdf.dll");
    StrVec names;
    names.Append("libmupdf.dll");
    StrVec remaining;
    // without our executable the folder is not an installation
    std::string dir = tf.Utf8();
    EXPECT_FALSE(RemoveInstalledFiles(dir.c_str(), names, remaining));
    EXPECT_TRUE(file::Exists(tf.Utf8(L"libmupdf.dll").c_str()));
    const char* refused[] = {".", "", "C:\\"};
    for (const char* d : refused) {
        EXPECT_FALSE(RemoveInstalledFiles(d, names, remaining)) << d;
    }
    EXPECT_TRUE(dir::Exists("C:\\windows"));
}
