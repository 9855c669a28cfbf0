/*
 * Exercises the pull parser, which hands out one token per Next call until it returns null, and
 * the attributes of a token through NextAttr in the same way. Tokens and attributes are pointers
 * with lengths into the source text, so that text must stay alive while they are used. Entities
 * are left undecoded until a separate call resolves them. The last test feeds damaged markup
 * through all of this and checks that no pointer leaves the text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/HtmlPullParser.h"
#include "base/TempAllocator.h"
#include "../Mutations.h"

using Strs = std::vector<std::string>;

// every token as "kind:text" (tags: the name; errors: the error code)
static Strs Tokens(const std::string& html) {
    // Indexed by the token's type, so the order must follow the enum in HtmlToken.
    static const char* const kKinds[] = {"start", "end", "empty", "text", "error"};
    Strs res;
    HtmlPullParser parser(html.data(), html.size());
    for (HtmlToken* t = parser.Next(); t; t = parser.Next()) {
        std::string s = kKinds[t->type];
        s += ':';
        if (t->IsError()) {
            s += std::to_string(t->error);
        } else {
            // For a tag, sLen also spans the attributes, so nLen is used to get the name alone.
            s.append(t->s, t->IsTag() ? t->nLen : t->sLen);
        }
        res.push_back(s);
    }
    return res;
}

// A "<" that opens no tag starts a new text token, so "a < b" comes in two pieces. Blank text
// after the last tag is dropped, but kept between tags. End tags come in source order, matched or
// not. An unclosed construct uses up the rest of the input, while parsing goes on after an end tag
// with a slash.
TEST(HtmlPullParser, Tokens) {
    struct Case {
        const char* html;
        Strs tokens;
    } cases[] = {
        {"<p>a</p>", {"start:p", "text:a", "end:p"}},
        {"<br/><img src=x />", {"empty:br", "empty:img"}},
        {"a < b", {"text:a ", "text:< b"}},
        {"x<<p>", {"text:x", "text:<", "start:p"}},
        {"<p> </p>  \n", {"start:p", "text: ", "end:p"}},
        {"<!-- <p> -->z<!DOCTYPE html><?xml v?>", {"text:z"}},
        {"<!-- never closed", {"error:2"}},
        {"<a href='>'>t</a>", {"start:a", "text:t", "end:a"}},
        {"<a href=\"unclosed>", {"error:2"}},
        {"<p", {"error:2"}},
        {"</p/>x", {"error:3", "text:x"}},
        {"</>y", {"text:y"}},
        {"<![CDATA[ <b> ]]>", {"text: ]]>"}}, // a declaration ends at the first ">"
        {"<p><b>bold</p></b>", {"start:p", "start:b", "text:bold", "end:p", "end:b"}},
        {"<svg:image x=1>", {"start:svg:image"}},
        {"<", {"text:<"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(c.html), c.tokens) << c.html;
    }
}

TEST(HtmlPullParser, TagIdsAndStartPositions) {
    std::string html = "<P>x</p><BR/>";
    HtmlPullParser parser(html.data(), html.size());
    HtmlToken* t = parser.Next();
    EXPECT_EQ(t->tag, Tag_P);
    // StartPos is the "<" of a tag, while s begins at its name. In this text the tag is at 0, the
    // "x" at 3 and the end tag at 4.
    EXPECT_EQ(t->StartPos(), html.data());
    EXPECT_EQ(parser.Next()->StartPos(), html.data() + 3);
    t = parser.Next();
    EXPECT_EQ(t->tag, Tag_P);
    EXPECT_EQ(t->StartPos(), html.data() + 4);
    t = parser.Next();
    EXPECT_EQ(t->tag, Tag_Br);
    EXPECT_TRUE(t->NameIs("br"));
    EXPECT_EQ(parser.Next(), nullptr);
}

static Strs Attrs(const std::string& html) {
    Strs res;
    HtmlPullParser parser(html.data(), html.size());
    // The first token is used without a check, so html must not be empty.
    HtmlToken* t = parser.Next();
    for (AttrInfo* a = t->NextAttr(); a; a = t->NextAttr()) {
        res.push_back(std::string(a->name, a->nameLen) + "=" + std::string(a->val, a->valLen));
    }
    return res;
}

// An attribute without a value gets its name as the value, and blanks around "=" are skipped. The
// unclosed quote makes the whole tag an error token, which yields no attributes.
TEST(HtmlPullParser, Attributes) {
    struct Case {
        const char* html;
        Strs attrs;
    } cases[] = {
        {"<a href=\"x y\" id='q>' n=plain>", {"href=x y", "id=q>", "n=plain"}},
        {"<option selected value = 3>", {"selected=selected", "value=3"}},
        {"<input checked disabled/>", {"checked=checked", "disabled=disabled"}},
        {"<a b= >", {"b="}},
        {"<a b=\"unclosed c=d>", {}},
        {"<a x:lang=en>", {"x:lang=en"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Attrs(c.html), c.attrs) << c.html;
    }

    std::string html = "<a HREF=one xml:id=two>";
    HtmlPullParser parser(html.data(), html.size());
    HtmlToken* t = parser.Next();
    AttrInfo* a = t->GetAttrByName("href");
    ASSERT_TRUE(a);
    // ValIs ignores case, as the name lookup does.
    EXPECT_TRUE(a->ValIs("ONE"));
    // The plain lookup wants the full "xml:id"; the NS form below accepts the part after the
    // prefix.
    EXPECT_EQ(t->GetAttrByName("id"), nullptr);
    a = t->GetAttrByNameNS("id");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->ValIs("two"));
}

// What is not recognised stays as written: unknown names, names in the wrong case, a capital X in
// a numeric reference and a lone "&".
TEST(HtmlPullParser, EntitiesDecode) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a&lt;b", "a<b"},
        {"&amp;&#65;&#x42", "&AB"},
        {"&#233;t&eacute;", "\xC3\xA9t\xC3\xA9"},
        {"&unknown; &#X41; &", "&unknown; &#X41; &"},
        {"&Amp;", "&Amp;"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        // numbers that are no character become U+FFFD
        {"&#-5;|&#x110000;|&#0;|&#xD800;|&#99999999999;", "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ResolveHtmlEntitiesTemp(c.in, strlen(c.in)), c.out) << c.in;
    }
    const char* noAmp = "no references";
    // Without an "&" the input pointer itself comes back, so a caller must compare the two before
    // freeing the result.
    EXPECT_EQ(ResolveHtmlEntitiesAlloc(noAmp, noAmp + strlen(noAmp), nullptr), noAmp);

    int rune = 0;
    const char* s = "gt;rest";
    // The text begins after the "&", and the result points past the ";", here 3 characters on.
    EXPECT_EQ(ResolveHtmlEntity(s, strlen(s), &rune), s + 3);
    EXPECT_EQ(rune, '>');
    EXPECT_EQ(HtmlEntityNameToRuneW(L"eacute", 6), 0xE9);
    // A known name with one more letter must not match by its beginning.
    EXPECT_EQ(HtmlEntityNameToRuneW(L"thetasymx", 9), -1);
    ResetTempAllocator();
}

// Pulls every token and attribute of html, checking that each lies inside
// the text and that resolved entities never grow it; returns the tokens.
static int PullEverything(const std::string& html) {
    // an exact-size copy, so that a read past the end leaves the text
    std::vector<char> copy(html.begin(), html.end());
    const char* begin = copy.data();
    const char* end = begin + copy.size();
    // Compares len with the room left instead of forming s + len, which could itself lie beyond
    // the buffer.
    auto inside = [&](const char* s, size_t len) { return s >= begin && s <= end && len <= (size_t)(end - s); };
    HtmlPullParser parser(begin, copy.size());
    int tokens = 0;
    for (HtmlToken* t = parser.Next(); t; t = parser.Next()) {
        tokens++;
        EXPECT_TRUE(t->type >= HtmlToken::StartTag && t->type <= HtmlToken::Error) << html;
        if (t->IsError()) {
            EXPECT_TRUE(t->error == HtmlToken::UnclosedConstruct || t->error == HtmlToken::EndTagWithSlash) << html;
            // The checks below read s and sLen, which an error token is not expected to fill.
            continue;
        }
        EXPECT_TRUE(inside(t->s, t->sLen)) << html;
        if (t->IsTag()) {
            EXPECT_LE(t->nLen, t->sLen) << html;
        }
        for (AttrInfo* a = t->NextAttr(); a; a = t->NextAttr()) {
            EXPECT_TRUE(inside(a->name, a->nameLen)) << html;
            EXPECT_TRUE(inside(a->val, a->valLen)) << html;
            char* val = ResolveHtmlEntitiesTemp(a->val, a->valLen);
            // Holds for the replacement character too: "&#0;" takes 4 characters and U+FFFD takes
            // 3 bytes in UTF-8.
            EXPECT_LE(strlen(val), a->valLen) << html;
        }
        if (t->IsText()) {
            char* text = ResolveHtmlEntitiesTemp(t->s, t->sLen);
            EXPECT_LE(strlen(text), t->sLen) << html;
        }
    }
    return tokens;
}

TEST(HtmlPullParser, SurvivesDamagedInput) {
    std::string fixture =
        "<?xml version='1.0'?><!DOCTYPE x><html><body class=\"a\" id=b x><p>t&amp;&#65;&#x42;</p><!-- c -->"
        "<br/><a href='h'>l</a></body></html>";
    // Seven tags, two texts and two more end tags make 11; the XML header, doctype and comment
    // give no token.
    EXPECT_EQ(PullEverything(fixture), 11);
    std::mt19937 rng(kMutationSeed);
    for (int i = 0; i < kMutationsPerFixture; i++) {
        std::string input = MutateInput(fixture, rng);
        int tokens = PullEverything(input);
        // never more tokens than characters
        EXPECT_LE(tokens, (int)input.size() + 1) << input;
        // Frees the strings decoded in this round, so that they do not pile up over the whole run.
        ResetTempAllocator();
        ASSERT_TRUE(ProcessHeapsValid()) << input;
    }
}
