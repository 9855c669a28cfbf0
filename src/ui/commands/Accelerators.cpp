// Shortcut texts, the built-in shortcuts and the three accelerator tables.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "core/Translations.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/Commands.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/MainWindow.h"

namespace {

// These flag sets go into the fVirt field of an ACCEL. FVIRTKEY makes the key a virtual key code,
// so 'K' means the K key and not the character. The modifiers have to match exactly: an entry with
// kVirt does not fire while Ctrl, Shift or Alt is held, which is why shifted variants need rows of
// their own. An entry with 0 matches the typed character instead.
constexpr BYTE kVirt = FVIRTKEY;
constexpr BYTE kShift = FVIRTKEY | FSHIFT;
constexpr BYTE kCtrl = FVIRTKEY | FCONTROL;
constexpr BYTE kCtrlShift = FVIRTKEY | FCONTROL | FSHIFT;
constexpr BYTE kAlt = FVIRTKEY | FALT;

// clang-format off
const ACCEL gBuiltInAccelerators[] = {
    {kVirt, 'K', CmdScrollUp}, {kVirt, VK_UP, CmdScrollUp},
    {kVirt, 'J', CmdScrollDown}, {kVirt, VK_DOWN, CmdScrollDown},
    {kVirt, 'H', CmdScrollLeft}, {kVirt, VK_LEFT, CmdScrollLeft},
    {kVirt, 'L', CmdScrollRight}, {kVirt, VK_RIGHT, CmdScrollRight},
    {kShift, VK_UP, CmdScrollUpHalfPage},
    {kShift, VK_DOWN, CmdScrollDownHalfPage},
    {kShift, VK_LEFT, CmdScrollLeftPage},
    {kShift, VK_RIGHT, CmdScrollRightPage},
    {kVirt, VK_NEXT, CmdScrollDownPage}, {kVirt, VK_SPACE, CmdScrollDownPage},
    {kVirt, VK_RETURN, CmdScrollDownPage}, {kCtrl, VK_DOWN, CmdScrollDownPage},
    {kVirt, VK_PRIOR, CmdScrollUpPage}, {kShift, VK_SPACE, CmdScrollUpPage},
    {kShift, VK_RETURN, CmdScrollUpPage}, {kCtrl, VK_UP, CmdScrollUpPage},
    {kVirt, 'N', CmdGoToNextPage},
    {kVirt, 'P', CmdGoToPrevPage},
    {kVirt, VK_HOME, CmdGoToFirstPage}, {kCtrl, VK_HOME, CmdGoToFirstPage},
    {kVirt, VK_END, CmdGoToLastPage}, {kCtrl, VK_END, CmdGoToLastPage},
    {kVirt, VK_BACK, CmdNavigateBack}, {kAlt, VK_LEFT, CmdNavigateBack},
    {kShift, VK_BACK, CmdNavigateForward}, {kAlt, VK_RIGHT, CmdNavigateForward},
    {kCtrl, 'O', CmdOpenFile},
    {kCtrlShift, VK_RIGHT, CmdOpenNextFileInFolder},
    {kCtrlShift, VK_LEFT, CmdOpenPrevFileInFolder},
    {kVirt, VK_F2, CmdRenameFile},
    {kCtrl, 'W', CmdClose}, {kCtrl, VK_F4, CmdClose},
    {kCtrl, 'N', CmdNewWindow},
    {kCtrlShift, 'N', CmdDuplicateInNewWindow},
    {kCtrl, 'S', CmdSaveAs},
    {kCtrl, 'A', CmdSelectAll},
    {kCtrl, 'B', CmdFavoriteAdd},
    {kCtrl, 'C', CmdCopySelection}, {kCtrl, VK_INSERT, CmdCopySelection},
    {kCtrl, 'D', CmdProperties},
    {kCtrl, 'F', CmdFindFirst},
    {kCtrl, 'G', CmdGoToPage}, {kVirt, 'G', CmdGoToPage},
    {kCtrl, 'K', CmdCommandPalette},
    {kCtrlShift, 'S', CmdSaveAnnotations},
    {kCtrl, 'P', CmdPrint},
    {kCtrl, 'Q', CmdExit},
    {kCtrl, 'Y', CmdZoomCustom},
    {kCtrl, '0', CmdZoomFitPage}, {kCtrl, VK_NUMPAD0, CmdZoomFitPage},
    {kCtrl, '1', CmdZoomActualSize}, {kCtrl, VK_NUMPAD1, CmdZoomActualSize},
    {kCtrl, '2', CmdZoomFitWidth}, {kCtrl, VK_NUMPAD2, CmdZoomFitWidth},
    {kCtrl, '3', CmdZoomFitContent}, {kCtrl, VK_NUMPAD3, CmdZoomFitContent},
    {kCtrl, VK_ADD, CmdZoomIn}, {kCtrl, VK_OEM_PLUS, CmdZoomIn},
    {kCtrl, VK_SUBTRACT, CmdZoomOut}, {kCtrl, VK_OEM_MINUS, CmdZoomOut},
    {kCtrl, '6', CmdSinglePageView}, {kCtrl, VK_NUMPAD6, CmdSinglePageView},
    {kCtrl, '7', CmdFacingView}, {kCtrl, VK_NUMPAD7, CmdFacingView},
    {kCtrl, '8', CmdBookView}, {kCtrl, VK_NUMPAD8, CmdBookView},
    {kCtrlShift, VK_ADD, CmdRotateRight}, {kCtrlShift, VK_OEM_PLUS, CmdRotateRight},
    {kVirt, VK_OEM_6, CmdRotateRight},
    {kVirt, VK_F3, CmdFindNext},
    {kShift, VK_F3, CmdFindPrev},
    {kCtrl, VK_F3, CmdFindNextSel},
    {kCtrlShift, VK_F3, CmdFindPrevSel},
    {kVirt, VK_F6, CmdMoveFrameFocus},
    {kVirt, VK_F8, CmdToggleToolbar},
    {kVirt, VK_F9, CmdToggleMenuBar},
    {kCtrl, 'L', CmdTogglePresentationMode}, {kVirt, VK_F5, CmdTogglePresentationMode},
    {kShift, VK_F11, CmdTogglePresentationMode},
    {kCtrlShift, 'L', CmdToggleFullscreen}, {kVirt, VK_F11, CmdToggleFullscreen},
    {kVirt, 'F', CmdToggleFullscreen},
    {kVirt, VK_F12, CmdToggleBookmarks}, {kShift, VK_F12, CmdToggleBookmarks},
    {kCtrlShift, VK_SUBTRACT, CmdRotateLeft}, {kCtrlShift, VK_OEM_MINUS, CmdRotateLeft},
    {kVirt, VK_OEM_4, CmdRotateLeft},
    {kCtrlShift, 'T', CmdReopenLastClosedFile},
    {kCtrl, VK_NEXT, CmdNextTab},
    {kCtrl, VK_PRIOR, CmdPrevTab},
    {kCtrlShift, VK_NEXT, CmdMoveTabRight},
    {kCtrlShift, VK_PRIOR, CmdMoveTabLeft},
    {kCtrl, VK_TAB, CmdNextTabSmart},
    {kCtrlShift, VK_TAB, CmdPrevTabSmart},
    {kVirt, VK_F1, CmdHelpOpenManual},
    {kVirt, 'A', CmdCreateAnnotHighlight}, {kShift, 'A', CmdCreateAnnotHighlight},
    {kVirt, 'U', CmdCreateAnnotUnderline}, {kShift, 'U', CmdCreateAnnotUnderline},
    {kShift, 'I', CmdInvertColors},
    {kVirt, 'I', CmdTogglePageInfo},
    {kCtrlShift, '1', CmdRenderQualityFast},
    {kCtrlShift, '2', CmdRenderQualityStandard},
    {kCtrlShift, '3', CmdRenderQualityHigh},
    {kCtrl, VK_DELETE, CmdDeleteAnnotation},
    {kVirt, 'Q', CmdCloseCurrentDocument},
    {kVirt, 'R', CmdReloadDocument},
    {kVirt, 'Z', CmdToggleZoom},
    {kVirt, 'M', CmdToggleCursorPosition},
    {kVirt, 'W', CmdPresentationWhiteBackground},
    {0, '.', CmdPresentationBlackBackground},
    {kVirt, 'C', CmdToggleContinuousView},
};
// clang-format on
static_assert(dimof(gBuiltInAccelerators) == 116, "the built-in shortcuts");

// One name and the virtual key it stands for. A key may have several names and a name several
// keys, so the order of the rows matters: VK_NEXT is written out as "PageDown" though "PgDown" is
// read too, and a lone "-" is read as VK_OEM_MINUS, not VK_SUBTRACT.
struct KeyName {
    const char* name;
    WORD vk;
};

// looked up in order: the first match wins both by name and by key
const KeyName gKeyNames[] = {
    {"numpad0", VK_NUMPAD0}, {"numpad1", VK_NUMPAD1}, {"numpad2", VK_NUMPAD2}, {"numpad3", VK_NUMPAD3},
    {"numpad4", VK_NUMPAD4}, {"numpad5", VK_NUMPAD5}, {"numpad6", VK_NUMPAD6}, {"numpad7", VK_NUMPAD7},
    {"numpad8", VK_NUMPAD8}, {"numpad9", VK_NUMPAD9}, {"Tab", VK_TAB}, {"End", VK_END},
    {"Home", VK_HOME}, {"Left", VK_LEFT}, {"Right", VK_RIGHT}, {"Up", VK_UP},
    {"Down", VK_DOWN}, {"PageDown", VK_NEXT}, {"PgDown", VK_NEXT}, {"PageUp", VK_PRIOR},
    {"PgUp", VK_PRIOR}, {"Back", VK_BACK}, {"Backspace", VK_BACK}, {"Del", VK_DELETE},
    {"Delete", VK_DELETE}, {"Ins", VK_INSERT}, {"Insert", VK_INSERT}, {"Esc", VK_ESCAPE},
    {"Escape", VK_ESCAPE}, {"Return", VK_RETURN}, {"Convert", VK_CONVERT}, {"NoConvert", VK_NONCONVERT},
    {"Space", VK_SPACE}, {"*", VK_MULTIPLY}, {"Multiply", VK_MULTIPLY}, {"Mult", VK_MULTIPLY},
    {"+", VK_ADD}, {"+", VK_OEM_PLUS}, {"Add", VK_ADD}, {"-", VK_OEM_MINUS},
    {"Subtract", VK_SUBTRACT}, {"Sub", VK_SUBTRACT}, {"-", VK_SUBTRACT}, {"/", VK_DIVIDE},
    {"Divide", VK_DIVIDE}, {"Div", VK_DIVIDE}, {"Help", VK_HELP}, {"Select", VK_SELECT},
    {"Volume Down", VK_VOLUME_DOWN}, {"VolumeDown", VK_VOLUME_DOWN}, {"Volume Up", VK_VOLUME_UP},
    {"VolumeUp", VK_VOLUME_UP}, {"XButton1", VK_XBUTTON1}, {"XButton2", VK_XBUTTON2},
    {"F1", VK_F1}, {"F2", VK_F2}, {"F3", VK_F3}, {"F4", VK_F4}, {"F5", VK_F5}, {"F6", VK_F6},
    {"F7", VK_F7}, {"F8", VK_F8}, {"F9", VK_F9}, {"F10", VK_F10}, {"F11", VK_F11}, {"F12", VK_F12},
    {"F13", VK_F13}, {"F14", VK_F14}, {"F15", VK_F15}, {"F16", VK_F16}, {"F17", VK_F17}, {"F18", VK_F18},
    {"F19", VK_F19}, {"F20", VK_F20}, {"F21", VK_F21}, {"F22", VK_F22}, {"F23", VK_F23}, {"F24", VK_F24},
    {"Clear", VK_CLEAR}, {"Accept", VK_ACCEPT}, {"ModeChange", VK_MODECHANGE}, {"Print", VK_PRINT},
    {"Execute", VK_EXECUTE}, {"PrtSc", VK_SNAPSHOT}, {"Sleep", VK_SLEEP}, {"Separator", VK_SEPARATOR},
    {"Decimal", VK_DECIMAL}, {"Scroll", VK_SCROLL}, {";", VK_OEM_1}, {"`", VK_OEM_3},
    {"[", VK_OEM_4}, {"]", VK_OEM_6},
};
static_assert(dimof(gKeyNames) == 92, "the key names");

// keys that move the caret or type in an edit box or tree, whatever the
// modifiers (but Alt+Left and Alt+Right)
const WORD gKeysKeptWhileTyping[] = {
    VK_LEFT, VK_RIGHT, VK_UP,  VK_DOWN, VK_SPACE,   VK_RETURN, VK_INSERT,
    VK_DELETE, VK_BACK, VK_HOME, VK_END, VK_OEM_4, VK_OEM_6,
};

// each pair: a character, then the one Shift gives on the same key
const char* kShiftPairs = "`~,<.>/?;:'\"-_=+[{]}\\|";
// The position of a character is the digit whose key gives it with Shift on a US keyboard: ')' is
// at 0, '!' at 1, '(' at 9. ParseSingleCharKey computes the digit from that position, so the order
// must stay.
const char* kShiftedDigits = ")!@#$%^&*(";

// Owned here: filled by BuildAcceleratorTables and released by DestroyAcceleratorTables. A null
// first entry means that the tables have to be built.
HACCEL gAccelTables[kAccelTableCount];
// A readable copy of the entries of table 0, kept because a HACCEL is opaque and the menu texts
// need to find a command's keys. It is filled and emptied together with the tables.
SmallArray<ACCEL> gFrameAccels;

// hwnd is compared with the root window of a message, so it has to be a top-level window. target
// receives the commands; it is hwnd itself when none was given at registration.
struct TypingToolWindow {
    HWND hwnd;
    HWND target;
};
SmallArray<TypingToolWindow> gTypingToolWindows;

// The terminating zero is not skippable, which is what stops SkipBlanks at the end of a text.
bool IsSkippable(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* SkipBlanks(const char* s) {
    while (IsSkippable(*s)) {
        s++;
    }
    return s;
}

// Returns an int rather than a WORD so that -1 can mean "no such name" beside the key codes.
int FindKeyByName(const char* name) {
    for (const KeyName& k : gKeyNames) {
        if (EqNameIgnoringBlanks(name, k.name)) {
            return k.vk;
        }
    }
    return -1;
}

// Only the low byte of vk is compared. Null means that the table has no name for the key and the
// caller has to find another text.
const char* FindKeyName(WORD vk) {
    for (const KeyName& k : gKeyNames) {
        if (k.vk == (vk & 0xFF)) {
            return k.name;
        }
    }
    return nullptr;
}

// The key that carries c on the current keyboard layout; c itself when no
// key does (a key code of the character's value names a different key,
// but there is nothing better).
WORD KeyForChar(char c) {
    // The cast through u8 keeps a char above 0x7F from being sign-extended into a wrong WCHAR. The
    // high byte of the result, the modifiers the layout needs for c, is dropped: callers here take
    // the modifiers from the shortcut text.
    SHORT res = VkKeyScanExW((WCHAR)(u8)c, GetKeyboardLayout(0));
    if (res == -1) {
        return (WORD)(u8)c;
    }
    return (WORD)(res & 0xFF);
}

bool IsLowerAscii(char c) {
    return c >= 'a' && c <= 'z';
}

bool IsUpperAscii(char c) {
    return c >= 'A' && c <= 'Z';
}

// Reads a key of one character; c must not be zero, since strchr would then find the end of the
// digit string. Without modifiers the case counts: "k" is the K key, "K" is Shift and K. With
// modifiers it doesn't, so "Ctrl+k" and "Ctrl+K" are the same shortcut.
bool ParseSingleCharKey(char c, BYTE flags, ACCEL* accel) {
    const char* digit = strchr(kShiftedDigits, c);
    // '!' is at position 1, so it becomes Shift and the key '1', in addition to the modifiers
    // already read.
    if (digit) {
        accel->fVirt = flags | FSHIFT | FVIRTKEY;
        accel->key = (WORD)('0' + (digit - kShiftedDigits));
        return true;
    }
    // Once a modifier was named, ParseShortcut has put FVIRTKEY into flags, so the key must be a
    // key code here. Letters and digits have codes equal to their upper-case ASCII values; for
    // other characters the layout is asked.
    if (flags != 0) {
        accel->fVirt = flags;
        if (IsLowerAscii(c)) {
            accel->key = (WORD)(c - 'a' + 'A');
        } else if (IsUpperAscii(c) || str::IsDigit(c)) {
            accel->key = (WORD)(u8)c;
        } else {
            accel->key = KeyForChar(c);
        }
        return true;
    }
    if (IsLowerAscii(c)) {
        accel->fVirt = FVIRTKEY;
        accel->key = (WORD)(c - 'a' + 'A');
    } else if (IsUpperAscii(c)) {
        accel->fVirt = FSHIFT | FVIRTKEY;
        accel->key = (WORD)(u8)c;
    } else {
        // Any other lone character, such as "." or "5", is matched as a typed character, whichever
        // key produces it. The entry has no FVIRTKEY, so IsUsableWhileTyping turns it down.
        accel->fVirt = 0;
        accel->key = (WORD)(u8)c;
    }
    return true;
}

// Handles a key text of several bytes, which can still be one character in UTF-8, such as "é". It
// has to convert to exactly one UTF-16 unit, so an unknown key name of several letters fails here.
// accel is written only on success.
bool ParseCharOfLayout(const char* keyText, BYTE flags, ACCEL* accel) {
    WCHAR* ws = ToWStrTemp(keyText);
    if (!ws || str::Len(ws) != 1) {
        return false;
    }
    SHORT res = VkKeyScanExW(ws[0], GetKeyboardLayout(0));
    if (res == -1) {
        logf("can't map char 0x%x\n", (unsigned)ws[0]);
        return false;
    }
    // The high byte holds the modifiers the layout needs to type the character: 1 is Shift, 2
    // Ctrl, 4 Alt. They are added to those in the text. A character typed with AltGr gives 6, so
    // both FCONTROL and FALT are set.
    int shiftState = (res >> 8) & 0xFF;
    logf("mapped char 0x%x as %d (0x%x), shift state: %d\n", (unsigned)ws[0], res & 0xFF, res & 0xFF, shiftState);
    flags |= FVIRTKEY;
    if (shiftState & 1) {
        flags |= FSHIFT;
    }
    if (shiftState & 2) {
        flags |= FCONTROL;
    }
    if (shiftState & 4) {
        flags |= FALT;
    }
    accel->fVirt = flags;
    accel->key = (WORD)(res & 0xFF);
    return true;
}

// Tells whether the key would put a character into an edit box when pressed without Ctrl or Alt.
// The fixed ranges are checked first; only the remaining keys depend on the keyboard layout.
bool IsTypingKey(WORD vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        return true;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) {
        // numpad digits and operators
        return true;
    }
    if ((vk >= VK_OEM_1 && vk <= VK_OEM_3) || (vk >= VK_OEM_4 && vk <= VK_OEM_8) || vk == VK_OEM_102) {
        return true;
    }
    if (vk == VK_SPACE) {
        return true;
    }
    // whatever else the layout makes type a printable character (the top
    // bit marks a dead key)
    UINT ch = MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7FFFFFFF;
    // Keys without a character give 0, and Tab, Enter and Esc give control characters (9, 13, 27).
    // All are below 0x20 and so don't count as typing.
    return ch >= 0x20;
}

// The first entry with given flags and key wins, whatever its command; a later one goes into none
// of the tables. Checking t0 is enough, because t1 and t2 receive only entries that were also
// added to t0.
void AddAccel(SmallArray<ACCEL>& t0, SmallArray<ACCEL>& t1, SmallArray<ACCEL>& t2, ACCEL a) {
    for (const ACCEL& other : t0) {
        if (other.fVirt == a.fVirt && other.key == a.key) {
            return;
        }
    }
    t0.Append(a);
    bool typing = IsUsableWhileTyping(a);
    if (typing) {
        t1.Append(a);
    }
    // The outline tree takes the shortcuts usable while typing, plus those that toggle the
    // bookmarks whatever their keys: a plain letter set for that command works in the tree but not
    // in an edit box.
    if (typing || a.cmd == CmdToggleBookmarks) {
        t2.Append(a);
    }
}

// The system copies the entries into the table, so the array may be a local one of the caller. The
// caller owns the handle, which is null for an empty list.
HACCEL CreateTable(SmallArray<ACCEL>& entries) {
    if (entries.len == 0) {
        return nullptr;
    }
    return CreateAcceleratorTableW(entries.els, (int)entries.len);
}

// What a shortcut text calls a modifier or a named key: the label the key
// carries on keyboards. English shows `english`; another language shows the
// translation of `text` (its table names the key as that language's
// keyboards do), or the English label while the table lacks it. The texts
// say " key" so that a key's label is never confused with a text of the
// same English words ("Home" the page). Every key the shortcut parser can
// name and a menu would otherwise show by its parser name stands here, so
// that no raw name ("Subtract", the system's "KP_Add") reaches a menu.
struct KeyLabel {
    WORD vk;
    const char* text;
    const char* english;
};

// clang-format off
const KeyLabel gKeyLabels[] = {
    {VK_CONTROL, "Ctrl key", "Ctrl"}, {VK_SHIFT, "Shift key", "Shift"}, {VK_MENU, "Alt key", "Alt"},
    {VK_TAB, "Tab key", "Tab"}, {VK_END, "End key", "End"}, {VK_HOME, "Home key", "Home"},
    {VK_UP, "Up key", "Up"}, {VK_DOWN, "Down key", "Down"},
    {VK_NEXT, "PageDown key", "Page Down"}, {VK_PRIOR, "PageUp key", "Page Up"},
    {VK_BACK, "Back key", "Backspace"}, {VK_DELETE, "Del key", "Del"}, {VK_INSERT, "Ins key", "Ins"},
    {VK_ESCAPE, "Esc key", "Esc"}, {VK_RETURN, "Return key", "Enter"}, {VK_SPACE, "Space key", "Space"},
    {VK_SUBTRACT, "Subtract key", "Num -"}, {VK_ADD, "Add key", "Num +"},
    {VK_MULTIPLY, "Multiply key", "Num *"}, {VK_DIVIDE, "Divide key", "Num /"},
    {VK_DECIMAL, "Decimal key", "Num ."}, {VK_SEPARATOR, "Separator key", "Num Separator"},
    {VK_SNAPSHOT, "PrtSc key", "PrtSc"}, {VK_SCROLL, "Scroll key", "Scroll Lock"},
    {VK_HELP, "Help key", "Help"}, {VK_PRINT, "Print key", "Print"}, {VK_CLEAR, "Clear key", "Clear"},
    {VK_SLEEP, "Sleep key", "Sleep"}, {VK_SELECT, "Select key", "Select"},
    {VK_VOLUME_DOWN, "Volume Down key", "Volume Down"}, {VK_VOLUME_UP, "Volume Up key", "Volume Up"},
    {VK_CONVERT, "Convert key", "Convert"}, {VK_NONCONVERT, "NoConvert key", "Nonconvert"},
    {VK_ACCEPT, "Accept key", "Accept"}, {VK_MODECHANGE, "ModeChange key", "Mode Change"},
    {VK_EXECUTE, "Execute key", "Execute"},
    {VK_XBUTTON1, "XButton1 key", "Mouse Back"}, {VK_XBUTTON2, "XButton2 key", "Mouse Forward"},
};
// clang-format on

const KeyLabel* FindKeyLabel(WORD vk) {
    for (const KeyLabel& k : gKeyLabels) {
        if (k.vk == vk) {
            return &k;
        }
    }
    return nullptr;
}

// the key's label in the UI language; null for a key without a label
const char* KeyLabelText(WORD vk, bool english) {
    const KeyLabel* k = FindKeyLabel(vk);
    if (!k) {
        return nullptr;
    }
    if (english) {
        return k->english;
    }
    const char* label = GetTranslation(k->text);
    // A text that still ends in " key" is taken as not translated, since that ending only marks
    // the lookup text and must not reach a menu.
    return label && !str::EndsWith(label, " key") ? label : k->english;
}

// The label goes to Append unchecked, so vk must have a row in gKeyLabels, as the three modifiers
// do.
void AppendModifierName(Str& s, WORD vk, bool english) {
    s.Append(KeyLabelText(vk, english));
    s.Append(" + ");
}

// "Alt + ", "Ctrl + ", "Shift + " in this order, named in the UI language
void AppendModifierNames(Str& s, BYTE flags, bool english) {
    if (flags & FALT) {
        AppendModifierName(s, VK_MENU, english);
    }
    if (flags & FCONTROL) {
        AppendModifierName(s, VK_CONTROL, english);
    }
    if (flags & FSHIFT) {
        AppendModifierName(s, VK_SHIFT, english);
    }
}

// the name of the key as the system calls it, or false
bool AppendSystemKeyName(Str& s, WORD vk) {
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    WCHAR buf[64]{};
    // GetKeyNameTextW expects the scan code in bits 16 to 23 of its argument, as in the LPARAM of
    // a key message, hence the shift.
    if (scan == 0 || GetKeyNameTextW((LONG)(scan << 16), buf, dimof(buf)) <= 0) {
        return false;
    }
    s.Append(ToUtf8Temp(buf));
    return true;
}

// Appends the name of the key alone, without modifiers, and appends nothing when it returns false.
// The tests go from the specific to the general. The labels and names must come before the plain
// ASCII case, because many key codes look like characters: VK_PRIOR is 0x21, which would show as
// "!", and VK_DELETE is 0x2E, which would show as ".".
bool AppendKeyText(Str& s, const ACCEL& a, bool english) {
    if (a.fVirt & FVIRTKEY) {
        WORD vk = a.key;
        if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
            s.AppendChar((char)('0' + vk - VK_NUMPAD0));
            return true;
        }
        if (vk >= VK_F1 && vk <= VK_F24) {
            // VK_F1 to VK_F24 are consecutive, so VK_F5 - VK_F1 + 1 gives 5 and the text "F5".
            s.AppendFmt("F%d", vk - VK_F1 + 1);
            return true;
        }
        // Left and Right have no row in gKeyLabels: other languages show arrows, while English
        // goes on to FindKeyName and shows "Left" or "Right".
        if (!english && (vk == VK_LEFT || vk == VK_RIGHT)) {
            s.Append(vk == VK_LEFT ? "<-" : "->");
            return true;
        }
        if (const char* label = KeyLabelText(vk, english)) {
            s.Append(label);
            return true;
        }
        // the rest of the named keys are printable (";", "[") or named the
        // same in every language ("Left", "F5")
        if (const char* name = FindKeyName(vk)) {
            s.Append(name);
            return true;
        }
    }
    // Reached by character entries such as '.' and by letter and digit keys, whose key codes are
    // their ASCII values.
    if (a.key > 0x20 && a.key < 0x7F) {
        s.AppendChar((char)a.key);
        return true;
    }
    if ((a.fVirt & FVIRTKEY) && AppendSystemKeyName(s, a.key)) {
        return true;
    }
    logf("Unknown key: 0x%x, virt: 0x%x\n", a.key, a.fVirt);
    return false;
}

} // namespace

