// ParseFlags: the option vocabulary and how each option fills the Flags
// record. Options start with '-' or '/' and are matched ignoring case and
// whitespace; anything that is not a known, complete option is a file name.
#include "app/startup/Flags.h"

#include "base/CmdLineArgsIter.h"
#include "base/Log.h"
#include "base/ShellLink.h"
#include "base/StrParse.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"

// Turns the command line into a Flags record in one pass over the arguments, then settles defaults
// that depend on more than one option. FindOption maps an argument to its index in kOptionNames,
// and HandleOption tries the handlers by the number of values: none first, then two, then one.
// When an option is not handled, the argument itself becomes a file name, so values already eaten
// must be given back before false is returned. Text fields hold copies owned by the record, which
// DeleteFlags frees. Options that override saved settings are only collected in globalPrefArgs, to
// be applied once settings are loaded.
Flags* gCli = nullptr;

// the option names in index order; the index is what ParseFlags logs
static const char* const kOptionNames[] = {
    "s", "silent", "fast-install", "print-to-default", "print-dialog", "h", "?", "help", "exit-when-done",
    "exit-on-print", "restrict", "presentation", "fullscreen", "invertcolors", "invert-colors", "console",
    "install", "uninstall", "with-filter", "with-search", "with-preview", "rand", "regress", "x", "tester",
    "testapp", "new-window", "log", "crash-on-open", "reuse-instance", "esc-to-exit", "enum-printers",
    "sleep-ms", "print-to", "print-settings", "inverse-search", "forward-search", "fwdsearch", "nameddest",
    "named-dest", "page", "view", "zoom", "scroll", "appdata", "plugin", "stress-test", "n", "max",
    "max-files", "render", "extract-text", "bench", "d", "install-dir", "lang", "update-self-to",
    "delete-file", "bgcolor", "bg-color", "fwdsearch-offset", "fwdsearch-width", "fwdsearch-color",
    "fwdsearch-permanent", "manga-mode", "search", "all-users", "allusers", "run-install-now", "a", "dde",
    "engine-dump", "set-color-range", "preview-pipe", "ifilter-pipe", "test-preview-pipe",
};
// Checks only the number of names. It sees neither their order nor the Opt enum.
static_assert(dimof(kOptionNames) == 76, "the command line knows 76 option names");

// indexes of kOptionNames that the dispatch names
enum Opt {
    // Each value is the position of its name in kOptionNames: counted from 0, "zoom" is at 42 and
    // so is OptZoom. A name put into or taken out of the middle of one list needs the same change
    // in the other, or every option after it runs the wrong case.
    OptSilentShort = 0, OptSilent, OptFastInstall, OptPrintToDefault, OptPrintDialog, OptHelpH, OptHelpQ,
    OptHelp, OptExitWhenDone, OptExitOnPrint, OptRestrict, OptPresentation, OptFullscreen, OptInvertColors1,
    OptInvertColors2, OptConsole, OptInstall, OptUninstall, OptWithFilter, OptWithSearch, OptWithPreview,
    OptRand, OptRegress, OptExtract, OptTester, OptTestApp, OptNewWindow, OptLog, OptCrashOnOpen,
    OptReuseInstance, OptEscToExit, OptEnumPrinters, OptSleepMs, OptPrintTo, OptPrintSettings,
    OptInverseSearch, OptForwardSearch, OptFwdSearch, OptNamedDest1, OptNamedDest2, OptPage, OptView,
    OptZoom, OptScroll, OptAppData, OptPlugin, OptStressTest, OptN, OptMax, OptMaxFiles, OptRender,
    OptExtractText, OptBench, OptD, OptInstallDir, OptLang, OptUpdateSelfTo, OptDeleteFile, OptBgColor1,
    OptBgColor2, OptFwdSearchOffset, OptFwdSearchWidth, OptFwdSearchColor, OptFwdSearchPermanent,
    OptMangaMode, OptSearch, OptAllUsers1, OptAllUsers2, OptRunInstallNow, OptA, OptDde, OptEngineDump,
    OptSetColorRange, OptPreviewPipe, OptIFilterPipe, OptTestPreviewPipe,
};

