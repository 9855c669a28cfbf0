#!/usr/bin/env python3
"""The source checks the build and the suite run catch what they are for:
an include that points up a floor in any spelling, a text shown to the user
without translation, and a dialog label that only the template holds."""
import os
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)

import check_floors  # noqa: E402
import extract_translations  # noqa: E402


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


class FloorsCheck(unittest.TestCase):
    CASES = [
        # (include written in src/core/Prefs.cpp, points up)
        ('#include "ui/frame/Frame.h"', True),
        ('#include "../ui/frame/Frame.h"', True),
        ("#include <ui/frame/Frame.h>", True),
        ('#  include "../core/../app/Main.h"', True),
        ('#include "base/Str.h"', False),
        ('#include "../base/Str.h"', False),
        ('#include "Prefs.h"', False),
        ("#include <windows.h>", False),
        ('#include "mupdf/fitz.h"', False),
    ]

    def test_an_include_that_points_up_fails_in_every_spelling(self):
        for include, up in self.CASES:
            with self.subTest(include=include), tempfile.TemporaryDirectory() as src:
                write_tree(src, {"base/Str.h": "", "core/Prefs.h": "", "ui/frame/Frame.h": "", "app/Main.h": "",
                                 "core/Prefs.cpp": include + "\n"})
                found = check_floors.violations(src)
                self.assertEqual(bool(found), up, found)


GOTO_RC = '''
IDD_DIALOG_GOTO DIALOGEX 0, 0, 158, 45
CAPTION "Go to page"
BEGIN
    LTEXT "&Go to page:", IDC_STATIC_UNNAMED, 7, 9, 50, 9
    LTEXT "(of 99999)", IDC_GOTO_OF, 102, 9, 50, 9
    DEFPUSHBUTTON "Go to page", IDOK, 47, 25, 50, 14
EXTRA
END
'''
GOTO_CPP = '''
#include "Dialogs.h"
void Init(HWND hdlg) {
    DialogInitBegin(hdlg, lp, "Go to page");
    const char* labels[] = {"&Go to page:"};
    DlgSetUnnamedLabels(hdlg, labels, 1);
    DlgItemSetText(hdlg, kIdOf, str::FormatTemp(GetTranslation("(of %d)"), 3));
    DlgItemSetTextTr(hdlg, IDOK, "Go to page");
EXTRA
}
INT_PTR Show() { return CreateDialogBox(IDD_DIALOG_GOTO, 0, 0, 0); }
'''


class UntranslatedTextsCheck(unittest.TestCase):
    def found(self, cpp_extra="", rc_extra="", other_cpp=""):
        with tempfile.TemporaryDirectory() as src:
            write_tree(src, {"ui/dialogs/Dialogs.h": "constexpr int kIdOf = IDC_GOTO_OF;\n",
                             "ui/dialogs/GoTo.cpp": GOTO_CPP.replace("EXTRA", cpp_extra),
                             "ui/Other.cpp": "void F(HWND c) {\n" + other_cpp + "\n}\n"})
            sources = extract_translations.Sources(src)
            return (extract_translations.untranslated_shown(sources) +
                    extract_translations.untranslated_dialog_texts(sources, GOTO_RC.replace("EXTRA", rc_extra)))

    def test_translated_texts_pass(self):
        self.assertEqual([], self.found(other_cpp='ShowTemporaryNotification(c, GetTranslation("Copied"));\n'
                                                  'HwndSetText(c, "%d / %d");\nMessageBoxW(c, msg, L"Tessary", 0);'))

    def test_a_literal_shown_untranslated_fails(self):
        for shown in ['ShowTemporaryNotification(c, "Copied to the clipboard");',
                      'HwndSetText(c, "Page %d of %d");',
                      'MessageBoxW(c, L"Something failed", L"Tessary", 0);',
                      'args.msg = "Loading...";']:
            with self.subTest(shown=shown):
                self.assertEqual(1, len(self.found(other_cpp=shown)))

    def test_a_label_only_the_template_holds_fails(self):
        for rc_extra, cpp_extra in [('    LTEXT "A hint", IDC_GOTO_HINT, 7, 30, 50, 9', ""),
                                    ('    LTEXT "More:", IDC_STATIC_UNNAMED, 7, 30, 50, 9', ""),
                                    ('    PUSHBUTTON "Cancel", IDCANCEL, 101, 25, 50, 14', "    SetFocus(IDCANCEL);")]:
            with self.subTest(rc=rc_extra):
                self.assertEqual(1, len(self.found(cpp_extra=cpp_extra, rc_extra=rc_extra)))
        self.assertEqual([], self.found(cpp_extra='    DlgItemSetTextTr(hdlg, IDCANCEL, "Cancel");',
                                        rc_extra='    PUSHBUTTON "Cancel", IDCANCEL, 101, 25, 50, 14'))


if __name__ == "__main__":
    unittest.main()
