// The registry entries of an installed copy, per root, and their removal.
// These run only in the throwaway Wine prefix of install_test.py.
#include <gtest/gtest.h>

#include "app/installer/InstallerRegistry.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/RegistryUtil.h"
#include "base/StrUtil.h"
#include "base/TempFolder.h"

namespace {

// One registry value the install must leave behind, relative to the root under test. The data is
// an owned string because most rows are built from the temporary folder's path at run time.
struct Expected {
    const char* key;
    const char* value; // null: the default value
    std::string data;
};

// the value's type, or REG_NONE - 1 when it is missing
DWORD ValueType(HKEY root, const char* key, const char* value) {
    // No data buffer is passed, so only the type is queried and the value's size doesn't matter.
    // REG_NONE is 0 and a real type, so a missing value needs a result of its own, 0xFFFFFFFF; any
    // other failed query gives the same.
    DWORD type = 0;
    LSTATUS res = RegGetValueW(root, ToWStrTemp(key), ToWStrTemp(value), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                               nullptr);
    return res == ERROR_SUCCESS ? type : (DWORD)-1;
}

// Only the length matters: the files stand in for the program and its library when the estimated
// size is computed.
void WriteFileOfSize(const std::string& path, size_t n) {
    std::string data(n, 'x');
    file::WriteFile(path.c_str(), ByteSlice((u8*)data.data(), data.size()));
}

} // namespace