// Works in stages: modifiers first, then the rest as a shifted character, a key name, a single
// character or a character of the current layout. The cmd field is never touched, and accel stays
// as it was when the result is false. As some keys are looked up in the keyboard layout, the same
// text can give different keys on different layouts.
bool ParseShortcut(const char* text, ACCEL* accel) {
    if (!text || !accel) {
        return false;
    }
    static const struct {
        const char* word;
        BYTE flag;
    } kModifiers[] = {{"alt", FALT}, {"shift", FSHIFT}, {"ctrl", FCONTROL}};
    BYTE flags = 0;
    const char* s = SkipBlanks(text);
    // Modifiers may come in any order and case, with "+", "-" or just blanks after them, or
    // nothing. At most one separator is taken after each, so "Ctrl+-" leaves "-" as the key.
    // "Ctrl+Shift+F3" leaves "F3" with FCONTROL, FSHIFT and FVIRTKEY set.
    for (bool found = true; found;) {
        found = false;
        for (auto& m : kModifiers) {
            if (str::StartsWithI(s, m.word)) {
                flags |= m.flag | FVIRTKEY;
                s = SkipBlanks(s + str::Len(m.word));
                if (*s == '+' || *s == '-') {
                    s = SkipBlanks(s + 1);
                }
                found = true;
                break;
            }
        }
    }
    // The key is copied because it is changed below, by the replacement of a shifted character and
    // by trimming, while text is const.
    char keyText[64];
    if (!str::BufFmt(keyText, sizeof(keyText), "%s", s)) {
        return false;
    }
    bool replaced = false;
    // The test for a non-empty text matters: strchr would find the terminating zero too. An odd
    // position in kShiftPairs is a shifted character, so ":" (position 9) becomes ";" with Shift,
    // which FindKeyByName then resolves to VK_OEM_1.
    if (keyText[0] && !keyText[1]) {
        const char* pos = strchr(kShiftPairs, keyText[0]);
        if (pos && (pos - kShiftPairs) % 2 == 1) {
            flags |= FSHIFT | FVIRTKEY;
            keyText[0] = pos[-1];
            replaced = true;
        }
    }
    int vk = FindKeyByName(keyText);
    if (vk >= 0) {
        accel->fVirt = flags | FVIRTKEY;
        accel->key = (WORD)vk;
        return true;
    }
    // The unshifted character has no name in the table, so the layout says which key carries it:
    // "<" has become "," with Shift. FVIRTKEY was set along with FSHIFT above.
    if (replaced) {
        accel->fVirt = flags;
        accel->key = KeyForChar(keyText[0]);
        return true;
    }
    // Trailing blanks go, so that "Ctrl+O " ends up with the single character "O".
    if (keyText[0] && keyText[1]) {
        str::TrimWhitespaceInPlace(keyText);
    }
    // Nothing is left when the text was blank or held only modifiers, such as "Ctrl+".
    if (!keyText[0]) {
        return false;
    }
    if (!keyText[1]) {
        return ParseSingleCharKey(keyText[0], flags, accel);
    }
    return ParseCharOfLayout(keyText, flags, accel);
}

