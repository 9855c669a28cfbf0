/*
 * Takes a text of bracketed commands apart from left to right and hands each recognised command to
 * a DdeExecutor. For execute strings a CommandRun holds the text and the position reached:
 * StartCommandRun fills it, ContinueCommandRun advances it command by command and FreeCommandRun
 * releases it, while HandleExecuteCmds does all three in one go. Each command is offered to the
 * Try functions in a fixed order until one returns a position; text that none accepts is skipped
 * up to its closing bracket. Requests about a file's state go through a separate loop that keeps
 * no state between calls.
 */
#include "app/dde/DdeCommands.h"

#include "base/Log.h"
#include "base/Str.h"
#include "base/StrParse.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "app/startup/StartupRun.h"

namespace {

// commands no other process may run: they delete or overwrite data, or end
// the program; the debug commands share the prefix
const char* const kRefusedCommands[] = {
    "CmdDeleteFile",
    "CmdClearHistory",
    "CmdSaveAnnotations",
    "CmdExit",
};
// Compared as a prefix, ignoring case, so a new command whose name starts this way is refused
// without being added to the list above.
constexpr const char* kDebugCommandPrefix = "CmdDebug";

// the text of one command, for the log: up to and including its "]"
void LogCurrentCommand(const char* fn, const char* s) {
    // In [Open("a")][NewWindow] the first bracket closes at index 10, so 11 characters are logged.
    // Without a closing bracket the whole rest is logged.
    const char* end = strchr(s, ']');
    int len = end ? (int)(end - s + 1) : (int)str::Len(s);
    logf("%s: '%.*s'\n", fn, len, s);
}

// the forms of one command; each returns the position after the command, or
// null when the text does not have this form
const char* TryForwardSearch(const char* s, DdeExecutor* exec, bool* handled) {
    char* pdf = nullptr;
    char* src = nullptr;
    // Values that the matched form does not carry stay 0, so the shorter forms ask for neither a
    // new window nor the focus.
    int line = 0, col = 0, newWindow = 0, setFocus = 0;
    const char* next = str::Parse(s, "[ForwardSearch(\"%s\",%? \"%s\",%u,%u)]", &pdf, &src, &line, &col);
    if (!next) {
        next = str::Parse(s, "[ForwardSearch(\"%s\",%? \"%s\",%u,%u,%u,%u)]", &pdf, &src, &line, &col, &newWindow,
                          &setFocus);
    }
    if (!next) {
        // The remaining forms name only the source file. pdf has to be null for them, since a null
        // path tells the executor to find the window by that source file.
        str::FreePtr(&pdf);
        next = str::Parse(s, "[ForwardSearch(\"%s\",%u,%u)]", &src, &line, &col);
    }
    if (!next) {
        next = str::Parse(s, "[ForwardSearch(\"%s\",%u,%u,%u,%u)]", &src, &line, &col, &newWindow, &setFocus);
    }
    // The position is returned even when the executor reports failure: the command was recognised,
    // so no other form may try it again. Failure only leaves handled as it was.
    if (next) {
        *handled |= exec->ForwardSearch(pdf, src, line, col, newWindow, setFocus);
    }
    str::Free(pdf);
    str::Free(src);
    return next;
}

bool RunOpen(HWND hwnd, const char* path, int newWindow, int setFocus, int forceRefresh, int inCurrentTab,
             DdeExecutor* exec) {
    logf("HandleOpenCmd: '%s', newWindow: %d, setFocus: %d, forceRefresh: %d, inCurrentTab: %d, isCtrl: %d\n", path,
         newWindow, setFocus, forceRefresh, inCurrentTab, IsCtrlPressed());
    // Asked before the start-up branch too, so a refused path is not queued for later either.
    if (!exec->MayOpen(hwnd, path)) {
        logf("HandleOpenCmd: '%s' not opened\n", path);
        return false;
    }
    if (gIsStartup) {
        // start-up opens it with the command line's files; counted as done,
        // so that the sender does not deliver it a second time by DDE
        log("HandleOpenCmd: gIsStartup, appending to gDdeOpenOnStartup\n");
        gDdeOpenOnStartup.Append(path);
        return true;
    }
    // A new window wins over the current tab: flags 1 and 1 reach the executor as newWindow 1 and
    // inCurrentTab 0.
    if (newWindow && inCurrentTab) {
        log("HandleOpenCmd: setting inCurrentTab to 0 because newWindow != 0\n");
        inCurrentTab = 0;
    }
    return exec->Open(hwnd, path, newWindow, setFocus, forceRefresh, inCurrentTab);
}

const char* TryOpen(HWND hwnd, const char* s, DdeExecutor* exec, bool* handled) {
    char* path = nullptr;
    // The flags are optional: the form with the path alone leaves all four at 0, the one with
    // three numbers leaves only inCurrentTab at 0.
    int newWindow = 0, setFocus = 0, forceRefresh = 0, inCurrentTab = 0;
    const char* next = str::Parse(s, "[Open(\"%s\")]", &path);
    if (!next) {
        next = str::Parse(s, "[Open(\"%s\",%u,%u,%u,%u)]", &path, &newWindow, &setFocus, &forceRefresh,
                          &inCurrentTab);
    }
    if (!next) {
        next = str::Parse(s, "[Open(\"%s\",%u,%u,%u)]", &path, &newWindow, &setFocus, &forceRefresh);
    }
    if (next) {
        *handled |= RunOpen(hwnd, path, newWindow, setFocus, forceRefresh, inCurrentTab, exec);
    }
    str::Free(path);
    return next;
}

const char* TryGotoNamedDest(const char* s, DdeExecutor* exec, bool* handled) {
    char* path = nullptr;
    char* name = nullptr;
    const char* next = str::Parse(s, "[GotoNamedDest(\"%s\",%? \"%s\")]", &path, &name);
    if (next) {
        *handled |= exec->GotoNamedDest(path, name);
    }
    str::Free(path);
    str::Free(name);
    return next;
}

const char* TryGotoPage(const char* s, DdeExecutor* exec, bool* handled) {
    char* path = nullptr;
    int page = 0;
    const char* next = str::Parse(s, "[GotoPage(\"%S\",%u)]", &path, &page);
    if (next) {
        *handled |= exec->GotoPage(path, page);
    }
    str::Free(path);
    return next;
}

const char* TrySetView(const char* s, DdeExecutor* exec, bool* handled) {
    char* path = nullptr;
    char* mode = nullptr;
    // These defaults mean "not given" to the executor. The form without scroll numbers passes on
    // -1 and -1, which leaves 0 usable as a real position.
    float zoom = kDdeNoZoom;
    int scrollX = -1, scrollY = -1;
    const char* next = str::Parse(s, "[SetView(\"%s\",%? \"%s\",%f)]", &path, &mode, &zoom);
    if (!next) {
        next = str::Parse(s, "[SetView(\"%s\",%? \"%s\",%f,%d,%d)]", &path, &mode, &zoom, &scrollX, &scrollY);
    }
    if (next) {
        *handled |= exec->SetView(path, mode, zoom, scrollX, scrollY);
    }
    str::Free(path);
    str::Free(mode);
    return next;
}

const char* TrySearch(const char* s, DdeExecutor* exec, bool* handled) {
    char* path = nullptr;
    char* text = nullptr;
    const char* next = str::Parse(s, "[Search(\"%s\",\"%s\")]", &path, &text);
    // A search for empty text is consumed but not run, so it does not count as handled.
    if (next && !str::IsEmpty(text)) {
        *handled |= exec->Search(path, text);
    }
    str::Free(path);
    str::Free(text);
    return next;
}

const char* TryNamedCommand(HWND hwnd, const char* s, DdeExecutor* exec, bool* handled) {
    char* name = nullptr;
    const char* next = str::Parse(s, "[%s]", &name);
    // The refusal comes before the executor sees the name. A null position then lets RunOneCommand
    // skip the command and go on with the next one.
    if (next && IsCommandRefusedFromOutside(name)) {
        logf("HandleCmdCommand: '%s' is not run for another process\n", name);
        next = nullptr;
    } else if (next && !exec->RunNamedCommand(hwnd, name)) {
        next = nullptr;
    } else if (next) {
        *handled = true;
    }
    str::Free(name);
    return next;
}

const char* TryNewWindow(const char* s, DdeExecutor* exec, bool* handled) {
    constexpr const char* kCmd = "[NewWindow]";
    if (!str::StartsWith(s, kCmd)) {
        return nullptr;
    }
    log("HandleNewWindowCmd\n");
    *handled |= exec->NewWindow();
    return s + str::Len(kCmd);
}

// after the next "]", or null when there is none
const char* SkipCommand(const char* s) {
    const char* end = strchr(s, ']');
    return end ? end + 1 : nullptr;
}

} // namespace

