// What start-up needs of the frame windows. The program entry implements it
// over the main window; tests implement it with fakes. Frames are named by
// their window handles. Everything runs on the UI thread.
#pragma once

#include "base/BaseUtil.h"

struct Flags;
struct SessionData;
struct TabState;

class StartupWindows {
  public:
    virtual ~StartupWindows() = default;
    // the frame, canvas and caption window classes
    virtual void RegisterWindowClasses() = 0;
    // opens a document of the command line (with the flags' page, view,
    // zoom, scroll, search and forward search when withOptions); the frame
    // that shows it, or null when it failed
    virtual HWND LoadOnStartup(const char* path, Flags& flags, bool withOptions) = 0;
    // an empty frame (start page), shown
    virtual HWND CreateEmptyFrame() = 0;
    // the first frame window, or null when there is none
    virtual HWND FirstFrame() = 0;
    // starts, on other threads, work the first frame will need, so that
    // making it takes less of the UI thread
    virtual void PrepareFirstFrame() {
    }

    // a frame for one window of the saved session, shown by
    // ShowSessionFrame once its tabs are restored (or by the load of its
    // first tab), so that its first paint is not of an empty frame
    virtual HWND CreateFrameForSession(SessionData*) {
        return CreateEmptyFrame();
    }
    virtual void ShowSessionFrame(HWND) {
    }
    // loads a saved tab into the frame; lazy: only once the tab is shown
    virtual bool RestoreTab(HWND, TabState*, bool) {
        return false;
    }
    virtual int TabCount(HWND) {
        return 0;
    }
    // selects the tab (0 <= idx < TabCount) and, when lazy, loads it now
    virtual void SelectTab(HWND, int, bool) {
    }
    // the frame with a tab showing the file, which it selects; null when none
    virtual HWND SelectTabShowingFile(const char*) {
        return nullptr;
    }
    // the command line's page, view, zoom, scroll, full screen, forward
    // search and search for the document the frame shows (once it is in)
    virtual void ApplyDocumentOptions(HWND, Flags&) {
    }
    virtual void ForwardSearch(HWND, const char*, int) {
    }
    virtual void PrintCurrentFile(HWND, bool) {
    }
    virtual void ApplyStartupFullscreen(HWND, const Flags&) {
    }
    // makes the frame a child of the plugin host window
    virtual bool MakePluginWindow(HWND, HWND) {
        return false;
    }
    // drops files of the history that no longer exist (start page)
    virtual void StartFileExistenceCheck() {
    }
    // starts opening the document a load of path will show, beside the
    // frame's making; what no load took is dropped as start-up ends
    virtual void OpenEarly(const char*) {
    }
    virtual void DropEarlyOpen() {
    }
    // true once the frame's first page is on screen, or when it shows no
    // page to wait for (start page, failed document)
    virtual bool FirstPageShown(HWND) {
        return true;
    }
};