bool IsValidShortcut(const char* text) {
    ACCEL a{};
    return ParseShortcut(text, &a);
}

// Decides which entries AddAccel puts into the typing table. Ctrl+F and F3 pass; Shift+A types a
// capital and doesn't, and Ctrl+Home moves the caret and doesn't.
bool IsUsableWhileTyping(const ACCEL& a) {
    if (!(a.fVirt & FVIRTKEY)) {
        return false;
    }
    BYTE mods = a.fVirt & (FSHIFT | FCONTROL | FALT);
    // Has to come before the loop, which turns down the left and right arrows with any modifiers.
    if (mods == FALT && (a.key == VK_LEFT || a.key == VK_RIGHT)) {
        return true;
    }
    for (WORD vk : gKeysKeptWhileTyping) {
        if (a.key == vk) {
            return false;
        }
    }
    // Shift alone doesn't free a typing key, as it only changes the character; Ctrl or Alt does.
    if (!(mods & (FCONTROL | FALT)) && IsTypingKey(a.key)) {
        return false;
    }
    return true;
}

// The tables must not exist yet, or their handles would be overwritten and lost. After a change to
// the custom commands call DestroyAcceleratorTables; the next use through GetAcceleratorTables
// builds them anew.
void BuildAcceleratorTables() {
    ReportIf(gAccelTables[0] || gAccelTables[1] || gAccelTables[2]);
    SmallArray<ACCEL> t1;
    SmallArray<ACCEL> t2;
    gFrameAccels.Reset();
    // Custom commands go first because AddAccel keeps the first entry for a key. The same order
    // makes AppendShortcutText show a custom shortcut before a built-in one of the same command.
    // Between two custom commands with the same keys, the earlier in the list wins.
    for (CustomCommand* cmd = gCustomCommands; cmd; cmd = cmd->next) {
        // an ACCEL holds a 16-bit command
        if (cmd->id <= 0 || cmd->id > 0xFFFF || !cmd->key || str::IsWhitespaceOnly(cmd->key)) {
            continue;
        }
        ACCEL a{};
        // A shortcut text that can't be parsed drops only that shortcut; the others are still
        // added.
        if (!ParseShortcut(cmd->key, &a)) {
            continue;
        }
        // The range check above keeps this cast from cutting the id: 70000 would turn into 4464,
        // another command.
        a.cmd = (WORD)cmd->id;
        AddAccel(gFrameAccels, t1, t2, a);
    }
    for (const ACCEL& a : gBuiltInAccelerators) {
        AddAccel(gFrameAccels, t1, t2, a);
    }
    gAccelTables[kAccelTableFrame] = CreateTable(gFrameAccels);
    ReportIf(gAccelTables[0] == nullptr);
    gAccelTables[kAccelTableTyping] = CreateTable(t1);
    ReportIf(gAccelTables[1] == nullptr);
    gAccelTables[kAccelTableTree] = CreateTable(t2);
    ReportIf(gAccelTables[2] == nullptr);
}

