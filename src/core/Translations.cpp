// The translations resource: two header lines, then for each English text a
// line ":text" followed by one line "code:translation" for each language
// that has it. Only the current language's strings are kept from it.
#include "core/Translations.h"

#include "base/DataResource.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/SmallArray.h"
#include "base/StrTemp.h"
#include "base/StrVec.h"
#include "base/StrConv.h"

#include <windows.h>

namespace {

// the header lines at the top of the resource ("AppTranslator: ...")
constexpr int kHeaderLines = 2;

// the strings of one language: English text and translation (or null) in
// turns, in resource order
struct LoadedLang {
    int langIdx;
    StrVec pairs;
};

// every language loaded in this run, kept until the process ends
SmallArray<LoadedLang*> gLoadedLangs;
int gCurrLangIdx = 0;
const char* gCurrLangCode = "en";
LoadedLang* gCurrLang = nullptr;

// the resource's text as a C-heap string, or null
char* LoadTranslationsText() {
    ByteSlice data = LoadDataResource(kTranslationsResourceId);
    if (!data.d) {
        log("LoadTranslationsText: no translations resource\n");
    }
    return (char*)data.d;
}

// A line of the resource without its end (a CRLF line end loses its CR).
void TrimLineEnd(char* line) {
    size_t n = str::Len(line);
    if (n > 0 && line[n - 1] == '\r') {
        line[n - 1] = 0;
    }
}

// the translation in lines [start, end) for prefix "code:", or null
const char* FindTranslation(const StrVec& lines, int start, int end, const char* prefix) {
    for (int i = start; i < end; i++) {
        const char* line = lines.At(i);
        if (str::StartsWith(line, prefix)) {
            return line + str::Len(prefix);
        }
    }
    return nullptr;
}

// so that the language command can be found in any language
const char* kChangeLanguage = "Change Language";

void AppendPair(LoadedLang* lang, const char* english, const char* trans) {
    char* en = UnescapeTranslation(english, str::Len(english));
    char* tr = trans ? UnescapeTranslation(trans, str::Len(trans)) : nullptr;
    if (tr && str::ContainsI(en, kChangeLanguage) && !str::ContainsI(tr, kChangeLanguage)) {
        char* withHint = str::Format("%s (%s)", tr, kChangeLanguage);
        str::Free(tr);
        tr = withHint;
    }
    lang->pairs.Append(en);
    lang->pairs.Append(tr);
    str::Free(en);
    str::Free(tr);
}

LoadedLang* ParseTranslations(const char* text, int langIdx) {
    LoadedLang* lang = new LoadedLang{langIdx, StrVec()};
    StrVec lines;
    lines.Split(text, "\n", true);
    int nStrings = 0;
    for (char* line : lines) {
        TrimLineEnd(line);
        nStrings += line[0] == ':' ? 1 : 0;
    }
    logf("ParseTranslationsTxt: %d lines, nStrings: %d\n", lines.Size(), nStrings);

    const char* prefix = str::JoinTemp(GetLangCodeByIndex(langIdx), ":", nullptr);
    int nMissing = 0;
    int n = lines.Size();
    for (int i = kHeaderLines; i < n;) {
        const char* english = lines.At(i) + 1;
        int next = i + 1;
        while (next < n && lines.At(next)[0] != ':') {
            next++;
        }
        const char* trans = FindTranslation(lines, i + 1, next, prefix);
        nMissing += trans ? 0 : 1;
        AppendPair(lang, english, trans);
        i = next;
    }
    if (nMissing > 0 && !str::Eq(prefix, "en:")) {
        logf("Untranslated strings: %d for lang '%s'\n", nMissing, GetLangCodeByIndex(langIdx));
    }
    return lang;
}

LoadedLang* FindOrLoadLang(int langIdx) {
    for (LoadedLang* lang : gLoadedLangs) {
        if (lang->langIdx == langIdx) {
            return lang;
        }
    }
    char* text = LoadTranslationsText();
    LoadedLang* lang = ParseTranslations(text ? text : "", langIdx);
    str::Free(text);
    gLoadedLangs.Append(lang);
    return lang;
}

} // namespace

char* UnescapeTranslation(const char* s, size_t len) {
    char* res = (char*)malloc(len + 1);
    if (!res) {
        return nullptr;
    }
    char* dst = res;
    for (size_t i = 0; i < len; i++) {
        if (s[i] != '\\') {
            *dst++ = s[i];
            continue;
        }
        if (i + 1 == len) {
            // a backslash at the very end stays; nothing after it is read
            *dst++ = '\\';
            break;
        }
        char c = s[++i];
        *dst++ = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : '\\';
    }
    *dst = 0;
    return res;
}

void SetCurrentLangByCode(const char* code) {
    if (str::Eq(code, gCurrLangCode)) {
        return;
    }
    int idx = GetLangIndex(code);
    if (idx < 0) {
        logf("SetCurrentLangByCode: unknown lang code: '%s'\n", code ? code : "");
        idx = 0;
    }
    gCurrLangIdx = idx;
    gCurrLangCode = GetLangCodeByIndex(idx);
    // English texts are the keys themselves: nothing to load
    gCurrLang = idx == 0 ? nullptr : FindOrLoadLang(idx);
}

const char* GetCurrentLangCode() {
    return gCurrLangCode;
}

bool gDebugRtl = false;

bool IsCurrLangRtl() {
    return gDebugRtl || IsLangRtl(gCurrLangIdx);
}

unsigned int MessageBoxRtlFlags() {
    return IsCurrLangRtl() ? (MB_RTLREADING | MB_RIGHT) : 0;
}

const char* GetTranslation(const char* s) {
    if (!gCurrLang || !s) {
        return s;
    }
    const StrVec& pairs = gCurrLang->pairs;
    size_t len = str::Len(s);
    for (int i = 0; i + 1 < pairs.Size(); i += 2) {
        const char* en = pairs.At(i);
        if (str::Len(en) != len || memcmp(en, s, len) != 0) {
            continue;
        }
        const char* trans = pairs.At(i + 1);
        if (trans) {
            return trans;
        }
        logf("Didn't find translation for '%s'\n", s);
        return s;
    }
    return s;
}

int CompareUiText(const char* a, const char* b) {
    if (!a || !b) {
        return a ? 1 : b ? -1 : 0;
    }
    WCHAR locale[LOCALE_NAME_MAX_LENGTH]{};
    LCID lcid = MAKELCID(GetLangIdByIndex(gCurrLangIdx), SORT_DEFAULT);
    if (LCIDToLocaleName(lcid, locale, dimof(locale), 0) == 0) {
        locale[0] = 0; // the invariant locale
    }
    WCHAR* wa = ToWStr(a);
    WCHAR* wb = ToWStr(b);
    int res = CompareStringEx(locale, NORM_IGNORECASE | SORT_DIGITSASNUMBERS, wa, -1, wb, -1, nullptr, nullptr, 0);
    if (res == 0) {
        // systems before digits-as-numbers refuse the flag
        res = CompareStringEx(locale, NORM_IGNORECASE, wa, -1, wb, -1, nullptr, nullptr, 0);
    }
    str::Free(wa);
    str::Free(wb);
    if (res == 0) {
        return str::CmpNatural(a, b);
    }
    return res - CSTR_EQUAL;
}
