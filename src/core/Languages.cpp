/*
 * Answers lookups between a row index, a language code and a Windows language id from one constant
 * table. An index is the common currency: GetLangIndex turns a code into one, and the ByIndex
 * getters turn it back into a field after a range check. System ids go the other way, through an
 * exact pass and then a primary-language pass. Nothing here is ever written, so the calls need no
 * order and the returned strings last as long as the program.
 */
#include "core/Languages.h"

#include "base/StrUtil.h"

// a row without a Windows language id never matches a system language
constexpr LANGID kNoLangId = 0xffff;
// the primary language is the low 10 bits of a LANGID
constexpr LANGID kPrimaryLangMask = 0x3ff;

// Row order matters in two places: row 0 is the fallback of LangCodeFromLangId, and the first row
// wins when a scan could match several. Moving rows also changes the index that belongs to a code.
static const struct {
    const char* code;
    // Either a bare primary language (0x0007 matches German of every region, through the second
    // pass) or a full id with its region (0x0416), which only an exact match finds.
    LANGID langId;
    // UTF-8, with bytes above ASCII written as hex escapes. A hex escape swallows every hex digit
    // after it, so a literal is split where the next letter is one of a to f: "\xa7""ais" would
    // otherwise read on into the a.
    const char* name;
} kLangs[] = {
    {"en", 0x0009, "English"},
    {"af", 0x0036, "Afrikaans"},
    {"sq", 0x001c, "Albanian (Shqip)"},
    {"ar", 0x0001, "Arabic (\xd8\xa7\xd9\x84\xd9\x92\xd8\xb9\xd9\x8e\xd8\xb1\xd9\x8e\xd8\xa8\xd9\x8a\xd9\x91\xd8\xa9)"},
    {"am", 0x002b, "Armenian (\xd5\x80\xd5\xa1\xd5\xb5\xd5\xa5\xd6\x80\xd5\xa5\xd5\xb6)"},
    {"az", 0x002c, "Azerbaijani (Az\xc9\x99rbaycanca)"},
    {"eu", 0x002d, "Basque (Euskara)"},
    {"by", 0x0023, "Belarusian (\xd0\x91\xd0\xb5\xd0\xbb\xd0\xb0\xd1\x80\xd1\x83\xd1\x81\xd0\xba\xd0\xb0\xd1\x8f)"},
    {"bn", 0x0045, "Bengali (\xe0\xa6\xac\xe0\xa6\xbe\xe0\xa6\x82\xe0\xa6\xb2\xe0\xa6\xbe)"},
    {"bs", 0x141a, "Bosnian (Bosanski)"},
    {"bg", 0x0002, "Bulgarian (\xd0\x91\xd1\x8a\xd0\xbb\xd0\xb3\xd0\xb0\xd1\x80\xd1\x81\xd0\xba\xd0\xb8)"},
    {"mm", kNoLangId, "Burmese (\xe1\x80\x97\xe1\x80\x99\xe1\x80\xac \xe1\x80\x85\xe1\x80\xac)"},
    {"ca", 0x0003, "Catalan (Catal\xc3\xa0)"},
    {"ca-xv", kNoLangId, "Catalan-Valencian (Catal\xc3\xa0-Valenci\xc3\xa0)"},
    {"cn", 0x0804, "Chinese Simplified (\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87)"},
    {"tw", 0x0404, "Chinese Traditional (\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87)"},
    {"kw", kNoLangId, "Cornish (Kernewek)"},
    {"co", 0x0083, "Corsican (Corsu)"},
    {"hr", 0x001a, "Croatian (Hrvatski)"},
    {"cz", 0x0005, "Czech (\xc4\x8c""e\xc5\xa1tina)"},
    {"dk", 0x0006, "Danish (Dansk)"},
    {"nl", 0x0013, "Dutch (Nederlands)"},
    {"et", 0x0025, "Estonian (Eesti)"},
    {"fo", 0x0038, "Faroese (F\xc3\xb8royskt)"},
    {"fi", 0x000b, "Finnish (Suomi)"},
    {"fr", 0x000c, "French (Fran\xc3\xa7""ais)"},
    {"fy-nl", 0x0062, "Frisian (Frysk)"},
    {"gl", 0x0056, "Galician (Galego)"},
    {"ka", 0x0037, "Georgian (\xe1\x83\xa5\xe1\x83\x90\xe1\x83\xa0\xe1\x83\x97\xe1\x83\xa3\xe1\x83\x9a\xe1\x83\x98)"},
    {"de", 0x0007, "German (Deutsch)"},
    {"el", 0x0008, "Greek (\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac)"},
    {"he", 0x000d, "Hebrew (\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa)"},
    {"hi", 0x0039, "Hindi (\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\x82\xe0\xa4\xa6\xe0\xa5\x80)"},
    {"hu", 0x000e, "Hungarian (Magyar)"},
    {"id", 0x0021, "Indonesian (Bahasa Indonesia)"},
    {"ga", 0x003c, "Irish (Gaeilge)"},
    {"it", 0x0010, "Italian (Italiano)"},
    {"ja", 0x0011, "Japanese (\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e)"},
    {"jv", kNoLangId, "Javanese (\xea\xa6\xa7\xea\xa6\xb1\xea\xa6\x97\xea\xa6\xae)"},
    {"kr", 0x0012, "Korean (\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4)"},
    {"ku", 0x0492, "Kurdish (\xd9\x83\xd9\x88\xd8\xb1\xd8\xaf\xdb\x8c)"},
    {"lv", 0x0026, "Latvian (latvie\xc5\xa1u valoda)"},
    {"lt", 0x0027, "Lithuanian (Lietuvi\xc5\xb3)"},
    {"mk", 0x002f, "Macedonian (\xd0\xbc\xd0\xb0\xd0\xba\xd0\xb5\xd0\xb4\xd0\xbe\xd0\xbd\xd1\x81\xd0\xba\xd0\xb8)"},
    {"ml", 0x004c, "Malayalam (\xe0\xb4\xae\xe0\xb4\xb2\xe0\xb4\xaf\xe0\xb4\xbe\xe0\xb4\xb3\xe0\xb4\x82)"},
    {"my", 0x003e, "Malaysian (Bahasa Melayu)"},
    {"ne", 0x0061, "Nepali (\xe0\xa4\xa8\xe0\xa5\x87\xe0\xa4\xaa\xe0\xa4\xbe\xe0\xa4\xb2\xe0\xa5\x80)"},
    {"no", 0x0414, "Norwegian (Norsk)"},
    {"nn", 0x0814, "Norwegian Neo-Norwegian (Norsk nynorsk)"},
    {"fa", 0x0029, "Persian (\xd9\x81\xd8\xa7\xd8\xb1\xd8\xb3\xdb\x8c)"},
    {"pl", 0x0015, "Polish (Polski)"},
    {"br", 0x0416, "Portuguese - Brazil (Portugu\xc3\xaas)"},
    {"pt", 0x0016, "Portuguese - Portugal (Portugu\xc3\xaas)"},
    {"pa", 0x0046, "Punjabi (\xe0\xa8\xaa\xe0\xa9\xb0\xe0\xa8\x9c\xe0\xa8\xbe\xe0\xa8\xac\xe0\xa9\x80)"},
    {"ro", 0x0018, "Romanian (Rom\xc3\xa2n\xc4\x83)"},
    {"ru", 0x0019, "Russian (\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9)"},
    {"sat", kNoLangId, "Santali (\xe1\xb1\xa5\xe1\xb1\x9f\xe1\xb1\xb1\xe1\xb1\x9b\xe1\xb1\x9f\xe1\xb1\xb2\xe1\xb1\xa4)"},
    {"sr-rs", 0x0c1a, "Serbian (Cyrillic)"},
    {"sp-rs", 0x081a, "Serbian (Latin)"},
    {"sn", kNoLangId, "Shona (Shona)"},
    {"si", 0x005b, "Sinhala (\xe0\xb7\x83\xe0\xb7\x92\xe0\xb6\x82\xe0\xb7\x84\xe0\xb6\xbd)"},
    {"sk", 0x001b, "Slovak (Sloven\xc4\x8dina)"},
    {"sl", 0x0024, "Slovenian (Sloven\xc5\xa1\xc4\x8dina)"},
    {"es", 0x000a, "Spanish (Espa\xc3\xb1ol)"},
    {"sv", 0x001d, "Swedish (Svenska)"},
    {"tl", 0x0064, "Tagalog (Tagalog)"},
    {"ta", 0x0049, "Tamil (\xe0\xae\xa4\xe0\xae\xae\xe0\xae\xbf\xe0\xae\xb4\xe0\xaf\x8d)"},
    {"th", 0x001e, "Thai (\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0\xb8\xb2\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2)"},
    {"tr", 0x001f, "Turkish (T\xc3\xbcrk\xc3\xa7""e)"},
    {"uk", 0x0022, "Ukrainian (\xd0\xa3\xd0\xba\xd1\x80\xd0\xb0\xd1\x97\xd0\xbd\xd1\x81\xd1\x8c\xd0\xba\xd0\xb0)"},
    {"uz", 0x0043, "Uzbek (O'zbek)"},
    {"vn", 0x002a, "Vietnamese (Vi\xe1\xbb\x87t Nam)"},
    {"cy", 0x0052, "Welsh (Cymraeg)"},
};
// The fallback reads kLangs[0] unchecked, so that row must exist and must stay English.
static_assert(dimof(kLangs) >= 1, "English first");

