#!/usr/bin/env python3
"""Lists the English texts the program translates and checks that the
translations resource holds every one of them.

A text is translated when it reaches GetTranslation. That happens directly
(GetTranslation("...")), through helpers that translate one of their
arguments (the dialog helpers), or through tables the code walks and
translates row by row (menus, commands, toolbar, dialog control texts).
Calls whose argument holds no string literal are followed to the
variable's literals in the same file, or resolved through INDIRECT_SOURCES
below; a call resolved neither way fails the check, so a new table, variable
or helper cannot slip past it unseen.

  extract_translations.py [--src DIR] [--resource FILE] [--list]

Two more checks keep texts from reaching the user untranslated:
- a text shown by a call that shows text (a notification, a window's or a
  control's text, a message box) is never a plain literal: it goes through
  GetTranslation, or is listed in SHOWN_UNTRANSLATED with its reason;
- every label, button and caption of resources/Dialogs.rc is set at run
  time by the dialog's code through a translating call (the template's
  texts are placeholders), so a label added to the template alone fails.

Exit status 0: every text is in the resource; 1: some are missing, or a
text is shown untranslated (listed); 2: a call could not be resolved.
"""

import argparse
import os
import re
import sys

# function name -> index of the argument it passes to GetTranslation
TRANSLATING_CALLS = {
    "GetTranslation": 0,
    "DialogInitBegin": 2,
    "DlgItemSetTextTr": 2,
    "DlgItemsSetTextTr": 1,
    "DlgSetUnnamedLabels": 1,
    "SetPaneTitle": 1,
    "AddDateProperty": 3,
    "WarnOfDefinition": 0,
}

# Calls with no literal in the translated argument. A plain variable
# assigned literals in the same file (a string, a choice of strings, an
# array) is followed there without help; the others are keyed here by
# (file name relative to src, argument text), each mapped to where its
# texts come from:
#   ("type", T, field)       field `field` (0-based) of every row of every
#                            array of struct T in the sources
#   ("array", name, field)   rows of the array `name`; field None takes
#                            every literal of the initializer
#   ("macro", name, arg)     argument `arg` of every `name(...)` use
#   ("assign", var[, file])  literals assigned to `var` in the calling file,
#                            or in `file`
#   ("param", helper)        a parameter of helper, which must be listed in
#                            TRANSLATING_CALLS so that its callers are read
INDIRECT_SOURCES = {
    ("ui/menus/MenuBuilder.cpp", "d.title"): [("type", "MenuDef", 0)],
    ("ui/toolbar/Toolbar.cpp", "info.toolTip"): [("type", "ToolbarButtonInfo", 2)],
    ("ui/palette/CommandPalette.cpp", "GetCommandDescription(id)"): [("macro", "V", 1)],
    ("ui/home/AboutWindow.cpp", "el->leftText"): [("type", "AboutRow", 0)],
    ("ui/home/AboutWindow.cpp", "el->rightText"): [("type", "AboutRow", 1)],
    ("ui/home/HomePage.cpp", "kCaptions[i]"): [("array", "kCaptions", None)],
    ("ui/dialogs/PasswordDialog.cpp", "kPasswordDialogTitle"): [("assign", "kPasswordDialogTitle", "ui/dialogs/Dialogs.h")],
    ("ui/dialogs/SettingsDialog.cpp", "name"): [("array", "kDisplayModeNames", None)],
    ("ui/dialogs/DialogUtil.cpp", "title"): [("param", "DialogInitBegin")],
    ("ui/dialogs/DialogUtil.cpp", "english"): [("param", "DlgItemSetTextTr")],
    ("ui/dialogs/DialogUtil.cpp", "items[i].english"): [("param", "DlgItemsSetTextTr")],
    ("ui/dialogs/DialogUtil.cpp", "englishTexts[i++]"): [("param", "DlgSetUnnamedLabels")],
    ("ui/properties/PropertiesLines.cpp", "l.label"): [("type", "PropertyLabel", 1)],
    ("ui/properties/PropertiesLines.cpp", "label"): [("param", "AddDateProperty")],
    ("ui/commands/CommandOps.cpp", "f.description"): [("type", "FileFilter", 0)],
    ("ui/services/SaveRename.cpp", "desc"): [("type", "TypeDescription", 1)],
    ("ui/services/Language.cpp", "english"): [("param", "SetPaneTitle")],
    ("ui/annotations/EditAnnotationsWindow.cpp", "names[i]"): [("array", "kTextAlignments", None)],
    ("ui/commands/Accelerators.cpp", "k->text"): [("type", "KeyLabel", 1)],
    ("ui/commands/CustomCommands.cpp", "english"): [("param", "WarnOfDefinition")],
}

