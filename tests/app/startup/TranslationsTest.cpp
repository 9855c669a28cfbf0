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
    // every language of the table, English first, then by English name, as
    // the language dialog lists them
    ASSERT_EQ(GetLangsCount(), 73);
    EXPECT_STREQ(GetLangCodeByIndex(0), "en");
    EXPECT_EQ(GetLangCodeByIndex(GetLangsCount()), nullptr);
    for (int i = 2; i < GetLangsCount(); i++) {
        EXPECT_LT(_stricmp(GetLangNameByIndex(i - 1), GetLangNameByIndex(i)), 0) << GetLangNameByIndex(i);
    }
    EXPECT_STREQ(GetLangNameByIndex(GetLangIndex("de")), "German (Deutsch)");
    EXPECT_EQ(IsValidLangCode("DE"), nullptr);
    EXPECT_EQ(IsValidLangCode(nullptr), nullptr);
    EXPECT_EQ(IsValidLangCode("xx"), nullptr);

    EXPECT_STREQ(LangCodeFromLangId(0x0c07), "de");   // German (Austria): primary language
    EXPECT_STREQ(LangCodeFromLangId(0x0c04), "en");   // Chinese (Hong Kong): no match
    EXPECT_STREQ(LangCodeFromLangId(0x0804), "cn");   // exact
    EXPECT_STREQ(LangCodeFromLangId(0x0416), "br");   // exact
    EXPECT_STREQ(LangCodeFromLangId(0x0814), "nn");   // exact before the primary language's "no"
    EXPECT_STREQ(LangCodeFromLangId(0xffff), "en");
    EXPECT_NE(IsValidLangCode(GetDefaultLangCode()), nullptr);

    // right to left: Arabic, Hebrew, Kurdish and Persian, no other
    for (int i = 0; i < GetLangsCount(); i++) {
        const char* code = GetLangCodeByIndex(i);
        SetCurrentLangByCode(code);
        bool rtl = str::Eq(code, "ar") || str::Eq(code, "he") || str::Eq(code, "ku") || str::Eq(code, "fa");
        EXPECT_EQ(rtl, IsCurrLangRtl()) << code;
    }
    SetCurrentLangByCode("no-such-language");
    EXPECT_STREQ(GetCurrentLangCode(), "en");
    EXPECT_FALSE(IsCurrLangRtl());
}
