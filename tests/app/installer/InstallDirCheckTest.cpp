// Which folders the installer and uninstaller accept as an installation.
#include <gtest/gtest.h>

#include <shlobj.h>

#include "app/installer/InstallDirCheck.h"
#include "app/installer/InstallerCommon.h"
#include "base/RegistryUtil.h"
#include "base/StrUtil.h"
#include "app/installer/InstallerPayload.h"
#include "base/SysInfo.h"
#include "base/TempFolder.h"

// The folders in the accepted rows are not created here. "C:Tessary" is refused because it is
// relative to the current folder of drive C, and a bare network share counts as a root with or
// without its last backslash.
TEST(InstallDirCheck, TextOfTheFolder) {
    struct Case {
        const char* dir;
        InstallDirVerdict want;
    };
    const Case cases[] = {
        {nullptr, InstallDirVerdict::NotAbsolute},
        {"", InstallDirVerdict::NotAbsolute},
        {".", InstallDirVerdict::NotAbsolute},
        {"Tessary", InstallDirVerdict::NotAbsolute},
        {"\\Tessary", InstallDirVerdict::NotAbsolute},
        {"C:Tessary", InstallDirVerdict::NotAbsolute},
        {"C:\\Apps\\..\\Tessary", InstallDirVerdict::NotAbsolute},
        {"C:\\Apps\\.\\Tessary", InstallDirVerdict::NotAbsolute},
        {"\\\\?\\C:\\Tessary", InstallDirVerdict::NotAbsolute},
        {"C:\\", InstallDirVerdict::DriveRoot},
        {"C:/", InstallDirVerdict::DriveRoot},
        {"D:\\\\", InstallDirVerdict::DriveRoot},
        {"\\\\server\\share\\", InstallDirVerdict::DriveRoot},
        {"\\\\server\\share", InstallDirVerdict::DriveRoot},
        {"C:\\Apps\\Tessary", InstallDirVerdict::Ok},
        {"C:\\Apps\\Tessary\\", InstallDirVerdict::Ok},
        {"\\\\server\\share\\Tessary", InstallDirVerdict::Ok},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckInstallDirText(c.dir), c.want) << (c.dir ? c.dir : "(null)");
    }
}

TEST(InstallDirCheck, ShellFoldersAreNeverAnInstallation) {
    const int folders[] = {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_LOCAL_APPDATA, CSIDL_APPDATA,
                           CSIDL_PROGRAM_FILES, CSIDL_WINDOWS, CSIDL_PROFILE};
    for (int csidl : folders) {
        char* dir = GetSpecialFolderTemp(csidl);
        // A shell folder that cannot be found on this machine is skipped.
        if (!dir) {
            continue;
        }
        // Both checks must refuse these folders: one guards a folder taken for an existing
        // installation, the other a folder about to be installed into.
        EXPECT_EQ(CheckExistingInstallDir(dir), InstallDirVerdict::ShellFolder) << dir;
        EXPECT_EQ(CheckTargetInstallDir(dir, false), InstallDirVerdict::ShellFolder) << dir;
    }
    EXPECT_EQ(CheckExistingInstallDir(GetTempDirTemp()), InstallDirVerdict::ShellFolder);
}

TEST(InstallDirCheck, ExistingFolderMustHoldOurExecutable) {
    TempFolder tf;
    std::string dir = tf.Utf8();
    // The steps build on each other: the same folder is first empty, then holds a foreign file,
    // then also the executable. An empty folder is no installation, yet it is a valid target.
    EXPECT_EQ(CheckExistingInstallDir(dir.c_str()), InstallDirVerdict::NotOurInstallation);
    // an empty folder may be installed into, one with another's files not
    EXPECT_EQ(CheckTargetInstallDir(dir.c_str(), false), InstallDirVerdict::Ok);
    tf.MakeFile(L"notes.txt");
    EXPECT_EQ(CheckTargetInstallDir(dir.c_str(), false), InstallDirVerdict::NotOurInstallation);
    tf.MakeFile(L"Tessary.exe");
    EXPECT_EQ(CheckExistingInstallDir(dir.c_str()), InstallDirVerdict::Ok);
    // With the executable present, notes.txt no longer stands in the way.
    EXPECT_EQ(CheckTargetInstallDir(dir.c_str(), false), InstallDirVerdict::Ok);
    // all users: only below Program Files
    EXPECT_EQ(CheckTargetInstallDir(dir.c_str(), true), InstallDirVerdict::NotUnderProgramFiles);
    std::string missing = tf.Utf8(L"not-yet");
    EXPECT_EQ(CheckTargetInstallDir(missing.c_str(), false), InstallDirVerdict::Ok);
}

