// The frame window's command dispatch: every WM_COMMAND of a frame (menu,
// accelerator, toolbar, command palette, context menu, DDE) maps here to
// its action. Areas of the window built elsewhere (printing, panels, menus,
// find, dialogs) plug their actions in with SetCommandHandler. UI thread.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;
struct CustomCommand;

// what became of one command
enum class CmdResult : int {
    // it ran (a dialog the user cancelled counts as run)
    Done = 0,
    // refused: no document of the kind it needs, a permission the policies
    // deny, plug-in mode, or no argument
    Refused,
    // its action belongs to a part of the window this build has not got
    Unavailable,
    // not a command of the frame: DefWindowProc has it
    NotHandled,
};
const char* CmdResultName(CmdResult res);

struct CommandContext {
    MainWindow* win = nullptr;
    HWND hwnd = nullptr;
    // the named command (a custom command's origin)
    int cmdId = 0;
    // the custom command that carried arguments, or null
    CustomCommand* custom = nullptr;
    WPARAM wp = 0;
    LPARAM lp = 0;
};

using CommandHandler = CmdResult (*)(const CommandContext& ctx);

// Routes firstId..lastId to handler (null removes the routing); a handler
// set here wins over the dispatch's own action for those ids. History
// (395-427) and favorites (428-684) ids are routed the same way.
void SetCommandHandler(int firstId, int lastId, CommandHandler handler);
inline void SetCommandHandler(int cmdId, CommandHandler handler) {
    SetCommandHandler(cmdId, cmdId, handler);
}

// The WM_COMMAND of a frame window; win may be null.
LRESULT FrameOnCommand(MainWindow* win, HWND hwnd, WPARAM wp, LPARAM lp);
// the result of the last FrameOnCommand (logs and tests)
CmdResult LastCommandResult();

// Scroll and page counts of custom commands are held to this range: a count
// of 0 (or below) repeats nothing, and the top keeps a count from the
// settings from freezing the window.
constexpr int kMinCommandRepeat = 0;
constexpr int kMaxCommandRepeat = 1000;