# calls that show a text to the user -> indexes of their text arguments
SHOWING_CALLS = {
    "ShowTemporaryNotification": [1],
    "ShowWarningNotification": [1],
    "ShowPersistentWarning": [1],
    "UpdateNotificationProgress": [1],
    "ShowOrQueueWarning": [0],
    "UpdateMessage": [0],
    "HwndSetText": [1],
    "DlgItemSetText": [2],
    "SetWindowTextW": [1],
    "SetWindowTextA": [1],
    "SetDlgItemTextW": [2],
    "SetDlgItemTextA": [2],
    "MessageBoxW": [1, 2],
    "MessageBoxA": [1, 2],
}
# a field that a notification or a window shows, assigned a literal
SHOWING_FIELDS_RE = re.compile(r"\b(?:args|nargs|cargs)\.(?:msg|title)\s*=(?!=)\s*([^;]*);")
# the product's name reads the same in every language
PRODUCT_NAME = "Tessary"
# (file relative to src, literal) -> why it is shown as it is
SHOWN_UNTRANSLATED = {
    ("toolkit/WebViewFrameWnd.cpp", "Browser Window"): "the toolkit's default title; callers pass a translated one",
    ("app/installer/Uninstaller.cpp", " Uninstaller Usage"):
        "the command-line usage box, in English like the options it lists",
    ("base/ControlUtil.cpp", "Warning"): "the base library's default title; callers pass a translated one",
    ("ui/annotations/EditAnnotationsWindow.cpp", "NYI"):
        "the attachment buttons' warning is titled with the short code, the same in every language",
    ("app/crash/CrashHandler.cpp", "We're sorry, Tessary crashed.\n\nPress 'Cancel' to see crash report."):
        "shown after a crash, when the translations may be what broke",
    ("app/crash/CrashHandler.cpp", "Tessary crashed"): "the title of the same box",
    ("ui/commands/CommandDispatch.cpp", "Enabled predictive render"): "a developer's switch, named in English",
    ("ui/commands/CommandDispatch.cpp", "Disabled predictie render"): "a developer's switch, named in English",
}
# a narrow, UTF-8 or wide string literal
ANY_LITERAL_RE = re.compile(r'(?<![A-Za-z0-9_])(?:u8|L)?"((?:[^"\\\n]|\\.)*)"')
PLACEHOLDER_RE = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?[hlLzjt]*[diuxXsScfgeEp%]")

SOURCE_EXTS = (".cpp", ".h", ".c")

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'", "?": "?", "a": "\a"}


def literal_end(code, start):
    """The index after the string or char literal that starts at start."""
    quote = code[start]
    j = start + 1
    while j < len(code) and code[j] != quote:
        j += 2 if code[j] == "\\" else 1
    return j + 1


def strip_comments(text):
    """Comments become spaces; string and char literals stay as they are."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = literal_end(text, i)
            out.append(text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def decode_literal(body):
    """The bytes of a C string literal's body, as UTF-8 text."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out += ESCAPES.get(e, e).encode("utf-8")
            i += 2
    return out.decode("utf-8", errors="replace")


# a narrow or UTF-8 string literal (wide ones never reach GetTranslation)
LITERAL_RE = re.compile(r'(?<![A-Za-z0-9_])(?:u8)?"((?:[^"\\\n]|\\.)*)"')


def literals_in(code):
    """The string literals of a piece of code, adjacent ones joined."""
    res = []
    last_end = None
    for m in LITERAL_RE.finditer(code):
        s = decode_literal(m.group(1))
        if last_end is not None and code[last_end:m.start()].strip() == "":
            res[-1] += s
        else:
            res.append(s)
        last_end = m.end()
    return res


