/*
 * Checks the lookups that turn HTML names, given as pointer and length, into enum values or
 * character codes. Tag, alignment and CSS names match in any case, whereas entity names must match
 * exactly. A name that is cut short or runs on gives the not-found value, which is -1 for
 * entities.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "base/HtmlLookups.h"

TEST(HtmlLookups, TagsIgnoreCaseAndNeedTheWholeName) {
    struct Case {
        const char* name;
        HtmlTag tag;
    } cases[] = {
        {"DIV", Tag_Div},          {"Div", Tag_Div},           {"div", Tag_Div},
        {"svg:image", Tag_SvgImage}, {"MBP:PAGEBREAK", Tag_MbpPagebreak}, {"a", Tag_A},
        {"video", Tag_Video},      {"div ", Tag_NotFound},     {"di", Tag_NotFound},
        {"mbp:pagebreakx", Tag_NotFound}, {"x", Tag_NotFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindHtmlTag(c.name, strlen(c.name)), c.tag) << c.name;
    }
    // Fixes the numbers themselves, so that reordering the names or adding one ahead of these
    // shows up here.
    EXPECT_EQ(Tag_Div, 15);
    EXPECT_EQ(Tag_SvgImage, 58);
    EXPECT_EQ(Tag_NotFound, 68);
    // length 0 must not read the name
    EXPECT_EQ(FindHtmlTag(nullptr, 0), Tag_NotFound);
}

TEST(HtmlLookups, TagClasses) {
    EXPECT_TRUE(IsTagSelfClosing(Tag_Br));
    EXPECT_TRUE(IsTagSelfClosing(Tag_MbpPagebreak));
    EXPECT_TRUE(IsTagSelfClosing(Tag_Param));
    // An li may go without its end tag, but it can have content, so it does not count as
    // self-closing.
    EXPECT_FALSE(IsTagSelfClosing(Tag_Li));
    EXPECT_FALSE(IsTagSelfClosing(Tag_NotFound));
    EXPECT_TRUE(IsInlineTag(Tag_Span));
    EXPECT_FALSE(IsInlineTag(Tag_Div));
}

// The table sets near misses beside real names: "lt" is found, but "l" and "ltx" are not, and
// "amp" does not stand in for "AMP".
TEST(HtmlLookups, EntitiesAreCaseSensitive) {
    struct Case {
        const char* name;
        int rune;
    } cases[] = {
        {"frac12", 0xBD},     {"sup1", 0xB9},        {"thetasym", 0x3D1},   {"lt", 0x3C},     {"amp", 0x26},
        {"Amp", -1},          {"AMP", -1},           {"lang", 0x2329},      {"rang", 0x232A}, {"apos", 0x27},
        {"napos", 0x149},     {"DownBreve", 0x311},  {"straightphi", 0x3D5}, {"OverBar", 0xAF}, {"UnderBar", 0x332},
        {"varepsilon", 0x3B5}, {"varphi", 0x3C6},   {"DiacriticalDoubleAcute", 0x2DD}, {"l", -1}, {"ltx", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindHtmlEntityRune(c.name, strlen(c.name)), c.rune) << c.name;
    }
}

TEST(HtmlLookups, AlignAndCss) {
    EXPECT_EQ(FindAlignAttr("Right", 5), Align_Right);
    EXPECT_EQ(FindAlignAttr("righ", 4), Align_NotFound);
    EXPECT_EQ(FindAlignAttr("JUSTIFY", 7), Align_Justify);
    EXPECT_EQ(FindCssProp("FONT-FAMILY", 11), Css_FontFamily);
    EXPECT_EQ(Css_FontFamily, 3);
    // The trailing dash must count: this is neither "margin" nor one of the longer names that
    // begin this way.
    EXPECT_EQ(FindCssProp("margin-", 7), Css_NotFound);
    EXPECT_EQ(Css_NotFound, 28);
    EXPECT_EQ(FindCssProp("word-wrap", 9), Css_WordWrap);
}
