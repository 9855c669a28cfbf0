// The command language other programs (editors, scripts, a second start of
// the viewer) control a running viewer with: a string of bracketed commands
// such as [Open("c:\a.pdf")][GotoPage("c:\a.pdf", 3)]. The parser here
// picks the commands apart; an executor carries them out, so that the
// parser can be driven without windows. UI thread only.
#pragma once

#include "base/BaseUtil.h"

// longest command string taken from another process (in characters)
constexpr size_t kMaxDdeCommandLen = 64 * 1024;

// Carries out the commands HandleExecuteCmds recognises. Every method
// returns true when the command did its work.
class DdeExecutor {
  public:
    virtual ~DdeExecutor() = default;
    // forgets the document opened most recently, so that the commands after
    // an Open of this string address the tab that Open loaded
    virtual void ForgetLastCreated() {
    }
    // whether a document another process names may be opened: false for a
    // path too long for any file, which never reaches the file system
    virtual bool MayOpen(HWND, const char*) {
        return true;
    }
    // hwnd: the frame that received the command string
    virtual bool Open(HWND hwnd, const char* path, int newWindow, int setFocus, int forceRefresh,
                      int inCurrentTab) = 0;
    virtual bool GotoNamedDest(const char* path, const char* name) = 0;
    virtual bool GotoPage(const char* path, int page) = 0;
    // mode: a display-mode name; zoom kDdeNoZoom and scroll (-1, -1) when not given
    virtual bool SetView(const char* path, const char* mode, float zoom, int scrollX, int scrollY) = 0;
    virtual bool Search(const char* path, const char* text) = 0;
    // path: the document, or null to find the window by its source file
    virtual bool ForwardSearch(const char* path, const char* sourcePath, int line, int col, int newWindow,
                               int setFocus) = 0;
    // runs a command by its name in the frame; false when the name is no command
    virtual bool RunNamedCommand(HWND hwnd, const char* name) = 0;
    virtual bool NewWindow() = 0;
    // the document at path is shown in a window and loaded
    virtual bool IsFileLoaded(const char* path) = 0;
};

// zoom of a SetView command that gives none
constexpr float kDdeNoZoom = -99.f;

// true when at least one command did its work; text longer than
// kMaxDdeCommandLen runs nothing
bool HandleExecuteCmds(HWND hwnd, const char* cmds, DdeExecutor* exec);
// A command string carried out a part at a time, so that a long one does
// not hold its frame: the commands run in order, the frame answers between
// the parts. The frame that received the string, the text (owned), where
// the next command starts, and whether a command did its work so far.
struct CommandRun {
    HWND hwnd = nullptr;
    char* cmds = nullptr;
    const char* next = nullptr;
    bool handled = false;
};
// the sliceMs that runs every command at once
constexpr DWORD kWholeCommandRun = INFINITE;
// a copy of cmds made ready to run; false (nothing to free) when cmds is
// longer than kMaxDdeCommandLen or there is nothing to run
bool StartCommandRun(CommandRun* run, HWND hwnd, const char* cmds, DdeExecutor* exec);
// runs commands until the last has run or sliceMs went by after one; true
// when the run is over
bool ContinueCommandRun(CommandRun* run, DdeExecutor* exec, DWORD sliceMs);
void FreeCommandRun(CommandRun* run);

// true when at least one GetFileState request found its document loaded
bool HandleRequestCmds(const char* cmds, DdeExecutor* exec);
// commands that destroy or overwrite data or end the program never run on
// behalf of another process
bool IsCommandRefusedFromOutside(const char* name);