def matching_close(code, open_idx):
    """Index of the bracket closing the one at open_idx (literals skipped)."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    stack = []
    i = open_idx
    while i < len(code):
        c = code[i]
        if c == '"' or c == "'":
            i = literal_end(code, i)
            continue
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")}]":
            if not stack or stack.pop() != c:
                return -1
            if not stack:
                return i
        i += 1
    return -1


def split_top_level(code):
    """Splits at commas outside brackets and literals."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(code):
        c = code[i]
        if c == '"' or c == "'":
            i = literal_end(code, i)
            continue
        if c in "({[":
            depth += 1
        elif c in ")}]":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(code[start:i])
            start = i + 1
        i += 1
    parts.append(code[start:])
    return [p.strip() for p in parts]


class Sources:
    def __init__(self, src_dir):
        self.files = {}
        for root, _, names in os.walk(src_dir):
            for name in sorted(names):
                if name.endswith(SOURCE_EXTS):
                    path = os.path.join(root, name)
                    rel = os.path.relpath(path, src_dir).replace(os.sep, "/")
                    with open(path, encoding="utf-8", errors="replace") as f:
                        self.files[rel] = strip_comments(f.read())

    def calls(self, name):
        """(file, line, argument list) of every call of name."""
        call_re = re.compile(r"(?<![A-Za-z0-9_:>.])" + re.escape(name) + r"\s*\(")
        for rel, code in sorted(self.files.items()):
            for m in call_re.finditer(code):
                open_idx = m.end() - 1
                close = matching_close(code, open_idx)
                if close < 0:
                    continue
                prefix = code[max(0, m.start() - 40):m.start()]
                # a declaration or definition, not a call
                if re.search(r"(char|void|bool|INT_PTR)\s*\*?\s*$", prefix):
                    continue
                line = code.count("\n", 0, m.start()) + 1
                yield rel, line, split_top_level(code[open_idx + 1:close])

    def array_rows(self, code, decl_re):
        """The initializer rows of the arrays whose declaration matches."""
        for m in decl_re.finditer(code):
            brace = code.find("{", m.end() - 1)
            close = matching_close(code, brace)
            if brace < 0 or close < 0:
                continue
            yield split_top_level(code[brace + 1:close])

    def rows_field(self, rows, field):
        res = []
        for row in rows:
            row = row.strip()
            if not row.startswith("{"):
                continue
            fields = split_top_level(row[1:matching_close(row, 0)])
            if field < len(fields):
                res += literals_in(fields[field])
        return res

    def from_arrays(self, decl, field):
        """Field `field` of each row of the arrays whose declaration matches
        decl, or every literal of their initializers when field is None."""
        res = []
        for code in self.files.values():
            for rows in self.array_rows(code, decl):
                if field is None:
                    res += literals_in(",".join(rows))
                else:
                    res += self.rows_field(rows, field)
        return res

    def from_type(self, type_name, field):
        return self.from_arrays(re.compile(r"\b" + re.escape(type_name) + r"\s+\w+\s*\[[^\]]*\]\s*=\s*\{"), field)

    def from_array(self, name, field):
        return self.from_arrays(re.compile(r"\b" + re.escape(name) + r"\s*\[[^\]]*\]\s*=\s*\{"), field)

    def from_macro(self, name, arg):
        res = []
        for _, _, args in self.calls(name):
            if arg < len(args):
                res += literals_in(args[arg])
        return res

    def from_assign(self, rel, var):
        assign_re = re.compile(r"\b" + re.escape(var) + r"(\s*\[[^\]]*\])?\s*=(?!=)\s*")
        res = []
        code = self.files.get(rel, "")
        for m in assign_re.finditer(code):
            end = code.find(";", m.end())
            res += literals_in(code[m.end():end])
        return res


def resolve(sources, rel, arg_text, source_list):
    res = []
    for src in source_list:
        kind = src[0]
        if kind == "type":
            res += sources.from_type(src[1], src[2])
        elif kind == "array":
            res += sources.from_array(src[1], src[2])
        elif kind == "macro":
            res += sources.from_macro(src[1], src[2])
        elif kind == "assign":
            res += sources.from_assign(src[2] if len(src) > 2 else rel, src[1])
    return res