// May be called when no tables exist. Handles taken from the tables earlier and the pointer from
// GetFrameAccelerators must not be used afterwards.
void DestroyAcceleratorTables() {
    for (HACCEL& t : gAccelTables) {
        if (t) {
            DestroyAcceleratorTable(t);
        }
        // Null is what makes GetAcceleratorTables build the tables again.
        t = nullptr;
    }
    gFrameAccels.Reset();
}

HACCEL* GetAcceleratorTables() {
    if (!gAccelTables[0]) {
        // Only table 0 was tested, so the others are released first in case they exist;
        // BuildAcceleratorTables expects all three to be null.
        DestroyAcceleratorTables();
        BuildAcceleratorTables();
    }
    return gAccelTables;
}

const ACCEL* GetFrameAccelerators(int* countOut) {
    // Called for its effect: it fills gFrameAccels when the tables weren't built yet. The pointer
    // returned below is valid until the tables are destroyed or rebuilt.
    GetAcceleratorTables();
    *countOut = (int)gFrameAccels.len;
    return gFrameAccels.els;
}

// A command with several shortcuts shows the first one in table order. Without a custom shortcut,
// CmdZoomIn has Ctrl with VK_ADD first, so in English the text ends in a tab and "Ctrl + Num +".
const char* AppendShortcutText(const char* text, int cmdId) {
    int n = 0;
    const ACCEL* accels = GetFrameAccelerators(&n);
    const ACCEL* found = nullptr;
    for (int i = 0; i < n; i++) {
        if (accels[i].cmd == cmdId) {
            found = &accels[i];
            break;
        }
    }
    if (!found) {
        return text;
    }
    const char* lang = GetCurrentLangCode();
    // A missing language code counts as English.
    bool english = str::IsEmpty(lang) || str::Eq(lang, "en");
    Str s;
    s.Append(text);
    s.AppendChar('\t');
    AppendModifierNames(s, found->fVirt, english);
    // When the key can't be named the text is returned without a shortcut, so that a menu doesn't
    // show a bare "Ctrl + ".
    if (!AppendKeyText(s, *found, english)) {
        return text;
    }
    // The result is copied because s is freed on return.
    return str::DupTemp(s.Get());
}