// Codes spelled exactly as in kLangs, since IsLangRtl compares the strings; a new right-to-left
// row needs its code here too.
static const char* const kRtlLangs[] = {"ar", "he", "ku", "fa"};

int GetLangsCount() {
    return (int)dimof(kLangs);
}

// The -1 of GetLangIndex is accepted and gives null, which IsValidLangCode relies on.
const char* GetLangCodeByIndex(int idx) {
    return idx >= 0 && idx < GetLangsCount() ? kLangs[idx].code : nullptr;
}

const char* GetLangNameByIndex(int idx) {
    return idx >= 0 && idx < GetLangsCount() ? kLangs[idx].name : nullptr;
}

// A row without a Windows id gives kNoLangId (0xffff), which is not the 0 of an index outside the
// table.
LANGID GetLangIdByIndex(int idx) {
    return idx >= 0 && idx < GetLangsCount() ? kLangs[idx].langId : 0;
}

int GetLangIndex(const char* code) {
    // A null code ends the loop before its first comparison, so it counts as unknown.
    for (int i = 0; code && i < GetLangsCount(); i++) {
        if (str::Eq(code, kLangs[i].code)) {
            return i;
        }
    }
    return -1;
}

// An unknown code passes through as -1 and comes out as null. The result is the table's string, so
// it stays valid after the argument is freed.
const char* IsValidLangCode(const char* code) {
    return GetLangCodeByIndex(GetLangIndex(code));
}

