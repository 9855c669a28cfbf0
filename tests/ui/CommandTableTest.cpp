// Command names and ids, custom commands from settings text, shortcut
// texts and the rules of the three accelerator tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../view/PdfMaker.h"
#include "HeldDocument.h"
#include "UiCommandTestUtil.h"
#include "UiTestUtil.h"
#include "ViewerProcess.h"
#include "core/Permissions.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsStructs.h"
#include "core/Translations.h"
#include "base/StrUtil.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/Commands.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/Frame.h"

#include <commctrl.h>

namespace {

// the settings as the test found them come back after each test
class CommandTableTest : public testing::Test {
  protected:
    // The settings pointer as SetUp found it. While gGlobalPrefs equals it, the test has loaded
    // nothing of its own; once they differ, gGlobalPrefs points to settings parsed by UseSettings,
    // which the fixture has to free.
    GlobalPrefs* saved = nullptr;

    // Each test starts from an emptied list of custom commands and without built tables, so counts
    // and lookups see just what the test itself makes. The settings stay in place until
    // UseSettings replaces them.
    void SetUp() override {
        EnsureDefaultPolicies();
        saved = gGlobalPrefs;
        FreeCustomCommands();
        DestroyAcceleratorTables();
    }
    void TearDown() override {
        // Settings made by UseSettings are freed here; those found at the start belong to someone
        // else and are merely put back.
        if (gGlobalPrefs != saved) {
            FreeStruct(&gGlobalPrefsInfo, gGlobalPrefs);
            gGlobalPrefs = saved;
        }
        FreeCustomCommands();
        DestroyAcceleratorTables();
        // An ASSERT that fails leaves a test body at once and skips its own switch back to
        // English, but TearDown still runs.
        SetCurrentLangByCode("en");
    }
    // the settings text in force, custom commands and tables made from it
    void UseSettings(const char* text) {
        // A test may call this several times. Settings from an earlier call are freed, while the
        // ones in saved are kept for TearDown.
        if (gGlobalPrefs != saved) {
            FreeStruct(&gGlobalPrefsInfo, gGlobalPrefs);
        }
        // The order matters: the commands are made from the new settings, and the tables go last
        // so that none built from the earlier commands is still in use afterwards.
        gGlobalPrefs = ParseGlobalPrefs(text);
        RebuildCustomCommands(gGlobalPrefs);
        DestroyAcceleratorTables();
    }
};

// Gives the first entry whose flags and key both match exactly, or null. Ctrl+Shift+O is therefore
// not found when asking for FVIRTKEY | FCONTROL with 'O'. The result points into the caller's
// array and lives no longer than that.
const ACCEL* FindAccel(const ACCEL* accels, int n, BYTE flags, WORD key) {
    for (int i = 0; i < n; i++) {
        if (accels[i].fVirt == flags && accels[i].key == key) {
            return &accels[i];
        }
    }
    return nullptr;
}

// With a null destination the first call just counts the entries; the second fills a vector of
// that size.
std::vector<ACCEL> TableEntries(HACCEL table) {
    int n = CopyAcceleratorTableW(table, nullptr, 0);
    std::vector<ACCEL> v(n);
    CopyAcceleratorTableW(table, v.data(), n);
    return v;
}

// Flags must be equal apart from the top bit, so a Ctrl+Alt entry does not answer for Ctrl alone.
// The command is a WORD, as in ACCEL: a wider id has to be cut down by the caller before it is
// compared.
bool TableHas(HACCEL table, BYTE flags, WORD key, WORD cmd) {
    for (const ACCEL& a : TableEntries(table)) {
        // the system may set the "last entry" bit in what it hands back
        if ((a.fVirt & 0x7F) == flags && a.key == key && a.cmd == cmd) {
            return true;
        }
    }
    return false;
}

} // namespace

