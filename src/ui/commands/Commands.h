// Command identifiers of the viewer: every action a menu, shortcut, toolbar
// button, the command palette, DDE or the settings file can ask a frame
// window for, and the ranges of the identifiers made at run time.
#pragma once

#include "ui/commands/CommandList.h"

constexpr int kFirstNamedCmdId = 201;

// CmdOpenFile (201) ... CmdNone (394), in the order of TESSARY_COMMANDS
enum CmdId : int {
    kBeforeFirstNamedCmdId = kFirstNamedCmdId - 1,
#define TESSARY_CMD_ENUM(name, desc) name,
    TESSARY_COMMANDS(TESSARY_CMD_ENUM)
#undef TESSARY_CMD_ENUM
};

constexpr int kLastNamedCmdId = CmdNone;
constexpr int kNamedCmdCount = kLastNamedCmdId - kFirstNamedCmdId + 1;
static_assert(CmdOpenFile == 201 && CmdNone == 394 && kNamedCmdCount == 194, "command ids are fixed");
static_assert(CmdFindToggleMatchCase == 269 && CmdCreateAnnotText == 337 && CmdExec == 376,
              "command ids are fixed");

// entries of the file-history menu: id - kFirstFileHistoryCmdId is the
// history index (0 = most recent)
constexpr int kFirstFileHistoryCmdId = 395;
constexpr int kLastFileHistoryCmdId = 427;
// favorites of the Favorites menu
constexpr int kFirstFavoriteCmdId = 428;
constexpr int kLastFavoriteCmdId = 684;
// custom commands with arguments (settings file); handed out per settings
// load, always below the system-command range
constexpr int kFirstCustomCmdId = 784;
constexpr int kLastCustomCmdId = 0xEFFF;
// WM_COMMAND ids from here on are system commands (sent on as WM_SYSCOMMAND)
constexpr int kFirstSystemCmdId = 0xF000;

// equal ignoring ASCII case and every whitespace character (names of
// commands and keys in the settings file)
bool EqNameIgnoringBlanks(const char* a, const char* b);
// The id of a named command; the name is compared ignoring case and all
// whitespace ("cmd open file" is CmdOpenFile). "CmdFindMatch" is accepted
// for CmdFindToggleMatchCase. -1 when nothing matches.
int GetCommandIdByName(const char* name);
// "CmdOpenFile" for 201; null for an id that is not a named command
const char* GetCommandName(int id);
// the English description the command palette shows (to be translated);
// null for an id that is not a named command
const char* GetCommandDescription(int id);
bool IsNamedCommandId(int id);
// ids strictly between CmdOpenWithKnownExternalViewerFirst and ...Last
bool IsKnownExternalViewerCmd(int id);
