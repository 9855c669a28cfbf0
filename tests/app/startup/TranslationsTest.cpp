#include <gtest/gtest.h>

#include <string>

#include "base/StrUtil.h"
#include "core/Translations.h"

// The test program carries its own translations resource
// (translations-test.txt), read through the same resource lookup as the
// viewer's.

TEST(Translations, LanguageSwitchKeepsHandedOutStrings) {
    SetCurrentLangByCode("en");
    const char* open = "Open";
    EXPECT_EQ(GetTranslation(open), open);

    SetCurrentLangByCode("de");
    EXPECT_STREQ(GetCurrentLangCode(), "de");
    const char* de = GetTranslation("Open");
    EXPECT_STREQ(de, "\xc3\x96""ffnen");
    SetCurrentLangByCode("fr");
    const char* fr = GetTranslation("Open");
    EXPECT_STREQ(fr, "Ouvrir");
    // the German text is still there after two changes, and is reused
    SetCurrentLangByCode("en");
    EXPECT_STREQ(de, "\xc3\x96""ffnen");
    SetCurrentLangByCode("de");
    EXPECT_EQ(GetTranslation("Open"), de);
    EXPECT_STREQ(fr, "Ouvrir");
    SetCurrentLangByCode("en");
}

TEST(Translations, EscapesMissingTextsAndLineEnds) {
    SetCurrentLangByCode("de");
    EXPECT_STREQ(GetTranslation("Tab\tand\nlines"), "Tab\tund\nZeilen\r");
    EXPECT_STREQ(GetTranslation("Odd \\ escape"), "Seltsam \\ Zeichen");
    EXPECT_STREQ(GetTranslation("Ends in backslash"), "Endet mit \\");
    EXPECT_STREQ(GetTranslation("CRLF line"), "CRLF-Zeile");
    // the language command stays findable in every language
    EXPECT_STREQ(GetTranslation("Change Language..."), "&Sprache w\xc3\xa4hlen... (Change Language)");
    const char* notThere = "Not in the resource";
    EXPECT_EQ(GetTranslation(notThere), notThere);
    const char* noGerman = "Only English";
    EXPECT_EQ(GetTranslation(noGerman), noGerman);
    EXPECT_EQ(GetTranslation("Last"), std::string("Last"));
    SetCurrentLangByCode("fr");
    EXPECT_STREQ(GetTranslation("Change Language..."), "Changer de langue (Change Language)");
    SetCurrentLangByCode("en");
}

TEST(Translations, UnescapeNeverReadsPastTheText) {
    const struct {
        const char* in;
        size_t len;
        const char* out;
    } cases[] = {
        {"a\\tb", 4, "a\tb"}, {"a\\qb", 4, "a\\b"}, {"\\\\", 2, "\\"},
        {"x\\", 2, "x\\"},
        // a length that ends right after the backslash: the 'n' is not read
        {"x\\n", 2, "x\\"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        char* s = UnescapeTranslation(c.in, c.len);
        EXPECT_STREQ(s, c.out);
        str::Free(s);
    }
}

TEST(Languages, TableAndDefaults) {
    // only the languages translated in full are offered
    EXPECT_EQ(GetLangsCount(), 17);
    EXPECT_STREQ(GetLangCodeByIndex(0), "en");
    EXPECT_STREQ(GetLangCodeByIndex(16), "uk");
    EXPECT_EQ(GetLangCodeByIndex(17), nullptr);
    EXPECT_STREQ(GetLangNameByIndex(GetLangIndex("de")), "German (Deutsch)");
    EXPECT_EQ(IsValidLangCode("DE"), nullptr);
    EXPECT_EQ(IsValidLangCode(nullptr), nullptr);
    // a language not carried in full is no choice: its users get English
    for (const char* code : {"fi", "sr-rs", "ku", "pt"}) {
        EXPECT_EQ(IsValidLangCode(code), nullptr) << code;
    }

    EXPECT_STREQ(LangCodeFromLangId(0x0c07), "de");   // German (Austria): primary language
    EXPECT_STREQ(LangCodeFromLangId(0x0c04), "en");   // Chinese (Hong Kong): no match
    EXPECT_STREQ(LangCodeFromLangId(0x0804), "cn");   // exact
    EXPECT_STREQ(LangCodeFromLangId(0x0416), "br");   // exact
    EXPECT_STREQ(LangCodeFromLangId(0x040b), "en");   // Finnish: not offered
    EXPECT_STREQ(LangCodeFromLangId(0xffff), "en");
    EXPECT_NE(IsValidLangCode(GetDefaultLangCode()), nullptr);

    for (const char* code : {"ar", "he"}) {
        SetCurrentLangByCode(code);
        EXPECT_TRUE(IsCurrLangRtl()) << code;
    }
    SetCurrentLangByCode("no-such-language");
    EXPECT_STREQ(GetCurrentLangCode(), "en");
    EXPECT_FALSE(IsCurrLangRtl());
}