// Gives -1 for no match, as 0 is a valid index. The whole name after the first character has to
// match, so "-print-to-default" is not taken for "print-to".
static int FindOption(const char* arg) {
    if (!IsArgName(arg)) {
        return -1;
    }
    for (int i = 0; i < (int)dimof(kOptionNames); i++) {
        if (str::EqIIgnoreWhitespace(arg + 1, kOptionNames[i])) {
            return i;
        }
    }
    return -1;
}

// "%2", "%3", "%4": placeholders a broken file association left unexpanded
static bool IsUnexpandedPlaceholder(const char* arg) {
    return str::Eq(arg, "%2") || str::Eq(arg, "%3") || str::Eq(arg, "%4");
}

// Takes whatever ParseFlags did not handle, including unknown options. A shortcut is stored as its
// target, and one that cannot be resolved is left out, not stored under its own name.
static void AddFileName(Flags& flags, const char* arg) {
    if (!str::EndsWithI(arg, ".lnk")) {
        flags.fileNames.Append(arg);
        return;
    }
    char* target = ResolveLnkTemp(arg);
    if (!target) {
        logf("ParseFlags: dropping '%s': the shortcut cannot be resolved\n", arg);
        return;
    }
    flags.fileNames.Append(target);
}

// a zoom of -zoom: one of the fit names, else a percentage clamped to the
// valid range; no number, or one below 1, means 100
static float ParseZoomFlag(const char* value) {
    static const struct {
        const char* name;
        float zoom;
    } kFitNames[] = {
        {"fit page", kZoomFitPage},       {"fitpage", kZoomFitPage},       {"fit-page", kZoomFitPage},
        {"fit width", kZoomFitWidth},     {"fitwidth", kZoomFitWidth},     {"fit-width", kZoomFitWidth},
        {"fit content", kZoomFitContent}, {"fitcontent", kZoomFitContent}, {"fit-content", kZoomFitContent},
    };
    for (auto& fit : kFitNames) {
        // The whole value has to equal a name here; other text goes on to the number parser.
        if (str::EqI(value, fit.name)) {
            return fit.zoom;
        }
    }
    float zoom = 0;
    // a trailing '%' needs no stripping: the number ends before it
    if (!str::Parse(value, "%f", &zoom) || !(zoom >= 1.f)) {
        return 100.f;
    }
    return std::clamp(zoom, kZoomMin, kZoomMax);
}

// window handles are 64-bit: read the whole unsigned number
static HWND ParseWindowHandle(const char* value) {
    while (str::IsWhitespace(*value)) {
        value++;
    }
    // _strtoui64 would accept a sign and wrap "-1" round to a huge handle, so the text must start
    // with a digit. Reading stops at the first non-digit: "1234abc" gives 1234.
    if (!str::IsDigit(*value)) {
        return nullptr;
    }
    return (HWND)(uintptr_t)_strtoui64(value, nullptr, 10);
}

// The record gets its own copy, so it does not depend on how long the argument iterator lives.
// When an option is repeated, its last value stays.
static void SetStr(char** field, const char* value) {
    str::ReplaceWithCopy(field, value);
}

// Up to three optional parameters follow the path in a fixed order: filter, page ranges, cycles. s
// is the one parameter read but not yet used; each test either takes it and reads the next, or
// leaves it for the following test. "-stress-test dir *.pdf 1-5 3x" fills all four fields.
static void ParseStressTest(CmdLineArgsIter& args, Flags& flags, const char* path) {
    SetStr(&flags.stressTestPath, path);
    const char* s = args.EatParam();
    if (s && str::FindChar(s, '*')) {
        SetStr(&flags.stressTestFilter, s);
        s = args.EatParam();
    }
    if (s && IsValidPageRange(s)) {
        SetStr(&flags.stressTestRanges, s);
        s = args.EatParam();
    }
    // "3x" and anything after it: only the count before the 'x' matters
    int cycles = 0;
    // A count of 0 is not taken, so stressTestCycles keeps its earlier value.
    if (s && str::Parse(s, "%dx", &cycles) && cycles > 0) {
        flags.stressTestCycles = cycles;
        s = nullptr;
    }
    // The parameter fitted none of the three kinds, so it is given back and ParseFlags sees it as
    // an argument of its own.
    if (s) {
        args.RewindParam();
    }
}