// The lookup ignores case, blanks and tabs, so " CMDNONE\t" gives 394, but the rest must match in
// full: one letter too many gives -1, as do empty and null names.
TEST(CommandNames, LookUpByNameAndId) {
    struct {
        const char* name;
        int id;
    } cases[] = {
        {"CmdOpenFile", 201},        {"cmd open file", 201},  {" CMDNONE\t", 394}, {"CmdShowAllTabs", 393},
        {"CmdFindMatch", 269},       {"cmdfindmatch", 269},   {"CmdExec", 376},    {"CmdRenderQualityHigh", 391},
        {"CmdOpenFileX", -1},        {"", -1},                {nullptr, -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(c.id, GetCommandIdByName(c.name));
    }
    EXPECT_STREQ("CmdOpenFile", GetCommandName(201));
    EXPECT_STREQ("CmdNone", GetCommandName(394));
    EXPECT_STREQ("Zoom: 12.5%", GetCommandDescription(CmdZoom12_5));
    // 200 and 395 lie one step outside the ids 201 and 394 looked up above; outside the named
    // range the answer is null, not an empty string.
    EXPECT_EQ(nullptr, GetCommandName(200));
    EXPECT_EQ(nullptr, GetCommandName(395));
    // every name finds its own id back
    for (int id = kFirstNamedCmdId; id <= kLastNamedCmdId; id++) {
        EXPECT_EQ(id, GetCommandIdByName(GetCommandName(id))) << id;
    }
    // The First and Last ids merely enclose the range and are no viewers themselves, so a range
    // check has to leave out both ends.
    EXPECT_FALSE(IsKnownExternalViewerCmd(CmdOpenWithKnownExternalViewerFirst));
    EXPECT_TRUE(IsKnownExternalViewerCmd(CmdOpenWithExplorer));
    EXPECT_TRUE(IsKnownExternalViewerCmd(CmdOpenWithPdfDjvuBookmarker));
    EXPECT_FALSE(IsKnownExternalViewerCmd(CmdOpenWithKnownExternalViewerLast));
}

// Each row turns one definition into a command and checks its id and one argument. Nothing is
// freed between rows, so the commands pile up in the list, and a later row may share its id with
// an earlier one.
TEST_F(CommandTableTest, DefinitionsGiveCommandsWithTypedArguments) {
    struct {
        const char* def;
        int origId;     // 0: no command is made
        bool ownId;     // an id of its own (it carries arguments)
        // Name of the argument to check; null ends the row after the id checks.
        const char* arg;
        const char* value; // int as text, bool "1"/"0", string, float "%.0f"
    } cases[] = {
        {"CmdOpenFile", CmdOpenFile, false, nullptr, nullptr},
        {"CmdScrollDown 5", CmdScrollDown, true, "n", "5"},
        {"CmdGoToNextPage n=3", CmdGoToNextPage, true, "n", "3"},
        {"CmdSelectionHandler https://s.org/?q=${selection} more", CmdSelectionHandler, true, "url",
         "https://s.org/?q=${selection} more"},
        {"CmdCreateAnnotHighlight openedit", CmdCreateAnnotHighlight, true, "openedit", "1"},
        {"CmdCreateAnnotHighlight openedit: no", CmdCreateAnnotHighlight, true, "openedit", "0"},
        {"CmdCreateAnnotHighlight openedit=maybe", CmdCreateAnnotHighlight, true, "openedit", "0"},
        {"CmdCreateAnnotText textsize=10 textsize=12", CmdCreateAnnotText, true, "textsize", "12"},
        {"CmdCommandPalette @", CmdCommandPalette, true, "mode", "@"},
        {"CmdCommandPalette x", CmdCommandPalette, false, nullptr, nullptr},
        {"CmdZoomCustom fit width", CmdZoomCustom, true, "level", "-2"},
        {"CmdZoomCustom 150", CmdZoomCustom, true, "level", "150"},
        // no argument rows: made without arguments
        {"CmdOpenFile 5", CmdOpenFile, false, nullptr, nullptr},
        {"CmdCreateAnnotText colorful", 0, false, nullptr, nullptr},
        {"CmdCreateAnnotText color=#zz textsize=12", 0, false, nullptr, nullptr},
        {"CmdZoomCustom 0", 0, false, nullptr, nullptr},
        {"CmdZoomCustom abc", 0, false, nullptr, nullptr},
        // a count without digits counts 0
        {"CmdScrollDown n=x", CmdScrollDown, true, "n", "0"},
        {"CmdScrollDown many", CmdScrollDown, true, "n", "0"},
        {"CmdNoSuchThing 5", 0, false, nullptr, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.def);
        CustomCommand* cmd = CreateCommandFromDefinition(c.def);
        // A definition that fails gives null, so the row has to end before cmd is used.
        if (c.origId == 0) {
            EXPECT_EQ(nullptr, cmd);
            continue;
        }
        ASSERT_NE(nullptr, cmd);
        EXPECT_EQ(c.origId, cmd->origId);
        // Arguments belong to one command object, so a command that has them needs an id that
        // leads to it alone. Without arguments the built-in id serves: "CmdOpenFile 5" drops the 5
        // and stays CmdOpenFile.
        if (c.ownId) {
            EXPECT_GE(cmd->id, kFirstCustomCmdId);
        } else {
            EXPECT_EQ(c.origId, cmd->id);
            EXPECT_EQ(nullptr, cmd->firstArg);
        }
        // The rows "CmdOpenFile" and "CmdOpenFile 5" both end up with the id CmdOpenFile; the
        // lookup has to give the command made last.
        EXPECT_EQ(cmd, FindCustomCommand(cmd->id));
        if (!c.arg) {
            continue;
        }
        // Looked up by name even where the definition names none: the bare 5 of "CmdScrollDown 5"
        // is stored as "n". Of two values for one name the later counts, so "textsize=10
        // textsize=12" gives 12.
        CommandArg* arg = GetCommandArg(cmd, c.arg);
        ASSERT_NE(nullptr, arg);
        std::string got;
        // Every type is turned into text so that one column can hold all expected values. "fit
        // width", for example, is stored as the float -2 and compared as "-2". A type not handled
        // here leaves got empty and fails, since each row that gets this far expects some text.
        switch (arg->type) {
            case CommandArgType::Int: got = std::to_string(arg->intVal); break;
            case CommandArgType::Bool: got = arg->boolVal ? "1" : "0"; break;
            case CommandArgType::String: got = arg->strVal; break;
            case CommandArgType::Float: got = str::FormatTemp("%.0f", arg->floatVal); break;
            default: break;
        }
        EXPECT_EQ(c.value, got);
    }

    CustomCommand* colored = CreateCommandFromDefinition("CmdCreateAnnotSquiggly color=#ff0000 openedit");
    ASSERT_NE(nullptr, colored);
    CommandArg* color = GetCommandArg(colored, "color");
    ASSERT_NE(nullptr, color);
    // A COLORREF keeps red in its lowest byte, so #ff0000 reads 0x0000ff here. The mask drops the
    // top byte, which is no part of the color.
    EXPECT_EQ(0x0000ffu, color->colorVal.col & 0xffffff);
    // The fallback is false, so true can come only from the parsed flag.
    EXPECT_TRUE(GetCommandBoolArg(colored, "openedit", false));

    // counts from the file are held to what a command can sensibly repeat
    CustomCommand* many = CreateCommandFromDefinition("CmdScrollDown 2000000000");
    // The huge count still fits an int and is cut to the upper bound of 1000 when it is read; the
    // -5 below is raised to the lower bound of 1.
    EXPECT_EQ(1000, GetCommandIntArgClamped(many, "n", 1, 1, 1000));
    CustomCommand* negative = CreateCommandFromDefinition("CmdScrollDown -5");
    EXPECT_EQ(1, GetCommandIntArgClamped(negative, "n", 1, 1, 1000));

    // the same command twice without arguments: one id, the newest found
    CustomCommand* a = CreateCommandFromDefinition("CmdToggleZoom");
    CustomCommand* b = CreateCommandFromDefinition("CmdToggleZoom");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(b, FindCustomCommand(CmdToggleZoom));
}

// Loads the same settings twice and compares the ids, then moves the id counter to its end to see
// what happens when the ids run out.
TEST_F(CommandTableTest, CustomIdsAreNeverReusedAndStayBelowSystemCommands) {
    // Two shortcuts with arguments and three zoom levels make five commands.
    const char* settings = "Shortcuts [\n[\nCmd = CmdScrollDown 5\nKey = Ctrl+Alt+J\n]\n[\n"
                           "Cmd = CmdGoToNextPage 2\n]\n]\nZoomLevels = 50 100 200\n";
    // Walks the list from its head, where the newest command stands, so the ids come out newest
    // first.
    auto ids = [] {
        std::vector<int> v;
        for (CustomCommand* c = gCustomCommands; c; c = c->next) {
            if (c->origId != CmdSetTheme) { // one per theme, made with every load
                v.push_back(c->id);
            }
        }
        return v;
    };
    // The counter before the load: no id made from here on may lie below it.
    int next = gNextCustomCommandId;
    UseSettings(settings);
    std::vector<int> first = ids();
    // Asserted because the checks below take first.back() and first[0], which need a filled
    // vector.
    ASSERT_EQ(5u, first.size());
    for (int id : first) {
        EXPECT_GE(id, std::max(next, kFirstCustomCmdId));
        EXPECT_LT(id, kFirstSystemCmdId);
    }
    ASSERT_EQ(3u, gGlobalPrefs->zoomLevelsCmdIds->len);
    // The list runs from newest to oldest, so the last element is the command made first: the one
    // for the level 50.
    EXPECT_EQ(first.back(), (*gGlobalPrefs->zoomLevelsCmdIds)[0]) << "the zoom levels are made first";
    // a reload makes the same commands under new ids: an id of the first
    // load finds nothing any more
    UseSettings(settings);
    std::vector<int> second = ids();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); i++) {
        // first[0] is the newest command of the first load and so has its highest id. Being above
        // it puts each new id above all the old ones, not just above its counterpart.
        EXPECT_GT(second[i], first[0]) << i;
        EXPECT_EQ(nullptr, FindCustomCommand(first[i])) << first[i];
    }

    // the last id below the system range is handed out, then none
    int saved = gNextCustomCommandId;
    // Sets the counter to the last id allowed, so the next command with arguments takes it and the
    // one after that finds none left.
    gNextCustomCommandId = kLastCustomCmdId;
    CustomCommand* last = CreateCommandFromDefinition("CmdScrollDown 1");
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(kLastCustomCmdId, last->id);
    // Running out gives null rather than an id from the system range, so callers have to expect
    // null even for a well-formed definition.
    EXPECT_EQ(nullptr, CreateCommandFromDefinition("CmdScrollDown 2"));
    // commands without arguments need no id of their own
    EXPECT_NE(nullptr, CreateCommandFromDefinition("CmdOpenFile"));
    // The counter is global and outlives the test; left at its end, it would deny later tests
    // every command with arguments.
    gNextCustomCommandId = saved;
}