// Runs the whole cycle once per root: install, compare, let another program claim some of the same
// extensions, uninstall, then check that only our entries went. Both passes use the same key
// paths, so each cleans up the foreign entries it wrote.
TEST(InstallerRegistry, LayoutPerRootAndRemoval) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        TempFolder tf;
        std::string dir = tf.Utf8();
        std::string exe = dir + "\\Tessary.exe";
        WriteFileOfSize(exe, 1000000);
        WriteFileOfSize(dir + "\\libmupdf.dll", 2000000);
        bool allUsers = root == HKEY_LOCAL_MACHINE;
        // Read before anything is written, so that the later comparison shows whether the install
        // touched it. A missing default becomes "(none)", which lets missing before and missing
        // after compare equal.
        char* pdfDefault = ReadRegStrTempNoLog(root, "Software\\Classes\\.pdf", nullptr);
        std::string pdfDefaultBefore = pdfDefault ? pdfDefault : "(none)";
        // a path with a needless "." must be stored normalised
        std::string given = dir + "\\.";
        ASSERT_TRUE(WriteUninstallerRegistryInfo(root, allUsers, given.c_str()));
        ASSERT_TRUE(WriteExtendedFileExtensionInfo(root, exe.c_str()));

        std::string quoted = "\"" + exe + "\"";
        // The all-users switch comes before "-silent", which the table appends for the quiet
        // variant: under HKEY_LOCAL_MACHINE that gives "...\Tessary.exe" -uninstall -all-users
        // -silent.
        std::string uninstall = quoted + " -uninstall" + (allUsers ? " -all-users" : "");
        const char* uninstKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary";
        // InstallLocation is expected as dir, without the "\." that was passed in. The exe path is
        // quoted in commands and icon entries, but bare in DisplayIcon. In the PrintTo command %2
        // is the printer and %1 the document, hence their swapped order.
        const Expected table[] = {
            {uninstKey, "DisplayIcon", exe},
            {uninstKey, "DisplayName", "Tessary"},
            {uninstKey, "DisplayVersion", kTessaryVersion},
            {uninstKey, "InstallLocation", dir},
            {uninstKey, "Publisher", "QUORIN"},
            {uninstKey, "UninstallString", uninstall},
            {uninstKey, "QuietUninstallString", uninstall + " -silent"},
            {"Software\\Classes\\Tessary.pdf", nullptr, "PDF File"},
            {"Software\\Classes\\Tessary.pdf\\DefaultIcon", nullptr, quoted + ",1"},
            {"Software\\Classes\\Tessary.epub\\DefaultIcon", nullptr, quoted + ",2"},
            {"Software\\Classes\\Tessary.cbz\\DefaultIcon", nullptr, quoted + ",3"},
            {"Software\\Classes\\Tessary.cb7\\shell\\open", "Icon", quoted + ",3"},
            {"Software\\Classes\\Tessary.webp\\Application", "ApplicationName", "Tessary"},
            {"Software\\Classes\\Tessary.pdf\\shell\\open\\command", nullptr,
             quoted + " \"%1\" \"%2\" \"%3\" \"%4\""},
            {"Software\\Classes\\Tessary.pdf\\shell\\Print\\command", nullptr,
             quoted + " -print-to-default \"%1\""},
            {"Software\\Classes\\Tessary.pdf\\shell\\PrintTo\\command", nullptr,
             quoted + " -print-to \"%2\" \"%1\""},
            {"Software\\Classes\\.pdf", "Content Type", "application/pdf"},
            {"Software\\Classes\\MIME\\Database\\Content Type\\application/pdf", "Extension", ".pdf"},
        };
        const char* rootName = RegKeyName(root);
        for (const Expected& e : table) {
            // A missing value comes back as null, which EXPECT_STREQ reports as a mismatch with
            // the expected text.
            char* got = ReadRegStrTempNoLog(root, e.key, e.value);
            EXPECT_STREQ(got, e.data.c_str()) << rootName << " " << e.key << " [" << (e.value ? e.value : "@") << "]";
        }
        DWORD size = 0;
        ASSERT_TRUE(ReadRegDWORD(root, uninstKey, "EstimatedSize", &size));
        // Both files count: 1000000 + 2000000 bytes is 2929.7 KB, rounded down.
        EXPECT_EQ(size, 2929u) << rootName;
        // In OpenWithProgids the value's name is the information and it carries no data, so its
        // type is checked rather than a string.
        EXPECT_EQ(ValueType(root, "Software\\Classes\\.tiff\\OpenWithProgids", "Tessary.tiff"), (DWORD)REG_NONE);
        EXPECT_FALSE(RegKeyExists(root, "Software\\Classes\\Tessary.xps\\shell\\Print"));
        // the system's default program for .pdf is never chosen for the user
        pdfDefault = ReadRegStrTempNoLog(root, "Software\\Classes\\.pdf", nullptr);
        EXPECT_EQ(pdfDefault ? pdfDefault : "(none)", pdfDefaultBefore);

        // another program's association of the same extension
        WriteRegStr(root, "Software\\Classes\\.png\\OpenWithProgids", "Other.png", "");
        // Replaces the extension's default after our install has run, so the removal has to look
        // at whose name is stored before deleting anything.
        WriteRegStr(root, "Software\\Classes\\.png", nullptr, "Other.png");
        // a user's choice of another program
        const char* choice = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice";
        WriteRegStr(root, choice, "ProgId", "Other.pdf");

        EXPECT_TRUE(RemoveUninstallerRegistryInfo(root));
        // Removes the file type entries; the call before it covers the uninstall entry. The checks
        // below need both to have run.
        RemoveInstallRegistryKeys(root);
        EXPECT_FALSE(RegKeyExists(root, uninstKey)) << rootName;
        EXPECT_FALSE(RegKeyExists(root, "Software\\Classes\\Tessary.pdf")) << rootName;
        EXPECT_FALSE(RegKeyExists(root, kRegPathCapabilities)) << rootName;
        EXPECT_EQ(ValueType(root, "Software\\Classes\\.tiff\\OpenWithProgids", "Tessary.tiff"), (DWORD)-1);
        EXPECT_STREQ(ReadRegStrTempNoLog(root, "Software\\Classes\\.png", nullptr), "Other.png");
        // The OpenWithProgids key is shared between programs: our value must go from it, but the
        // key and the other program's value must stay.
        EXPECT_NE(ValueType(root, "Software\\Classes\\.png\\OpenWithProgids", "Other.png"), (DWORD)-1);
        EXPECT_STREQ(ReadRegStrTempNoLog(root, choice, "ProgId"), "Other.pdf");
        // removing what is gone already succeeds
        EXPECT_TRUE(RemoveUninstallerRegistryInfo(root));
        LoggedDeleteRegKey(root, "Software\\Classes\\.png", false);
        LoggedDeleteRegKey(root, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf", false);
    }
}

