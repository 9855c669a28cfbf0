/*
 * Finds installed text editors through a table of registry values and builds the command line that
 * opens a file in one of them. Detection walks the table in order, reads a value, turns it into an
 * executable path by the rule's type, and keeps paths that are new and exist on disk. The path,
 * quoted, and the rule's argument pattern form the command line; BuildOpenFileCmd later fills in
 * the file, line and column. DetectEditors scans once and caches the list, while DetectEditorsWith
 * takes the registry reader as a parameter.
 */
#include "core/Editors.h"

#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/RegistryUtil.h"
#include "base/Str.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"

#define UNINSTALL_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
// The square brackets matter beyond the editor's syntax: they make IsUnsafeInEditorCommand apply
// its stricter path check to this pattern.
#define WINEDT_ARGS "\"[Open(|%f|);SelPar(%l,8)]\""
#define NPP_ARGS "-n%l \"%f\""
#define SUBLIME_ARGS "\"%f:%l:%c\""
#define TEXNICCENTER_ARGS "/ddecmd \"[goto('%f', '%l')]\""

// The order is a preference: when two rows lead to the same executable, the earlier row's
// arguments are used. The array size is fixed by kEditorRulesCount, so a removed row without a
// lower count would leave an entry of null pointers that the scan still visits.
const EditorRule kEditorRules[kEditorRulesCount] = {
    {"Code.exe", "--goto \"%f:%l\"", 0, UNINSTALL_KEY "{771FD6B0-FA20-440A-A002-3B3BAC16DC50}_is1", "DisplayIcon"},
    {"WinEdt.exe", WINEDT_ARGS, 0, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WinEdt.exe", nullptr},
    {"WinEdt.exe", WINEDT_ARGS, 1, "Software\\WinEdt", "Install Root"},
    {"notepad++.exe", NPP_ARGS, 0, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\notepad++.exe", nullptr},
    {"notepad++.exe", NPP_ARGS, 1, "Software\\Notepad++", nullptr},
    {"notepad++.exe", NPP_ARGS, 0, UNINSTALL_KEY "Notepad++", "DisplayIcon"},
    {"sublime_text.exe", SUBLIME_ARGS, 1, UNINSTALL_KEY "Sublime Text 3_is1", "InstallLocation"},
    {"sublime_text.exe", SUBLIME_ARGS, 0, UNINSTALL_KEY "Sublime Text 3_is1", "DisplayIcon"},
    {"sublime_text.exe", SUBLIME_ARGS, 1, UNINSTALL_KEY "Sublime Text 2_is1", "InstallLocation"},
    {"sublime_text.exe", SUBLIME_ARGS, 0, UNINSTALL_KEY "Sublime Text 2_is1", "DisplayIcon"},
    {"sublime_text.exe", SUBLIME_ARGS, 0, UNINSTALL_KEY "Sublime Text_is1", "DisplayIcon"},
    {"TeXnicCenter.exe", TEXNICCENTER_ARGS, 1, "Software\\ToolsCenter\\TeXnicCenterNT", "AppPath"},
    {"TeXnicCenter.exe", TEXNICCENTER_ARGS, 1, UNINSTALL_KEY "TeXnicCenter_is1", "InstallLocation"},
    {"TeXnicCenter.exe", TEXNICCENTER_ARGS, 1, UNINSTALL_KEY "TeXnicCenter Alpha_is1", "InstallLocation"},
    {"TEXCNTR.exe", TEXNICCENTER_ARGS, 1, "Software\\ToolsCenter\\TeXnicCenter", "AppPath"},
    {"TEXCNTR.exe", TEXNICCENTER_ARGS, 1, UNINSTALL_KEY "TeXnicCenter_is1", "InstallLocation"},
    {"WinShell.exe", "-c \"%f\" -l %l", 1, UNINSTALL_KEY "WinShell_is1", "InstallLocation"},
    {"gvim.exe", "\"%f\" +%l", 0, "Software\\Vim\\Gvim", "path"},
    {"gvim.exe", "-c \":RemoteOpen +%l %f\"", 0, "Software\\Vim\\Gvim", "path"},
    {"texmaker.exe", "\"%f\" -line %l", 2, UNINSTALL_KEY "Texmaker", "UninstallString"},
    {"TeXworks.exe", "-p=%l \"%f\"", 1, UNINSTALL_KEY "{41DA4817-4D2A-4D83-AD02-6A2D95DC8DCB}_is1", "InstallLocation"},
};

// A quote would end the path's argument early and let the rest of the path
// become arguments of its own; control characters have no place in a path.
static bool IsUnsafeInCommandLine(const char* path) {
    for (const char* s = path; *s; s++) {
        // The cast keeps UTF-8 bytes above 0x7f from counting as negative where char is signed;
        // without it, paths with accented letters would be refused.
        if (*s == '"' || (u8)*s < 0x20 || *s == 0x7f) {
            return true;
        }
    }
    return false;
}

// Editors driven by a bracketed command text ("[Open(|%f|)]", "[goto('%f')]")
// read the path inside that text, where these end it.
static bool IsUnsafeInEditorCommand(const char* pattern, const char* path) {
    // Only a pattern with '[' gets this check, so "C:\a]b.tex" is accepted for "%f:%l" but refused
    // for "[Open(|%f|)]".
    return str::FindChar(pattern, '[') && (str::FindChar(path, '\'') || str::FindChar(path, ']') ||
                                           str::FindChar(path, '|'));
}

char* BuildOpenFileCmd(const char* pattern, const char* path, int line, int col) {
    logf("BuildOpenFileCmd: path: '%s', pattern: '%s'\n", path ? path : "", pattern ? pattern : "");
    if (!pattern || !path) {
        return nullptr;
    }
    // editors do not take the long-path form that Normalize gives paths it cannot resolve
    char* normalized = path::Normalize(path);
    const char* p = normalized && !str::StartsWith(normalized, "\\\\?\\") ? normalized : path;
    if (IsUnsafeInCommandLine(p) || IsUnsafeInEditorCommand(pattern, p)) {
        logf("BuildOpenFileCmd: refusing '%s': it cannot be passed safely\n", p);
        return nullptr;
    }
    Str cmd;
    for (const char* s = pattern; *s; s++) {
        // A '%' at the very end is copied as it is; treating it as a pair would step past the
        // terminator.
        if (*s != '%' || !s[1]) {
            cmd.AppendChar(*s);
            continue;
        }
        s++;
        switch (*s) {
            case 'f':
                cmd.Append(p);
                break;
            case 'l':
                cmd.AppendFmt("%d", line);
                break;
            case 'c':
                cmd.AppendFmt("%d", col);
                break;
            case '%':
                cmd.AppendChar('%');
                break;
            default:
                cmd.AppendChar('%');
                cmd.AppendChar(*s);
                break;
        }
    }
    // The buffer passes to the caller, who frees it.
    return cmd.StealData();
}

char* CleanRegistryPath(const char* value) {
    if (!value) {
        return nullptr;
    }
    char* s = str::Dup(value);
    str::TrimWhitespaceInPlace(s);
    // "C:\x\app.exe",0 or "C:\x\uninst.exe" /S: the quoted path alone
    if (s[0] == '"') {
        char* end = (char*)str::FindChar(s + 1, '"');
        // Without a closing quote, the whole rest is taken as the path.
        char* path = str::Dup(s + 1, end ? end - s - 1 : str::Len(s + 1));
        str::Free(s);
        return path;
    }
    // C:\x\app.exe,-101: the icon's index in the file
    char* comma = (char*)str::FindCharLast(s, ',');
    // Only a comma followed by a number is cut, so "C:\a,b\x.exe" stays whole.
    if (comma && (str::IsDigit(comma[1]) || (comma[1] == '-' && str::IsDigit(comma[2])))) {
        *comma = 0;
    }
    // Trimmed again because cutting the index can leave a space at the end, as in "app.exe ,0".
    str::TrimWhitespaceInPlace(s);
    return s;
}

// the executable a rule's registry value points to, or null (C-heap)
static char* EditorExePath(const EditorRule& rule, const char* value) {
    char* cleaned = CleanRegistryPath(value);
    if (str::IsEmpty(cleaned)) {
        str::Free(cleaned);
        return nullptr;
    }
    char* exe = nullptr;
    switch (rule.type) {
        case 0:
            // The cleaned string itself is the result here and must not be freed; the other types
            // build a new string and free it.
            return cleaned;
        case 1:
            exe = path::Join(cleaned, rule.exeName);
            break;
        default:
            exe = path::Join(path::GetDirTemp(cleaned), rule.exeName);
            break;
    }
    str::Free(cleaned);
    return exe;
}

// Ignores case, as Windows file names do, so registry values that differ only in case count as one
// executable.
static bool IsSeen(const StrVec& seen, const char* exe) {
    for (char* s : seen) {
        if (str::EqI(s, exe)) {
            return true;
        }
    }
    return false;
}

void DetectEditorsWith(ReadEditorRegValueFn read, SmallArray<DetectedEditor>& out) {
    StrVec seen;
    for (const EditorRule& rule : kEditorRules) {
        // The value is not freed here, so read must return memory that it manages itself.
        char* value = read(rule.regKey, rule.regValue);
        char* exe = value ? EditorExePath(rule, value) : nullptr;
        if (!exe || IsSeen(seen, exe)) {
            str::Free(exe);
            continue;
        }
        // Recorded before the disk check, so later rows that lead to the same missing file do not
        // test it again.
        seen.Append(exe);
        if (!file::Exists(exe)) {
            str::Free(exe);
            continue;
        }
        char* cmdLine = str::Format("\"%s\" %s", exe, rule.args);
        // The list entry takes over both strings; FreeDetectedEditors releases them. The rule
        // pointer refers to the static table and is not freed.
        out.Append(DetectedEditor{&rule, exe, cmdLine});
    }
}

void FreeDetectedEditors(SmallArray<DetectedEditor>& editors) {
    for (DetectedEditor& e : editors) {
        str::Free(e.exePath);
        str::Free(e.cmdLine);
    }
    editors.Reset();
}

const SmallArray<DetectedEditor>& DetectEditors() {
    static SmallArray<DetectedEditor> gEditors;
    static bool gDetected = false;
    if (!gDetected) {
        // The flag, not the list's length, marks the scan as done, so finding no editor is
        // remembered too. An editor installed later shows up only after a restart.
        gDetected = true;
        DetectEditorsWith(ReadRegStrTempMachineOrUserNoLog, gEditors);
    }
    return gEditors;
}