// Collecting appends matches from oldest to newest, the reverse of the list's own order. It
// neither clears the array nor looks at what is in it, so callers can gather several kinds of
// command one after the other.
TEST_F(CommandTableTest, CollectKeepsCreationOrderAndTheCallersEntries) {
    CustomCommand* z1 = CreateCustomCommand("z1", CmdZoomCustom, NewFloatArg("level", 50));
    // Made between two zoom commands but of another kind, so it must not show up in the result.
    CreateCustomCommand("x", CmdScrollDown, NewStringArg("n", "1"));
    CustomCommand* z2 = CreateCustomCommand("z2", CmdZoomCustom, NewFloatArg("level", 70));
    CustomCommand* z3 = CreateCustomCommand("z3", CmdZoomCustom, NewFloatArg("level", 90));
    SmallArray<CustomCommand*> v;
    // Two entries put in beforehand, one of them null and one that the collecting will find again.
    v.Append(nullptr);
    v.Append(z3);
    CollectCustomCommandsFor(v, CmdZoomCustom);
    // The caller's two entries and the three zoom commands: z3 is there twice, as duplicates are
    // not filtered out.
    ASSERT_EQ(5u, v.len);
    EXPECT_EQ(nullptr, v[0]);
    EXPECT_EQ(z3, v[1]);
    EXPECT_EQ(z1, v[2]);
    EXPECT_EQ(z2, v[3]);
    EXPECT_EQ(z3, v[4]);
}

