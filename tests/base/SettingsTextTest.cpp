#include <gtest/gtest.h>

#include <string>

#include "base/SettingsText.h"
#include "base/Str.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"

// the debug text of a parsed tree: what the parser made of the input
static std::string TreeText(const char* input) {
    SettingsNode* root = ParseSettingsText(input);
    char* s = SettingsNodeToText(root);
    std::string res = s ? s : "(null)";
    str::Free(s);
    delete root;
    ResetTempAllocator();
    return res;
}

TEST(SettingsText, InputToTree) {
    struct Case {
        const char* input;
        const char* tree;
    } cases[] = {
        {"", ""},
        {"# comment\n; comment\n   \n", ""},
        {"a=1\nb: 2\nc 3\n", "a = 1\nb = 2\nc = 3\n"},
        {"  key  =  some value \t\r\n", "key = some value\n"},
        {"k = x # not a comment = [y]\n", "k = x # not a comment = [y]\n"},
        {"=v\nalone\n", " = v\nalone = \n"},
        // the first separator on the line splits it, wherever it stands
        {"two words=v\n", "two words = v\n"},
        // a section's name runs to the line's last "]"
        {"[ S]x ]\na = 1\n", "S]x [\n  a = 1\n]\n"},
        // "[" on a following line, after a comment
        {"name\n# comment\n[\nx = 1\n]\n", "name [\n  x = 1\n]\n"},
        // a comment after the opening bracket
        {"blk [ # why\n a = 1\n]", "blk [\n  a = 1\n]\n"},
        // two bracketed groups after one name: two blocks of that name
        {"arr [\n[\na = 1\n]\n[\na = 2\n]\n]\n", "arr [\n   [\n    a = 1\n  ]\n   [\n    a = 2\n  ]\n]\n"},
        {"n [\na = 1\n]\n[\na = 2\n]\n", "n [\n  a = 1\n]\nn [\n  a = 2\n]\n"},
        // a section header inside a block closes it and is read at top level
        {"[Sec]\na = 1\nblk [\nb = 2\n[ Top ]\nc = 3\n",
         "Sec [\n  a = 1\n  blk [\n    b = 2\n  ]\n]\nTop [\n  c = 3\n]\n"},
        {"[]\nx = 1\n]\ny = 2\n", " [\n  x = 1\n]\ny = 2\n"},
        // stray brackets: a top-level "]" is skipped, "name [ ]" and "a [ b" lines are dropped
        {"]\na = 1\nname [ ]\nb = 2\nx [ y\nc]\n", "a = 1\nb = 2\n"},
        {"] z = 1\n", "z = 1\n"},
        // unterminated block ends at the end of the text
        {"b [\n c = 1", "b [\n  c = 1\n]\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TreeText(c.input), c.tree) << "input: " << c.input;
    }
    EXPECT_EQ(ParseSettingsText(nullptr), nullptr);
}

TEST(SettingsText, LookupsByKindCaseAndPosition) {
    SettingsNode* root = ParseSettingsText("Key = 1\nkey [\nx = 2\n]\nKEY = 3\n");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetValue("key"), "1");
    SettingsNode* child = root->GetChild("kEy");
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->GetValue("X"), "2");
    EXPECT_EQ(root->GetChild("x"), nullptr);

    size_t pos = 0;
    EXPECT_STREQ(root->GetValue("key", &pos), "1");
    EXPECT_STREQ(root->GetValue("key", &pos), "3");
    EXPECT_EQ(root->GetValue("key", &pos), nullptr);
    delete root;
    ResetTempAllocator();
}