// Letter case is ignored as well as blanks: "cmd exit" is compacted to "cmdexit" and matches
// CmdExit. A null name is read as empty text.
bool IsCommandRefusedFromOutside(const char* name) {
    // the command table finds names with blanks in them ("Cmd Exit"), so
    // the refusal compares without them too
    Str compact;
    for (const char* c = name ? name : ""; *c; c++) {
        if (!str::IsWhitespace(*c)) {
            compact.AppendChar(*c);
        }
    }
    for (const char* refused : kRefusedCommands) {
        if (str::EqI(compact.Get(), refused)) {
            return true;
        }
    }
    return str::StartsWithI(compact.Get(), kDebugCommandPrefix);
}

namespace {

// carries out the command at s; the position after it, null at the end
const char* RunOneCommand(HWND hwnd, const char* s, DdeExecutor* exec, bool* handled) {
    LogCurrentCommand("HandleExecuteCmds", s);
    // The forms with arguments come first and the bare [name] form after them. At most one of them
    // yields a position, and the first that does ends the search.
    const char* next = TryForwardSearch(s, exec, handled);
    if (!next) {
        next = TryOpen(hwnd, s, exec, handled);
    }
    if (!next) {
        next = TryGotoNamedDest(s, exec, handled);
    }
    if (!next) {
        next = TryGotoPage(s, exec, handled);
    }
    if (!next) {
        next = TrySetView(s, exec, handled);
    }
    if (!next) {
        next = TrySearch(s, exec, handled);
    }
    if (!next) {
        next = TryNamedCommand(hwnd, s, exec, handled);
    }
    if (!next) {
        next = TryNewWindow(s, exec, handled);
    }
    // Unrecognised text does not stop the run: it resumes after the next closing bracket. Without
    // one the result is null, which ends the run.
    return next ? next : SkipCommand(s);
}

} // namespace

