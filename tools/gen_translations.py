#!/usr/bin/env python3
"""Builds resources/translations.txt from the per-language tables in
tools/translations/ and checks those tables.

tools/translations/en.txt holds the English texts, one a line, as
"<id><TAB><text>"; every other file <code>.txt holds the translations of
one language as "<id><TAB><translation>". Texts are written escaped the way
the resource stores them ("\\n", "\\t", "\\r"). Ids are never reused: a new
text gets the next free id, a text no longer used can simply be deleted
from every table. The resource lists the texts in id order.

A translation must keep the English text's printf placeholders (same ones,
same order), its number of "&" accelerator marks and its escapes, or it
could crash a format call, lose a menu mnemonic or break a line.

  gen_translations.py            writes the resource
  gen_translations.py --check    fails when a table is broken, a language
                                 misses a text, the resource is not what the
                                 tables make, or the README or the language
                                 dialog names other languages than the
                                 tables hold

A language is carried in full or not at all: every table must translate
every text (texts without letters, like "400%", may stay out). The
language dialog offers exactly the languages the tables carry (the table of
src/core/Languages.cpp), so no user picks a language that shows English.
"""

import argparse
import os
import re
import sys

HEADER = "AppTranslator: Tessary\nAppTranslator: Tessary\n"

# how the README names a language the tables carry: every language of the
# program's language table
README_NAMES = {
    "en": "English", "af": "Afrikaans", "sq": "Albanian", "ar": "Arabic", "am": "Armenian", "az": "Azerbaijani",
    "eu": "Basque", "by": "Belarusian", "bn": "Bengali", "bs": "Bosnian", "bg": "Bulgarian", "mm": "Burmese",
    "ca": "Catalan", "ca-xv": "Catalan-Valencian", "cn": "Chinese Simplified", "tw": "Chinese Traditional",
    "kw": "Cornish", "co": "Corsican", "hr": "Croatian", "cz": "Czech", "dk": "Danish", "nl": "Dutch",
    "et": "Estonian", "fo": "Faroese", "fi": "Finnish", "fr": "French", "fy-nl": "Frisian", "gl": "Galician",
    "ka": "Georgian", "de": "German", "el": "Greek", "he": "Hebrew", "hi": "Hindi", "hu": "Hungarian",
    "id": "Indonesian", "ga": "Irish", "it": "Italian", "ja": "Japanese", "jv": "Javanese", "kr": "Korean",
    "ku": "Kurdish", "lv": "Latvian", "lt": "Lithuanian", "mk": "Macedonian", "ml": "Malayalam", "my": "Malaysian",
    "ne": "Nepali", "no": "Norwegian", "nn": "Norwegian Nynorsk", "fa": "Persian", "pl": "Polish",
    "br": "Portuguese (Brazil)", "pt": "Portuguese (Portugal)", "pa": "Punjabi", "ro": "Romanian", "ru": "Russian",
    "sat": "Santali", "sr-rs": "Serbian (Cyrillic)", "sp-rs": "Serbian (Latin)", "sn": "Shona", "si": "Sinhala",
    "sk": "Slovak", "sl": "Slovenian", "es": "Spanish", "sv": "Swedish", "tl": "Tagalog", "ta": "Tamil",
    "th": "Thai", "tr": "Turkish", "uk": "Ukrainian", "uz": "Uzbek", "vn": "Vietnamese", "cy": "Welsh",
}
# the README paragraph that lists the languages
README_LANGS_RE = re.compile(r"^- \*\*[^*]*UI languages\.\*\*(.*?)(?=^- |^#|\Z)", re.M | re.S)

PLACEHOLDER_RE = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?[hlL]*[diuxXsScfgeEp%]")
ESCAPE_RE = re.compile(r"\\[nrt]")
# letters of the CJK scripts: an English text holding them is a translation
# that became a key, and English users would read it untranslated
CJK_RE = re.compile("[\u3040-\u30ff\u3400-\u9fff\uac00-\ud7af\uff00-\uffef]")


def read_table(path):
    """{id: text} of a table; raises ValueError on a malformed line."""
    res = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f.read().split("\n"), 1):
            if not line:
                continue
            idx, sep, text = line.partition("\t")
            if not sep or not idx.isdigit():
                raise ValueError("%s:%d: not '<id><TAB><text>'" % (path, n))
            if int(idx) in res:
                raise ValueError("%s:%d: id %s twice" % (path, n, idx))
            res[int(idx)] = text
    return res


def accelerator_count(s):
    # "&&" shows a literal ampersand and marks nothing
    return s.replace("&&", "").count("&")