void RegisterTypingToolWindow(HWND hwnd, HWND target) {
    // Removing an older entry first keeps one entry per window, so registering again just changes
    // the target.
    UnregisterTypingToolWindow(hwnd);
    gTypingToolWindows.Append({hwnd, target ? target : hwnd});
}

// Does nothing for a window that isn't registered. It can stop at the first match, since a window
// has at most one entry. The system reuses window handles, so an entry left behind could later
// match an unrelated window.
void UnregisterTypingToolWindow(HWND hwnd) {
    for (size_t i = 0; i < gTypingToolWindows.len; i++) {
        if (gTypingToolWindows[i].hwnd == hwnd) {
            gTypingToolWindows.RemoveAt(i);
            return;
        }
    }
}

// Callers must go by the returned table, not by target: for a control of a frame that takes no
// shortcuts target is set though the result is null.
HACCEL AcceleratorTableForMessage(const MSG* msg, HWND* target) {
    HWND hwnd = msg ? msg->hwnd : nullptr;
    if (!hwnd) {
        return nullptr;
    }
    HACCEL* tables = GetAcceleratorTables();
    // The focus is usually in a child control, while registration is by top-level window, so the
    // root is what gets compared.
    HWND root = GetAncestor(hwnd, GA_ROOT);
    for (const TypingToolWindow& tw : gTypingToolWindows) {
        if (tw.hwnd == root) {
            *target = tw.target;
            return tables[kAccelTableTyping];
        }
    }
    MainWindow* win = FindMainWindowByHwnd(hwnd);
    if (!win) {
        return nullptr;
    }
    *target = win->hwndFrame;
    // Among the windows of a frame, only the frame itself and its canvas take the full table,
    // where plain letters are shortcuts too.
    if (hwnd == win->hwndFrame || hwnd == win->hwndCanvas) {
        return tables[kAccelTableFrame];
    }
    // The other child windows are told apart by window class. A class name longer than the buffer
    // is cut off, which does no harm, as both names compared here are much shorter.
    WCHAR cls[32]{};
    GetClassNameW(hwnd, cls, dimof(cls));
    if (_wcsicmp(cls, L"Edit") == 0) {
        return tables[kAccelTableTyping];
    }
    if (_wcsicmp(cls, L"SysTreeView32") == 0) {
        return tables[kAccelTableTree];
    }
    return nullptr;
}