// After true the caller owns the copied text and must call FreeCommandRun. After false the run has
// not been touched.
bool StartCommandRun(CommandRun* run, HWND hwnd, const char* cmds, DdeExecutor* exec) {
    if (!cmds || !exec) {
        return false;
    }
    size_t len = str::Len(cmds);
    // The limit itself is still accepted: 65536 passes, 65537 is refused as a whole rather than
    // cut short.
    if (len > kMaxDdeCommandLen) {
        logf("HandleExecuteCmds: %d characters of commands is more than %d, refused\n", (int)len,
             (int)kMaxDdeCommandLen);
        return false;
    }
    // Done once per string and not per slice, so that an Open in one slice still counts for the
    // commands of a later one.
    exec->ForgetLastCreated();
    run->hwnd = hwnd;
    // The run may outlast the caller's buffer, so it works on its own copy. next points into that
    // copy and is valid only until the copy is freed.
    run->cmds = str::Dup(cmds);
    run->next = run->cmds;
    run->handled = false;
    return true;
}

// The time is checked only after a command, so even a slice of 0 runs one command and repeated
// calls come to an end. A single slow command can exceed its slice.
bool ContinueCommandRun(CommandRun* run, DdeExecutor* exec, DWORD sliceMs) {
    DWORD start = GetTickCount();
    while (run->next && *run->next) {
        run->next = RunOneCommand(run->hwnd, run->next, exec, &run->handled);
        // The unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (sliceMs != kWholeCommandRun && GetTickCount() - start >= sliceMs) {
            break;
        }
    }
    // The run is over in two cases: next is null after text without a closing bracket, or it
    // stands on the terminating zero after the last command.
    return !run->next || !*run->next;
}

// Clearing next as well makes a later ContinueCommandRun return true at once instead of reading
// freed text. handled is kept, and HandleExecuteCmds reads it after this call.
void FreeCommandRun(CommandRun* run) {
    str::Free(run->cmds);
    run->cmds = nullptr;
    run->next = nullptr;
}

bool HandleExecuteCmds(HWND hwnd, const char* cmds, DdeExecutor* exec) {
    CommandRun run;
    if (!StartCommandRun(&run, hwnd, cmds, exec)) {
        return false;
    }
    ContinueCommandRun(&run, exec, kWholeCommandRun);
    FreeCommandRun(&run);
    return run.handled;
}

// Null or overlong input answers false, the same as a document that is not loaded.
bool HandleRequestCmds(const char* cmds, DdeExecutor* exec) {
    if (!cmds || !exec || str::Len(cmds) > kMaxDdeCommandLen) {
        return false;
    }
    bool found = false;
    const char* s = cmds;
    while (s && *s) {
        LogCurrentCommand("HandleRequestCmds", s);
        char* path = nullptr;
        const char* next = str::Parse(s, "[GetFileState(\"%s\")]", &path);
        if (next) {
            // Results are combined with or: one loaded document makes the answer true, whatever
            // the requests before or after it find.
            found |= exec->IsFileLoaded(path);
        } else {
            // The forms without a path are accepted and passed over; they ask the executor nothing
            // and leave the answer unchanged.
            next = str::Parse(s, "[GetFileState()]");
            if (!next) {
                next = str::Parse(s, "[GetFileState]");
            }
        }
        str::Free(path);
        // Other commands in a request string are skipped and not run, so a request only queries.
        s = next ? next : SkipCommand(s);
    }
    return found;
}