// A selection handler sends the selection to a web address: the settings
// make one only where the policies allow both going online and copying the
// selection.
TEST_F(CommandTableTest, SelectionHandlersNeedInternetAndCopyPolicies) {
    // The fixture does not look after the policies, so the test keeps them and puts them back
    // after the loop.
    int granted = gPolicyRestrictions;
    struct Case {
        int denied;
        size_t handlers;
    } cases[] = {{0, 1}, {Perm::InternetAccess, 0}, {Perm::CopySelection, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.denied);
        // Takes one permission out of the full set; 0 takes out none and is the case that makes
        // the handler.
        gPolicyRestrictions = Perm::All & ~c.denied;
        // The policies must be set before this call, because handlers are made or left out while
        // the settings are turned into commands.
        UseSettings("SelectionHandlers [\n[\nURL = https://dict.example/?w=${selection}\nName = Dictionary\n]\n]\n");
        SmallArray<CustomCommand*> handlers;
        CollectCustomCommandsFor(handlers, CmdSelectionHandler);
        EXPECT_EQ(c.handlers, handlers.len);
    }
    gPolicyRestrictions = granted;
}

// One settings text with usable and unusable entries side by side: a bad entry must not keep the
// good ones from becoming commands, shortcuts and menu texts.
TEST_F(CommandTableTest, CommandsAndShortcutsFromSettingsText) {
    UseSettings(
        "ExternalViewers [\n[\nCommandLine = \"C:\\v\\viewer.exe\" \"%1\"\nName = My Viewer\nFilter = *.pdf\n"
        "Key = Ctrl+Alt+V\n]\n[\nCommandLine = \nName = Blank\n]\n]\n"
        "SelectionHandlers [\n[\nURL = https://dict.example/?w=${selection}\nName = Dictionary\nKey = Alt+D\n]\n"
        "[\nURL = https://nameless.example/\n]\n]\n"
        "Shortcuts [\n[\nCmd = CmdToggleZoom\nKey = Ctrl+O\n]\n[\nCmd = CmdOpenFile\nKey = Ctrl+Shift+O\n"
        "Name = Open Something\n]\n[\nCmd = CmdScrollDown 3\nKey = Ctrl+Alt+Shift+Nonsense\n]\n[\n"
        "Cmd = CmdNoSuch\nKey = F7\n]\n]\n");

    SmallArray<CustomCommand*> viewers;
    CollectCustomCommandsFor(viewers, CmdViewWithExternalViewer);
    // The viewer with the blank command line makes no command.
    ASSERT_EQ(1u, viewers.len);
    EXPECT_STREQ("My Viewer", viewers[0]->name);
    // The command line is kept as one string, with its quotes and the %1 still in place.
    EXPECT_STREQ("\"C:\\v\\viewer.exe\" \"%1\"", GetCommandStringArg(viewers[0], "cmdline", nullptr));
    EXPECT_STREQ("*.pdf", GetCommandStringArg(viewers[0], "filter", nullptr));

    SmallArray<CustomCommand*> handlers;
    CollectCustomCommandsFor(handlers, CmdSelectionHandler);
    // The handler without a name makes no command, although its address is complete.
    ASSERT_EQ(1u, handlers.len);
    EXPECT_STREQ("Dictionary", handlers[0]->name);

    // Loading writes the id of the resulting command back into each shortcut: the built-in id
    // without arguments, an id of its own for "CmdScrollDown 3", and 0 for the unknown name.
    Shortcut** sc = gGlobalPrefs->Shortcuts->els;
    EXPECT_EQ(CmdToggleZoom, sc[0]->cmdId);
    EXPECT_EQ(CmdOpenFile, sc[1]->cmdId);
    EXPECT_GE(sc[2]->cmdId, kFirstCustomCmdId);
    EXPECT_EQ(0, sc[3]->cmdId);
    // a shortcut that does not parse is not kept
    EXPECT_EQ(nullptr, FindCustomCommand(sc[2]->cmdId)->key);

    int n = 0;
    const ACCEL* accels = GetFrameAccelerators(&n);
    const ACCEL* ctrlO = FindAccel(accels, n, FVIRTKEY | FCONTROL, 'O');
    ASSERT_NE(nullptr, ctrlO);
    EXPECT_EQ(CmdToggleZoom, ctrlO->cmd);
    const ACCEL* ctrlAltV = FindAccel(accels, n, FVIRTKEY | FCONTROL | FALT, 'V');
    ASSERT_NE(nullptr, ctrlAltV);
    // The entry carries the id of this one viewer, not the CmdViewWithExternalViewer that all
    // viewers share, so the key can tell which viewer to run.
    EXPECT_EQ(viewers[0]->id, ctrlAltV->cmd);
    // the menu shows the command's own shortcut, no longer Ctrl+O
    EXPECT_STREQ("Open File...\tCtrl + Shift + O", AppendShortcutText("Open File...", CmdOpenFile));
    EXPECT_STREQ("Zoom\tCtrl + Num -", AppendShortcutText("Zoom", CmdZoomOut));
    EXPECT_STREQ("R\tCtrl + Shift + Num +", AppendShortcutText("R", CmdRotateRight));
    EXPECT_STREQ("P\tPage Down", AppendShortcutText("P", CmdScrollDownPage));
    EXPECT_STREQ("B\t.", AppendShortcutText("B", CmdPresentationBlackBackground));
    // A command without a shortcut gets its text back unchanged, without a trailing tab.
    EXPECT_STREQ("Nothing", AppendShortcutText("Nothing", CmdCopyImage));

    SetCurrentLangByCode("de");
    // The German texts are checked only if the switch of language took effect.
    if (str::Eq(GetCurrentLangCode(), "de")) {
        EXPECT_STREQ("D\tAlt + D", AppendShortcutText("D", handlers[0]->id));
        EXPECT_STREQ("O\tStrg + Umschalt + O", AppendShortcutText("O", CmdOpenFile));
        EXPECT_STREQ("L\tStrg + Umschalt + <-", AppendShortcutText("L", CmdOpenPrevFileInFolder));
    }
    // modifiers and named keys are called as the language's keyboards
    // label them
    const struct {
        const char* lang;
        int cmd;
        const char* want;
    } named[] = {
        {"de", CmdZoomOut, "Z\tStrg + Num -"},
        {"de", CmdDeleteAnnotation, "Z\tStrg + Entf"},
        {"de", CmdScrollDownPage, "Z\tBild ab"},
        {"fr", CmdOpenFile, "Z\tCtrl + Maj + O"},
        {"es", CmdDeleteAnnotation, "Z\tCtrl + Supr"},
        {"ru", CmdScrollDownPage, "Z\tPage Down"},
        {"en", CmdDeleteAnnotation, "Z\tCtrl + Del"},
    };
    // The text is put together anew for the current language, so no settings are reloaded between
    // rows. The French row shows the Ctrl+Shift+O set above, while the Russian one keeps the
    // English key name.
    for (const auto& c : named) {
        SCOPED_TRACE(c.lang);
        SetCurrentLangByCode(c.lang);
        EXPECT_STREQ(c.want, AppendShortcutText("Z", c.cmd));
    }
    SetCurrentLangByCode("en");
}