// Each handler key names the class in charge of an extension. Uninstalling may delete such a key
// only while it still names our class.
TEST(InstallerRegistry, HandlerKeysOfAnotherProgramStay) {
    const char* otherClsid = "{11111111-2222-3333-4444-555555555555}";
    const char* xpsPreview = "Software\\Classes\\.xps\\shellex\\{8895b1c6-b41f-4c1c-a562-0d564250836f}";
    const char* pdfFilter = "Software\\Classes\\.pdf\\PersistentHandler";

    // for all users: Wine's HKEY_CLASSES_ROOT shows only the machine's classes
    ASSERT_TRUE(InstallPreviewDll("C:\\Tessary\\TessaryPreview.dll", true));
    ASSERT_TRUE(InstallSearchFilter("C:\\Tessary\\TessaryFilter.dll", true));
    EXPECT_TRUE(IsPreviewInstalled());
    EXPECT_TRUE(IsSearchFilterInstalled());
    // another program takes over the .xps previewer and the .pdf filter
    WriteRegStr(HKEY_LOCAL_MACHINE, xpsPreview, nullptr, otherClsid);
    WriteRegStr(HKEY_LOCAL_MACHINE, pdfFilter, nullptr, otherClsid);

    EXPECT_TRUE(UninstallPreviewDll());
    EXPECT_TRUE(UninstallSearchFilter());
    // Must be false even though the .xps preview key still exists, because that key now names the
    // other class.
    EXPECT_FALSE(IsPreviewInstalled());
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{380DCA93-A82B-4C17-8107-643B5C1C9FD8}"));
    // The counterpart to .xps: nobody took over .oxps, so its key still named our class and has to
    // go.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE,
                              "Software\\Classes\\.oxps\\shellex\\{8895b1c6-b41f-4c1c-a562-0d564250836f}"));
    EXPECT_STREQ(ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, xpsPreview, nullptr), otherClsid);
    EXPECT_STREQ(ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, pdfFilter, nullptr), otherClsid);
    LoggedDeleteRegKey(HKEY_LOCAL_MACHINE, xpsPreview, false);
    LoggedDeleteRegKey(HKEY_LOCAL_MACHINE, pdfFilter, false);
}

TEST(InstallerRegistry, EmptyKeysOnly) {
    const char* key = "Software\\TessaryTest\\Empty";
    // Creates the missing parent as well, which is why the last line deletes Software\TessaryTest
    // and not just the key below it.
    ASSERT_TRUE(CreateRegKey(HKEY_CURRENT_USER, key));
    WriteRegStr(HKEY_CURRENT_USER, key, "v", "x");
    // A single value is enough to make the key count as in use, and the refused call must leave it
    // in place.
    EXPECT_FALSE(DeleteEmptyRegKey(HKEY_CURRENT_USER, key));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, key));
    DeleteRegValue(HKEY_CURRENT_USER, key, "v");
    EXPECT_TRUE(DeleteEmptyRegKey(HKEY_CURRENT_USER, key));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key));
    // The key is already gone here, and that counts as success, so a repeated removal doesn't
    // report a failure.
    EXPECT_TRUE(DeleteEmptyRegKey(HKEY_CURRENT_USER, key));
    LoggedDeleteRegKey(HKEY_CURRENT_USER, "Software\\TessaryTest", false);
}

TEST(InstallerRegistry, EstimatedSizeFromSixtyFourBits) {
    EXPECT_EQ(EstimatedSizeKb(3000000), 2929u);
    // 5 GB: the low 32 bits alone would give a tiny size
    EXPECT_EQ(EstimatedSizeKb(5LL * 1024 * 1024 * 1024), 5u * 1024 * 1024);
    // 2^50 bytes is 2^40 KB, too large for the 32-bit registry value. The result is capped at the
    // maximum; plain truncation would give 0.
    EXPECT_EQ(EstimatedSizeKb(1LL << 50), 0xFFFFFFFFu);
}
