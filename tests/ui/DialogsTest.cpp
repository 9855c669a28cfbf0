// The modal dialogs run from the executable's templates, driven for real:
// a helper thread reads their controls, types and presses buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DialogTestUtil.h"
#include "DocWindowTest.h"
#include "RtlTestUtil.h"
#include "UiCommandTestUtil.h"
#include "ViewerProcess.h"
#include "../TypedKeys.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/Languages.h"
#include "core/SettingsStructs.h"
#include "core/Translations.h"
#include "core/SettingsFile.h"
#include "core/UiFonts.h"
#include "base/WindowPlacement.h"
#include "base/StrUtil.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/dialogs/DialogBox.h"
#include "ui/dialogs/DialogCommands.h"
#include "ui/services/Language.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/ZoomCombo.h"
#include "ui/palette/CommandPalette.h"
#include "ui/print/PrintSettings.h"

#include <commctrl.h>
#include <prsht.h>

namespace {

// --- dialog templates in memory

struct TemplateBuilder {
    // Kept as 16-bit words, the unit the template is packed in, so an index into w is a field's
    // place: 2 and 3 hold the help id, 4 and 5 the extended style, 6 and 7 the style, 8 the item
    // count, and 13 is where the menu field starts.
    std::vector<WORD> w;
    void Dword(DWORD d) {
        // The low word goes first, as a little-endian DWORD lies in memory; swapped, the style
        // flags would be read from the wrong half.
        w.push_back(LOWORD(d));
        w.push_back(HIWORD(d));
    }
    void Text(const wchar_t* s) {
        for (; *s; s++) {
            w.push_back(*s);
        }
        // The zero ends the string. Without it a reader walking the template would run on into the
        // next field.
        w.push_back(0);
    }
    // DLGTEMPLATEEX up to the title; the caller adds the font
    static TemplateBuilder Ex(DWORD style, bool menuOrdinal, const wchar_t* cls) {
        TemplateBuilder b;
        b.w = {1, 0xFFFF};
        b.Dword(0); // help id
        b.Dword(0); // ex style
        b.Dword(style);
        // With zero items the template ends after its font, so the tests need no control records
        // behind it.
        b.w.insert(b.w.end(), {0, 0, 0, 100, 50}); // items, x, y, cx, cy
        if (menuOrdinal) {
            // 0xFFFF says that one word, the menu's ordinal, follows in place of a name. This form
            // takes two words where a missing menu takes one, so what follows moves by a word.
            b.w.insert(b.w.end(), {0xFFFF, 7});
        } else {
            b.w.push_back(0);
        }
        if (cls) {
            b.Text(cls);
        } else {
            b.w.push_back(0);
        }
        b.Text(L"Title");
        return b;
    }
    void Font(WORD pt) {
        // Point size, weight, then one word for the italic and charset bytes; the face name
        // follows. These fields belong in a template only when its style has DS_SETFONT, yet the
        // builder adds them whenever asked, which lets a test make the two disagree.
        w.insert(w.end(), {pt, 400, 0});
        Text(L"MS Shell Dlg");
    }
};

// DS_SETFONT is the bit that announces font fields after the title.
constexpr DWORD kFontStyle = DS_SETFONT | WS_POPUP | WS_CAPTION;

// Runs the font rewrite over whole, cut and mismatched templates. Where it succeeds the new size
// is read back; where it refuses, the buffer has to be the same word for word, so a failure
// halfway through may leave no trace.
TEST(DialogTemplates, FontRewriteWalksTheFieldsWithinTheSizeOrChangesNothing) {
    struct Case {
        const char* what;
        std::vector<WORD> tpl;
        size_t cutWords; // taken off the end
        bool ok;
    };
    auto good = TemplateBuilder::Ex(kFontStyle, false, nullptr);
    // This is 21: 13 words of fixed fields, one each for the missing menu and class, and six for
    // "Title" with its zero. Font() then adds 3 words and the 13 of the face name, which makes 37.
    size_t titleEnd = good.w.size(); // the point size is the next word
    good.Font(8);
    // DS_SHELLFONT contains the DS_SETFONT bit, so this template has a font too. The ordinal and
    // the class name push its title further back, which catches a reader that counts on fixed
    // offsets.
    auto ordinalAndClass = TemplateBuilder::Ex(DS_SHELLFONT | WS_POPUP, true, L"MyClass");
    ordinalAndClass.Font(8);
    auto noFont = TemplateBuilder::Ex(WS_POPUP | WS_CAPTION, false, nullptr);
    // The font fields are there but the style does not announce them, so only a check of the flag
    // can turn this template down.
    noFont.Font(8);
    auto plain = good;
    plain.w[1] = 0; // no DLGTEMPLATEEX signature
    // cutWords is worked out from the length to keep. Keeping titleEnd + 1 = 22 of 37 words leaves
    // the point size as the last word, which is enough; keeping 21 loses it, and keeping 18 ends
    // after "Tit". Keeping 14 of the ordinal template leaves 0xFFFF as the last word with no
    // ordinal behind it.
    Case cases[] = {
        {"plain template ex", good.w, 0, true},
        {"ordinal menu and class name", ordinalAndClass.w, 0, true},
        {"ends right after the point size", good.w, good.w.size() - (titleEnd + 1), true},
        {"ends inside the title", good.w, good.w.size() - (titleEnd - 3), false},
        {"ends before the point size", good.w, good.w.size() - titleEnd, false},
        {"no font flag", noFont.w, 0, false},
        {"not a template ex", plain.w, 0, false},
        {"ordinal menu cut after 0xFFFF", ordinalAndClass.w, ordinalAndClass.w.size() - 14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<WORD> bytes = c.tpl;
        bytes.resize(bytes.size() - c.cutWords);
        // Copied after the cut, so that the comparison below covers just the words the function
        // was given.
        std::vector<WORD> before = bytes;
        size_t size = bytes.size() * sizeof(WORD);
        EXPECT_EQ(c.ok, SetDialogTemplateFontSize((u8*)bytes.data(), size, 9));
        if (c.ok) {
            // Read back with the same cut size, so the reader has to accept the shortened template
            // as well.
            EXPECT_EQ(9, GetDialogTemplateFontSize((u8*)bytes.data(), size));
        } else {
            EXPECT_EQ(before, bytes);
        }
    }
}

// Preparing a template joins two edits, mirroring and resizing, and a pointSize of 0 asks for no
// resize. That is why a template without a font passes when it is only mirrored and fails when a
// size is asked for.
TEST(DialogTemplates, TemplatesThatCannotBeEditedRunUnchanged) {
    auto good = TemplateBuilder::Ex(kFontStyle, false, nullptr);
    good.Font(8);
    auto noFont = TemplateBuilder::Ex(WS_POPUP | WS_CAPTION, false, nullptr);
    struct Case {
        const char* what;
        std::vector<WORD> tpl;
        bool rtl;
        int pointSize;
        bool ok;
    } cases[] = {
        {"mirrored at the system size", noFont.w, true, 0, true},
        {"mirrored and resized", good.w, true, 9, true},
        {"resized, no font to resize", noFont.w, false, 9, false},
        {"too short to be a template", {1, 0xFFFF, 0}, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<WORD> bytes = c.tpl;
        size_t size = bytes.size() * sizeof(WORD);
        EXPECT_EQ(c.ok, PrepareDialogTemplate((u8*)bytes.data(), size, c.rtl, c.pointSize));
        if (c.ok && c.rtl) {
            // The extended style is put together from words 4 and 5, low word first, the reverse
            // of what Dword() does. The shortest case has three words, but it is expected to fail
            // and so does not get here.
            DWORD exStyle = bytes[4] | (bytes[5] << 16);
            EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
        }
        if (c.ok && c.pointSize) {
            EXPECT_EQ(c.pointSize, GetDialogTemplateFontSize((u8*)bytes.data(), size));
        }
    }
}

TEST(DialogTemplates, ExecutableTemplatesCarryTheirFonts) {
    struct Case {
        int id;
        int pointSize;
    } cases[] = {{IDD_DIALOG_GOTO_PAGE, 8}, {IDD_DIALOG_CHANGE_LANGUAGE, 10}, {IDD_DIALOG_SETTINGS, 8}};
    for (const Case& c : cases) {
        // The caller owns the returned bytes and releases them with free() below.
        ByteSlice tpl = LoadDialogTemplate(c.id);
        ASSERT_NE(nullptr, tpl.d) << c.id;
        EXPECT_EQ(c.pointSize, GetDialogTemplateFontSize(tpl.d, tpl.size)) << c.id;
        free(tpl.d);
    }
    // A UI font size of 12 gives 9 point dialogs (12 * 72 / 96 = 9). The right-to-left and font
    // size test further down expects the same pair.
    EXPECT_EQ(9, DialogPointSizeForUiFont(12));
}

// --- zoom values

TEST(ZoomCombo, TypedZoomTakesTheLeadingNumberOrKeepsTheCurrentZoom) {
    // The second argument of ParseZoomText, 75 here, is what comes back when the text does not
    // begin with a number. Numbers out of range are clamped instead: "9000" and "inf" give
    // kZoomMax, "5" and "-20" give kZoomMin. "nan" has to count as no number, since a NaN would
    // get past range comparisons.
    struct Case {
        const char* text;
        float want;
    } cases[] = {
        {"250%", 250.f}, {"9000", kZoomMax}, {" 150", 150.f},  {"5", kZoomMin},       {"-20", kZoomMin},
        {"abc", 75.f},   {"", 75.f},         {"nan", 75.f},    {"NaN%", 75.f},        {"%150", 75.f},
        {"inf", kZoomMax}, {"12.5", 12.5f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, ParseZoomText(c.text, 75.f)) << c.text;
    }
    // A null text counts as no number, like the empty one.
    EXPECT_EQ(75.f, ParseZoomText(nullptr, 75.f));
}

// The list is built backwards from the levels, after the fit modes and a separator. Of 10, 50,
// 5000 and 7000 the last is left out, and 5000, 50, 10 follow the entries -1, -2, -3 and 0.
TEST(ZoomCombo, ListsComeFromZoomLevelsFromTheLastValue) {
    SmallArray<float> levels;
    for (float z : {10.f, 50.f, 5000.f, 7000.f}) {
        levels.Append(z);
    }
    SmallArray<float> out;
    BuildZoomList(out, false, &levels);
    std::vector<float> got(out.begin(), out.end());
    EXPECT_EQ((std::vector<float>{-1, -2, -3, 0, 5000, 50, 10}), got);
    // The same array is passed again and ends up with one entry, so BuildZoomList has to empty it
    // first. With true the fit modes, the separator, 10 and 5000 are gone as well.
    BuildZoomList(out, true, &levels);
    EXPECT_EQ((std::vector<float>{50}), std::vector<float>(out.begin(), out.end()));
    // Without levels a built-in list is used, which has 8 entries for this kind.
    BuildZoomList(out, true, nullptr);
    EXPECT_EQ(8u, out.len);
    EXPECT_STREQ("Fit Width", ZoomValueName(-2));
    // 0 is the separator's value, not a zoom; picking it in the dialog leaves the zoom as it was,
    // as the custom zoom test checks.
    EXPECT_STREQ("-", ZoomValueName(0));
    EXPECT_STREQ("250%", ZoomValueName(250));
}

// --- the dialogs themselves

class DialogsTest : public DocWindowTest {
  protected:
    // A plain window to own the dialogs, so that most tests here need no document and no main
    // window.
    HWND parent = nullptr;
    void SetUp() override {
        EnsureDefaultPolicies();
        // a quit left by an earlier test's last closed frame would end the
        // first modal loop at once
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        // Stays set for the whole test, since the command tests change the global preferences;
        // TearDown clears it.
        gDontSaveSettings = true;
        parent = CreateWindowExW(0, L"STATIC", L"dialog parent", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // The parent goes before the base class cleans up, while the fixture is still whole.
        DestroyWindow(parent);
        gDontSaveSettings = false;
        DocWindowTest::TearDown();
    }
};

// The pattern of the tests below: make a driver, open the dialog on this thread, which blocks in
// the modal loop, then Join() before looking at what the driver's thread wrote.
TEST_F(DialogsTest, GoToPageEditsTheLabelAndAcceptsLettersOnlyWithLabels) {
    struct Case {
        bool onlyNumber;
        const wchar_t* typed;
        const char* want;
    } cases[] = {{true, L"7", "7"}, {false, L"iv", "iv"}};
    for (const Case& c : cases) {
        std::string initial, ofText;
        bool numberStyle = false;
        // Two orders matter. The driver comes before the dialog call, because its constructor
        // notes the dialogs already shown and would otherwise skip this one. It also comes after
        // the variables it captures, so that on an early return its destructor joins the thread
        // while they still exist.
        ModalDialogDriver drive([&](HWND dlg) {
            initial = DlgItemTextUtf8(dlg, IDC_GOTO_PAGE_EDIT);
            ofText = DlgItemTextUtf8(dlg, IDC_GOTO_PAGE_LABEL_OF);
            // ES_NUMBER makes the edit control refuse typed letters, so it may be set only when
            // the document has no page labels.
            numberStyle = (GetWindowLongW(GetDlgItem(dlg, IDC_GOTO_PAGE_EDIT), GWL_STYLE) & ES_NUMBER) != 0;
            SetDlgItemTextW(dlg, IDC_GOTO_PAGE_EDIT, c.typed);
            PressDialogButton(dlg, IDOK);
        });
        char* res = Dialog_GoToPage(parent, "3", 12, c.onlyNumber);
        // Join() also makes the values below readable: the thread has ended, so nothing writes
        // them any more. It returns false when no dialog showed up within the wait.
        ASSERT_TRUE(drive.Join());
        EXPECT_EQ("3", initial);
        EXPECT_EQ("(of 12)", ofText);
        EXPECT_EQ(c.onlyNumber, numberStyle);
        EXPECT_STREQ(c.want, res);
        // The returned text belongs to the caller.
        str::Free(res);
    }
    ModalDialogDriver cancel([](HWND dlg) { PressDialogButton(dlg, IDCANCEL); });
    // Cancel gives null rather than an empty text, so there is nothing to free.
    EXPECT_EQ(nullptr, Dialog_GoToPage(parent, "3", 12, true));
    EXPECT_TRUE(cancel.Join());
}

// Whether the password may be remembered is told by the pointer itself: null means that it is not
// offered, and the box is then disabled.
TEST_F(DialogsTest, PasswordDialogOffersRememberOnlyWhenAsked) {
    for (bool askRemember : {true, false}) {
        bool remember = false;
        std::string message;
        bool rememberEnabled = false;
        ModalDialogDriver drive([&](HWND dlg) {
            message = DlgItemTextUtf8(dlg, kIdPasswordMessage);
            rememberEnabled = IsWindowEnabled(GetDlgItem(dlg, kIdRememberPassword));
            SetDlgItemTextW(dlg, kIdPasswordEdit, L"s3cret");
            // CheckDlgButton sets the mark on a disabled box too, so one driver serves both
            // rounds. In the round without a pointer, remember has to stay false.
            CheckDlgButton(dlg, kIdRememberPassword, BST_CHECKED);
            PressDialogButton(dlg, IDOK);
        });
        char* pwd = Dialog_GetPassword(parent, "locked.pdf", askRemember ? &remember : nullptr);
        ASSERT_TRUE(drive.Join());
        EXPECT_EQ("Enter password for locked.pdf", message);
        EXPECT_EQ(askRemember, rememberEnabled);
        EXPECT_STREQ("s3cret", pwd);
        EXPECT_EQ(askRemember, remember);
        str::Free(pwd);
    }
}

// Opening a locked document whose name is long and has no blank: the
// prompt shows the whole name, on as many lines as it takes, above the
// password field; an "&" in the name is a letter. The screen is read back.
TEST_F(DialogsTest, ThePasswordPromptShowsALongFileNameWhole) {
    std::string fixture = FixturePath("encrypted-aes.pdf");
    ASSERT_FALSE(fixture.empty());
    const char* name = "tessary-quarterly_statements&annexes-of-the-northern-region-2026-final-revised.pdf";
    std::string path = TempPdfPath(name);
    // Noted before the copy, so that the path is in the list even if the assertion on the next
    // line ends the test.
    files.push_back(path);
    ASSERT_TRUE(CopyFileA(fixture.c_str(), path.c_str(), FALSE));

    std::string message;
    Capture shot;
    Capture drawn;
    Rect textRc, labelRc, editRc, okRc, client;
    int neededDy = 0;
    int lineDy = 0;
    // The prompt comes up inside Load(), which blocks this thread, so measuring and capturing are
    // done on the driver's thread while the dialog is open.
    ModalDialogDriver drive([&](HWND dlg) {
        HWND text = GetDlgItem(dlg, kIdPasswordMessage);
        message = DlgItemTextUtf8(dlg, kIdPasswordMessage);
        textRc = WindowRectInParent(text);
        labelRc = WindowRectInParent(GetDlgItem(dlg, IDC_STATIC_UNNAMED));
        editRc = WindowRectInParent(GetDlgItem(dlg, kIdPasswordEdit));
        okRc = WindowRectInParent(GetDlgItem(dlg, IDOK));
        client = ClientRect(dlg);
        // what the whole text needs at the control's width, and how it
        // looks drawn whole into the control's size
        auto font = (HFONT)SendMessageW(text, WM_GETFONT, 0, 0);
        // DT_EDITCONTROL together with DT_WORDBREAK breaks a word that is wider than the line,
        // which a name without blanks needs. DT_NOPREFIX keeps "&" as a letter instead of
        // underlining the next one.
        const UINT format = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS;
        HDC hdc = GetDC(text);
        // A DC from GetDC starts out with the system font, so the control's own font has to be
        // selected or the height would be measured for other letters.
        HGDIOBJ prev = SelectObject(hdc, font);
        RECT rc = {0, 0, ClientRect(text).dx, 0};
        std::wstring ws = ToWStrTemp(message.c_str());
        // DT_CALCRECT draws nothing: it keeps the width given in rc and moves rc.bottom to the
        // height that the wrapped text takes.
        DrawTextW(hdc, ws.c_str(), -1, &rc, DT_CALCRECT | format);
        TEXTMETRICW tm{};
        GetTextMetricsW(hdc, &tm);
        SelectObject(hdc, prev);
        ReleaseDC(text, hdc);
        neededDy = rc.bottom - rc.top;
        lineDy = tm.tmHeight;
        // The taller of the two heights is used, so the reference picture is not cut even when the
        // control is too small.
        drawn = DrawTextPlain(font, ws, ClientRect(text).dx, std::max(neededDy, ClientRect(text).dy), format);
        // what the screen shows, once it stopped changing
        for (int i = 0; i < 100; i++) {
            Sleep(50);
            Capture now = CaptureWindow(text);
            // Two equal captures in a row count as settled. The first one is compared with an
            // empty shot, so at least two are taken; after 100 rounds of 50 ms, about 5 seconds,
            // the last capture is used as it is.
            if (!now.px.empty() && now.px == shot.px) {
                break;
            }
            shot = now;
        }
        SetDlgItemTextW(dlg, kIdPasswordEdit, L"user");
        PressDialogButton(dlg, IDOK);
    });
    MainWindow* win = Load(path);
    ASSERT_TRUE(drive.Join());
    ASSERT_NE(nullptr, win);
    EXPECT_TRUE(win->IsDocLoaded());
    // Saved before the checks, so the pictures exist when one of them fails and its message points
    // to the file.
    SaveCaptureBmp(shot, "tessary-password-prompt.bmp");
    SaveCaptureBmp(drawn, "tessary-password-prompt-whole.bmp");

    EXPECT_EQ(std::string("Enter password for ") + name, message);
    // more than one line, all of them inside the control
    EXPECT_GT(neededDy, lineDy);
    EXPECT_GE(textRc.dy, neededDy) << "the prompt is cut";
    // nothing below it is covered, and the dialog holds it all
    EXPECT_LE(textRc.y + textRc.dy, labelRc.y);
    EXPECT_LE(textRc.y + textRc.dy, editRc.y);
    EXPECT_LE(okRc.y + okRc.dy, client.dy);
    // the screen shows the whole text (the name's end on its last line)
    ASSERT_FALSE(shot.px.empty());
    // The background colour is taken from the bottom-right pixel, where no text is expected,
    // because the dialog's colour depends on the system theme. The reference picture has a white
    // background.
    Ink seen = InkOf(shot, shot.At(shot.dx - 1, shot.dy - 1));
    Ink whole = InkOf(drawn, 0xFFFFFF);
    EXPECT_EQ(whole.dy, seen.dy) << "see tessary-password-prompt.bmp";
    // Up to a twentieth of the entries may differ, since text on the screen and text drawn into a
    // bitmap can be smoothed differently. For 2000 entries, 99 differences pass and 100 fail.
    EXPECT_LT(InkDifference(seen, whole, false), (int)whole.on.size() / 20) << "see tessary-password-prompt.bmp";
}

// matchCase goes both ways: it sets the box when the dialog opens and is written when OK closes
// it.
TEST_F(DialogsTest, FindDialogReturnsTheTextAndWritesMatchCaseOnlyOnOk) {
    bool matchCase = true;
    std::string initial;
    bool checked = false;
    ModalDialogDriver drive([&](HWND dlg) {
        initial = DlgItemTextUtf8(dlg, IDC_FIND_EDIT);
        checked = IsDlgButtonChecked(dlg, IDC_MATCH_CASE) == BST_CHECKED;
        SetDlgItemTextW(dlg, IDC_FIND_EDIT, L"needle");
        CheckDlgButton(dlg, IDC_MATCH_CASE, BST_UNCHECKED);
        PressDialogButton(dlg, IDOK);
    });
    char* text = Dialog_Find(parent, "hay", &matchCase);
    ASSERT_TRUE(drive.Join());
    EXPECT_EQ("hay", initial);
    EXPECT_TRUE(checked);
    EXPECT_STREQ("needle", text);
    EXPECT_FALSE(matchCase);
    str::Free(text);

    ModalDialogDriver cancel([](HWND dlg) {
        // matchCase is false by now, so a write on Cancel would turn it true and show up below.
        CheckDlgButton(dlg, IDC_MATCH_CASE, BST_CHECKED);
        PressDialogButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(nullptr, Dialog_Find(parent, "hay", &matchCase));
    EXPECT_TRUE(cancel.Join());
    EXPECT_FALSE(matchCase);
}

TEST_F(DialogsTest, CustomZoomTakesTypedOrListedZoom) {
    // The zoom starts at 75 in each round, so a wanted 75 means that the answer was ignored.
    // Indexes 1 and 3 are places in the list BuildZoomList makes: -1, -2 (Fit Width), -3, 0 (the
    // separator).
    struct Case {
        const char* what;
        int selectIdx;       // -1: type text
        const wchar_t* text; // typed
        float want;
    } cases[] = {
        {"typed percent", -1, L"250%", 250.f},
        {"typed beyond the range", -1, L"9000", kZoomMax},
        {"typed nonsense", -1, L"big", 75.f},
        {"the separator entry", 3, nullptr, 75.f},
        {"Fit Width", 1, nullptr, kZoomFitWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float zoom = 75.f;
        std::string initial;
        ModalDialogDriver drive([&](HWND dlg) {
            initial = DlgItemTextUtf8(dlg, IDC_DEFAULT_ZOOM);
            HWND combo = GetDlgItem(dlg, IDC_DEFAULT_ZOOM);
            if (c.selectIdx >= 0) {
                SendMessageW(combo, CB_SETCURSEL, c.selectIdx, 0);
            } else {
                // The selection is cleared before the text is set, so that the dialog finds typed
                // text and no chosen entry.
                SendMessageW(combo, CB_SETCURSEL, (WPARAM)-1, 0);
                SetWindowTextW(combo, c.text);
            }
            PressDialogButton(dlg, IDOK);
        });
        // OK returns true even for nonsense or the separator; only the value of zoom tells that
        // nothing was taken.
        EXPECT_TRUE(Dialog_CustomZoom(parent, false, &zoom));
        ASSERT_TRUE(drive.Join());
        // 75% is not listed: it shows as text
        EXPECT_EQ("75%", initial);
        EXPECT_EQ(c.want, zoom);
    }
    float zoom = 100.f;
    ModalDialogDriver cancel([](HWND dlg) { PressDialogButton(dlg, IDCANCEL); });
    EXPECT_FALSE(Dialog_CustomZoom(parent, false, &zoom));
    EXPECT_TRUE(cancel.Join());
    EXPECT_EQ(100.f, zoom);
}

// The name is passed by address and may be replaced. OK trims blanks and tabs at both ends, and a
// name of blanks alone becomes null, which is still accepted because the name is optional; Cancel
// leaves it alone.
TEST_F(DialogsTest, AddFavoriteTrimsTheNameAndCancelKeepsIt) {
    struct Case {
        const char* suggested;
        const wchar_t* typed;
        int button;
        bool wantRes;
        const char* wantName;
    } cases[] = {
        {"Intro", nullptr, IDOK, true, "Intro"},
        {"Intro", L"  Summary \t", IDOK, true, "Summary"},
        {nullptr, L"   ", IDOK, true, nullptr},
        {"Intro", L"Other", IDCANCEL, false, "Intro"},
    };
    for (const Case& c : cases) {
        // A heap copy, as the dialog may put another string in its place; whichever one name holds
        // at the end is freed below.
        char* name = str::Dup(c.suggested);
        std::string shown, label;
        ModalDialogDriver drive([&](HWND dlg) {
            shown = DlgItemTextUtf8(dlg, IDC_FAV_NAME_EDIT);
            label = DlgItemTextUtf8(dlg, IDC_FAV_LABEL);
            if (c.typed) {
                SetDlgItemTextW(dlg, IDC_FAV_NAME_EDIT, c.typed);
            }
            PressDialogButton(dlg, c.button);
        });
        EXPECT_EQ(c.wantRes, Dialog_AddFavorite(parent, "iv", &name));
        ASSERT_TRUE(drive.Join());
        EXPECT_EQ(c.suggested ? c.suggested : "", shown);
        EXPECT_EQ("Add page iv to favorites with (optional) name:", label);
        EXPECT_STREQ(c.wantName, name);
        str::Free(name);
    }
}

TEST_F(DialogsTest, ChangeLanguageSelectsTheCurrentCodeAndReturnsTheChosenOne) {
    int de = GetLangIndex("de");
    // It must not be 0, because the driver picks entry 0 and the answer has to differ from the
    // language the dialog started with.
    ASSERT_GT(de, 0);
    int selected = -1;
    ModalDialogDriver drive([&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_CHANGE_LANG_LANG_LIST);
        selected = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
        // LB_SETCURSEL sends the dialog no notification, so the choice has to be read from the
        // list when the dialog closes.
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        // a double click in the list chooses like OK
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_CHANGE_LANG_LANG_LIST, LBN_DBLCLK), (LPARAM)list);
    });
    // The list keeps the order of the language indexes: entry 0 gives the code of index 0, and
    // "de" was selected at its own index. The returned code is not freed here.
    EXPECT_STREQ(GetLangCodeByIndex(0), Dialog_ChangeLanguage(parent, "de"));
    ASSERT_TRUE(drive.Join());
    EXPECT_EQ(de, selected);

    // -1 is also what LB_GETCURSEL returns when nothing is selected, so the 0 expected below
    // proves a real selection.
    int selectedUnknown = -1;
    ModalDialogDriver cancel([&](HWND dlg) {
        selectedUnknown = (int)SendDlgItemMessageW(dlg, IDC_CHANGE_LANG_LANG_LIST, LB_GETCURSEL, 0, 0);
        PressDialogButton(dlg, IDCANCEL);
    });
    // An unknown code selects the first language instead of leaving the list without a selection.
    EXPECT_EQ(nullptr, Dialog_ChangeLanguage(parent, "xx"));
    ASSERT_TRUE(cancel.Join());
    EXPECT_EQ(0, selectedUnknown);
}

// The language list is made larger with its window, as a user drags its
// border: the list grows by what the window grows, OK and Cancel keep their
// place in the bottom-right corner, the size grip there answers as the
// bottom-right border, and the window cannot be made smaller than at first.
TEST_F(DialogsTest, ChangeLanguageDialogGrowsItsListWithTheWindow) {
    Rect listBefore, listAfter, okBefore, okAfter;
    LRESULT gripHit = 0;
    int itemDy = 0;
    Size startSize;
    POINT minTrack = {};
    ModalDialogDriver drive([&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_CHANGE_LANG_LANG_LIST);
        HWND ok = GetDlgItem(dlg, IDOK);
        itemDy = (int)SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
        // These are positions on the screen. As the window below grows without moving, its left
        // and top edges stay and the differences come from the layout alone.
        listBefore = WindowRect(list);
        okBefore = WindowRect(ok);
        Rect r = WindowRect(dlg);
        startSize = {r.dx, r.dy};
        // Called from another thread, this returns after the dialog has handled its size messages,
        // so the positions read next are the new ones.
        SetWindowPos(dlg, nullptr, 0, 0, r.dx + 120, r.dy + 80, SWP_NOMOVE | SWP_NOZORDER);
        // what a drag of the border asks: no smaller than at the start
        MINMAXINFO mmi{};
        // Asked after the window has grown, so an answer taken from the current size instead of
        // the first one would be 120 and 80 too large.
        SendMessageW(dlg, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
        minTrack = mmi.ptMinTrackSize;
        listAfter = WindowRect(list);
        okAfter = WindowRect(ok);
        RECT client;
        GetClientRect(dlg, &client);
        // Two pixels inside the corner, so that the point lies on the grip. WM_NCHITTEST takes
        // screen coordinates, hence the conversion.
        POINT corner = {client.right - 2, client.bottom - 2};
        ClientToScreen(dlg, &corner);
        gripHit = SendMessageW(dlg, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y));
        PressDialogButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(nullptr, Dialog_ChangeLanguage(parent, "en"));
    ASSERT_TRUE(drive.Join());
    EXPECT_EQ(listBefore.dx + 120, listAfter.dx);
    // the list keeps to whole rows (the system's integral height)
    EXPECT_NEAR(listBefore.dy + 80, listAfter.dy, itemDy);
    EXPECT_EQ(listBefore.x, listAfter.x);
    EXPECT_EQ(okBefore.x + 120, okAfter.x);
    EXPECT_EQ(okBefore.y + 80, okAfter.y);
    EXPECT_EQ(okBefore.dx, okAfter.dx);
    EXPECT_EQ(HTBOTTOMRIGHT, gripHit);
    EXPECT_EQ(startSize.dx, minTrack.x);
    EXPECT_EQ(startSize.dy, minTrack.y);
}

TEST_F(DialogsTest, OptionsDialogWritesBackOnlyOnOk) {
    // Preferences of the test's own, built from the defaults, so gGlobalPrefs is not touched; they
    // are freed at the end.
    GlobalPrefs* prefs = ParseGlobalPrefs(nullptr);
    prefs->RememberOpenedFiles = true;
    prefs->RememberStatePerDocument = true;
    prefs->UseTabs = true;
    bool perDocEnabledAfterUncheck = true;
    ModalDialogDriver drive([&](HWND dlg) {
        // The enum's value serves as the index into the combo box, so the entries have to stay in
        // the order of DisplayMode.
        SendMessageW(GetDlgItem(dlg, IDC_DEFAULT_LAYOUT), CB_SETCURSEL, (int)DisplayMode::Facing, 0);
        // BM_CLICK rather than CheckDlgButton: a click notifies the dialog, which then disables
        // the box that depends on this one. Setting only the mark would notify nobody.
        SendMessageW(GetDlgItem(dlg, IDC_REMEMBER_OPENED_FILES), BM_CLICK, 0, 0);
        perDocEnabledAfterUncheck = IsWindowEnabled(GetDlgItem(dlg, IDC_REMEMBER_STATE_PER_DOCUMENT));
        CheckDlgButton(dlg, IDC_USE_TABS, BST_UNCHECKED);
        PressDialogButton(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, Dialog_Settings(parent, prefs));
    ASSERT_TRUE(drive.Join());
    EXPECT_FALSE(perDocEnabledAfterUncheck);
    EXPECT_FALSE(prefs->RememberOpenedFiles);
    EXPECT_FALSE(prefs->UseTabs);
    EXPECT_EQ((int)DisplayMode::Facing, prefs->defaultDisplayModeEnum);
    // The mode is kept both as a number and as text, and OK has to change the two together.
    EXPECT_STREQ(DisplayModeToString(DisplayMode::Facing), prefs->DefaultDisplayMode);

    ModalDialogDriver cancel([](HWND dlg) {
        // UseTabs is false after the first part, so ticking the box before Cancel would show a
        // wrong write.
        CheckDlgButton(dlg, IDC_USE_TABS, BST_CHECKED);
        PressDialogButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, Dialog_Settings(parent, prefs));
    EXPECT_TRUE(cancel.Join());
    EXPECT_FALSE(prefs->UseTabs);
    DeleteGlobalPrefs(prefs);
}

// Opens the dialog once without and once with the TeX enhancements. The height is compared too,
// because hiding the group alone would leave an empty space where it was.
TEST_F(DialogsTest, OptionsWithoutTexEnhancementsLoseTheInverseSearchGroup) {
    int heights[2] = {};
    bool groupVisible[2] = {};
    for (int tex = 0; tex < 2; tex++) {
        GlobalPrefs* prefs = ParseGlobalPrefs(nullptr);
        prefs->EnableTeXEnhancements = tex == 1;
        str::ReplaceWithCopy(&prefs->InverseSearchCmdLine, "editor.exe %f:%l");
        std::string cmdLine;
        ModalDialogDriver drive([&](HWND dlg) {
            RECT r;
            GetWindowRect(dlg, &r);
            heights[tex] = r.bottom - r.top;
            // False for a hidden control and also for a missing one, so the check holds whichever
            // way the group is taken out.
            groupVisible[tex] = IsWindowVisible(GetDlgItem(dlg, IDC_CMDLINE));
            cmdLine = DlgItemTextUtf8(dlg, IDC_CMDLINE);
            PressDialogButton(dlg, IDCANCEL);
        });
        Dialog_Settings(parent, prefs);
        ASSERT_TRUE(drive.Join());
        if (tex) {
            EXPECT_EQ("editor.exe %f:%l", cmdLine);
        }
        DeleteGlobalPrefs(prefs);
    }
    EXPECT_FALSE(groupVisible[0]);
    EXPECT_TRUE(groupVisible[1]);
    EXPECT_LT(heights[0], heights[1]);
}

// Language and font size are global, so each case sets both, and the old values are put back after
// the loop.
TEST_F(DialogsTest, RightToLeftUiAndLargerUiFontRewriteTheTemplate) {
    struct Case {
        const char* lang;
        int uiFontSize;
        bool wantRtl;
        int wantPoints; // 0: the template's own
    } cases[] = {{"ar", 0, true, 0}, {"en", 12, false, 9}, {"en", 0, false, 0}};
    int prevSize = gGlobalPrefs->UIFontSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        SetCurrentLangByCode(c.lang);
        gGlobalPrefs->UIFontSize = c.uiFontSize;
        // Fonts already made for the previous size or language are dropped, so that the next
        // dialog is built with the new ones.
        ForgetUiFonts();
        bool rtl = false;
        int fontHeight = 0;
        int dpi = 96;
        ModalDialogDriver drive([&](HWND dlg) {
            rtl = (GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
            LOGFONTW lf{};
            GetObjectW((HFONT)SendMessageW(dlg, WM_GETFONT, 0, 0), sizeof(lf), &lf);
            // A negative lfHeight gives the height of the letters without the leading, and the
            // dialog manager uses that form, hence the absolute value.
            fontHeight = std::abs(lf.lfHeight);
            HDC hdc = GetDC(dlg);
            dpi = GetDeviceCaps(hdc, LOGPIXELSY);
            ReleaseDC(dlg, hdc);
            PressDialogButton(dlg, IDCANCEL);
        });
        Dialog_GoToPage(parent, "1", 2, true);
        ASSERT_TRUE(drive.Join());
        EXPECT_EQ(c.wantRtl, rtl);
        // 8 points is what the Go to page template has of its own, as the template test above
        // checks.
        int points = c.wantPoints ? c.wantPoints : 8;
        // Points to pixels, rounded: at 96 dpi, 9 points are 12 pixels and 8 points are 11 (10.67
        // rounded).
        EXPECT_EQ(MulDiv(points, dpi, 72), fontHeight);
    }
    SetCurrentLangByCode("en");
    gGlobalPrefs->UIFontSize = prevSize;
    ForgetUiFonts();
}

// --- the commands that open them

TEST_F(DialogsTest, ZoomAndGoToPageCommandsActOnTheAnswer) {
    MainWindow* win = LoadShown(WriteDoc("tessary-dialogs-cmds.pdf", {"one", "two", "three"}));
    ASSERT_NE(nullptr, win);
    ModalDialogDriver zoomTo([](HWND dlg) {
        SetDlgItemTextW(dlg, IDC_DEFAULT_ZOOM, L"250%");
        PressDialogButton(dlg, IDOK);
    });
    // Sent, not posted: the call returns once the dialog has closed and the command has ended, so
    // its result can be checked right away.
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoomCustom, 0);
    ASSERT_TRUE(zoomTo.Join());
    EXPECT_EQ(CmdResult::Done, LastCommandResult());
    EXPECT_FLOAT_EQ(250.f, win->ctrl->GetZoomVirtual(false));

    // with the toolbar's page box out of sight the command asks
    bool prevToolbar = gGlobalPrefs->ShowToolbar;
    gGlobalPrefs->ShowToolbar = false;
    ModalDialogDriver goTo([](HWND dlg) {
        SetDlgItemTextW(dlg, IDC_GOTO_PAGE_EDIT, L"3");
        PressDialogButton(dlg, IDOK);
    });
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToPage, 0);
    ASSERT_TRUE(goTo.Join());
    gGlobalPrefs->ShowToolbar = prevToolbar;
    // The page is waited for with messages running, as it need not have changed by the time the
    // command returns.
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == 3; }));
}

TEST_F(DialogsTest, PrintAdvancedPageShowsAndAppliesTheChoices) {
    // The page keeps the pointer to data and writes through it on Apply, so data has to outlive
    // the sheet.
    PrintAdvancedData data;
    data.range = PrintRangeAdv::Odd;
    data.scale = PrintScaleAdv::Fit;
    HPROPSHEETPAGE page = CreatePrintAdvancedPage(&data);
    ASSERT_NE(nullptr, page);
    PROPSHEETHEADERW psh{};
    psh.dwSize = sizeof(psh);
    // A modeless sheet returns its window at once and runs no loop of its own, so this test works
    // on it directly without a driver.
    psh.dwFlags = PSH_MODELESS;
    psh.hwndParent = parent;
    psh.pszCaption = L"Print";
    psh.nPages = 1;
    psh.phpage = &page;
    HWND sheet = (HWND)PropertySheetW(&psh);
    ASSERT_NE(nullptr, sheet);
    HWND adv = PropSheet_GetCurrentPageHwnd(sheet);
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(adv, IDC_PRINT_RANGE_ODD));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(adv, IDC_PRINT_SCALE_FIT));
    // The "&" is part of the control's text and marks the access key; it is not shown as a letter.
    EXPECT_EQ("&Use original page sizes", DlgItemTextUtf8(adv, IDC_PRINT_SCALE_NONE));
    HWND apply = GetDlgItem(sheet, 12321);
    EXPECT_FALSE(IsWindowEnabled(apply));
    // Real clicks, because the page has to be notified to report a change to the sheet, and that
    // report is what enables Apply.
    SendDlgItemMessageW(adv, IDC_PRINT_RANGE_EVEN, BM_CLICK, 0, 0);
    SendDlgItemMessageW(adv, IDC_PRINT_SCALE_NONE, BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(apply));
    // nothing is written before the sheet applies
    EXPECT_EQ(PrintRangeAdv::Odd, data.range);
    PropSheet_Apply(sheet);
    EXPECT_EQ(PrintRangeAdv::Even, data.range);
    EXPECT_EQ(PrintScaleAdv::None, data.scale);
    // A modeless sheet is not destroyed by Apply, so its owner has to do it.
    DestroyWindow(sheet);
}

TEST_F(DialogsTest, OptionsCommandForgetsTheHistoryExceptFavoritesWhenFilesAreNoLongerRemembered) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    // The global history is swapped for a list of the test's own, so the command's clean-up cannot
    // drop entries that belong to others.
    SmallArray<FileState*>* prevStates = gFileHistory.States();
    auto* states = new SmallArray<FileState*>();
    gFileHistory.SetStates(states);
    FileState* plain = NewFileState("C:\\docs\\plain.pdf");
    FileState* withFav = NewFileState("C:\\docs\\fav.pdf");
    // A new state may or may not come with a favorites list, so one is made when it is missing.
    if (!withFav->Favorites) {
        withFav->Favorites = new SmallArray<Favorite*>();
    }
    withFav->Favorites->Append(NewFavorite(2, "chapter", nullptr));
    gFileHistory.Append(plain);
    gFileHistory.Append(withFav);
    bool prevRemember = gGlobalPrefs->RememberOpenedFiles;
    // It has to start as true, because the driver's click flips the box and the history is cut
    // down when remembering goes off.
    gGlobalPrefs->RememberOpenedFiles = true;

