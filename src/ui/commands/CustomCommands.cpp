// Custom commands from the settings file: the argument table, the parser of
// definitions, and the rebuild of the list after every settings load.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/StrParse.h"
#include "base/StrUtil.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "core/DisplayMode.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/Commands.h"
#include "ui/commands/CustomCommands.h"

// Turns the entries of the settings into a linked list of commands and answers lookups on it.
// RebuildCustomCommands empties the list and fills it again. The text of a shortcut goes through
// CreateCommandFromDefinition, which finds the command's id, reads the arguments by the rows of
// gArgSpecs and hands the chain to CreateCustomCommand. That function picks the id and links the
// command in at the head. The list owns its commands and their strings, so a pointer got from a
// lookup must not be kept over a rebuild.
CustomCommand* gCustomCommands = nullptr;
int gNextCustomCommandId = kFirstCustomCmdId;
void (*gAddThemeCommandsHook)(GlobalPrefs* prefs) = nullptr;
void (*gShowWarningHook)(const char* msg) = nullptr;

namespace {

// The rows of one command must stand together in gArgSpecs: ParseNamedArg stops at the first row
// with another cmdId. The CmdNone row ends the table.
struct ArgSpec {
    int cmdId;
    const char* name;
    CommandArgType type;
};

// the first row of a command is its positional argument
const ArgSpec gArgSpecs[] = {
    {CmdSelectionHandler, "url", CommandArgType::String},
    {CmdSelectionHandler, "exe", CommandArgType::String},
    {CmdExec, "exe", CommandArgType::String},
    {CmdExec, "filter", CommandArgType::String},
    {CmdCreateAnnotText, "color", CommandArgType::Color},
    {CmdCreateAnnotText, "bgcolor", CommandArgType::Color},
    {CmdCreateAnnotText, "opacity", CommandArgType::Int},
    {CmdCreateAnnotText, "openedit", CommandArgType::Bool},
    {CmdCreateAnnotText, "copytoclipboard", CommandArgType::Bool},
    {CmdCreateAnnotText, "setcontent", CommandArgType::Bool},
    {CmdCreateAnnotText, "textsize", CommandArgType::Int},
    {CmdCreateAnnotText, "borderwidth", CommandArgType::Int},
    {CmdCreateAnnotText, "interiorcolor", CommandArgType::Color},
    {CmdCreateAnnotText, "focusedit", CommandArgType::Bool},
    {CmdCreateAnnotText, "focuslist", CommandArgType::Bool},
    {CmdScrollUp, "n", CommandArgType::Int},
    {CmdSetTheme, "theme", CommandArgType::String},
    {CmdZoomCustom, "level", CommandArgType::String},
    {CmdCommandPalette, "mode", CommandArgType::String},
    {CmdNone, "", CommandArgType::None},
};

// the command whose argument rows a command uses
int ArgOwnerId(int cmdId) {
    // This relies on the order of the command list: an id placed between these two takes the
    // annotation arguments as well.
    if (cmdId >= CmdCreateAnnotText && cmdId <= CmdCreateAnnotFileAttachment) {
        return CmdCreateAnnotText;
    }
    if (cmdId == CmdScrollDown || cmdId == CmdGoToNextPage || cmdId == CmdGoToPrevPage) {
        return CmdScrollUp;
    }
    return cmdId;
}

// index of the first row of cmdId, or -1
int FirstArgSpec(int cmdId) {
    for (int i = 0; gArgSpecs[i].cmdId != CmdNone; i++) {
        if (gArgSpecs[i].cmdId == cmdId) {
            return i;
        }
    }
    return -1;
}

bool IsBlank(const char* s) {
    return !s || str::IsWhitespaceOnly(s);
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

const char* SkipSpaces(const char* s) {
    while (IsSpace(*s)) {
        s++;
    }
    return s;
}

// Needs its own test for the terminator, which IsSpace does not count as a blank. At the end of
// the text it returns s itself, an empty word.
const char* WordEnd(const char* s) {
    while (*s && !IsSpace(*s)) {
        s++;
    }
    return s;
}

// the user is told in words of their own; the log keeps the details
void ShowUserWarning(const char* userFmt, const char* arg, const char* arg2 = nullptr) {
    if (gShowWarningHook) {
        char* msg = str::Format(userFmt, arg, arg2);
        // the line end closes the log's line; a notice would draw it as a box
        str::TrimWhitespaceInPlace(msg, str::TrimOpt::Right);
        gShowWarningHook(msg);
        str::Free(msg);
    }
}

// def: the definition of a command from the settings; the log keeps the
// English text, the window shows it in the user's language
void WarnOfDefinition(const char* english, const char* def) {
    char* msg = str::Format(english, def);
    log(msg);
    str::Free(msg);
    ShowUserWarning(GetTranslation(english), def);
}

CommandArg* NewArg(const char* name, CommandArgType type) {
    auto arg = new CommandArg();
    arg->name = str::Dup(name);
    arg->type = type;
    return arg;
}

// A text other than these three gives false and no error, so "openedit=no" switches the option
// off.
CommandArg* NewBoolArg(const char* name, const char* val) {
    auto arg = NewArg(name, CommandArgType::Bool);
    arg->boolVal = str::EqI(val, "1") || str::EqI(val, "true") || str::EqI(val, "yes");
    return arg;
}

// "name=value", "name: value", "name value" or a bare bool "name". *parsed
// is null when the cursor did not move (no row's name fits) or when the
// value after the name did not parse (the cursor moved past it).
void ParseNamedArg(const char** cursor, int firstSpec, CommandArg** parsed) {
    *parsed = nullptr;
    const char* s = *cursor;
    for (int i = firstSpec; gArgSpecs[i].cmdId == gArgSpecs[firstSpec].cmdId; i++) {
        const ArgSpec& spec = gArgSpecs[i];
        if (!str::StartsWithI(s, spec.name)) {
            continue;
        }
        const char* after = s + str::Len(spec.name);
        bool isBool = spec.type == CommandArgType::Bool;
        const char* val = nullptr;
        if (*after == 0) {
            // A name without a value is no named argument unless it is a bool. The cursor stays
            // put, so in "CmdExec exe" the word is read again as the positional program.
            if (!isBool) {
                return;
            }
            *parsed = NewBoolArg(spec.name, "true");
            *cursor = after;
            return;
        }
        if (IsSpace(*after)) {
            // After a blank a bool takes no value, the next word being an argument of its own:
            // "openedit color=#ff0000" sets openedit and leaves the cursor on "color".
            if (isBool) {
                *parsed = NewBoolArg(spec.name, "true");
                *cursor = SkipSpaces(after);
                return;
            }
            val = SkipSpaces(after);
        } else if (after[0] == ':' && IsSpace(after[1])) {
            // A colon separates only when a blank follows it; without one the text is left to the
            // positional parse.
            val = SkipSpaces(after + 1);
        } else if (*after == '=') {
            val = after + 1;
        } else {
            // The name is just the start of a longer word, as "exe" is in "exec.bat", so the
            // cursor stays where it was and the caller reads the word as the positional argument.
            return;
        }
        // The value ends at the first blank and quotes have no meaning here, so a string with
        // blanks in it can only be given as the positional argument.
        const char* end = WordEnd(val);
        char* text = str::Dup(val, end - val);
        *parsed = isBool ? NewBoolArg(spec.name, text) : parseArgOfType(spec.name, spec.type, text);
        str::Free(text);
        *cursor = SkipSpaces(end);
        return;
    }
}

CommandArg* ParsePositionalArg(const char** cursor, int firstSpec) {
    const ArgSpec& spec = gArgSpecs[firstSpec];
    const char* s = SkipSpaces(*cursor);
    // A positional string takes the whole rest, blanks and later "name=value" texts included.
    // Named arguments therefore go before it: in "CmdExec filter=*.pdf C:\my tools\a.exe" the
    // filter is read first, and then everything from "C:" on is the program.
    if (spec.type == CommandArgType::String) {
        *cursor = s + str::Len(s);
        return parseArgOfType(spec.name, spec.type, s);
    }
    const char* end = WordEnd(s);
    char* text = str::Dup(s, end - s);
    CommandArg* res = parseArgOfType(spec.name, spec.type, text);
    str::Free(text);
    *cursor = SkipSpaces(end);
    return res;
}

bool IsPaletteMode(const char* s) {
    return str::Eq(s, ">") || str::Eq(s, "#") || str::Eq(s, "@") || str::Eq(s, ":");
}

// Does not touch the list: the caller has to unlink cmd, or to have read cmd->next, before the
// call.
void FreeCustomCommand(CustomCommand* cmd) {
    FreeCommandArgs(cmd->firstArg);
    str::Free(cmd->definition);
    str::Free(cmd->name);
    str::Free(cmd->key);
    delete cmd;
}

} // namespace

CommandArg* parseArgOfType(const char* name, CommandArgType type, const char* text) {
    switch (type) {
        case CommandArgType::Color: {
            auto arg = NewArg(name, type);
            arg->colorVal.Parse(text);
            if (!arg->colorVal.parsedOk) {
                logf("parseArgOfType: invalid color value '%s'\n", text);
                FreeCommandArgs(arg);
                return nullptr;
            }
            return arg;
        }
        case CommandArgType::Int: {
            // a text without digits is 0; what a command does with 0 is
            // its own business (counts are clamped where they are used)
            auto arg = NewArg(name, type);
            arg->intVal = str::ParseInt(text);
            return arg;
        }
        case CommandArgType::String: {
            auto arg = NewArg(name, type);
            arg->strVal = str::Dup(text);
            return arg;
        }
        // Bool and Float arguments are made by NewBoolArg and NewFloatArg. ParsePositionalArg
        // would come here for a command whose first row is a Bool, so the first row has to be a
        // String, Int or Color.
        default:
            ReportIf(true);
            return nullptr;
    }
}

CommandArg* NewStringArg(const char* name, const char* val) {
    auto arg = NewArg(name, CommandArgType::String);
    arg->strVal = str::Dup(val);
    return arg;
}

CommandArg* NewFloatArg(const char* name, float val) {
    auto arg = NewArg(name, CommandArgType::Float);
    arg->floatVal = val;
    return arg;
}

// Prepending reverses the order of the text, so the last of two equal names wins: "n=3 n=5" gives
// the chain 5, 3, and GetCommandArg finds 5 first.
void PrependArg(CommandArg*& chain, CommandArg* arg) {
    if (arg) {
        arg->next = chain;
        chain = arg;
    }
}

void FreeCommandArgs(CommandArg* first) {
    while (first) {
        CommandArg* next = first->next;
        str::Free(first->name);
        str::Free(first->strVal);
        delete first;
        first = next;
    }
}

CustomCommand* CreateCustomCommand(const char* definition, int origId, CommandArg* args) {
    int id = origId;
    // Without arguments the command keeps origId, so several definitions of one command can share
    // an id; FindCustomCommand then returns the newest.
    if (args) {
        // The ids run from 784 to 61439 (0xEFFF), which makes 60656 of them. The last one is still
        // handed out; after it the counter stands at 0xF000 and this test refuses.
        if (gNextCustomCommandId > kLastCustomCmdId) {
            // one more id would dispatch as a system command
            logf("CreateCustomCommand: no ids left for '%s'\n", definition ? definition : "");
            // The chain belongs to this function from the call on, even when it fails, so a caller
            // must not free it again.
            FreeCommandArgs(args);
            return nullptr;
        }
        id = gNextCustomCommandId++;
    }
    auto cmd = new CustomCommand();
    cmd->origId = origId;
    cmd->id = id;
    cmd->definition = str::Dup(definition ? definition : "");
    cmd->firstArg = args;
    cmd->next = gCustomCommands;
    gCustomCommands = cmd;
    return cmd;
}

CustomCommand* CreateCommandFromDefinition(const char* definition) {
    if (!definition) {
        return nullptr;
    }
    const char* s = SkipSpaces(definition);
    const char* nameEnd = WordEnd(s);
    // The copy gives the name a terminator of its own, as in the definition the arguments follow
    // it.
    char* name = str::Dup(s, nameEnd - s);
    int id = GetCommandIdByName(name);
    str::Free(name);
    if (id < 0) {
        WarnOfDefinition("Error parsing Shortcuts: unknown cmd name in '%s'\n", definition);
        return nullptr;
    }
    const char* rest = SkipSpaces(nameEnd);
    if (*rest == 0) {
        return CreateCustomCommand(definition, id, nullptr);
    }
    int firstSpec = FirstArgSpec(ArgOwnerId(id));
    // Arguments the command cannot take do not cost the user the shortcut: after the warning the
    // command is made without them.
    if (firstSpec < 0) {
        WarnOfDefinition("Error parsing Shortcuts: cmd '%s' doesn't accept arguments\n", definition);
        return CreateCustomCommand(definition, id, nullptr);
    }
    CommandArg* args = nullptr;
    const char* cursor = rest;
    while (*cursor) {
        const char* before = cursor;
        CommandArg* arg = nullptr;
        // The named form is tried first. If no name fits, the cursor has not moved, and the same
        // text is read as the positional argument.
        ParseNamedArg(&cursor, firstSpec, &arg);
        if (!arg) {
            arg = ParsePositionalArg(&cursor, firstSpec);
        }
        PrependArg(args, arg);
        if (cursor == before) {
            // cannot happen (a positional parse always takes a word), but a
            // loop that does not move must not spin
            ReportIf(cursor == before);
            break;
        }
    }
    if (!args) {
        WarnOfDefinition("Error parsing Shortcuts: failed to parse arguments for '%s'\n", definition);
        return nullptr;
    }
    // An unknown mode still opens the plain palette: the arguments are dropped and the command
    // keeps its named id.
    if (id == CmdCommandPalette && !IsPaletteMode(args->strVal)) {
        logf("CreateCommandFromDefinition: invalid CmdCommandPalette mode in '%s'\n", definition);
        FreeCommandArgs(args);
        return CreateCustomCommand(definition, id, nullptr);
    }
    if (id == CmdZoomCustom) {
        float zoom = ZoomFromString(args->strVal, 0);
        // The text of the level lives in args, so the chain can be freed only after ZoomFromString
        // has read it.
        FreeCommandArgs(args);
        if (zoom == 0) {
            WarnOfDefinition("CreateCommandFromDefinition: failed to parse arguments in '%s'\n", definition);
            return nullptr;
        }
        // The level is stored as a float under the same name as the zoom levels in
        // RebuildCustomCommands, so code that runs the command reads floatVal for either source.
        args = NewFloatArg("level", zoom);
    }
    return CreateCustomCommand(definition, id, args);
}

CustomCommand* FindCustomCommand(int id) {
    for (CustomCommand* cmd = gCustomCommands; cmd; cmd = cmd->next) {
        if (cmd->id == id) {
            return cmd;
        }
    }
    return nullptr;
}

void FreeCustomCommands() {
    CustomCommand* cmd = gCustomCommands;
    while (cmd) {
        CustomCommand* next = cmd->next;
        FreeCustomCommand(cmd);
        cmd = next;
    }
    gCustomCommands = nullptr;
}

void FreeCustomCommandsFor(int origId) {
    FreeCustomCommandsFor(origId, INT_MIN, INT_MAX);
}

void FreeCustomCommandsFor(int origId, int firstId, int lastId) {
    // link points at the pointer that leads to the current command, be it the head or a next
    // field, so removing the first one needs no case of its own.
    CustomCommand** link = &gCustomCommands;
    while (*link) {
        CustomCommand* cmd = *link;
        if (cmd->origId == origId && cmd->id >= firstId && cmd->id <= lastId) {
            *link = cmd->next;
            FreeCustomCommand(cmd);
        } else {
            // Moves on only past a command that stays. After a removal *link already is the
            // following command, and a step here would skip it.
            link = &cmd->next;
        }
    }
}

void CollectCustomCommandsFor(SmallArray<CustomCommand*>& v, int origId) {
    // Marks where this call's own entries begin, so that the reversal below leaves the caller's
    // entries alone.
    size_t start = v.len;
    for (CustomCommand* cmd = gCustomCommands; cmd; cmd = cmd->next) {
        if (cmd->origId == origId) {
            v.Append(cmd);
        }
    }
    // the list is newest first; what the caller had before stays as it was
    for (size_t i = start, j = v.len; i + 1 < j; i++, j--) {
        // With start 1 and four entries, v[1] and v[3] change places; then i is 2 and j is 3,
        // which ends the loop with the middle entry where it was.
        std::swap(v[i], v[j - 1]);
    }
}

CommandArg* GetCommandArg(CustomCommand* cmd, const char* name) {
    // A null cmd counts as a command without arguments, so the getters below give their default
    // for it.
    for (CommandArg* arg = cmd ? cmd->firstArg : nullptr; arg; arg = arg->next) {
        if (str::EqI(arg->name, name)) {
            return arg;
        }
    }
    return nullptr;
}

int GetCommandIntArg(CustomCommand* cmd, const char* name, int def) {
    CommandArg* arg = GetCommandArg(cmd, name);
    // The argument's type is not checked: asked for an argument of another type, this gives the 0
    // that intVal starts with and not def.
    return arg ? arg->intVal : def;
}

int GetCommandIntArgClamped(CustomCommand* cmd, const char* name, int def, int lo, int hi) {
    // The default is clamped too, so def 0 with the range 1 to 10 gives 1. lo must not be greater
    // than hi, which std::clamp requires.
    return std::clamp(GetCommandIntArg(cmd, name, def), lo, hi);
}

bool GetCommandBoolArg(CustomCommand* cmd, const char* name, bool def) {
    CommandArg* arg = GetCommandArg(cmd, name);
    return arg ? arg->boolVal : def;
}

const char* GetCommandStringArg(CustomCommand* cmd, const char* name, const char* def) {
    CommandArg* arg = GetCommandArg(cmd, name);
    // The string still belongs to the command and goes when the command is freed; copy it to keep
    // it over a settings load.
    return arg ? arg->strVal : def;
}

void SetCommandNameAndShortcut(CustomCommand* cmd, const char* name, const char* key) {
    // Lets callers pass on the result of a creation that failed without a test of their own.
    if (!cmd) {
        return;
    }
    if (!IsBlank(name)) {
        str::ReplaceWithCopy(&cmd->name, name);
    }
    if (IsBlank(key)) {
        return;
    }
    // The name was stored above and stays even if the shortcut is refused, so the command can
    // still be shown and run by other means.
    if (!IsValidShortcut(key)) {
        logf("SetCommandNameAndShortcut: '%s' is not a valid shortcut for '%s'\n", key, cmd->definition);
        // External viewers are made with an empty definition, so for them the warning falls back
        // to the display name.
        ShowUserWarning(GetTranslation("The settings give '%s' as the shortcut of %s, which is not a valid shortcut"),
                        key, str::IsEmpty(cmd->definition) ? (cmd->name ? cmd->name : "") : cmd->definition);
        return;
    }
    str::ReplaceWithCopy(&cmd->key, key);
}

void RebuildCustomCommands(GlobalPrefs* prefs) {
    // Comes before the test of prefs, so a call with null just empties the list.
    FreeCustomCommands();
    if (!prefs) {
        return;
    }
    if (!prefs->zoomLevelsCmdIds) {
        prefs->zoomLevelsCmdIds = new SmallArray<int>();
    }
    // The array is kept between loads but its ids belong to the commands just freed, so it is
    // emptied even when no zoom levels are set.
    prefs->zoomLevelsCmdIds->Reset();
    if (prefs->ZoomLevels) {
        for (float zoom : *prefs->ZoomLevels) {
            CustomCommand* cmd = CreateCustomCommand("CmdZoomCustom", CmdZoomCustom, NewFloatArg("level", zoom));
            // The creation fails once the ids are used up; a level without a command must not
            // leave an id in the list.
            if (cmd) {
                prefs->zoomLevelsCmdIds->Append(cmd->id);
            }
        }
    }
    if (gAddThemeCommandsHook) {
        gAddThemeCommandsHook(prefs);
    }
    if (prefs->ExternalViewers) {
        for (ExternalViewer* ev : *prefs->ExternalViewers) {
            if (!ev || IsBlank(ev->CommandLine)) {
                continue;
            }
            CommandArg* args = nullptr;
            PrependArg(args, NewStringArg("cmdline", ev->CommandLine));
            // The filter is optional. When it is blank the argument is left out, so a reader gets
            // its own default and not an empty pattern.
            if (!IsBlank(ev->Filter)) {
                PrependArg(args, NewStringArg("filter", ev->Filter));
            }
            CustomCommand* cmd = CreateCustomCommand("", CmdViewWithExternalViewer, args);
            SetCommandNameAndShortcut(cmd, ev->Name, ev->Key);
        }
    }
    if (prefs->SelectionHandlers && HasPermission(Perm::InternetAccess | Perm::CopySelection)) {
        for (SelectionHandler* sh : *prefs->SelectionHandlers) {
            if (!sh || IsBlank(sh->URL) || IsBlank(sh->Name)) {
                continue;
            }
            // The URL serves twice: as the definition, which a warning about the shortcut quotes,
            // and as the "url" argument, which gives every handler an id of its own.
            CustomCommand* cmd = CreateCustomCommand(sh->URL, CmdSelectionHandler, NewStringArg("url", sh->URL));
            SetCommandNameAndShortcut(cmd, sh->Name, sh->Key);
        }
    }
    if (prefs->Shortcuts) {
        for (Shortcut* sc : *prefs->Shortcuts) {
            if (!sc) {
                continue;
            }
            CustomCommand* cmd = CreateCommandFromDefinition(sc->Cmd);
            // 0 marks an entry that gave no command. An entry without arguments gets the id of the
            // named command, 201 for "CmdOpenFile", and one with arguments a custom id from 784
            // on.
            sc->cmdId = cmd ? cmd->id : 0;
            SetCommandNameAndShortcut(cmd, sc->Name, sc->Key);
        }
    }
}