// Modifiers may be joined by + or -, with or without blanks and in any case. A lone letter keeps
// its case as Shift, so "A" is Shift+A and "a" is not, whereas "Ctrl+a" adds no Shift. Characters
// such as ":" or "{" bring along the Shift needed to type them.
TEST(Shortcuts, ParseTexts) {
    struct {
        const char* text;
        bool ok;
        // Without FVIRTKEY the key is a character code instead of a virtual key, as in the row for
        // ".".
        BYTE flags;
        WORD key;
    } cases[] = {
        {"ctrl-shift-f3", true, FVIRTKEY | FCONTROL | FSHIFT, VK_F3},
        {"Ctrl + Shift + F3", true, FVIRTKEY | FCONTROL | FSHIFT, VK_F3},
        {"CTRL+SHIFT+F3", true, FVIRTKEY | FCONTROL | FSHIFT, VK_F3},
        {"Ctrl+Page Down", true, FVIRTKEY | FCONTROL, VK_NEXT},
        {"ctrl+pagedown", true, FVIRTKEY | FCONTROL, VK_NEXT},
        {"Ctrl+Add", true, FVIRTKEY | FCONTROL, VK_ADD},
        {"Ctrl+-", true, FVIRTKEY | FCONTROL, VK_OEM_MINUS},
        {"Shift+:", true, FVIRTKEY | FSHIFT, VK_OEM_1},
        {":", true, FVIRTKEY | FSHIFT, VK_OEM_1},
        {"~", true, FVIRTKEY | FSHIFT, VK_OEM_3},
        {"`", true, FVIRTKEY, VK_OEM_3},
        {"{", true, FVIRTKEY | FSHIFT, VK_OEM_4},
        {"a", true, FVIRTKEY, 'A'},
        {"A", true, FVIRTKEY | FSHIFT, 'A'},
        {".", true, 0, '.'},
        {"Ctrl+a", true, FVIRTKEY | FCONTROL, 'A'},
        {"Shift+!", true, FVIRTKEY | FSHIFT, '1'},
        {"Alt+Volume Up", true, FVIRTKEY | FALT, VK_VOLUME_UP},
        {"numpad 7", true, FVIRTKEY, VK_NUMPAD7},
        // the key that carries the character, not its code
        {"Ctrl+,", true, FVIRTKEY | FCONTROL, VK_OEM_COMMA},
        {"<", true, FVIRTKEY | FSHIFT, VK_OEM_COMMA},
        {"", false, 0, 0},
        {"Ctrl+", false, 0, 0},
        {"Ctrl+Nonsense", false, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each row, so a value left by the row before cannot pass for a parsed one.
        ACCEL a{};
        EXPECT_EQ(c.ok, ParseShortcut(c.text, &a));
        // After a failure the contents of the entry are not checked, and callers should not rely
        // on them.
        if (c.ok) {
            EXPECT_EQ(c.flags, a.fVirt);
            EXPECT_EQ(c.key, a.key);
        }
    }
}

// Table 0 serves the frame, table 1 edit boxes and table 2 the outline tree. The settings bind
// typing keys on purpose: table 0 may take them, the other two have to leave them to the control
// that has the focus.
TEST_F(CommandTableTest, TypingTableNeverTakesTypingKeys) {
    // custom shortcuts of every sort go through the same rules
    UseSettings("Shortcuts [\n[\nCmd = CmdToggleZoom\nKey = 5\n]\n[\nCmd = CmdRotateLeft\nKey = Shift+Space\n]\n[\n"
                "Cmd = CmdRotateRight\nKey = numpad3\n]\n[\nCmd = CmdInvertColors\nKey = Ctrl+Alt+K\n]\n[\n"
                "Cmd = CmdToggleLinks\nKey = Shift+/\n]\n[\nCmd = CmdToggleBookmarks\nKey = B\n]\n]\n");
    // a custom command whose id does not fit an accelerator entry
    CustomCommand* wide = CreateCustomCommand("wide", CmdScrollDown, nullptr);
    // An accelerator entry holds 16 bits, into which 0x10005 would go as 5, the id of some quite
    // different command.
    wide->id = 0x10005;
    wide->key = str::Dup("Ctrl+Alt+W");
    // The command was changed after UseSettings, so the tables have to be built from this point
    // on.
    DestroyAcceleratorTables();
    HACCEL* tables = GetAcceleratorTables();
    ASSERT_TRUE(tables[0] && tables[1] && tables[2]);

    for (int t = 1; t <= 2; t++) {
        for (const ACCEL& a : TableEntries(tables[t])) {
            if (t == 2 && a.cmd == CmdToggleBookmarks) {
                // the outline tree takes every bookmarks shortcut
                continue;
            }
            SCOPED_TRACE(testing::Message() << "table " << t << " key 0x" << std::hex << a.key << " flags 0x"
                                            << (int)a.fVirt << " cmd " << std::dec << a.cmd);
            // Drops the bit that marks the last entry, which would upset the exact comparison with
            // Alt+arrow below.
            BYTE flags = a.fVirt & 0x7F;
            // An entry without FVIRTKEY matches typed characters and would swallow them before the
            // control sees them.
            ASSERT_TRUE(flags & FVIRTKEY);
            // Shift is left out because Shift with a letter is still typing.
            bool ctrlOrAlt = flags & (FCONTROL | FALT);
            if (!ctrlOrAlt) {
                EXPECT_FALSE(a.key >= 'A' && a.key <= 'Z');
                EXPECT_FALSE(a.key >= '0' && a.key <= '9');
                // The range runs past the digits and takes in the signs of the number pad, up to
                // the division key.
                EXPECT_FALSE(a.key >= VK_NUMPAD0 && a.key <= VK_DIVIDE);
                EXPECT_FALSE(a.key >= VK_OEM_1 && a.key <= VK_OEM_8);
                // Asks the keyboard layout which character the key gives; the mask removes the top
                // bit, set for dead keys. F3 gives 0 and passes, while a printable key gives 0x20
                // or more and fails.
                EXPECT_LT(MapVirtualKeyW(a.key, MAPVK_VK_TO_CHAR) & 0x7FFFFFFF, 0x20u);
            }
            // Alt alone with Left or Right is let through, as it navigates back and forward; with
            // a further modifier the flags differ and the rule below applies.
            bool altArrow = flags == (FVIRTKEY | FALT) && (a.key == VK_LEFT || a.key == VK_RIGHT);
            if (!altArrow) {
                // These keys move the caret, edit text or work the tree, and they do so with
                // modifiers too, so Ctrl or Alt does not free them for commands.
                for (WORD kept : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_SPACE, VK_RETURN, VK_INSERT, VK_DELETE,
                                  VK_BACK, VK_HOME, VK_END, VK_OEM_4, VK_OEM_6}) {
                    EXPECT_NE(kept, a.key);
                }
            }
        }
    }
    // what must be there
    EXPECT_TRUE(TableHas(tables[1], FVIRTKEY | FCONTROL, 'C', CmdCopySelection));
    EXPECT_TRUE(TableHas(tables[1], FVIRTKEY | FALT, VK_LEFT, CmdNavigateBack));
    EXPECT_TRUE(TableHas(tables[1], FVIRTKEY, VK_F3, CmdFindNext));
    EXPECT_TRUE(TableHas(tables[2], FVIRTKEY, VK_F12, CmdToggleBookmarks));
    // a typing key for the bookmarks still works in the outline tree
    EXPECT_TRUE(TableHas(tables[0], FVIRTKEY | FSHIFT, 'B', CmdToggleBookmarks));
    // "B" parses as Shift with the letter. The tree takes it because the command is the bookmarks
    // toggle; an edit box must still receive the letter, so table 1 leaves it out.
    EXPECT_TRUE(TableHas(tables[2], FVIRTKEY | FSHIFT, 'B', CmdToggleBookmarks));
    EXPECT_FALSE(TableHas(tables[1], FVIRTKEY | FSHIFT, 'B', CmdToggleBookmarks));
    // "5" is the character, whatever key types it
    EXPECT_TRUE(TableHas(tables[0], 0, '5', CmdToggleZoom));
    EXPECT_TRUE(TableHas(tables[0], FVIRTKEY, VK_NUMPAD3, CmdRotateRight));
    EXPECT_TRUE(TableHas(tables[1], FVIRTKEY | FCONTROL | FALT, 'K', CmdInvertColors));
    for (int t = 0; t < 3; t++) {
        // The cast leaves 5, the value that a cut-off id would have in the table.
        EXPECT_FALSE(TableHas(tables[t], FVIRTKEY | FCONTROL | FALT, 'W', (WORD)0x10005)) << t;
        EXPECT_FALSE(TableHas(tables[t], FVIRTKEY | FCONTROL | FALT, 'W', (WORD)5)) << t;
    }
}