    ModalDialogDriver drive([](HWND dlg) {
        SendDlgItemMessageW(dlg, IDC_REMEMBER_OPENED_FILES, BM_CLICK, 0, 0);
        PressDialogButton(dlg, IDOK);
    });
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdOptions, 0);
    ASSERT_TRUE(drive.Join());
    EXPECT_EQ(CmdResult::Done, LastCommandResult());
    EXPECT_FALSE(gGlobalPrefs->RememberOpenedFiles);
    // The file without a favorite is gone. The one with a favorite stays, since its entry is where
    // the favorite is stored.
    ASSERT_EQ(1, gFileHistory.Count());
    EXPECT_STREQ("C:\\docs\\fav.pdf", gFileHistory.Get(0)->FilePath);

    gGlobalPrefs->RememberOpenedFiles = prevRemember;
    // The old list goes back before the test's list is deleted, so the history does not point at
    // freed states.
    gFileHistory.SetStates(prevStates);
    DeleteFileStates(states);
}

TEST_F(DialogsTest, ChangeLanguageCommandSwitchesTheUiLanguage) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    int de = GetLangIndex("de");
    ModalDialogDriver drive([de](HWND dlg) {
        SendDlgItemMessageW(dlg, IDC_CHANGE_LANG_LANG_LIST, LB_SETCURSEL, de, 0);
        PressDialogButton(dlg, IDOK);
    });
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdChangeLanguage, 0);
    ASSERT_TRUE(drive.Join());
    EXPECT_STREQ("de", GetCurrentLangCode());
    EXPECT_STREQ("de", gGlobalPrefs->UiLanguage);
    // The language holds for the whole process, so it is set back for the tests that follow.
    ChangeLanguage("en");
    EXPECT_STREQ("en", GetCurrentLangCode());
}

} // namespace