TEST(SettingsText, UnicodeByteOrderMarks) {
    // UTF-16 LE with its mark: "a=\u00e9\n"
    const char utf16[] = "\xFF\xFE" "a\0=\0\xE9\0\n\0\0";
    SettingsNode* root = ParseSettingsText(utf16);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetValue("a"), "\xC3\xA9");
    delete root;
    root = ParseSettingsText("\xEF\xBB\xBFk = v");
    EXPECT_STREQ(root->GetValue("k"), "v");
    delete root;
    // a mark that starts a later line (two files joined) is no part of the
    // key after it; one inside a value is a character of the value
    root = ParseSettingsText("a = 1\r\n\xEF\xBB\xBFk = v\r\nn = x\xEF\xBB\xBFy\r\nm = \xEF\xBB\xBF\r\n");
    EXPECT_STREQ(root->GetValue("k"), "v");
    EXPECT_STREQ(root->GetValue("n"), "x\xEF\xBB\xBFy");
    EXPECT_STREQ(root->GetValue("m"), "\xEF\xBB\xBF");
    delete root;
    ResetTempAllocator();
}

// A line that is not UTF-8 is read in the system's code page; every other
// line stays as it is, whatever the mark and the line's place.
TEST(SettingsText, ALineOfAnotherEncodingCostsOnlyItself) {
    const char* cafe = "caf\xC3\xA9";
    const char* texts[] = {
        "a = caf\xC3\xA9\nb = pl\xE4in\n",
        "\xEF\xBB\xBF" "a = caf\xC3\xA9\r\nb = pl\xE4in",
        "b = pl\xE4in\na = caf\xC3\xA9",
    };
    for (const char* text : texts) {
        SettingsTextDamage damage;
        SettingsNode* root = ParseSettingsText(text, nullptr, &damage);
        EXPECT_STREQ(root->GetValue("a"), cafe) << text;
        const char* b = root->GetValue("b");
        EXPECT_TRUE(b && str::StartsWith(b, "pl") && b[2] != '\xE4' && str::EndsWith(b, "in")) << text;
        EXPECT_TRUE(damage.reencoded);
        EXPECT_FALSE(damage.dropped);
        delete root;
    }
    SettingsTextDamage damage;
    delete ParseSettingsText("a = caf\xC3\xA9\n", nullptr, &damage);
    EXPECT_FALSE(damage.reencoded);
    ResetTempAllocator();
}

// A schema's text has no sections: a header it does not know keeps the
// lines after it up to an entry the top level knows, as a block of that
// name, and costs nothing; inside a block the schema does not know it ends
// that block, as a header does. Brackets alone on a line cost nothing
// either; a line dropped for its brackets that held text is told.
TEST(SettingsText, WhatASchemaTextLosesToStrayLines) {
    static const auto hasEntry = [](const void*, const char* key, bool isBlock) {
        return isBlock ? str::EqI(key, "Block") : str::EqI(key, "a") || str::EqI(key, "b");
    };
    static const auto blockLevel = [](const void*, const char* key) -> const void* {
        return str::EqI(key, "Block") ? "root" : nullptr;
    };
    SettingsSchema schema{"root", blockLevel, hasEntry};
    struct Case {
        const char* text;
        const char* tree;
        bool damaged;
        bool dropped;
    } cases[] = {
        {"a = 1\n[Policies]\nb = 2\n", "a = 1\nPolicies [\n]\nb = 2\n", false, false},
        {"a = 1\n[Other]\nx = 9\n", "a = 1\nOther [\n  x = 9\n]\n", false, false},
        {"Outer [\nx = 1\n[Other]\ny = 2\n]\nb = 2\n", "Outer [\n  x = 1\n]\nOther [\n  y = 2\n]\nb = 2\n", false,
         false},
        {"]\n ]\na = 1\n", "a = 1\n", true, false},
        {"a = 1\nx [ y\nb = 2\n", "a = 1\nb = 2\n", true, true},
        {"[Block]\nb = 2\n", "Block [\n  b = 2\n]\n", true, false},
    };
    for (const Case& c : cases) {
        SettingsTextDamage damage;
        SettingsNode* root = ParseSettingsText(c.text, &schema, &damage);
        char* tree = SettingsNodeToText(root);
        EXPECT_STREQ(tree, c.tree) << c.text;
        EXPECT_EQ(damage.damaged, c.damaged) << c.text;
        EXPECT_EQ(damage.dropped, c.dropped) << c.text;
        str::Free(tree);
        delete root;
    }
    // without a schema a section takes the lines after it (a policy file)
    EXPECT_EQ(TreeText("[Policies]\nb = 2\n"), "Policies [\n  b = 2\n]\n");
    ResetTempAllocator();
}

