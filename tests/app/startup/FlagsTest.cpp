/*
 * Turns command lines into a Flags record, a path with parameters or a list of page ranges, and
 * compares the results with expected values. The option tests are tables: each row is parsed
 * afresh through Parsed, which frees its record before the next row starts. The last test goes
 * further, laying parsed options over a GlobalPrefs and saving it. There the order of calls
 * matters, because the prefs hold the file's values only between PutFileValuesBeforeSave and
 * PutOverridesAfterSave.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "core/SettingsStructs.h"
#include "app/startup/Flags.h"

namespace {

// the record ParseFlags made of "Tessary.exe " + args
struct Parsed {
    // Filled in place by ParseFlags. Checks read its strings through pointers, so they must finish
    // while the Parsed object is alive.
    Flags f;
    explicit Parsed(const char* args) {
        // The program name takes the first position, as in a real command line. Expected file
        // lists don't contain it, so parsing has to start at the second word.
        std::string cmd = std::string("Tessary.exe ") + args;
        ParseFlags(ToWStrTemp(cmd.c_str()), f);
    }
    ~Parsed() {
        // Checks receive Parsed by reference, so this runs once for each parse.
        DeleteFlags(f);
    }
    // Copies the names into std::string so that lists compare by content and order, not by
    // pointer. A null entry would not be allowed here, as std::string can't be built from null.
    std::vector<std::string> Files() const {
        std::vector<std::string> res;
        for (char* s : f.fileNames) {
            res.push_back(s);
        }
        return res;
    }
    // Gives the options meant for the preferences as one flat list, each option name followed by
    // its values, in command-line order.
    std::vector<std::string> PrefArgs() const {
        std::vector<std::string> res;
        for (char* s : f.globalPrefArgs) {
            res.push_back(s);
        }
        return res;
    }
};

using Files = std::vector<std::string>;

// One row of the option table. The check returns void, which gtest's ASSERT_ macros require, since
// they leave the function with a plain return.
struct FlagCase {
    const char* args;
    std::function<void(const Parsed&)> check;
};

} // namespace

TEST(Flags, EveryOptionSetsItsField) {
    // Backslashes and quotes are escaped for C++ here, so "C:\\out" reaches the parser as C:\out.
    const FlagCase cases[] = {
        {"-s", [](const Parsed& p) { EXPECT_TRUE(p.f.silent); }},
        {"/SILENT", [](const Parsed& p) { EXPECT_TRUE(p.f.silent); }},
        {"-fast-install", [](const Parsed& p) { EXPECT_TRUE(p.f.fastInstall); }},
        {"-print-to-default", [](const Parsed& p) {
             // Printing without a named printer also implies exiting afterwards, with no
             // -exit-when-done given.
             EXPECT_TRUE(p.f.exitWhenDone);
             // Wine may have no default printer: then the dialog is asked for
             EXPECT_TRUE(p.f.printerName || p.f.printDialog);
         }},
        {"-print-dialog", [](const Parsed& p) { EXPECT_TRUE(p.f.printDialog); }},
        {"-h", [](const Parsed& p) { EXPECT_TRUE(p.f.showHelp); }},
        {"/?", [](const Parsed& p) { EXPECT_TRUE(p.f.showHelp); }},
        {"-help", [](const Parsed& p) { EXPECT_TRUE(p.f.showHelp); }},
        {"-exit-when-done", [](const Parsed& p) { EXPECT_TRUE(p.f.exitWhenDone); }},
        {"-exit-on-print", [](const Parsed& p) { EXPECT_TRUE(p.f.exitWhenDone); }},
        {"-restrict", [](const Parsed& p) { EXPECT_TRUE(p.f.restrictedUse); }},
        {"-presentation", [](const Parsed& p) { EXPECT_TRUE(p.f.enterPresentation); }},
        {"-fullscreen", [](const Parsed& p) { EXPECT_TRUE(p.f.enterFullScreen); }},
        {"-invertcolors", [](const Parsed& p) { EXPECT_TRUE(p.f.invertColors); }},
        {"-invert-colors", [](const Parsed& p) { EXPECT_TRUE(p.f.invertColors); }},
        {"-console", [](const Parsed& p) { EXPECT_TRUE(p.f.showConsole); }},
        {"-install", [](const Parsed& p) { EXPECT_TRUE(p.f.install); }},
        {"-uninstall", [](const Parsed& p) { EXPECT_TRUE(p.f.uninstall); }},
        {"-with-filter", [](const Parsed& p) { EXPECT_TRUE(p.f.withFilter); }},
        {"-with-search", [](const Parsed& p) { EXPECT_TRUE(p.f.withFilter); }},
        {"-with-preview", [](const Parsed& p) { EXPECT_TRUE(p.f.withPreview); }},
        {"-rand", [](const Parsed& p) { EXPECT_TRUE(p.f.stressTestRandom); }},
        {"-regress", [](const Parsed& p) { EXPECT_TRUE(p.f.regress); }},
        {"-x", [](const Parsed& p) {
             // Extraction implies silent mode and falls back to the current directory. The next
             // row shows -d replacing that default.
             EXPECT_TRUE(p.f.justExtractFiles);
             EXPECT_TRUE(p.f.silent);
             EXPECT_STREQ(p.f.installDir, ".");
         }},
        {"-x -d C:\\out", [](const Parsed& p) { EXPECT_STREQ(p.f.installDir, "C:\\out"); }},
        {"-tester", [](const Parsed& p) { EXPECT_TRUE(p.f.tester); }},
        {"-testapp", [](const Parsed& p) { EXPECT_TRUE(p.f.testApp); }},
        {"-new-window", [](const Parsed& p) { EXPECT_TRUE(p.f.inNewWindow); }},
        {"-log", [](const Parsed& p) { EXPECT_TRUE(p.f.log); }},
        {"-crash-on-open", [](const Parsed& p) { EXPECT_TRUE(p.f.crashOnOpen); }},
        {"-reuse-instance", [](const Parsed& p) { EXPECT_TRUE(p.f.reuseDdeInstance); }},
        {"-esc-to-exit", [](const Parsed& p) { EXPECT_EQ(p.PrefArgs(), Files({"-esc-to-exit"})); }},
        {"-sleep-ms 250", [](const Parsed& p) { EXPECT_EQ(p.f.sleepMs, 250); }},
        {"-print-to \"My Printer\" a.pdf", [](const Parsed& p) {
             // The quotes keep "My Printer" together as one value, so a.pdf is left over as the
             // file to print.
             EXPECT_STREQ(p.f.printerName, "My Printer");
             EXPECT_TRUE(p.f.exitWhenDone);
             EXPECT_EQ(p.Files(), Files({"a.pdf"}));
         }},
        {"-print-settings \"1-3; odd, fit\"", [](const Parsed& p) { EXPECT_STREQ(p.f.printSettings, "1-3,odd,fit"); }},
        {"-inverse-search \"ed.exe %f:%l\"", [](const Parsed& p) { EXPECT_STREQ(p.f.inverseSearchCmdLine, "ed.exe %f:%l"); }},
        {"-forward-search main.tex 42", [](const Parsed& p) {
             // This option takes two values, the source file and then the line. With only one it
             // isn't accepted, as the next test shows.
             EXPECT_STREQ(p.f.forwardSearchOrigin, "main.tex");
             EXPECT_EQ(p.f.forwardSearchLine, 42);
         }},
        {"-fwdsearch a.tex 7", [](const Parsed& p) { EXPECT_EQ(p.f.forwardSearchLine, 7); }},
        {"-nameddest chap1", [](const Parsed& p) { EXPECT_STREQ(p.f.destName, "chap1"); }},
        {"-named-dest chap2", [](const Parsed& p) { EXPECT_STREQ(p.f.destName, "chap2"); }},
        {"-page 5 doc.pdf", [](const Parsed& p) {
             // The 5 is used up as the option's value and must not turn up among the file names.
             EXPECT_EQ(p.f.pageNumber, 5);
             EXPECT_EQ(p.Files(), Files({"doc.pdf"}));
         }},
        {"/PAGE 5 doc.pdf", [](const Parsed& p) { EXPECT_EQ(p.f.pageNumber, 5); }},
        {"-view \"continuous facing\"", [](const Parsed& p) { EXPECT_EQ(p.f.startView, DisplayMode::ContinuousFacing); }},
        {"-view sideways", [](const Parsed& p) { EXPECT_EQ(p.f.startView, DisplayMode::Automatic); }},
        {"-zoom 150%", [](const Parsed& p) { EXPECT_EQ(p.f.startZoom, 150.f); }},
        {"-zoom FitWidth", [](const Parsed& p) { EXPECT_EQ(p.f.startZoom, kZoomFitWidth); }},
        {"-zoom \"fit page\"", [](const Parsed& p) { EXPECT_EQ(p.f.startZoom, kZoomFitPage); }},
        {"-zoom fit-content", [](const Parsed& p) { EXPECT_EQ(p.f.startZoom, kZoomFitContent); }},
        {"-scroll 10,20", [](const Parsed& p) {
             EXPECT_EQ(p.f.startScroll.x, 10);
             EXPECT_EQ(p.f.startScroll.y, 20);
         }},
        {"-appdata C:\\data", [](const Parsed& p) { EXPECT_STREQ(p.f.appdataDir, "C:\\data"); }},
        {"-plugin 123456", [](const Parsed& p) {
             // A lone number is the parent window and leaves the URL null. The cast goes through
             // uintptr_t to give the integer pointer size first.
             EXPECT_EQ(p.f.pluginParent, (HWND)(uintptr_t)123456);
             EXPECT_EQ(p.f.pluginURL, nullptr);
         }},
        {"-plugin http://h/a.pdf 77 a.pdf", [](const Parsed& p) {
             // When the first value isn't a number it is the URL, and the number after it is the
             // parent window. The a.pdf that follows is an ordinary file.
             EXPECT_STREQ(p.f.pluginURL, "http://h/a.pdf");
             EXPECT_EQ(p.f.pluginParent, (HWND)(uintptr_t)77);
             EXPECT_EQ(p.Files(), Files({"a.pdf"}));
         }},
        {"-stress-test C:\\docs *.pdf 1-3 2x", [](const Parsed& p) {
             // After the path come optional values told apart by their form: *.pdf is the filter,
             // 1-3 the ranges, and 2x gives 2 cycles.
             EXPECT_STREQ(p.f.stressTestPath, "C:\\docs");
             EXPECT_STREQ(p.f.stressTestFilter, "*.pdf");
             EXPECT_STREQ(p.f.stressTestRanges, "1-3");
             EXPECT_EQ(p.f.stressTestCycles, 2);
         }},
        {"-stress-test C:\\docs 3x b.pdf", [](const Parsed& p) {
             // The filter may be left out: 3x directly after the path is read as the cycle count,
             // and b.pdf after it is a file, not a filter.
             EXPECT_EQ(p.f.stressTestFilter, nullptr);
             EXPECT_EQ(p.f.stressTestCycles, 3);
             EXPECT_EQ(p.Files(), Files({"b.pdf"}));
         }},
        {"-stress-test C:\\docs b.pdf", [](const Parsed& p) { EXPECT_EQ(p.Files(), Files({"b.pdf"})); }},
        {"-n 4 -max 10 -max-files 3", [](const Parsed& p) {
             EXPECT_EQ(p.f.stressTestWindowCount, 4);
             EXPECT_EQ(p.f.stressTestMaxFilesToScan, 10);
             EXPECT_EQ(p.f.stressTestMaxFiles, 3);
         }},
        {"-render 3", [](const Parsed& p) {
             // The page to render is stored in the same field that -page sets, as is the one for
             // -extract-text below.
             EXPECT_TRUE(p.f.render);
             EXPECT_EQ(p.f.pageNumber, 3);
         }},
        {"-extract-text 2", [](const Parsed& p) {
             EXPECT_TRUE(p.f.extractText);
             EXPECT_EQ(p.f.pageNumber, 2);
         }},
        {"-bench a.pdf 1-2 -bench b.pdf c.pdf", [](const Parsed& p) {
             // Entries come in pairs of path and page info. The two -bench options give a.pdf,
             // 1-2, b.pdf and null, because c.pdf is no page info and so becomes a file. The size
             // is asserted first, so that At is not called past the end.
             ASSERT_EQ(p.f.pathsToBenchmark.Size(), 4);
             EXPECT_STREQ(p.f.pathsToBenchmark.At(0), "a.pdf");
             EXPECT_STREQ(p.f.pathsToBenchmark.At(1), "1-2");
             EXPECT_STREQ(p.f.pathsToBenchmark.At(2), "b.pdf");
             EXPECT_EQ(p.f.pathsToBenchmark.At(3), nullptr);
             EXPECT_TRUE(p.f.exitImmediately);
             EXPECT_EQ(p.Files(), Files({"c.pdf"}));
         }},
        {"-bench a.pdf LoadOnly", [](const Parsed& p) { EXPECT_STREQ(p.f.pathsToBenchmark.At(1), "LoadOnly"); }},
        {"-install-dir C:\\x", [](const Parsed& p) { EXPECT_STREQ(p.f.installDir, "C:\\x"); }},
        {"-lang de", [](const Parsed& p) { EXPECT_STREQ(p.f.lang, "de"); }},
        {"-update-self-to C:\\new.exe", [](const Parsed& p) { EXPECT_STREQ(p.f.updateSelfTo, "C:\\new.exe"); }},
        {"-delete-file C:\\old.exe", [](const Parsed& p) { EXPECT_STREQ(p.f.deleteFile, "C:\\old.exe"); }},
        {"-bgcolor #ff0000 -manga-mode 1", [](const Parsed& p) {
             // Two options with one value each give four entries. By the same count, the five
             // options in the next row give ten.
             EXPECT_EQ(p.PrefArgs(), Files({"-bgcolor", "#ff0000", "-manga-mode", "1"}));
         }},
        {"-fwdsearch-offset 3 -fwdsearch-width 4 -fwdsearch-color #00ff00 -fwdsearch-permanent 1 -bg-color #000000",
         [](const Parsed& p) { EXPECT_EQ(p.PrefArgs().size(), 10u); }},
        {"-search \"two words\"", [](const Parsed& p) { EXPECT_STREQ(p.f.search, "two words"); }},
        {"-all-users -allusers -run-install-now", [](const Parsed& p) {
             EXPECT_TRUE(p.f.allUsers);
             EXPECT_TRUE(p.f.runInstallNow);
         }},
        {"-a page=3&nameddest=chap1&search=word", [](const Parsed& p) {
             // One value carries several parameters separated by &, and they land in the same
             // fields as the separate options do.
             EXPECT_EQ(p.f.pageNumber, 3);
             EXPECT_STREQ(p.f.destName, "chap1");
             EXPECT_STREQ(p.f.search, "word");
         }},
        {"-dde \"[Open(\\\"a.pdf\\\")]\"", [](const Parsed& p) { EXPECT_STREQ(p.f.dde, "[Open(\"a.pdf\")]"); }},
        {"-set-color-range #111111 #eeeeee", [](const Parsed& p) {
             // Both colours follow the option name, making three entries instead of the usual two.
             EXPECT_EQ(p.PrefArgs(), Files({"-set-color-range", "#111111", "#eeeeee"}));
         }},
        {"-preview-pipe \\\\.\\pipe\\p -ifilter-pipe \\\\.\\pipe\\f -test-preview-pipe t.pdf", [](const Parsed& p) {
             // The backslashes of a pipe path come through unchanged, whereas in the -dde row
             // above a backslash before a quote yields a plain quote.
             EXPECT_STREQ(p.f.previewPipeName, "\\\\.\\pipe\\p");
             EXPECT_STREQ(p.f.ifilterPipeName, "\\\\.\\pipe\\f");
             EXPECT_STREQ(p.f.testPreviewPipe, "t.pdf");
         }},
    };
    for (const FlagCase& c : cases) {
        // Adds the row's command line to failure messages, as the loop is shared by all rows.
        SCOPED_TRACE(c.args);
        Parsed p(c.args);
        c.check(p);
    }
}

// An option lacking a value it needs is kept as a file name, along with the values it did get:
// -forward-search needs two, so both words of "-forward-search main.tex" come back. Unknown
// options are kept too. Placeholders such as %3, empty arguments and a shortcut that can't be
// resolved are dropped. In "-Page 2 - /" the option matches despite its case and takes the 2,
// while a bare dash or slash is a name.
TEST(Flags, IncompleteAndUnknownOptionsBecomeFileNames) {
    const struct {
        const char* args;
        Files files;
    } cases[] = {
        {"-page", {"-page"}},
        {"a.pdf -page", {"a.pdf", "-page"}},
        {"-forward-search main.tex", {"-forward-search", "main.tex"}},
        {"-set-color-range #111111", {"-set-color-range", "#111111"}},
        {"-engine-dump x.pdf", {"-engine-dump", "x.pdf"}},
        {"-enum-printers", {"-enum-printers"}},
        {"-no-such-option b.pdf", {"-no-such-option", "b.pdf"}},
        {"%2 a.pdf %3 %4", {"a.pdf"}},
        {"\"C:\\my docs\\a b.pdf\" \"\"", {"C:\\my docs\\a b.pdf"}},
        {"C:\\missing-shortcut.lnk c.pdf", {"c.pdf"}},
        {"-Page 2 - /", {"-", "/"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args);
        Parsed p(c.args);
        // Compares the whole list, so a surplus, missing or reordered name fails.
        EXPECT_EQ(p.Files(), c.files);
    }
}

TEST(Flags, BadValuesGiveSafeResults) {
    // Text that is no number, negative values, nan and 0.5 fall back to 100. Usable numbers
    // outside the range are clamped instead: 5 rises to kZoomMin, while 100000 and inf drop to
    // kZoomMax. The comparison is exact, so 8.33 and 6400% must yield precisely the limits.
    const struct {
        const char* zoom;
        float want;
    } zooms[] = {
        {"0.5", 100.f}, {"abc", 100.f}, {"-5", 100.f}, {"nan", 100.f}, {"5", kZoomMin},
        {"100000", kZoomMax}, {"inf", kZoomMax}, {"8.33", kZoomMin}, {"6400%", kZoomMax},
    };
    for (auto& z : zooms) {
        SCOPED_TRACE(z.zoom);
        std::string args = std::string("-zoom ") + z.zoom;
        Parsed p(args.c_str());
        EXPECT_EQ(p.f.startZoom, z.want);
    }
    {
        // malformed scroll positions leave the unset value
        Parsed p("-scroll 10x20 -page x");
        // Neither half is kept, even though 10x20 starts with a valid number. The page value x
        // likewise ends as 0.
        EXPECT_EQ(p.f.startScroll.x, kFlagsNoScroll);
        EXPECT_EQ(p.f.startScroll.y, kFlagsNoScroll);
        EXPECT_EQ(p.f.pageNumber, 0);
    }
    {
        // a window handle above 32 bits survives whole
        Parsed p("-plugin 18446744073709551615");
        EXPECT_EQ((uintptr_t)p.f.pluginParent, (uintptr_t)UINT64_MAX);
        Parsed q("-plugin 4294967296");
        // 4294967296 is 2 to the power 32, whose low 32 bits are all zero, so a parse cut to 32
        // bits would give 0 here.
        EXPECT_EQ((uintptr_t)q.f.pluginParent, (uintptr_t)0x100000000ULL);
    }
    {
        // a repeated option replaces its value without leaking the first
        Parsed p("-lang de -lang fr");
        EXPECT_STREQ(p.f.lang, "fr");
    }
}

TEST(Flags, OpenParametersAndPathsWithThem) {
    {
        FileArgs fa;
        // Here # separates two parameters. The block below uses semicolons, and other cases use &.
        ParseFileArgs("page=3#search=x", &fa);
        EXPECT_EQ(fa.page, 3);
        EXPECT_STREQ(fa.search, "x");
    }
    {
        FileArgs fa;
        ParseFileArgs("search=a=b;page=-2;annotatt=4;attachno=0;zoom=50;PAGE=0", &fa);
        // A second equals sign voids the parameter, so search stays null and does not become
        // "a=b". Neither page=-2 nor PAGE=0 yields a page, and the zoom entry doesn't stop its
        // neighbours from being read.
        EXPECT_EQ(fa.search, nullptr);
        EXPECT_EQ(fa.page, 0);
        EXPECT_EQ(fa.annotatt, 4);
        EXPECT_EQ(fa.attachno, 0);
    }
    // The first question mark belongs to the directory name a?b, and the parameters start only at
    // the second. The caller owns the returned object and deletes it.
    FileArgs* fa = ParsePathWithParams("C:\\a?b\\doc.pdf?page=7&nameddest=x");
    ASSERT_NE(fa, nullptr);
    EXPECT_STREQ(fa->cleanPath, "C:\\a?b\\doc.pdf");
    EXPECT_EQ(fa->page, 7);
    EXPECT_STREQ(fa->nameddest, "x");
    delete fa;
    EXPECT_EQ(ParsePathWithParams("\\\\?\\C:\\doc.pdf"), nullptr);
    EXPECT_EQ(ParsePathWithParams("C:\\doc.pdf"), nullptr);
}

TEST(Flags, PageRanges) {
    SmallArray<PageRange> ranges;
    // Yields three ranges: 2-4 as written, 7 as a range that starts and ends on 7, and 9- running
    // to INT_MAX because its end is open.
    ASSERT_TRUE(ParsePageRanges("2-4,7,9-", ranges));
    ASSERT_EQ(ranges.len, 3u);
    EXPECT_EQ(ranges.els[0].start, 2);
    EXPECT_EQ(ranges.els[0].end, 4);
    EXPECT_EQ(ranges.els[1].start, 7);
    EXPECT_EQ(ranges.els[1].end, 7);
    EXPECT_EQ(ranges.els[2].start, 9);
    EXPECT_EQ(ranges.els[2].end, INT_MAX);
    // Covers page 0, a reversed range, empty text, a letter, an empty item between commas, a
    // missing start and a second dash. One bad item spoils the whole list: in "1,,x" the valid 1
    // doesn't save it.
    for (const char* bad : {"0-3", "4-2", "", "a", "1,,x", "-3", "1-2-3", "0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsValidPageRange(bad));
    }
    // The word matches in any case but only in full.
    EXPECT_TRUE(IsBenchPagesInfo("LOADONLY"));
    EXPECT_FALSE(IsBenchPagesInfo("load"));
}

TEST(Flags, OverridesApplyForTheRunButAreNotSaved) {
    // The last option pairs a valid text colour with an invalid background colour, to show that
    // the two are applied independently.
    Parsed p("-inverse-search \"ed %f\" -invertcolors -bgcolor #ff0000 -fwdsearch-width 9 -manga-mode TRUE "
             "-esc-to-exit -set-color-range #111111 nocolour");
    // Only two settings come from the file. The others start at their defaults, and those are what
    // the saved text must show for them later.
    GlobalPrefs* prefs = ParseGlobalPrefs("InverseSearchCmdLine = old %f\nMainWindowBackground = #00ff00\n");
    ApplyCliOverridesToPrefs(p.f, prefs);
    EXPECT_STREQ(prefs->InverseSearchCmdLine, "ed %f");
    // No option names this setting: giving an inverse search command switches it on, and the save
    // must undo that as well.
    EXPECT_TRUE(prefs->EnableTeXEnhancements);
    EXPECT_TRUE(prefs->FixedPageUI.InvertColors);
    EXPECT_STREQ(prefs->MainWindowBackground, "#ff0000");
    // The parsed colour is kept beside the string, so it has to follow the override. A value still
    // standing for #00ff00 would fail here.
    EXPECT_EQ(GetParsedCOLORREF(prefs->MainWindowBackground, prefs->mainWindowBackgroundParsed, 0), RGB(255, 0, 0));
    EXPECT_EQ(prefs->ForwardSearch.HighlightWidth, 9);
    EXPECT_TRUE(prefs->ComicBookUI.CbxMangaMode);
    EXPECT_TRUE(prefs->EscToExit);
    EXPECT_STREQ(prefs->FixedPageUI.TextColor, "#111111");
    // an invalid colour leaves the setting as it was
    EXPECT_STREQ(prefs->FixedPageUI.BackgroundColor, "#ffffff");

    // the user changes one overridden setting during the run: that one is saved
    prefs->ForwardSearch.HighlightWidth = 5;

    // Must come before serializing, which writes whatever the prefs hold at that moment.
    PutFileValuesBeforeSave(prefs);
    ByteSlice d = SerializeGlobalPrefs(prefs, nullptr);
    // The length comes from the slice, and the text is copied because the buffer is freed on the
    // next line.
    std::string text((const char*)d.d, d.size);
    free(d.d);
    // Ends the stretch in which the prefs hold file values. Without it the checks on the running
    // overrides below would see "old %f" and #00ff00.
    PutOverridesAfterSave(prefs);

    // These two values come from the file, while the false entries and the text colour below are
    // defaults that the overrides had covered.
    EXPECT_NE(text.find("InverseSearchCmdLine = old %f"), std::string::npos);
    EXPECT_NE(text.find("MainWindowBackground = #00ff00"), std::string::npos);
    EXPECT_NE(text.find("EnableTeXEnhancements = false"), std::string::npos);
    EXPECT_NE(text.find("InvertColors = false"), std::string::npos);
    EXPECT_NE(text.find("EscToExit = false"), std::string::npos);
    EXPECT_NE(text.find("CbxMangaMode = false"), std::string::npos);
    // Neither the override 9 nor the default is written: a value changed after the overrides were
    // applied counts as the user's own.
    EXPECT_NE(text.find("HighlightWidth = 5"), std::string::npos);
    EXPECT_NE(text.find("TextColor = #000000"), std::string::npos);

    // after the save the run goes on with its overrides
    EXPECT_STREQ(prefs->InverseSearchCmdLine, "ed %f");
    EXPECT_STREQ(prefs->MainWindowBackground, "#ff0000");
    EXPECT_TRUE(prefs->EscToExit);
    // Restoring the overrides must not put 9 back over the user's 5.
    EXPECT_EQ(prefs->ForwardSearch.HighlightWidth, 5);
    DeleteGlobalPrefs(prefs);
    // p is destroyed only after this, so DeleteFlags runs with the temp allocator already reset.
    ResetTempAllocator();
}
