// Text editors that inverse search can call: the known editors with the
// registry values that reveal where each is installed, and the expansion of
// an editor command line (%f file, %l line, %c column).
#pragma once

#include "base/BaseUtil.h"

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

// The pattern with "%f" replaced by the normalised path, "%l" by line, "%c"
// by col and "%%" by "%"; other "%x" pairs and a final "%" stay. A C-heap
// string, or null when the path cannot be put safely into the command: it
// holds a '"' or a control character, or, for an editor whose own command
// language carries the path in brackets, one of ' ] |.
char* BuildOpenFileCmd(const char* pattern, const char* path, int line, int col);
