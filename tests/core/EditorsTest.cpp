/*
 * Checks the steps that lead from an installed editor to the command that opens a source line in
 * it, and how saved window rectangles are corrected. DetectEditorsWith goes through kEditorRules
 * and reads the registry through a callback, which here is ReadFake over gFakeRegistry. It cleans
 * the values it finds and tests for the files, which are real ones in a TempFolder. The command
 * lines it yields are patterns; BuildOpenFileCmd later fills in path, line and column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "base/WindowPlacement.h"
#include "core/Editors.h"
#include "toolkit/WindowPosition.h"
#include "../base/TempFolder.h"

namespace {

// Turns a null result into "(refused)" so that the table can hold both outcomes as plain text. The
// command is copied before it is freed, since the caller owns it.
std::string Cmd(const char* pattern, const char* path, int line = 12, int col = 3) {
    char* s = BuildOpenFileCmd(pattern, path, line, col);
    std::string res = s ? s : "(refused)";
    str::Free(s);
    ResetTempAllocator();
    return res;
}

} // namespace

TEST(Editors, OpenFileCommandTable) {
    const struct {
        const char* pattern;
        const char* path;
        const char* want;
    } cases[] = {
        {"ed \"%f\" %l:%c 100%% %x%", "C:\\src\\main.tex", "ed \"C:\\src\\main.tex\" 12:3 100% %x%"},
        {"-n%l \"%f\"", "C:\\a b\\x.tex", "-n12 \"C:\\a b\\x.tex\""},
        // a quote would end the argument and start new ones
        {"ed \"%f\"", "C:\\x\" --evil \".tex", "(refused)"},
        {"ed \"%f\"", "C:\\x\n.tex", "(refused)"},
        // these are fine for a plain command line ...
        {"ed \"%f\"", "C:\\it's [1] a|b.tex", "ed \"C:\\it's [1] a|b.tex\""},
        // ... but end the path inside an editor's bracketed command
        {"\"[Open(|%f|);SelPar(%l,8)]\"", "C:\\a|b.tex", "(refused)"},
        {"/ddecmd \"[goto('%f', '%l')]\"", "C:\\it's.tex", "(refused)"},
        {"/ddecmd \"[goto('%f', '%l')]\"", "C:\\x].tex", "(refused)"},
        {"/ddecmd \"[goto('%f', '%l')]\"", "C:\\ok.tex", "/ddecmd \"[goto('C:\\ok.tex', '12')]\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Cmd(c.pattern, c.path), c.want);
    }
    // Without a pattern there is no command.
    EXPECT_EQ(Cmd(nullptr, "C:\\a.tex"), "(refused)");
    // Detection tries the rules by position and the tests below name them by index, so moving a
    // row in the table changes both.
    EXPECT_EQ(kEditorRules[0].regValue, std::string("DisplayIcon"));
    EXPECT_STREQ(kEditorRules[20].exeName, "TeXworks.exe");
}

TEST(WindowPosition, SavedRectanglesAreMadeUsable) {
    Rect work = GetWorkAreaRect(Rect(), nullptr);
    // The width of a letter page as high as the work area, capped at the area's own width: a
    // height of 1100 gives 1100 * 17 / 22 = 850.
    int pageWidth = std::min(work.dx, (int)(work.dy * 17.0 / 22.0));

    // 30 is too small to use and gives way to pageWidth, while the 400 and the position are kept.
    Rect narrow(work.x + 10, work.y + 10, 30, 400);
    EnsureWindowRectVisible(narrow);
    EXPECT_EQ(narrow.dx, pageWidth);
    EXPECT_EQ(narrow.dy, 400);
    EXPECT_EQ(narrow.x, work.x + 10);

    // Nothing of this rectangle is visible, so it moves to the corner of the work area with its
    // size unchanged.
    Rect offScreen(work.x + work.dx + 5000, work.y - 5000, 300, 300);
    EnsureWindowRectVisible(offScreen);
    EXPECT_EQ(offScreen.x, work.x);
    EXPECT_EQ(offScreen.y, work.y);
    EXPECT_EQ(offScreen.dx, 300);

    Rect tall(work.x, work.y, 300, work.dy + 100);
    EnsureWindowRectVisible(tall);
    EXPECT_EQ(tall.dy, work.dy);

    Rect def = GetDefaultWindowPos();
    EXPECT_EQ(def.dx, pageWidth);
    EXPECT_EQ(def.dy, work.dy);
    // Half of the leftover width goes on the left, which centres the window.
    EXPECT_EQ(def.x, work.x + (work.dx - pageWidth) / 2);
}

namespace {

// registry values of the fake system, by key and value name
struct FakeValue {
    const char* key;
    // Null stands for the key's default value.
    const char* value;
    std::string data;
};
std::vector<FakeValue> gFakeRegistry;

// The callback takes no context argument, so its data has to sit in a global. A value that is not
// listed gives null, as if the key did not exist.
char* ReadFake(const char* key, const char* valueName) {
    for (auto& v : gFakeRegistry) {
        if (str::Eq(v.key, key) && str::Eq(v.value, valueName)) {
            return str::DupTemp(v.data.c_str());
        }
    }
    return nullptr;
}

} // namespace

TEST(Editors, RegistryPathsAreCleanedBeforeTheFileTest) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"C:\\Program Files\\Code\\Code.exe\",0", "C:\\Program Files\\Code\\Code.exe"},
        {"C:\\npp\\notepad++.exe,-101", "C:\\npp\\notepad++.exe"},
        {"  \"C:\\x\\a,b.exe\"  ", "C:\\x\\a,b.exe"},
        {"C:\\plain\\", "C:\\plain\\"},
        {"\"C:\\tm\\uninstall.exe\" /S", "C:\\tm\\uninstall.exe"},
        {"\"C:\\unclosed", "C:\\unclosed"},
    };
    // A quoted path ends at its closing quote, so an icon index or a switch after it is dropped
    // while a comma inside is kept. Without quotes, ",-101" is cut off. An unclosed quote runs to
    // the end of the text.
    for (auto& c : cases) {
        char* s = CleanRegistryPath(c.in);
        EXPECT_STREQ(s, c.out) << c.in;
        str::Free(s);
    }
}

TEST(Editors, DetectionOffersEachInstalledEditorOnce) {
    TempFolder tmp;
    CreateDirectoryW((tmp.dir + L"\\npp").c_str(), nullptr);
    CreateDirectoryW((tmp.dir + L"\\tm").c_str(), nullptr);
    // Detection tests for the executable on disk, so a registry value alone is not enough.
    tmp.MakeFile(L"npp\\notepad++.exe");
    tmp.MakeFile(L"tm\\texmaker.exe");
    tmp.MakeFile(L"Code.exe");
    std::string npp = tmp.Utf8(L"npp");
    gFakeRegistry = {
        // type 0 with an icon index and quotes
        {kEditorRules[0].regKey, "DisplayIcon", "\"" + tmp.Utf8(L"Code.exe") + "\",0"},
        // three rows name the same notepad++: it is offered once, by the first
        {kEditorRules[3].regKey, nullptr, npp + "\\NOTEPAD++.EXE"},
        {kEditorRules[4].regKey, nullptr, npp},
        {kEditorRules[5].regKey, "DisplayIcon", npp + "\\notepad++.exe"},
        // a folder without the executable
        {kEditorRules[6].regKey, "InstallLocation", tmp.Utf8(L"nothing here")},
        // type 2: the folder of the uninstaller
        {kEditorRules[19].regKey, "UninstallString", "\"" + tmp.Utf8(L"tm\\uninstall.exe") + "\" /S"},
    };
    SmallArray<DetectedEditor> editors;
    DetectEditorsWith(ReadFake, editors);
    // Six registry values lead to three editors: the repeats and the folder without its executable
    // drop out.
    ASSERT_EQ(editors.len, 3u);
    EXPECT_STREQ(editors.els[0].rule->exeName, "Code.exe");
    // The placeholders are still in place here, because the file and line are not known until a
    // command is built.
    EXPECT_EQ(std::string(editors.els[0].cmdLine), "\"" + tmp.Utf8(L"Code.exe") + "\" --goto \"%f:%l\"");
    EXPECT_STREQ(editors.els[1].rule->exeName, "notepad++.exe");
    // Compares addresses, which shows that row 3 won over rows 4 and 5 although its value is
    // written in capitals.
    EXPECT_EQ(editors.els[1].rule, &kEditorRules[3]);
    EXPECT_STREQ(editors.els[2].rule->exeName, "texmaker.exe");
    EXPECT_EQ(std::string(editors.els[2].exePath), tmp.Utf8(L"tm\\texmaker.exe"));
    FreeDetectedEditors(editors);
    // The global outlives the test, so it is emptied to keep these entries from later ones.
    gFakeRegistry.clear();
    ResetTempAllocator();
}