bool IsLangRtl(int idx) {
    const char* code = GetLangCodeByIndex(idx);
    for (const char* rtl : kRtlLangs) {
        if (str::Eq(code, rtl)) {
            return true;
        }
    }
    return false;
}

// The exact pass must finish before the primary one starts: 0x141a is Bosnian, but its low 10 bits
// are 0x01a, the Croatian row.
const char* LangCodeFromLangId(LANGID langId) {
    for (auto& lang : kLangs) {
        if (lang.langId != kNoLangId && lang.langId == langId) {
            return lang.code;
        }
    }
    // Drops the region: 0x0407 becomes 0x0007 and finds "de", while 0x0816 becomes 0x0016 and
    // finds "pt".
    LANGID primary = langId & kPrimaryLangMask;
    for (auto& lang : kLangs) {
        // Only rows that hold a bare primary id can match here; a region without a row of its own,
        // such as 0x0c04, becomes 0x0004, finds none and ends at English.
        if (lang.langId != kNoLangId && lang.langId == primary) {
            return lang.code;
        }
    }
    return kLangs[0].code;
}

// Never null, as the lookup ends at row 0 when Windows reports a language the table lacks.
const char* GetDefaultLangCode() {
    return LangCodeFromLangId(GetUserDefaultUILanguage());
}
