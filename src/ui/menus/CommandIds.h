// Command identifiers as the menus use them, and the identifiers of menu
// items that are no commands.
#pragma once

#include "ui/commands/Commands.h"

// entries of the File menu's history: kCmdFileHistoryFirst + index
constexpr int kCmdFileHistoryFirst = kFirstFileHistoryCmdId;
// separators of menus built from definitions; the clean-up finds them by it
constexpr int kMenuSeparatorId = -13;