TEST(SettingsText, EscapingRoundTripsThroughTheParser) {
    struct Case {
        const char* text;
        const char* escaped; // null: written as it is
    } cases[] = {
        {"plain", nullptr},
        {"", nullptr},
        {"$", "$$"},
        {" ", "$ $"},
        {" a$", "$ a$$"},
        {"a\n", "a$n$"},
        {"\r\n", "$r$n$"},
        {"trail ", "trail $"},
        {"x\ty", nullptr},
        {"$n stays", "$$n stays"},
    };
    for (const Case& c : cases) {
        Str written;
        if (NeedsEscaping(c.text)) {
            AppendEscapedStr(written, c.text);
            EXPECT_STREQ(written.Get(), c.escaped) << c.text;
        } else {
            EXPECT_EQ(c.escaped, nullptr) << c.text;
            written.Append(c.text);
        }
        std::string line = std::string("k = ") + written.Get() + "\r\n";
        SettingsNode* root = ParseSettingsText(line.c_str());
        char* back = UnescapeStr(root->GetValue("k"));
        EXPECT_STREQ(back, c.text);
        str::Free(back);
        delete root;
    }
    ResetTempAllocator();
    // a '$' before another char is kept with it
    char* s = UnescapeStr("a$xb$");
    EXPECT_STREQ(s, "a$xb");
    str::Free(s);
}

// depth of the chain of blocks named "a" below node
static int ChainDepth(const SettingsNode* node) {
    int depth = 0;
    while ((node = node->GetChild("a")) != nullptr) {
        depth++;
    }
    return depth;
}

TEST(SettingsText, DeepNestingIsCutNotOverflowed) {
    constexpr int kLevels = 200000;
    std::string text;
    for (int i = 0; i < kLevels; i++) {
        text += "a [\n";
    }
    text += "deep = 1\n";
    for (int i = 0; i < kLevels; i++) {
        text += "]\n";
    }
    text += "after = 2\n";
    SettingsNode* root = ParseSettingsText(text.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChainDepth(root), kMaxSettingsNesting);
    EXPECT_STREQ(root->GetValue("after"), "2");
    char* debugText = SettingsNodeToText(root);
    EXPECT_EQ(str::Find(debugText, "deep"), nullptr);
    str::Free(debugText);
    delete root;
    ResetTempAllocator();
}

TEST(SettingsText, GarbageAndHugeInputLoadWhatTheyCan) {
    // bytes 1..255 from a fixed sequence: invalid UTF-8, stray brackets, anything
    std::string garbage(4 * 1024 * 1024, ' ');
    u32 seed = 12345;
    for (char& c : garbage) {
        seed = seed * 1103515245 + 12345;
        c = (char)(1 + (seed >> 16) % 255);
    }
    SettingsNode* root = ParseSettingsText(garbage.c_str());
    EXPECT_NE(root, nullptr);
    delete root;
    ResetTempAllocator();

    // more lines than one parse keeps
    std::string lines;
    for (int i = 0; i < kMaxSettingsEntries + 1000; i++) {
        lines += "k=v\n";
    }
    root = ParseSettingsText(lines.c_str());
    EXPECT_EQ(root->entries.len, (size_t)kMaxSettingsEntries);
    delete root;
    ResetTempAllocator();

    std::string blocks;
    for (int i = 0; i < kMaxSettingsBlocks + 10; i++) {
        blocks += "[\n]\n";
    }
    root = ParseSettingsText(blocks.c_str());
    EXPECT_EQ(root->entries.len, (size_t)kMaxSettingsBlocks);
    delete root;
    ResetTempAllocator();
}