def extract(src_dir):
    """(texts in first-seen order, list of unresolved call descriptions)"""
    sources = Sources(src_dir)
    texts = []
    seen = set()
    unresolved = []

    def add(items):
        for s in items:
            if s and s not in seen:
                seen.add(s)
                texts.append(s)

    for func, idx in TRANSLATING_CALLS.items():
        for rel, line, args in sources.calls(func):
            if idx >= len(args):
                continue
            arg = args[idx]
            lits = literals_in(arg)
            if lits:
                add(lits)
                continue
            arg_key = re.sub(r"\s+", "", arg)
            found = INDIRECT_SOURCES.get((rel, arg_key))
            if found is None and re.fullmatch(r"\w+", arg_key):
                items = sources.from_assign(rel, arg_key)
                if items:
                    add(items)
                    continue
            if found is None:
                unresolved.append("%s:%d: %s(... %s ...)" % (rel, line, func, arg))
                continue
            helpers = [src[1] for src in found if src[0] == "param"]
            if any(h not in TRANSLATING_CALLS for h in helpers):
                unresolved.append("%s:%d: %s is not in TRANSLATING_CALLS" % (rel, line, helpers))
                continue
            items = resolve(sources, rel, arg_key, found)
            if not items and not helpers:
                unresolved.append("%s:%d: no texts found for %s" % (rel, line, arg))
            add(items)
    return texts, unresolved


def shows_words(literal):
    """Whether a literal holds a word a user reads (not a format alone)."""
    return re.search(r"[A-Za-z]{2,}", PLACEHOLDER_RE.sub("", literal)) is not None


def untranslated_shown(sources):
    """'file:line: text' of every literal that reaches the user untranslated."""
    found = []

    def check(rel, line, arg):
        if "GetTranslation" in arg or "_TR(" in arg:
            return
        for m in ANY_LITERAL_RE.finditer(arg):
            text = decode_literal(m.group(1))
            if shows_words(text) and text != PRODUCT_NAME and (rel, text) not in SHOWN_UNTRANSLATED:
                found.append("%s:%d: %r" % (rel, line, text))

    for func, indexes in SHOWING_CALLS.items():
        for rel, line, args in sources.calls(func):
            for i in indexes:
                if i < len(args):
                    check(rel, line, args[i])
    for rel, code in sorted(sources.files.items()):
        for m in SHOWING_FIELDS_RE.finditer(code):
            check(rel, code.count("\n", 0, m.start()) + 1, m.group(1))
    return found


# a control of a dialog template: its kind, its text and its id
RC_CONTROL_RE = re.compile(r'^\s*(LTEXT|RTEXT|CTEXT|PUSHBUTTON|DEFPUSHBUTTON|GROUPBOX|CONTROL|AUTOCHECKBOX|CHECKBOX|'
                           r'AUTORADIOBUTTON|RADIOBUTTON)\s+"((?:[^"]|"")*)"\s*,\s*(\w+)', re.M)
RC_DIALOG_RE = re.compile(r"^(IDD_\w+)\s+DIALOGEX\b(.*?)^END\b", re.M | re.S)
UNNAMED_ID = "IDC_STATIC_UNNAMED"


def dialog_templates(rc_text):
    """{dialog id: (has a caption, [(kind, text, control id)])}"""
    res = {}
    for m in RC_DIALOG_RE.finditer(rc_text):
        body = m.group(2)
        controls = [(c.group(1), c.group(2).replace('""', '"'), c.group(3)) for c in RC_CONTROL_RE.finditer(body)]
        res[m.group(1)] = (re.search(r'^CAPTION\s+"[^"]*[A-Za-z]', body, re.M) is not None, controls)
    return res


def names_of_id(sources, control_id):
    """The id and the constants of the code bound to it (kIdX = IDC_X)."""
    names = {control_id}
    alias_re = re.compile(r"\b(\w+)\s*=\s*" + re.escape(control_id) + r"\s*;")
    for code in sources.files.values():
        names.update(alias_re.findall(code))
    return names