// Only the parts present in the value are written, so "-page 5" given earlier survives an -a value
// that names no page.
static void ParseOpenParams(Flags& flags, const char* value) {
    FileArgs fa;
    ParseFileArgs(value, &fa);
    if (fa.search) {
        SetStr(&flags.search, fa.search);
    }
    if (fa.nameddest) {
        SetStr(&flags.destName, fa.nameddest);
    }
    if (fa.page > 0) {
        flags.pageNumber = fa.page;
    }
}

// Options without a value. False when opt is not one of them.
static bool HandleSwitch(Flags& flags, const char* arg, int opt) {
    switch (opt) {
        case OptSilentShort:
        case OptSilent:
            flags.silent = true;
            return true;
        case OptFastInstall:
            flags.fastInstall = true;
            return true;
        case OptPrintToDefault: {
            // The printer is looked up while parsing. Without a default printer the print dialog
            // is asked for instead, and exitWhenDone is set in both cases.
            char* printer = GetDefaultPrinterNameTemp();
            if (printer) {
                SetStr(&flags.printerName, printer);
            } else {
                flags.printDialog = true;
            }
            flags.exitWhenDone = true;
            return true;
        }
        case OptPrintDialog:
            flags.printDialog = true;
            return true;
        case OptHelpH:
        case OptHelpQ:
        case OptHelp:
            flags.showHelp = true;
            return true;
        case OptExitWhenDone:
        case OptExitOnPrint:
            flags.exitWhenDone = true;
            return true;
        case OptRestrict:
            flags.restrictedUse = true;
            return true;
        case OptPresentation:
            flags.enterPresentation = true;
            return true;
        case OptFullscreen:
            flags.enterFullScreen = true;
            return true;
        case OptInvertColors1:
        case OptInvertColors2:
            flags.invertColors = true;
            return true;
        case OptConsole:
            flags.showConsole = true;
            return true;
        case OptInstall:
            flags.install = true;
            return true;
        case OptUninstall:
            flags.uninstall = true;
            return true;
        case OptWithFilter:
        case OptWithSearch:
            flags.withFilter = true;
            return true;
        case OptWithPreview:
            flags.withPreview = true;
            return true;
        case OptRand:
            flags.stressTestRandom = true;
            return true;
        case OptRegress:
            flags.regress = true;
            return true;
        case OptExtract:
            flags.justExtractFiles = true;
            return true;
        case OptTester:
            flags.tester = true;
            return true;
        case OptTestApp:
            flags.testApp = true;
            return true;
        case OptNewWindow:
            flags.inNewWindow = true;
            return true;
        case OptLog:
            flags.log = true;
            return true;
        case OptCrashOnOpen:
            flags.crashOnOpen = true;
            return true;
        case OptReuseInstance:
            flags.reuseDdeInstance = true;
            return true;
        case OptEscToExit:
            // Kept as text, with no value after it. ApplyPrefArg returns 0 for this option, so its
            // loop takes the next entry as a new option.
            flags.globalPrefArgs.Append(arg);
            return true;
        case OptAllUsers1:
        case OptAllUsers2:
            flags.allUsers = true;
            return true;
        case OptRunInstallNow:
            flags.runInstallNow = true;
            return true;
    }
    return false;
}

