/*
 * Checks the way from settings text to a GlobalPrefs record and back: defaults, a stable round
 * trip, unknown keys, the shorter form of file states, protected document keys and the report
 * text. Most tests parse or build a record, turn it into text with Write and search that text or
 * parse it again. Write frees the serialized buffer and resets the temp allocator, so temp strings
 * do not outlive it. Each record made here must be deleted by its test.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/ProtectedText.h"
#include "base/SettingsText.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "core/SettingsStructs.h"

namespace {

// Takes over the malloc'ed buffer and frees it after copying; the length comes from size, not from
// a terminator.
std::string ToStdString(ByteSlice d) {
    std::string res((const char*)d.d, d.size);
    free(d.d);
    ResetTempAllocator();
    return res;
}

// prev is the earlier settings text, from which keys unknown to the record are carried over.
std::string Write(GlobalPrefs* prefs, const char* prev = nullptr) {
    return ToStdString(SerializeGlobalPrefs(prefs, prev));
}

// the keys of the first FileStates element of a settings text
std::string FirstFileStateKeys(const std::string& text) {
    SettingsNode* root = ParseSettingsText(text.c_str());
    std::string keys;
    SettingsNode* states = root ? root->GetChild("FileStates") : nullptr;
    // Elements of a list have no name, so the empty key finds the first one.
    SettingsNode* first = states ? states->GetChild("") : nullptr;
    for (size_t i = 0; first && i < first->entries.len; i++) {
        // The names are copied in the order they were written, and before the tree that holds them
        // is deleted. Text without file states gives an empty string.
        keys += first->entries.els[i].key;
        keys += " ";
    }
    delete root;
    ResetTempAllocator();
    return keys;
}

GlobalPrefs* PrefsWithHistory() {
    GlobalPrefs* prefs = ParseGlobalPrefs(nullptr);
    FileState* fs = NewFileState("C:\\docs\\a.pdf");
    fs->Favorites->Append(NewFavorite(3, "intro", "iii"));
    fs->TocState->Append(4);
    fs->ScrollPos = {1.5f, -2.0f};
    prefs->FileStates->Append(fs);
    SessionData* session = NewSessionData();
    // The tab state takes its path and TocState from fs, so fs has to be filled first.
    session->TabStates->Append(NewTabState(fs));
    prefs->SessionData->Append(session);
    return prefs;
}

} // namespace

TEST(GlobalPrefs, EmptyTextGivesEveryDefault) {
    GlobalPrefs* prefs = ParseGlobalPrefs("");
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->CheckForUpdates);
    EXPECT_STREQ(prefs->DefaultDisplayMode, "automatic");
    EXPECT_STREQ(prefs->DefaultZoom, "fit page");
    EXPECT_STREQ(prefs->MainWindowBackground, "#80fff200");
    // The text is alpha, red, green, blue: 80, ff, f2, 00. A COLORREF has red in the lowest byte,
    // hence 80 00 F2 FF with alpha on top.
    EXPECT_EQ(GetParsedCOLORREF(prefs->MainWindowBackground, prefs->mainWindowBackgroundParsed, 0), 0x8000F2FFu);
    EXPECT_EQ(prefs->RenderQuality, kRenderQualityStandard);
    EXPECT_EQ(prefs->TabWidth, 300);
    EXPECT_EQ(prefs->ToolbarSize, 18);
    EXPECT_EQ(prefs->WindowState, 1);
    EXPECT_STREQ(prefs->Theme, "");
    // A string setting without a default is null, which differs from Theme, whose default is an
    // empty string.
    EXPECT_EQ(prefs->UiLanguage, nullptr);
    EXPECT_TRUE(prefs->RememberStatePerDocument);
    EXPECT_TRUE(prefs->RememberOpenedFiles);
    EXPECT_FALSE(prefs->HomePageSortByFrequentlyRead);
    EXPECT_EQ(prefs->FixedPageUI.WindowMargin.Top, 2);
    EXPECT_EQ(prefs->FixedPageUI.WindowMargin.Right, 4);
    EXPECT_EQ(prefs->FixedPageUI.PageSpacing.Dy, 4);
    EXPECT_STREQ(prefs->FixedPageUI.SelectionColor, "#f5fc0c");
    EXPECT_EQ(prefs->ComicBookUI.WindowMargin.Left, 0);
    EXPECT_EQ(prefs->EBookUI.FontSize, 0.f);
    EXPECT_EQ(prefs->EBookUI.CustomCSS, nullptr);
    EXPECT_EQ(prefs->Annotations.FreeTextOpacity, 100);
    EXPECT_STREQ(prefs->Annotations.HighlightColor, "#ffff00");
    EXPECT_EQ(prefs->ForwardSearch.HighlightWidth, 15);
    EXPECT_STREQ(prefs->PrinterDefaults.PrintScale, "shrink");
    // Lists exist even when they are empty, so code can append to them without a null check.
    ASSERT_NE(prefs->FileStates, nullptr);
    ASSERT_NE(prefs->ZoomLevels, nullptr);
    EXPECT_EQ(prefs->ZoomLevels->len, 0u);
    EXPECT_EQ(prefs->Shortcuts->len, 0u);
    DeleteGlobalPrefs(prefs);

    FileState* fs = NewFileState("x.pdf");
    EXPECT_STREQ(fs->FilePath, "x.pdf");
    EXPECT_EQ(fs->PageNo, 1);
    EXPECT_TRUE(fs->ShowToc);
    EXPECT_STREQ(fs->Zoom, "fit page");
    DeleteFileState(fs);
    ResetTempAllocator();
}

TEST(GlobalPrefs, TextToRecordToTextIsStable) {
    GlobalPrefs* prefs = PrefsWithHistory();
    // The fields are low word, then high word: 0x22 is the 34 written first and 0x11111111 the
    // 286331153 after it.
    prefs->TimeOfLastUpdateCheck = {0x11111111, 0x22};
    prefs->ZoomLevels->Append(50.f);
    prefs->ZoomLevels->Append(125.5f);
    std::string text = Write(prefs);
    // high word first, although the low word comes first in memory
    EXPECT_NE(text.find("\r\nTimeOfLastUpdateCheck = 34 286331153\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\tScrollPos = 1.5 -2\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n# Settings below are not recognized by the current version\r\n"), std::string::npos);

    GlobalPrefs* back = ParseGlobalPrefs(text.c_str());
    ASSERT_EQ(back->FileStates->len, 1u);
    FileState* fs = back->FileStates->els[0];
    ASSERT_EQ(fs->Favorites->len, 1u);
    EXPECT_STREQ(fs->Favorites->els[0]->PageLabel, "iii");
    ASSERT_EQ(back->SessionData->len, 1u);
    ASSERT_EQ(back->SessionData->els[0]->TabStates->len, 1u);
    EXPECT_STREQ(back->SessionData->els[0]->TabStates->els[0]->FilePath, "C:\\docs\\a.pdf");
    EXPECT_EQ(back->SessionData->els[0]->TabStates->els[0]->TocState->len, 1u);
    EXPECT_EQ(back->TimeOfLastUpdateCheck.dwHighDateTime, 0x22u);
    // Writing the parsed record must give the same text byte for byte, which also covers the
    // fields not checked one by one above.
    EXPECT_EQ(Write(back), text);
    DeleteGlobalPrefs(prefs);
    DeleteGlobalPrefs(back);
}

TEST(GlobalPrefs, UnknownKeysSurviveAfterTheLastComment) {
    const char* old = "FutureOption = 42\nTabWidth = 200\nFixedPageUI [\n\tFutureColor = #123456\n]\n";
    GlobalPrefs* prefs = ParseGlobalPrefs(old);
    EXPECT_EQ(prefs->TabWidth, 200);
    // The old text is passed again as prev, since the unknown keys are taken from there.
    std::string text = Write(prefs, old);
    EXPECT_NE(text.find("# Settings below are not recognized by the current version\r\nFutureOption = 42\r\n"),
              std::string::npos)
        << text;
    // An unknown key inside a section stays in that section, behind its last known key.
    EXPECT_NE(text.find("\tHideScrollbars = false\r\n\tFutureColor = #123456\r\n]"), std::string::npos);
    DeleteGlobalPrefs(prefs);
}

TEST(GlobalPrefs, NotRememberingStateWritesSevenKeysPerFile) {
    GlobalPrefs* prefs = PrefsWithHistory();
    const std::string allKeys =
        "FilePath Favorites IsPinned IsMissing OpenCount UseDefaultState DisplayMode ScrollPos PageNo Zoom Rotation "
        "WindowState WindowPos ShowToc SidebarDx DisplayR2L ReparseIdx TocState ";
    EXPECT_EQ(FirstFileStateKeys(Write(prefs)), allKeys); // no DecryptionKey: none saved

    prefs->RememberStatePerDocument = false;
    prefs->FileStates->els[0]->DecryptionKey = str::Dup("k");
    std::string text = Write(prefs);
    std::string keys = FirstFileStateKeys(text);
    // The key is written only if it could be protected, which depends on the machine. The text
    // itself tells, so the test expects seven keys with it and six without.
    bool keyProtected = keys.find("DecryptionKey") != std::string::npos;
    EXPECT_EQ(keys, keyProtected ? "FilePath Favorites IsPinned IsMissing OpenCount DecryptionKey UseDefaultState "
                                 : "FilePath Favorites IsPinned IsMissing OpenCount UseDefaultState ");
    EXPECT_NE(text.find("\t\tUseDefaultState = true\r\n"), std::string::npos);
    // The 18 names in allKeys plus DecryptionKey. The field table is shared by all writers, so
    // writing the short form must leave it whole.
    EXPECT_EQ(gFileStateInfo.fieldCount, 19);

    // writers on other threads with the other setting are not disturbed
    GlobalPrefs* remembering = PrefsWithHistory();
    // Each thread writes its own record, one in the long form and one in the short, so the shared
    // field table is what they could disturb.
    std::thread other([&] {
        for (int i = 0; i < 50; i++) {
            EXPECT_EQ(FirstFileStateKeys(Write(remembering)), allKeys);
        }
        // Temp memory belongs to a thread, so this one gives its own back before it ends.
        DestroyTempAllocator();
    });
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(FirstFileStateKeys(Write(prefs)), keys);
    }
    // The thread uses remembering and allKeys by reference and has to end before the record is
    // deleted.
    other.join();

    prefs->RememberStatePerDocument = true;
    keys = FirstFileStateKeys(Write(prefs));
    // The short form leaves out only text: the display state stayed in the record and is written
    // again once the setting is back on.
    EXPECT_NE(keys.find("TocState"), std::string::npos);
    DeleteGlobalPrefs(prefs);
    DeleteGlobalPrefs(remembering);
}

TEST(GlobalPrefs, DocumentKeysAreStoredProtected) {
    // Protection can fail on a machine without a usable DPAPI, and then there is nothing to
    // compare.
    char* probe = protectedtext::Protect("probe");
    if (!probe) {
        GTEST_SKIP() << "DPAPI (CryptProtectData) is not available here";
    }
    str::Free(probe);

    GlobalPrefs* prefs = PrefsWithHistory();
    prefs->FileStates->els[0]->DecryptionKey = str::Dup("s3cret key");
    std::string text = Write(prefs);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_NE(text.find("\t\tDecryptionKey = dpapi:"), std::string::npos);
    // an unchanged key keeps its protected form: saving is stable
    EXPECT_EQ(Write(prefs), text);

    GlobalPrefs* back = ParseGlobalPrefs(text.c_str());
    EXPECT_STREQ(back->FileStates->els[0]->DecryptionKey, "s3cret key");
    // CryptProtectData gives different bytes on each call, so equal text means that the protected
    // form read from the file was kept and written again.
    EXPECT_EQ(Write(back), text);
    DeleteGlobalPrefs(back);
    DeleteGlobalPrefs(prefs);

    // a key written before protection is read as it is and protected when saved
    GlobalPrefs* legacy = ParseGlobalPrefs("FileStates [\n[\nFilePath = a.pdf\nDecryptionKey = 00ff11\n]\n]\n");
    EXPECT_STREQ(legacy->FileStates->els[0]->DecryptionKey, "00ff11");
    text = Write(legacy);
    EXPECT_EQ(text.find("00ff11"), std::string::npos);
    DeleteGlobalPrefs(legacy);

    // one that cannot be unprotected is dropped from memory but kept in the file
    GlobalPrefs* foreign = ParseGlobalPrefs("FileStates [\n[\nFilePath = a.pdf\nDecryptionKey = dpapi:00\n]\n]\n");
    EXPECT_EQ(foreign->FileStates->els[0]->DecryptionKey, nullptr);
    // The plain key is null here, so the text must come from the stored protected form. Without
    // it, saving would lose the key for good.
    EXPECT_NE(Write(foreign).find("DecryptionKey = dpapi:00\r\n"), std::string::npos);
    DeleteGlobalPrefs(foreign);
}

TEST(GlobalPrefs, ReportTextHasNoHistoryOrSecrets) {
    const char* text =
        "DefaultPasswords = hunter2 \"two words\"\nTabWidth = 222\n"
        "FileStates [\n[\nFilePath = C:\\private.pdf\nDecryptionKey = plainkey\n]\n]\n"
        "SessionData [\n[\nTabStates [\n[\nFilePath = C:\\tab.pdf\n]\n]\n]\n]\n";
    GlobalPrefs* prefs = ParseGlobalPrefs(text);
    // Parsing first shows that the text is read as meant, with the quoted words as one password,
    // so that their absence from the report means something.
    ASSERT_EQ(prefs->DefaultPasswords->len, 2u);
    EXPECT_STREQ(prefs->DefaultPasswords->els[1], "two words");
    DeleteGlobalPrefs(prefs);

    std::string report = ToStdString(SerializeGlobalPrefsForReport(text));
    // An ordinary setting must still be there; otherwise an empty report would pass the checks
    // below.
    EXPECT_NE(report.find("TabWidth = 222"), std::string::npos);
    for (const char* secret : {"hunter2", "two words", "private", "plainkey", "tab.pdf"}) {
        EXPECT_EQ(report.find(secret), std::string::npos) << secret;
    }
}

TEST(GlobalPrefs, ThemesAndSessionHelpers) {
    ThemeDefinitions* themes = ParseThemes("Themes [\n[\nName = Dark\nTextColor = #ffffff\nColorizeControls = true\n]\n]\n");
    ASSERT_EQ(themes->Themes->len, 1u);
    Theme* dark = themes->Themes->els[0];
    EXPECT_STREQ(dark->Name, "Dark");
    EXPECT_EQ(GetParsedCOLORREF(dark->TextColor, dark->textColorParsed, 0), 0x00FFFFFFu);
    // The text sets no LinkColor, so the fallback passed as the last argument comes back.
    EXPECT_EQ(GetParsedCOLORREF(dark->LinkColor, dark->linkColorParsed, kColorUnset), kColorUnset);
    EXPECT_TRUE(dark->ColorizeControls);
    DeleteThemes(themes);

    SmallArray<SessionData*> sessions;
    sessions.Append(NewSessionData());
    EXPECT_EQ(sessions.els[0]->TabIndex, 1);
    // Empties the list and frees its sessions, but not the list itself, which lives on the stack
    // here.
    ResetSessionData(&sessions);
    EXPECT_EQ(sessions.len, 0u);
    ResetTempAllocator();
}