def problems_of(english, trans):
    res = []
    if PLACEHOLDER_RE.findall(english) != PLACEHOLDER_RE.findall(trans):
        res.append("placeholders %s, English has %s" % (PLACEHOLDER_RE.findall(trans), PLACEHOLDER_RE.findall(english)))
    if accelerator_count(english) != accelerator_count(trans):
        res.append("%d '&', English has %d" % (accelerator_count(trans), accelerator_count(english)))
    if sorted(ESCAPE_RE.findall(english)) != sorted(ESCAPE_RE.findall(trans)):
        res.append("escapes %s, English has %s" % (ESCAPE_RE.findall(trans), ESCAPE_RE.findall(english)))
    if trans != trans.strip() and english == english.strip():
        res.append("leading or trailing blanks")
    return res


def load(tables_dir):
    """(english table, {code: table}, list of problems)"""
    english = read_table(os.path.join(tables_dir, "en.txt"))
    langs = {}
    problems = ["en.txt: %d %r is not English" % (idx, text)
                for idx, text in sorted(english.items()) if CJK_RE.search(text)]
    for name in sorted(os.listdir(tables_dir)):
        if not name.endswith(".txt") or name == "en.txt":
            continue
        code = name[:-4]
        table = read_table(os.path.join(tables_dir, name))
        for idx, trans in sorted(table.items()):
            if idx not in english:
                problems.append("%s: id %d is no English text" % (name, idx))
                continue
            for p in problems_of(english[idx], trans):
                problems.append("%s: %d %r -> %r: %s" % (name, idx, english[idx], trans, p))
        langs[code] = table
    return english, langs, problems


def needs_translation(english):
    return re.search(r"[^\W\d_]", english) is not None


def readme_problems(readme_path, codes):
    """The README says which languages are offered only while some are not:
    it lists what the program does not do."""
    with open(readme_path, encoding="utf-8") as f:
        m = README_LANGS_RE.search(f.read())
    every = set(codes) | {"en"} == set(README_NAMES)
    if every:
        return ["%s: a paragraph on the UI languages, though every language is offered" % readme_path] if m else []
    if not m:
        return ["%s: no paragraph on the UI languages" % readme_path]
    text = " ".join(m.group(1).split())
    named = set()
    for code, name in README_NAMES.items():
        # "Portuguese (Brazil)" must not also count as a bare "Portuguese",
        # nor "Norwegian Nynorsk" as "Norwegian"
        if re.search(r"\b" + re.escape(name) + r"(?! \()(?! Nynorsk)(?!-)", text):
            named.add(code)
    want = set(codes) | {"en"}
    res = []
    for code in sorted(want - named):
        res.append("README does not name %s" % README_NAMES.get(code, code))
    for code in sorted(named - want):
        res.append("README names %s, which no table carries" % README_NAMES[code])
    return res


# a row of the language table in src/core/Languages.cpp
LANG_ROW_RE = re.compile(r'^\s*\{"([a-z-]+)",\s*(?:0x[0-9a-fA-F]+|\w+),\s*"', re.M)


def offered_problems(languages_cpp, codes):
    with open(languages_cpp, encoding="utf-8") as f:
        offered = LANG_ROW_RE.findall(f.read())
    want = set(codes) | {"en"}
    res = ["%s offers %s, which no table carries" % (languages_cpp, c) for c in offered if c not in want]
    res += ["%s does not offer %s" % (languages_cpp, c) for c in sorted(want - set(offered))]
    if offered[:1] != ["en"]:
        res.append("%s: English is not the first row" % languages_cpp)
    return res


def build(english, langs):
    out = [HEADER]
    for idx in sorted(english):
        out.append(":%s\n" % english[idx])
        for code in sorted(langs):
            trans = langs[code].get(idx)
            if trans:
                out.append("%s:%s\n" % (code, trans))
    return "".join(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    ap = argparse.ArgumentParser()
    ap.add_argument("--tables", default=os.path.join(here, "translations"))
    ap.add_argument("--resource", default=os.path.join(root, "resources", "translations.txt"))
    ap.add_argument("--readme", default=os.path.join(root, "README.md"))
    ap.add_argument("--languages", default=os.path.join(root, "src", "core", "Languages.cpp"))
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()

    try:
        english, langs, problems = load(args.tables)
    except ValueError as e:
        print(e)
        return 1
    for code, table in sorted(langs.items()):
        missing = [i for i in sorted(english) if not table.get(i) and needs_translation(english[i])]
        if missing:
            problems.append("%s: %d texts untranslated, ids %s" % (code, len(missing), missing[:20]))
    text = build(english, langs)
    if not args.check:
        with open(args.resource, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        for p in problems:
            print("warning: " + p)
        return 0
    with open(args.resource, encoding="utf-8") as f:
        if f.read() != text:
            problems.append("%s is not what the tables make: run %s" % (args.resource, os.path.basename(__file__)))
    problems += readme_problems(args.readme, langs)
    problems += offered_problems(args.languages, langs)
    for p in problems:
        print(p)
    if not problems:
        print("%d texts, %d languages, every table sound" % (len(english), len(langs)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