// Options with one value v. False when opt is not one of them.
static bool HandleOneValue(CmdLineArgsIter& args, Flags& flags, int opt, const char* v) {
    switch (opt) {
        case OptSleepMs:
            flags.sleepMs = atoi(v);
            return true;
        case OptPrintTo:
            SetStr(&flags.printerName, v);
            flags.exitWhenDone = true;
            return true;
        case OptPrintSettings:
            SetStr(&flags.printSettings, v);
            // These edits work in place on the record's own copy, so v stays as it was. "1-3; 5,
            // 2x" becomes "1-3,5,2x".
            str::RemoveCharsInPlace(flags.printSettings, " \t");
            str::ReplaceCharsInPlace(flags.printSettings, ";", ",");
            return true;
        case OptInverseSearch:
            SetStr(&flags.inverseSearchCmdLine, v);
            return true;
        case OptNamedDest1:
        case OptNamedDest2:
            SetStr(&flags.destName, v);
            return true;
        case OptPage:
            flags.pageNumber = atoi(v);
            return true;
        case OptView:
            flags.startView = DisplayModeFromString(v, DisplayMode::Automatic);
            return true;
        case OptZoom:
            flags.startZoom = ParseZoomFlag(v);
            return true;
        case OptScroll: {
            // "x,y" and anything after it: the position is the two numbers
            Point pt;
            // Parsed into a local so that half a position never reaches the flags: with "10"
            // alone, startScroll is left as it was.
            if (str::Parse(v, "%d,%d", &pt.x, &pt.y)) {
                flags.startScroll = pt;
            }
            return true;
        }
        case OptAppData:
            SetStr(&flags.appdataDir, v);
            return true;
        case OptPlugin: {
            // -plugin [url] hwnd: a second value that is there makes the first the url
            const char* hwnd = args.AdditionalParam(1);
            // AdditionalParam only looks ahead; the second value is eaten once v is known to be
            // the url. A v starting with a digit is the handle itself, so in "-plugin 1234 a.pdf"
            // the file name remains for ParseFlags. A lone url gives a null pluginParent.
            if (hwnd && !str::IsDigit(v[0])) {
                SetStr(&flags.pluginURL, v);
                v = args.EatParam();
            }
            flags.pluginParent = ParseWindowHandle(v);
            return true;
        }
        case OptStressTest:
            ParseStressTest(args, flags, v);
            return true;
        case OptN:
            flags.stressTestWindowCount = atoi(v);
            return true;
        case OptMax:
            flags.stressTestMaxFilesToScan = atoi(v);
            return true;
        case OptMaxFiles:
            flags.stressTestMaxFiles = atoi(v);
            return true;
        case OptRender:
            flags.render = true;
            // Shares pageNumber with -page, -extract-text and -a, so the last of them on the
            // command line decides.
            flags.pageNumber = atoi(v);
            return true;
        case OptExtractText:
            flags.extractText = true;
            flags.pageNumber = atoi(v);
            return true;
        case OptBench: {
            // Each -bench adds exactly two entries, the path and its pages, so the list can be
            // read in pairs.
            flags.pathsToBenchmark.Append(v);
            const char* pages = args.EatParam();
            if (pages && IsBenchPagesInfo(pages)) {
                flags.pathsToBenchmark.Append(pages);
            } else {
                if (pages) {
                    args.RewindParam();
                }
                // The null keeps the pairs aligned when no pages were given. For "-bench a.pdf
                // b.pdf" the entries are a.pdf and null, and b.pdf is given back to become a file
                // name.
                flags.pathsToBenchmark.Append(nullptr);
            }
            flags.exitImmediately = true;
            return true;
        }
        case OptD:
        case OptInstallDir:
            SetStr(&flags.installDir, v);
            return true;
        case OptLang:
            SetStr(&flags.lang, v);
            return true;
        case OptUpdateSelfTo:
            SetStr(&flags.updateSelfTo, v);
            return true;
        case OptDeleteFile:
            SetStr(&flags.deleteFile, v);
            return true;
        case OptBgColor1:
        case OptBgColor2:
        case OptFwdSearchOffset:
        case OptFwdSearchWidth:
        case OptFwdSearchColor:
        case OptFwdSearchPermanent:
        case OptMangaMode:
            flags.globalPrefArgs.Append(args.currArg);
            // The value is not checked here. It is converted when the overrides are applied, and a
            // colour that cannot be parsed is only logged then.
            flags.globalPrefArgs.Append(v);
            return true;
        case OptSearch:
            SetStr(&flags.search, v);
            return true;
        case OptA:
            ParseOpenParams(flags, v);
            return true;
        case OptDde:
            SetStr(&flags.dde, v);
            return true;
        case OptPreviewPipe:
            SetStr(&flags.previewPipeName, v);
            return true;
        case OptIFilterPipe:
            SetStr(&flags.ifilterPipeName, v);
            return true;
        case OptTestPreviewPipe:
            SetStr(&flags.testPreviewPipe, v);
            return true;
    }
    return false;
}

