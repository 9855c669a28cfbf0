// The table of named commands: names and descriptions by identifier.
#include "base/BaseUtil.h"
#include "base/StrUtil.h"
#include "ui/commands/Commands.h"

namespace {

// Maps a named command's id to its name and description, and a name back to its id. The table is
// expanded from the same TESSARY_COMMANDS list as the enum, so a row's index is the id minus
// kFirstNamedCmdId. The lookups by id go through FindNamedCommand, which checks the range before
// it indexes; the lookup by name walks the rows in order.
struct NamedCommand {
    const char* name;
    const char* description;
};

const NamedCommand gNamedCommands[] = {
#define TESSARY_CMD_ROW(name, desc) {#name, desc},
    TESSARY_COMMANDS(TESSARY_CMD_ROW)
#undef TESSARY_CMD_ROW
};
static_assert(dimof(gNamedCommands) == kNamedCmdCount, "one row per command id");

const NamedCommand* FindNamedCommand(int id) {
    if (!IsNamedCommandId(id)) {
        return nullptr;
    }
    return &gNamedCommands[id - kFirstNamedCmdId];
}

} // namespace

bool EqNameIgnoringBlanks(const char* a, const char* b) {
    if (!a || !b) {
        return a == b;
    }
    for (;;) {
        while (str::IsWhitespace(*a)) {
            a++;
        }
        while (str::IsWhitespace(*b)) {
            b++;
        }
        // Blanks were skipped on both sides, so the names are equal only if both end here: "Cmd
        // None " equals "cmdnone".
        if (!*a || !*b) {
            return !*a && !*b;
        }
        // The cast matters: tolower is undefined for the negative values a signed char can hold.
        if (tolower((u8)*a) != tolower((u8)*b)) {
            return false;
        }
        a++;
        b++;
    }
}

bool IsNamedCommandId(int id) {
    return id >= kFirstNamedCmdId && id <= kLastNamedCmdId;
}

int GetCommandIdByName(const char* name) {
    if (!name) {
        return -1;
    }
    for (int i = 0; i < kNamedCmdCount; i++) {
        if (EqNameIgnoringBlanks(name, gNamedCommands[i].name)) {
            return kFirstNamedCmdId + i;
        }
    }
    if (str::EqI(name, "CmdFindMatch")) {
        return CmdFindToggleMatchCase;
    }
    return -1;
}

const char* GetCommandName(int id) {
    const NamedCommand* cmd = FindNamedCommand(id);
    return cmd ? cmd->name : nullptr;
}

const char* GetCommandDescription(int id) {
    const NamedCommand* cmd = FindNamedCommand(id);
    return cmd ? cmd->description : nullptr;
}

bool IsKnownExternalViewerCmd(int id) {
    return id > CmdOpenWithKnownExternalViewerFirst && id < CmdOpenWithKnownExternalViewerLast;
}
