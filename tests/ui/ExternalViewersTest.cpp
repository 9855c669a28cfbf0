// External viewers: extension filters, argument expansion and quoting, user
// viewers of the settings and known viewers, through a recording launcher.
// Command lines are split back with CommandLineToArgvW, as the started
// program would split them.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "../base/TempFolder.h"
#include "../view/PdfMaker.h"
#include "CmdLineSplit.h"
#include "PrintTestUtil.h"
#include "UiTestUtil.h"
#include "base/File.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "ui/frame/Frame.h"
#include "ui/integration/ExternalViewers.h"

namespace {

// An entry has to equal the whole extension, without regard to case. "a.pd" is only the start of
// ".pdf" and "a.xps" only the end of ".oxps", so a prefix or substring comparison would wrongly
// accept them.
TEST(ExternalViewersTest, ExtensionFiltersCompareWholeExtensions) {
    struct {
        const char* path;
        const char* filter;
        bool matches;
    } cases[] = {
        {"C:\\d\\a.PDF", ".pdf", true},      {"C:\\d\\a.djvu", ".pdf;.djvu", true},
        {"C:\\d\\a.pd", ".pdf;.djvu", false}, {"C:\\d\\a.df", ".pdf", false},
        {"C:\\d\\a.xps", ".oxps", false},     {"C:\\d\\a.oxps", ".xps;.oxps", true},
        {"C:\\d\\a", ".pdf", false},          {"C:\\d\\a.chm", "*", true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ExtensionMatchesViewerFilter(c.path, c.filter), c.matches) << c.path << " " << c.filter;
    }
    // Here the filter holds wildcard patterns split by semicolons, not bare extensions as above.
    EXPECT_TRUE(PathMatchesViewerFilter("C:\\d\\a.PDF", "*.pdf;*.xps"));
    EXPECT_FALSE(PathMatchesViewerFilter("C:\\d\\a.epub", "*.pdf;*.xps"));
}

// In CommandLineToArgvW's rules a backslash before a quote makes that quote a literal character.
// With "%d" put in plainly as "C:\", the closing quote would be lost and the last case's "next"
// would run into the folder's argument.
TEST(ExternalViewersTest, PlaceholdersInQuotesSurviveADriveRoot) {
    struct {
        const char* pattern;
        const char* doc;
        std::vector<std::string> args;
    } cases[] = {
        {"x.exe \"%d\"", "C:\\a.pdf", {"x.exe", "C:\\"}},
        {"x.exe /A page=%p \"%1\"", "C:\\my docs\\a.pdf", {"x.exe", "/A", "page=7", "C:\\my docs\\a.pdf"}},
        {"x.exe --no-splash --client \"%d\" next", "C:\\a.pdf", {"x.exe", "--no-splash", "--client", "C:\\", "next"}},
    };
    for (auto& c : cases) {
        // The 7 is the page put in for %p, hence "page=7" above. The caller owns the returned
        // string, which is freed only after the failure message has had its chance to print it.
        char* expanded = ExpandViewerArgs(c.pattern, c.doc, 7, true);
        EXPECT_EQ(SplitArgs(expanded), c.args) << expanded;
        str::Free(expanded);
    }
}

std::vector<std::pair<std::string, std::string>> gStarted;
std::vector<std::string> gErrors;

bool RecordStart(const char* exe, const char* params) {
    // A std::string cannot be built from a null pointer, so null params are kept as "".
    gStarted.push_back({exe, params ? params : ""});
    return true;
}

void RecordError(HWND, const char* msg) {
    gErrors.push_back(msg);
}

class ExternalViewerTabTest : public testing::Test {
  protected:
    GrantAllPermissions grant;
    // Members outlive TearDown, so the windows showing the PDF are destroyed before this folder
    // object is.
    TempFolder tmp;
    std::string exe;
    std::string pdf;
    MainWindow* win = nullptr;

    void SetUp() override {
        gStarted.clear();
        gErrors.clear();
        gViewerLauncher = RecordStart;
        gShowViewerError = RecordError;
        exe = tmp.Utf8(L"viewer.exe");
        // The file only has to exist: the recording launcher never runs it.
        ASSERT_TRUE(file::WriteFile(exe.c_str(), ByteSlice((const u8*)"MZ", 2)));
        // quotes cannot be in Windows names; a blank and a caret can
        pdf = tmp.Utf8(L"my doc^1.PDF");
        ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"one"}, {"two"}}));
        LoadArgs args(pdf.c_str(), nullptr);
        win = LoadDocument(&args);
        ASSERT_NE(nullptr, win);
    }
    void TearDown() override {
        // The loop takes the first window each time and ends only because destroying a frame
        // removes it from gWindows.
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        // The path set for a known viewer is global state and would otherwise carry over into
        // later tests.
        SetKnownViewerPathForTesting(302, nullptr);
    }
};