// Options with two values. False when opt is not one of them.
static bool HandleTwoValues(Flags& flags, const char* optArg, int opt, const char* v, const char* w) {
    switch (opt) {
        case OptForwardSearch:
        case OptFwdSearch:
            SetStr(&flags.forwardSearchOrigin, v);
            flags.forwardSearchLine = atoi(w);
            return true;
        case OptSetColorRange:
            // Three entries in this order: ApplyPrefArg reads the text colour from the first value
            // and the background colour from the second, then returns 2 to step over both.
            flags.globalPrefArgs.Append(optArg);
            flags.globalPrefArgs.Append(v);
            flags.globalPrefArgs.Append(w);
            return true;
    }
    return false;
}

// Has to name the same options as the cases of HandleTwoValues. An option listed only here would
// lose both its values, as nothing gives them back; one listed only there would never reach its
// case.
static bool IsTwoValueOption(int opt) {
    return opt == OptForwardSearch || opt == OptFwdSearch || opt == OptSetColorRange;
}

// Handles the option opt of the current argument; false when it lacks a
// value (then the values read were given back) or has no action.
static bool HandleOption(CmdLineArgsIter& args, Flags& flags, int opt) {
    // Tried before any parameter is read, so a switch never swallows the file name after it.
    if (HandleSwitch(flags, args.currArg, opt)) {
        return true;
    }
    const char* optArg = args.currArg;
    const char* v = args.EatParam();
    // An option at the end of the line without its value ends up as a file name: a last "-zoom" is
    // added to fileNames.
    if (!v) {
        return false;
    }
    if (IsTwoValueOption(opt)) {
        const char* w = args.EatParam();
        if (!w) {
            // Gives back v, the only parameter read so far. With "-forward-search a.tex" and
            // nothing more, both texts become file names.
            args.RewindParam();
            return false;
        }
        return HandleTwoValues(flags, optArg, opt, v, w);
    }
    if (HandleOneValue(args, flags, opt, v)) {
        return true;
    }
    // engine-dump, enum-printers: no action; their value is an argument again
    args.RewindParam();
    return false;
}

// Adds to what flags already holds: fields no option touches keep their values, and the lists
// grow. Arguments are handled strictly from left to right, so for a single-valued field the later
// option wins.
void ParseFlags(const WCHAR* cmdLine, Flags& flags) {
    CmdLineArgsIter args(cmdLine);
    for (const char* arg = args.NextArg(); arg; arg = args.NextArg()) {
        if (IsUnexpandedPlaceholder(arg)) {
            logf("ParseFlags: skipping '%s'\n", arg);
            continue;
        }
        int opt = FindOption(arg);
        if (opt >= 0) {
            logf("ParseFlags: argName: '%s', arg: %d\n", arg, opt);
            // False falls through to AddFileName, the same path an argument with no matching
            // option takes.
            if (HandleOption(args, flags, opt)) {
                continue;
            }
        }
        AddFileName(flags, arg);
    }
    // Done after the loop because -d may stand before or after -x. "-x -d out" extracts to out,
    // "-x" alone to the current directory.
    if (flags.justExtractFiles) {
        flags.silent = true;
        if (!flags.installDir) {
            // A heap copy and not the literal itself, since DeleteFlags frees this field.
            flags.installDir = str::Dup(".");
        }
    }
}

// Frees what the record owns but not the record itself, which stays with the caller. Switches and
// numbers keep their values, so this does not bring a Flags back to its defaults.
void DeleteFlags(Flags& flags) {
    // Lists the fields by address. A new text field filled through SetStr has to be added here
    // too, or its copy leaks.
    char** strs[] = {
        &flags.printerName,      &flags.printSettings,   &flags.forwardSearchOrigin, &flags.destName,
        &flags.pluginURL,        &flags.appdataDir,      &flags.inverseSearchCmdLine, &flags.search,
        &flags.stressTestPath,   &flags.stressTestFilter, &flags.stressTestRanges,   &flags.dde,
        &flags.lang,             &flags.installDir,      &flags.updateSelfTo,        &flags.deleteFile,
        &flags.previewPipeName,  &flags.ifilterPipeName, &flags.testPreviewPipe,
    };
    for (char** s : strs) {
        str::FreePtr(s);
    }
    flags.fileNames.Reset();
    flags.pathsToBenchmark.Reset();
    flags.globalPrefArgs.Reset();
}
