// Custom commands: commands defined in the settings file that give a named
// command a shortcut, a display name, a toolbar text or typed arguments
// ("CmdScrollDown 5", "CmdCreateAnnotHighlight color=#ff0000 openedit").
// Built on every settings load; UI thread only.
#pragma once

#include "base/Colors.h"
#include "base/SmallArray.h"

struct GlobalPrefs;

enum class CommandArgType : u16 { None = 0, Bool = 1, Int = 2, Float = 3, String = 4, Color = 5 };

// one typed argument; only the value field of its type is meaningful
struct CommandArg {
    CommandArg* next = nullptr;
    CommandArgType type = CommandArgType::None;
    char* name = nullptr;   // owned
    char* strVal = nullptr; // owned
    bool boolVal = false;
    int intVal = 0;
    float floatVal = 0.f;
    ParsedColor colorVal;
};

struct CustomCommand {
    CustomCommand* next = nullptr;
    // the named command this one runs
    int origId = 0;
    char* definition = nullptr; // owned copy of the text it was made from
    char* name = nullptr;       // owned display name; may be null
    char* key = nullptr;        // owned shortcut text; may be null
    // a fresh custom id when the command has arguments, else origId
    int id = 0;
    CommandArg* firstArg = nullptr; // owned chain, last parsed first
};

// newest first
extern CustomCommand* gCustomCommands;
// the id the next custom command with arguments gets. It keeps counting
// over settings reloads: a menu, a palette or a queued key made before a
// reload may still send an old id, which must then find nothing rather
// than a different command.
extern int gNextCustomCommandId;

// Parses a definition (command name, then arguments). Null, with a
// warning, when the name is unknown or no given argument parses.
CustomCommand* CreateCommandFromDefinition(const char* definition);
// Takes over args. Null (and args freed) when the custom id range is used
// up, so no id ever reaches the system-command range.
CustomCommand* CreateCustomCommand(const char* definition, int origId, CommandArg* args);
// the newest custom command with that id, or null
CustomCommand* FindCustomCommand(int id);
void FreeCustomCommands();
// frees the custom commands made from origId (the others keep their ids)
void FreeCustomCommandsFor(int origId);
// only those with an id in firstId..lastId (the commands one list made)
void FreeCustomCommandsFor(int origId, int firstId, int lastId);
// appends the custom commands made from origId in creation order
void CollectCustomCommandsFor(SmallArray<CustomCommand*>& v, int origId);

CommandArg* NewStringArg(const char* name, const char* val);
CommandArg* NewFloatArg(const char* name, float val);
// puts arg (when not null) at the head of the chain
void PrependArg(CommandArg*& chain, CommandArg* arg);
void FreeCommandArgs(CommandArg* first);
// the first argument of that name (ignoring case), or null
CommandArg* GetCommandArg(CustomCommand* cmd, const char* name);
int GetCommandIntArg(CustomCommand* cmd, const char* name, int def);
bool GetCommandBoolArg(CustomCommand* cmd, const char* name, bool def);
const char* GetCommandStringArg(CustomCommand* cmd, const char* name, const char* def);
// The integer argument clamped to lo..hi (a count from the settings file
// must not make a command run a million times); def when it is missing.
int GetCommandIntArgClamped(CustomCommand* cmd, const char* name, int def, int lo, int hi);

// An argument of type color, int or string from its text; null (logged)
// when the text does not parse. An int needs at least one digit.
CommandArg* parseArgOfType(const char* name, CommandArgType type, const char* text);

// The display name (blank: none) and shortcut text of cmd; a shortcut
// that does not parse is logged and not kept.
void SetCommandNameAndShortcut(CustomCommand* cmd, const char* name, const char* key);

// Rebuilds gCustomCommands from the settings: custom zoom levels, external
// viewers, selection handlers (when the policies allow both Internet access
// and copying the selection) and the Shortcuts entries, in that order.
// Theme commands are added through gAddThemeCommandsHook.
void RebuildCustomCommands(GlobalPrefs* prefs);
// called by RebuildCustomCommands after the zoom levels (theme commands)
extern void (*gAddThemeCommandsHook)(GlobalPrefs* prefs);
// Shows a warning about a definition to the user (set by the notifications);
// without it the warning is only logged.
extern void (*gShowWarningHook)(const char* msg);