// A name with a separator, a drive or only dots could lead out of the folder it is joined to:
// "..\\x.dll" ends up in the parent. A space is fine.
TEST(InstallDirCheck, PayloadNamesMustBePlainFileNames) {
    const char* good[] = {"libmupdf.dll", "Tessary.exe", "a b.txt"};
    const char* bad[] = {"", ".", "..", "..\\evil.dll", "sub/evil.dll", "C:evil.dll", "\\evil.dll"};
    for (const char* s : good) {
        EXPECT_TRUE(IsPlainFileName(s)) << s;
    }
    for (const char* s : bad) {
        EXPECT_FALSE(IsPlainFileName(s)) << s;
    }
}

// The recorded folder is read back as a folder, also when the entry names
// the executable, and only when it is safely ours.
TEST(InstallDirCheck, RecordedInstallationFolder) {
    TempFolder tf;
    std::string dir = tf.Utf8();
    std::string exe = tf.Utf8(L"Tessary.exe");
    const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary";
    struct Case {
        std::string location;
        bool makeExe;
        const char* want; // null: no installation
    };
    // The want pointers refer to the characters of dir, so dir must stay unchanged while the rows
    // are in use.
    const Case cases[] = {
        {dir, true, dir.c_str()},
        {exe, true, dir.c_str()},
        {dir, false, nullptr},
        {"C:\\", true, nullptr},
        {".", true, nullptr},
    };
    // Each row creates or deletes the executable itself, so it does not depend on what the row
    // before left in the folder.
    for (const Case& c : cases) {
        if (c.makeExe) {
            tf.MakeFile(L"Tessary.exe");
        } else {
            DeleteFileW((tf.dir + L"\\Tessary.exe").c_str());
        }
        ASSERT_TRUE(WriteRegStr(HKEY_CURRENT_USER, key, "InstallLocation", c.location.c_str()));
        // Comes after the registry write and before the lookup, so that the answer belongs to this
        // row's entry.
        ResetExistingInstallationDir();
        char* got = GetExistingInstallationDir();
        // STREQ also compares null pointers: a null want matches only a null result.
        EXPECT_STREQ(got, c.want) << c.location;
        str::Free(got);
        PreviousInstall prev;
        GetPreviousInstallInfo(&prev);
        EXPECT_EQ(prev.typ, c.want ? 1 : 0) << c.location;
        FreePreviousInstall(&prev);
    }
    // The entry is written to the user's real registry hive, so it is removed here or later
    // lookups would find it.
    LoggedDeleteRegKey(HKEY_CURRENT_USER, key, false);
    ResetExistingInstallationDir();
}

// An installation for all users is seen by a process that is not elevated
// (a normal run of the installer), which then knows to ask for elevation.
TEST(InstallDirCheck, InstallationForAllUsersSeenWithoutElevation) {
    // Two separate folders, so that prev.dir shows which of the two registry entries was used.
    TempFolder machine;
    machine.MakeFile(L"Tessary.exe");
    TempFolder user;
    user.MakeFile(L"Tessary.exe");
    const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary";
    bool (*elevated)() = gIsProcessElevated;
    // Changes only what the program's code is told. Writing below HKEY_LOCAL_MACHINE still needs
    // the real rights of the test process.
    gIsProcessElevated = [] { return false; };
    struct Case {
        bool inMachine, inUser;
        int typ;
    };
    // The type adds up: 1 for the user's entry, 2 for the machine's, 3 for both.
    const Case cases[] = {{true, false, 2}, {true, true, 3}, {false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typ);
        if (c.inMachine) {
            ASSERT_TRUE(WriteRegStr(HKEY_LOCAL_MACHINE, key, "InstallLocation", machine.Utf8().c_str()));
        }
        if (c.inUser) {
            ASSERT_TRUE(WriteRegStr(HKEY_CURRENT_USER, key, "InstallLocation", user.Utf8().c_str()));
        }
        ResetExistingInstallationDir();
        PreviousInstall prev;
        GetPreviousInstallInfo(&prev);
        // When both entries exist, the machine's folder wins. The conditional picks one of the two
        // objects without copying it.
        EXPECT_STREQ(prev.dir, (c.inMachine ? machine : user).Utf8().c_str());
        EXPECT_EQ(prev.typ, c.typ);
        EXPECT_EQ(prev.needsElevation, c.inMachine);
        FreePreviousInstall(&prev);
        // Both keys go after each row, whichever were written: otherwise the last row, which has
        // only the user's entry, would still see the machine's.
        LoggedDeleteRegKey(HKEY_LOCAL_MACHINE, key, false);
        LoggedDeleteRegKey(HKEY_CURRENT_USER, key, false);
    }
    // The pointer is global, so the saved function is put back for the tests that run afterwards.
    gIsProcessElevated = elevated;
    ResetExistingInstallationDir();
}