// Each dialog command reached from the command palette opens its dialog over
// the frame (the toolbar is hidden, so that Go to page and Find ask in a
// dialog rather than in the toolbar's boxes).
TEST_F(DialogsTest, EveryDialogCommandOpensItsDialogFromThePalette) {
    MainWindow* win = LoadShown(WriteDoc("tessary-dialog-palette.pdf", {"alpha", "beta"}));
    ASSERT_NE(nullptr, win);
    bool toolbar = gGlobalPrefs->ShowToolbar;
    if (toolbar) {
        // Hidden through the command rather than by setting the preference, so that the window
        // itself follows; the same command shows the toolbar again at the end.
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleToolbar, 0);
    }
    ASSERT_FALSE(gGlobalPrefs->ShowToolbar);
    // The left column is what is typed into the palette and has to bring its command to the first
    // line. The right one is the title of the dialog that opens, which can be worded differently.
    struct {
        const wchar_t* command;
        const char* title;
    } cases[] = {
        {L"Go to Page...", "Go to page"},       {L"Zoom: Custom...", "Zoom factor"},
        {L"Options...", "Tessary Options"},     {L"Change Language...", "Change Language"},
        {L"Add Favorite", "Add Favorite"},      {L"Find", "Find"},
    };
    for (auto& c : cases) {
        std::string title;
        ModalDialogDriver drive([&](HWND dlg) {
            title = WindowTextUtf8(dlg);
            PressDialogButton(dlg, IDCANCEL);
        });
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
        // The palette's window and its edit box are waited for, as the lines below use both
        // without checking again.
        ASSERT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndEdit; }));
        SetWindowTextW(gCommandPaletteWnd->hwndEdit, c.command);
        // the first line shown is the one Enter runs
        ASSERT_GE(gCommandPaletteWnd->shown.len, 1) << c.title;
        SendMessageW(gCommandPaletteWnd->hwndEdit, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_TRUE(PumpUntil([&] { return drive.Join(); })) << c.title;
        EXPECT_EQ(c.title, title);
        // The palette has to be gone before the next round; otherwise the wait for a new one would
        // be met at once by the old window.
        PumpUntil([] { return !gCommandPaletteWnd; });
        PumpUntilQueuedUiTasksRan();
    }
    if (toolbar) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleToolbar, 0);
    }
}

