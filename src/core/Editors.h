// Text editors that inverse search can call: the known editors with the
// registry values that reveal where each is installed, and the expansion of
// an editor command line (%f file, %l line, %c column).
#pragma once

#include "base/SmallArray.h"

struct EditorRule {
    const char* exeName;
    // the command-line arguments with %f, %l, %c
    const char* args;
    // how the registry value gives the executable: 0 its path, 1 a folder
    // holding it, 2 a file in the folder holding it
    int type;
    const char* regKey;
    // null: the key's default value
    const char* regValue;
};

constexpr int kEditorRulesCount = 21;
extern const EditorRule kEditorRules[kEditorRulesCount];

// an editor found on this system
struct DetectedEditor {
    const EditorRule* rule;
    // C-heap strings owned by the list
    char* exePath;
    // "\"exePath\" args"
    char* cmdLine;
};

// reads a registry value (machine first, then user); null when missing
using ReadEditorRegValueFn = char* (*)(const char* key, const char* valueName);

// The editors installed here, in table order, each executable once. Looked
// up on the first call; the list lives until the program ends.
const SmallArray<DetectedEditor>& DetectEditors();
// the same lookup through read, into out (tests)
void DetectEditorsWith(ReadEditorRegValueFn read, SmallArray<DetectedEditor>& out);
void FreeDetectedEditors(SmallArray<DetectedEditor>& editors);
// a registry path value as a plain path: an icon index ("...exe,0") and
// the quotes around it removed (C-heap)
char* CleanRegistryPath(const char* value);

// The pattern with "%f" replaced by the normalised path, "%l" by line, "%c"
// by col and "%%" by "%"; other "%x" pairs and a final "%" stay. A C-heap
// string, or null when the path cannot be put safely into the command: it
// holds a '"' or a control character, or, for an editor whose own command
// language carries the path in brackets, one of ' ] |.
char* BuildOpenFileCmd(const char* pattern, const char* path, int line, int col);