// First checks which table and target window belong to each kind of window, then sends keys
// through the chosen table to see which become commands.
TEST_F(CommandTableTest, MessagesPickTheirTableAndKeysReachTheFrame) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, win->hwndFrame, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE, 0, 30, 50, 50, win->hwndFrame,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    // A popup without parent or owner, so nothing ties it to the frame until it is registered
    // below.
    HWND other = CreateWindowExW(0, L"Edit", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(edit && tree && other);
    HACCEL* tables = GetAcceleratorTables();

    struct {
        HWND hwnd;
        HACCEL table;
    } cases[] = {
        {win->hwndFrame, tables[0]}, {win->hwndCanvas, tables[0]}, {edit, tables[1]}, {tree, tables[2]},
        {other, nullptr},
    };
    for (auto& c : cases) {
        MSG msg{c.hwnd, WM_KEYDOWN, VK_F12, 0};
        HWND target = nullptr;
        EXPECT_EQ(c.table, AcceleratorTableForMessage(&msg, &target));
        if (c.table) {
            // The target is the frame even when the key went to a child, because the frame is
            // where the command has to arrive.
            EXPECT_EQ(win->hwndFrame, target);
        }
    }
    // The same window that had no table a moment ago now gets the one for edit boxes, so typing in
    // it stays typing.
    RegisterTypingToolWindow(other, win->hwndFrame);
    MSG toTool{other, WM_KEYDOWN, 'F', 0};
    HWND target = nullptr;
    EXPECT_EQ(tables[1], AcceleratorTableForMessage(&toTool, &target));
    // Taken back while the window still exists, before it is destroyed below.
    UnregisterTypingToolWindow(other);

    // F12 becomes a command everywhere; plain letters, Space and arrows
    // stay keys of the edit box and the tree
    auto translates = [&](HWND hwnd, WPARAM key) {
        MSG msg{hwnd, WM_KEYDOWN, key, 0};
        HWND to = nullptr;
        HACCEL t = AcceleratorTableForMessage(&msg, &to);
        // TranslateAcceleratorW sends the command to the target itself, so each hit really runs
        // it. It also reads the current state of the modifier keys, so the results hold only while
        // none is pressed.
        return t && TranslateAcceleratorW(to, t, &msg) != 0;
    };
    EXPECT_TRUE(translates(tree, VK_F12));
    EXPECT_TRUE(translates(win->hwndFrame, VK_F12));
    EXPECT_TRUE(translates(edit, VK_F12));
    EXPECT_FALSE(translates(edit, VK_LEFT));
    EXPECT_FALSE(translates(tree, VK_DOWN));
    EXPECT_FALSE(translates(edit, 'F'));
    EXPECT_FALSE(translates(tree, 'F'));
    EXPECT_FALSE(translates(edit, VK_SPACE));
    EXPECT_TRUE(translates(win->hwndCanvas, 'Z'));

    DestroyWindow(other);
    DestroyWindow(win->hwndFrame);
    MSG msg;
    // Takes out any WM_QUIT left by closing the frame; it would end the message loop of a later
    // test in the same process.
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// What the Shortcuts of the settings file hold that the program cannot use
// is told at start, each fault in its own words: an unknown command,
// arguments that do not parse, a zoom that is none, a key that is no
// shortcut, arguments for a command that takes none. Found before the
// window exists, they come over its home page one after the other as
// answers to an action: the last stays, the log keeps all.
TEST(CommandsFromSettings, WhatCannotBeUsedIsNamedOverTheWindow) {
    TempFolder dataDir;
    // read at start, before the window exists
    ASSERT_TRUE(WriteSettingsFile(dataDir.dir, "Shortcuts [\n"
                                               "  [\n    Cmd = CmdNoSuchThing\n  ]\n"
                                               "  [\n    Cmd = CmdZoomCustom abc\n  ]\n"
                                               "  [\n    Cmd = CmdCreateAnnotText color=zz\n  ]\n"
                                               "  [\n    Cmd = CmdGoToFirstPage\n    Key = Ctrl+Plonk+\n  ]\n"
                                               "  [\n    Cmd = CmdGoToLastPage now\n    Key = x\n  ]\n"
                                               "]\n"));
    // The viewer runs as a process of its own on the prepared data folder, and -log makes it write
    // the log read at the end.
    ViewerProcess viewer("", dataDir.dir, L"-log");
    ASSERT_TRUE(viewer.started);
    HWND frame = nullptr;
    HWND canvas = nullptr;
    // Both windows are searched anew on each try, since the frame can exist before its canvas does
    // and the canvas before it is visible.
    ASSERT_TRUE(PumpUntil([&] {
        frame = FindProcessWindow(viewer.pi.dwProcessId, kFrameClassName);
        canvas = frame ? FindWindowExW(frame, nullptr, kCanvasClassName, nullptr) : nullptr;
        return canvas && IsWindowVisible(canvas);
    }));
    const std::string last = "Error parsing Shortcuts: cmd 'CmdGoToLastPage now' doesn't accept arguments";
    // Compares the whole list, so an earlier notice still standing beside the last one fails too.
    EXPECT_TRUE(PumpUntil([&] { return CanvasNoticeTexts(canvas) == std::vector<std::string>{last}; }))
        << CanvasNoticeText(canvas);
    // Posted, not sent, so the test does not block on the other process while that closes.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    DWORD code = 1;
    // The log is read after the process has ended, when nothing more can be added to it.
    EXPECT_TRUE(viewer.WaitForExit(&code));
    std::string log = ReadViewerLog(dataDir.dir);
    const char* told[] = {
        "Error parsing Shortcuts: unknown cmd name in 'CmdNoSuchThing'",
        "CreateCommandFromDefinition: failed to parse arguments in 'CmdZoomCustom abc'",
        "Error parsing Shortcuts: failed to parse arguments for 'CmdCreateAnnotText color=zz'",
        "'Ctrl+Plonk+'",
        last.c_str(),
    };
    // Each text is searched for by itself, without regard to order, and a missing one does not
    // keep the others from being checked.
    for (const char* text : told) {
        EXPECT_NE(std::string::npos, log.find(text)) << text;
    }
}