def sets_translated_text(code, names):
    """Whether code sets a control of one of these names through a
    translating call: DlgItemSetTextTr(h, ID, ...), a row {ID, "..."} of a
    table given to DlgItemsSetTextTr, or a text set from GetTranslation."""
    for name in names:
        for m in re.finditer(r"\b" + re.escape(name) + r"\b", code):
            start = max(code.rfind(";", 0, m.start()), code.rfind("{", 0, m.start() - 1))
            end = code.find(";", m.end())
            statement = code[start + 1:end]
            if re.search(r"SetTextTr\s*\(|GetTranslation\s*\(", statement):
                return True
            row = re.match(r"\s*" + re.escape(name) + r'\s*,\s*"', code[m.start():])
            if row and code[:m.start()].rstrip().endswith("{") and "DlgItemsSetTextTr" in code:
                return True
    return False


def untranslated_dialog_texts(sources, rc_text):
    """'dialog: text' of every template text that no code sets translated."""
    found = []
    for dialog, (has_caption, controls) in sorted(dialog_templates(rc_text).items()):
        files = [rel for rel, code in sources.files.items()
                 if re.search(r"\b" + dialog + r"\b", code) and not rel.endswith("DialogIds.h")]
        code = "\n".join(sources.files[rel] for rel in files)
        if not files:
            found.append("%s: no code shows this dialog" % dialog)
            continue
        # a dialog's caption, or a property sheet page's title
        if has_caption and "DialogInitBegin" not in code and not re.search(r"pszTitle\s*=[^;]*GetTranslation", code):
            found.append("%s: its caption is never set translated (DialogInitBegin)" % dialog)
        unnamed = [t for kind, t, cid in controls if cid == UNNAMED_ID and shows_words(t)]
        counts = [int(n) for n in re.findall(r"DlgSetUnnamedLabels\s*\([^;]*?,\s*(\d+)\s*\)", code)]
        if len(unnamed) > sum(counts):
            found.append("%s: %d unnamed labels (%s) but DlgSetUnnamedLabels sets %d" %
                         (dialog, len(unnamed), ", ".join(map(repr, unnamed)), sum(counts)))
        for kind, text, cid in controls:
            if cid == UNNAMED_ID or not shows_words(text):
                continue
            if not sets_translated_text(code, names_of_id(sources, cid)):
                found.append("%s: %s %r (%s) is never set translated at run time" % (dialog, kind, text, cid))
    return found


def resource_english(path):
    """The English texts of the resource, unescaped as the program does."""
    res = set()
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n")[2:]:
            if line.startswith(":"):
                res.add(unescape(line[1:]))
    return res


def unescape(s):
    out = []
    i = 0
    while i < len(s):
        if s[i] != "\\":
            out.append(s[i])
        elif i + 1 == len(s):
            out.append("\\")
        else:
            i += 1
            out.append({"n": "\n", "r": "\r", "t": "\t"}.get(s[i], "\\"))
        i += 1
    return "".join(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", default=os.path.join(root, "src"))
    ap.add_argument("--resource", default=os.path.join(root, "resources", "translations.txt"))
    ap.add_argument("--dialogs", default=os.path.join(root, "resources", "Dialogs.rc"))
    ap.add_argument("--list", action="store_true", help="print the texts, one per line, escaped")
    args = ap.parse_args()

    texts, unresolved = extract(args.src)
    if unresolved:
        print("translated texts that could not be traced to their literals;")
        print("add them to INDIRECT_SOURCES in %s:" % os.path.basename(__file__))
        for u in unresolved:
            print("  " + u)
        return 2
    if args.list:
        for s in texts:
            print(s.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t"))
        return 0
    have = resource_english(args.resource)
    missing = [s for s in texts if s not in have]
    if missing:
        print("%d of %d translated texts are missing from %s:" % (len(missing), len(texts), args.resource))
        for s in missing:
            print("  " + repr(s))
        return 1
    sources = Sources(args.src)
    shown = untranslated_shown(sources)
    with open(args.dialogs, encoding="utf-8", errors="replace") as f:
        shown += untranslated_dialog_texts(sources, f.read())
    if shown:
        print("%d texts reach the user untranslated: pass them through GetTranslation" % len(shown))
        print("(or list a text that must stay as it is in SHOWN_UNTRANSLATED, with its reason):")
        for s in shown:
            print("  " + s)
        return 1
    print("all %d translated texts are in the resource" % len(texts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