namespace {
// the value of key in a settings text, "" when it has none
std::string SettingsValue(const std::string& text, const char* key) {
    // The line break in front ties the key to the start of a line, so a longer key that ends in
    // the same letters is not taken for it. An indented key, or one on the very first line, is not
    // found either.
    std::string line = std::string("\n") + key + " = ";
    size_t pos = text.find(line);
    if (pos == std::string::npos) {
        return {};
    }
    pos += line.size();
    // For "UiLanguage = de" this gives "de". When no line end follows, the count becomes a huge
    // number and substr stops at the end of the text.
    return text.substr(pos, text.find_first_of("\r\n", pos) - pos);
}
} // namespace

// What the Options and language dialogs of the real program take in is in
// its settings file after the quit; what Escape dismissed is not.
TEST(DialogsProcess, OptionsAndLanguageReachTheSettingsFileAfterAQuit) {
    std::string path = TempPdfPath("tessary-dialog-settings.pdf");
    ASSERT_TRUE(WriteTextPdf(path.c_str(), {{"alpha"}}));
    // The real program in a process of its own. ModalDialogDriver finds dialogs of the test's
    // process only, so here they are looked up by the viewer's process id.
    ViewerProcess viewer(path);
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);
    DWORD pid = viewer.pi.dwProcessId;
    auto openDialog = [&](int cmd) {
        // Posted, because a sent message would not return until the dialog had closed, and this
        // thread is the one that has to close it.
        PostMessageW(frame, WM_COMMAND, cmd, 0);
        HWND dlg = nullptr;
        EXPECT_TRUE(PumpUntil([&] { return (dlg = FindProcessWindow(pid, L"#32770")) != nullptr; }));
        return dlg;
    };

    HWND dlg = openDialog(CmdOptions);
    ASSERT_NE(nullptr, dlg);
    // This change is thrown away by Escape; the "true" expected for UseTabs below shows that it
    // did not get through.
    SendMessageW(GetDlgItem(dlg, IDC_USE_TABS), BM_CLICK, 0, 0);
    // The key is typed as real input, which goes to the foreground window.
    SetForegroundWindow(dlg);
    TypeEach({VK_ESCAPE});
    // The old dialog has to be gone first, or the next openDialog would find it and take it for
    // the new one.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(dlg); }));

    dlg = openDialog(CmdOptions);
    ASSERT_NE(nullptr, dlg);
    SendMessageW(GetDlgItem(dlg, IDC_DEFAULT_LAYOUT), CB_SETCURSEL, (int)DisplayMode::ContinuousFacing, 0);
    HWND zoom = GetDlgItem(dlg, IDC_DEFAULT_ZOOM);
    // Looked up by its text, so the test does not depend on where 100% stands in the list. -1
    // starts the search at the top.
    int hundred = (int)SendMessageW(zoom, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)L"100%");
    ASSERT_GE(hundred, 0);
    SendMessageW(zoom, CB_SETCURSEL, hundred, 0);
    // A click flips the box, so the "false" expected for ShowToc and CheckForUpdates counts on
    // both being on at the start.
    SendMessageW(GetDlgItem(dlg, IDC_DEFAULT_SHOW_TOC), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(dlg, IDC_CHECK_FOR_UPDATES), BM_CLICK, 0, 0);
    PostMessageW(dlg, WM_COMMAND, IDOK, (LPARAM)GetDlgItem(dlg, IDOK));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(dlg); }));

    // a double click on a language chooses it
    dlg = openDialog(CmdChangeLanguage);
    ASSERT_NE(nullptr, dlg);
    HWND list = GetDlgItem(dlg, IDC_CHANGE_LANG_LANG_LIST);
    int german = (int)SendMessageW(list, LB_FINDSTRING, (WPARAM)-1, (LPARAM)L"German");
    ASSERT_GE(german, 0);
    // Selecting the entry also scrolls it into view; otherwise the rectangle asked for next could
    // lie outside the visible list, and the clicks with it.
    SendMessageW(list, LB_SETCURSEL, german, 0);
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, german, (LPARAM)&item);
    LPARAM pt = MAKELPARAM(item.left + 4, (item.top + item.bottom) / 2);
    // The four messages a real double click brings, in order. The list box itself turns the third
    // into the notification that the dialog acts on, which the test of the dialog alone posts by
    // hand.
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, pt);
    PostMessageW(list, WM_LBUTTONUP, 0, pt);
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, pt);
    PostMessageW(list, WM_LBUTTONUP, 0, pt);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(dlg); }));

    PostMessageW(frame, WM_CLOSE, 0, 0);
    DWORD code = 0;
    // The file is read only after the process has ended, when the settings written on the quit are
    // complete.
    ASSERT_TRUE(viewer.WaitForExit(&code));
    std::string settings = ReadSettingsFile(viewer.dataDir.dir);
    // Five of the values come from the dialogs that were accepted; UseTabs is the one that Escape
    // dismissed and keeps its default.
    const char* expected[][2] = {
        {"DefaultDisplayMode", "continuous facing"},
        {"DefaultZoom", "100"},
        {"ShowToc", "false"},
        {"CheckForUpdates", "false"},
        {"UseTabs", "true"},
        {"UiLanguage", "de"},
    };
    for (auto& e : expected) {
        EXPECT_EQ(e[1], SettingsValue(settings, e[0])) << e[0];
    }
    DeleteFileA(path.c_str());
}