TEST_F(ExternalViewerTabTest, UserViewerArgumentsStayWhole) {
    std::string cmd = "\"" + exe + "\" --file \"%1\" -p %p --dir %d";
    ASSERT_TRUE(ViewWithExternalViewer(win->CurrentTab(), cmd.c_str(), "*.pdf"));
    ASSERT_EQ(gStarted.size(), 1u);
    EXPECT_EQ(gStarted[0].first, exe);
    // CommandLineToArgvW reads the first word by the looser rules for a program name. The "x"
    // takes that place, so the recorded parameters are split as real arguments.
    std::vector<std::string> args = SplitArgs(("x " + gStarted[0].second).c_str());
    std::vector<std::string> expected = {"x", "--file", pdf, "-p", "1", "--dir", tmp.Utf8()};
    EXPECT_EQ(args, expected) << gStarted[0].second;

    // only the executable: the document path is its one argument
    ASSERT_TRUE(ViewWithExternalViewer(win->CurrentTab(), ("\"" + exe + "\"").c_str(), nullptr));
    EXPECT_EQ(SplitArgs(("x " + gStarted[1].second).c_str()), (std::vector<std::string>{"x", pdf}));

    // a filter the document does not match starts nothing
    EXPECT_FALSE(ViewWithExternalViewer(win->CurrentTab(), cmd.c_str(), "*.xps"));
    // The two starts are those of the calls above.
    EXPECT_EQ(gStarted.size(), 2u);
}

TEST_F(ExternalViewerTabTest, MissingUserViewerSaysWhichExecutable) {
    std::string missing = tmp.Utf8(L"nothere.exe");
    EXPECT_FALSE(ViewWithExternalViewer(win->CurrentTab(), ("\"" + missing + "\" %1").c_str(), nullptr));
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_NE(gErrors[0].find(missing), std::string::npos);
    EXPECT_NE(gErrors[0].find("Fix ExternalViewers in advanced settings."), std::string::npos);
    // The recorder would have accepted the start, so an empty list shows the file was looked for
    // before the launcher was called.
    EXPECT_TRUE(gStarted.empty());
}

TEST_F(ExternalViewerTabTest, KnownViewerGetsPageAndQuotedPath) {
    EXPECT_FALSE(CanViewWithKnownExternalViewer(win->CurrentTab(), 302));
    SetKnownViewerPathForTesting(302, exe.c_str());
    ASSERT_TRUE(CanViewWithKnownExternalViewer(win->CurrentTab(), 302));
    // without disk access no viewer is offered
    gPolicyRestrictions = Perm::All & ~Perm::DiskAccess;
    EXPECT_FALSE(CanViewWithKnownExternalViewer(win->CurrentTab(), 302));
    // The action refuses by itself, even when nobody asked first whether it is allowed.
    EXPECT_FALSE(ViewWithKnownExternalViewer(win->CurrentTab(), 302));
    // Only EXPECTs stand between the restriction and this line, so a failure there cannot skip the
    // restore.
    gPolicyRestrictions = Perm::All;
    // an XPS-only viewer does not take a PDF
    SetKnownViewerPathForTesting(306, exe.c_str());
    // The executable is found this time, so the refusal comes from the document's type.
    EXPECT_FALSE(CanViewWithKnownExternalViewer(win->CurrentTab(), 306));
    // TearDown clears only 302, so this one is cleared here.
    SetKnownViewerPathForTesting(306, nullptr);

    ASSERT_TRUE(ViewWithKnownExternalViewer(win->CurrentTab(), 302));
    ASSERT_EQ(gStarted.size(), 1u);
    // The path holds a blank and still comes back as one argument, which shows it was quoted.
    EXPECT_EQ(SplitArgs(("x " + gStarted[0].second).c_str()),
              (std::vector<std::string>{"x", "/A", "page=1", pdf}));
    EXPECT_TRUE(IsPdfOrNoDocument(win->CurrentTab()));
    EXPECT_TRUE(IsPdfOrNoDocument(nullptr));
}

} // namespace
