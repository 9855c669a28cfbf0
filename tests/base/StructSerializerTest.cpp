/*
 * Checks that records described by field tables can be read from settings text, written back and
 * freed. The Sample structs are plain data; the FieldInfo and StructInfo tables give their
 * offsets, kinds, defaults and key names, and the serializer works from those alone. Read and
 * Write wrap the two directions and reset the temp allocator after use, and FreeStruct with the
 * same table ends a record's life. Further tests cover unknown keys carried over from a previous
 * text, values a field cannot take, the two ways to write a list, and text with broken brackets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Colors.h"
#include "base/StructSerializer.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "ReportWatch.h"

namespace {

struct SampleQuad {
    int A;
    int B;
    int C;
    int D;
};

struct SampleItem {
    char* Name;
    int Count;
};

// colorParsed has no row in gSubFields, so it has no key in the text; it still counts in the
// sizeof given to the table.
struct SampleSub {
    bool Flag;
    char* Color;
    ParsedColor colorParsed;
};

struct SampleRec {
    bool B;
    int I;
    float F;
    char* S;
    SampleSub Sub;
    SmallArray<SampleItem*>* Items;
    SmallArray<char*>* Strs;
    SmallArray<int>* Ints;
    SmallArray<float>* Floats;
    SampleQuad Quad;
};

// The third value of a row is the default, so a Quad without any text is 1 2 3 4.
const FieldInfo gQuadFields[] = {
    {offsetof(SampleQuad, A), SettingType::Int, 1},
    {offsetof(SampleQuad, B), SettingType::Int, 2},
    {offsetof(SampleQuad, C), SettingType::Int, 3},
    {offsetof(SampleQuad, D), SettingType::Int, 4},
};
// Names are separated by a NUL and matched to the rows by position. A row added, removed or moved
// needs the same change in the name list and in the count, or the keys shift to other fields.
const StructInfo gQuadInfo = {sizeof(SampleQuad), 4, gQuadFields, "A\0B\0C\0D"};

const FieldInfo gItemFields[] = {
    {offsetof(SampleItem, Name), SettingType::String, 0},
    {offsetof(SampleItem, Count), SettingType::Int, 5},
};
const StructInfo gItemInfo = {sizeof(SampleItem), 2, gItemFields, "Name\0Count"};

const FieldInfo gSubFields[] = {
    {offsetof(SampleSub, Flag), SettingType::Bool, 1},
    {offsetof(SampleSub, Color), SettingType::Color, (intptr_t) "#123456"},
};
const StructInfo gSubInfo = {sizeof(SampleSub), 2, gSubFields, "Flag\0Color"};

// The meaning of the third value depends on the kind: a number for Int, a text for Float and
// Color, another table for Struct, Array and Compact. Comment rows have no storage, hence
// kNoFieldOffset. Ints and Floats differ on purpose: 0 means no default, while "" is an empty one,
// and this decides whether an empty list gets a line.
const FieldInfo gRecFields[] = {
    {kNoFieldOffset, SettingType::Comment, (intptr_t) "sample"},
    {offsetof(SampleRec, B), SettingType::Bool, 0},
    {offsetof(SampleRec, I), SettingType::Int, 7},
    {offsetof(SampleRec, F), SettingType::Float, (intptr_t) "1.5"},
    {offsetof(SampleRec, S), SettingType::String, 0},
    {offsetof(SampleRec, Sub), SettingType::Struct, (intptr_t)&gSubInfo},
    {offsetof(SampleRec, Items), SettingType::Array, (intptr_t)&gItemInfo},
    {offsetof(SampleRec, Strs), SettingType::StringArray, 0},
    {offsetof(SampleRec, Ints), SettingType::IntArray, 0},
    {offsetof(SampleRec, Floats), SettingType::FloatArray, (intptr_t) ""},
    {offsetof(SampleRec, Quad), SettingType::Compact, (intptr_t)&gQuadInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
};
// The two Comment rows need a place in the name list as well, so the list starts with an empty
// name and ends with one. That gives 12 names for 12 rows.
const StructInfo gRecInfo = {sizeof(SampleRec), 12, gRecFields, "\0B\0I\0F\0S\0Sub\0Items\0Strs\0Ints\0Floats\0Quad\0"};

// Without rec a new record is made, which the caller releases with FreeStruct; with rec the text
// is applied to that record. The temp allocator is reset before returning, so a record may not
// point into temp memory.
SampleRec* Read(const char* text, SampleRec* rec = nullptr) {
    SampleRec* res = DeserializeStructT<SampleRec>(&gRecInfo, text, rec);
    ResetTempAllocator();
    return res;
}

// The bytes are copied by size before free, since the caller of SerializeStruct owns the buffer.
// The result starts with the UTF-8 byte order mark, which is why expected texts begin with EF BB
// BF.
std::string Write(const SampleRec* rec, const char* prev = nullptr, const FieldCountLimit* limit = nullptr) {
    ByteSlice d = SerializeStruct(&gRecInfo, rec, prev, limit);
    std::string res((const char*)d.d, d.size);
    free(d.d);
    ResetTempAllocator();
    return res;
}

// Reading a null text gives an item with its defaults, which are then replaced. The name is
// duplicated because the record it joins releases its strings in FreeStruct, so a literal must not
// be stored.
SampleItem* NewItem(const char* name, int count) {
    SampleItem* item = DeserializeStructT<SampleItem>(&gItemInfo, nullptr);
    item->Name = str::Dup(name);
    item->Count = count;
    return item;
}

} // namespace

TEST(StructSerializer, NewRecordHasDefaultsAndArrays) {
    SampleRec* rec = Read(nullptr);
    EXPECT_FALSE(rec->B);
    EXPECT_EQ(rec->I, 7);
    EXPECT_FLOAT_EQ(rec->F, 1.5f);
    EXPECT_EQ(rec->S, nullptr);
    EXPECT_TRUE(rec->Sub.Flag);
    EXPECT_STREQ(rec->Sub.Color, "#123456");
    ASSERT_NE(rec->Items, nullptr);
    ASSERT_NE(rec->Strs, nullptr);
    ASSERT_NE(rec->Ints, nullptr);
    ASSERT_NE(rec->Floats, nullptr);
    // The lengths are unsigned, so a sum of 0 means that all four lists are empty.
    EXPECT_EQ(rec->Items->len + rec->Strs->len + rec->Ints->len + rec->Floats->len, 0u);
    // One digit per field: 1 + 2 * 10 + 3 * 100 + 4 * 1000 = 4321, so two swapped fields would
    // show.
    EXPECT_EQ(rec->Quad.A + rec->Quad.B * 10 + rec->Quad.C * 100 + rec->Quad.D * 1000, 4321);

    // an empty int list without default drops its line; a float list with "" keeps it
    std::string text = Write(rec);
    // S is null and Strs is empty without a default, so they have no line either. The blank line
    // at the end comes from the last Comment row, which has no text.
    EXPECT_EQ(text,
              "\xEF\xBB\xBF# sample\r\nB = false\r\nI = 7\r\nF = 1.5\r\nSub [\r\n\tFlag = true\r\n\tColor = #123456\r\n]\r\n"
              "Items [\r\n]\r\nFloats = \r\nQuad = 1 2 3 4\r\n\r\n");
    FreeStruct(&gRecInfo, rec);
}

TEST(StructSerializer, TextToRecordToTextIsStable) {
    SampleRec* rec = Read(nullptr);
    rec->B = true;
    rec->F = 0.25f;
    // A leading blank and a dollar sign both need escaping: unmarked, the blank could not be told
    // from the space after the equals sign.
    rec->S = str::Dup(" a$");
    rec->Items->Append(NewItem("one", 1));
    rec->Items->Append(NewItem("two words", 2));
    for (const char* s : {"", "a b", "say \"hi\"", "plain"}) {
        rec->Strs->Append(str::Dup(s));
    }
    rec->Ints->Append(-3);
    rec->Ints->Append(4);
    rec->Floats->Append(2.5f);
    std::string text = Write(rec);
    EXPECT_NE(text.find("\r\nS = $ a$$\r\n"), std::string::npos) << text;
    // A word is quoted only when it has to be: when empty, or when it holds a blank or a quote.
    // Quotes inside are doubled, and "plain" stays bare.
    EXPECT_NE(text.find("\r\nStrs = \"\" \"a b\" \"say \"\"hi\"\"\" plain\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Items [\r\n\t[\r\n\t\tName = one\r\n\t\tCount = 1\r\n\t]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nInts = -3 4\r\n"), std::string::npos);

    SampleRec* back = Read(text.c_str());
    EXPECT_TRUE(back->B);
    EXPECT_FLOAT_EQ(back->F, 0.25f);
    EXPECT_STREQ(back->S, " a$");
    ASSERT_EQ(back->Items->len, 2u);
    EXPECT_STREQ(back->Items->els[1]->Name, "two words");
    EXPECT_EQ(back->Items->els[1]->Count, 2);
    ASSERT_EQ(back->Strs->len, 4u);
    EXPECT_STREQ(back->Strs->els[0], "");
    EXPECT_STREQ(back->Strs->els[1], "a b");
    EXPECT_STREQ(back->Strs->els[2], "say \"hi\"");
    // Comparing the second text with the first covers every field at once, including those not
    // checked one by one above.
    EXPECT_EQ(Write(back), text);
    FreeStruct(&gRecInfo, rec);
    FreeStruct(&gRecInfo, back);
}

TEST(StructSerializer, UnknownKeysStayAtTheEndOfTheirRecord) {
    const char* prev =
        "Unknown = top\n"
        "I = 1\n"
        "I = second\n"
        "Sub [\n Extra = x\n Nested [\n y = 1\n ]\n]\n"
        "Items [\n [\n Lost = 1\n ]\n]\n";
    SampleRec* rec = Read(prev);
    std::string text = Write(rec, prev);
    // Unknown keys of Sub follow its last known field, inside its block. The nested block is kept
    // whole, but its indentation is written anew with tabs.
    EXPECT_NE(text.find("\tColor = #123456\r\n\tExtra = x\r\n\tNested [\r\n\t\ty = 1\r\n\t]\r\n]\r\n"), std::string::npos)
        << text;
    // after the last field of the top record, in their old order
    EXPECT_NE(text.find("Quad = 1 2 3 4\r\n\r\nUnknown = top\r\nI = second\r\n"), std::string::npos) << text;
    // Elements of a list are the exception: an unknown key inside one is not carried over.
    EXPECT_EQ(text.find("Lost"), std::string::npos);
    FreeStruct(&gRecInfo, rec);
}

TEST(StructSerializer, BothArrayForms) {
    // A list can be one block with an unnamed block per element, or a named block per element. An
    // empty block adds no element, not one made of defaults.
    struct Case {
        const char* text;
        size_t count;
    } cases[] = {
        {"Items [\n[\nName = a\n]\n[\nName = b\n]\n]\n", 2},
        {"Items [\nName = a\n]\nItems [\nName = b\n]\n", 2},
        {"Items [\n]\n", 0},
    };
    for (const Case& c : cases) {
        SampleRec* rec = Read(c.text);
        // This has to be an ASSERT, since the lines below index into the list.
        ASSERT_EQ(rec->Items->len, c.count) << c.text;
        if (c.count == 2) {
            EXPECT_STREQ(rec->Items->els[0]->Name, "a");
            EXPECT_STREQ(rec->Items->els[1]->Name, "b");
            EXPECT_EQ(rec->Items->els[1]->Count, 5); // default
        }
        FreeStruct(&gRecInfo, rec);
    }
}

TEST(StructSerializer, ValuesOfEveryKind) {
    // Case does not matter and a number other than 0 is true. The word must end after "true":
    // "True extra" counts, "truex" does not.
    struct BoolCase {
        const char* text;
        bool value;
    } bools[] = {{"true", true}, {"YES", true}, {"True extra", true}, {"1", true}, {"2", true},
                 {"truex", false}, {"no", false}, {"0", false}, {"", false}};
    for (const BoolCase& c : bools) {
        std::string text = std::string("B = ") + c.text;
        SampleRec* rec = Read(text.c_str());
        EXPECT_EQ(rec->B, c.value) << c.text;
        FreeStruct(&gRecInfo, rec);
    }

    SampleRec* rec = Read("Quad = 9 8\nInts = 1 3\nFloats = 0.5 2\nI = 12\nF = 2.5");
    EXPECT_EQ(rec->Quad.A, 9);
    EXPECT_EQ(rec->Quad.B, 8);
    EXPECT_EQ(rec->Quad.C, 3); // missing values take their defaults
    EXPECT_EQ(rec->Quad.D, 4);
    ASSERT_EQ(rec->Ints->len, 2u);
    EXPECT_EQ(rec->Ints->els[1], 3);
    ASSERT_EQ(rec->Floats->len, 2u);
    EXPECT_FLOAT_EQ(rec->Floats->els[0], 0.5f);
    EXPECT_EQ(rec->I, 12);

    // an existing record changes only where the text has keys; a float
    // that does not parse takes its default, not the old value
    Read("F = not a number\nS = new", rec);
    EXPECT_FLOAT_EQ(rec->F, 1.5f);
    EXPECT_STREQ(rec->S, "new");
    EXPECT_EQ(rec->Quad.A, 9);
    EXPECT_EQ(rec->Ints->len, 2u);
    FreeStruct(&gRecInfo, rec);
}

// A value its field cannot take gives the default, never a number made of
// part of it, and is named with the blocks it is in; what a field takes
// is not named.
TEST(StructSerializer, ValuesAFieldCannotTakeGiveTheDefaultAndAreNamed) {
    // DeserializeStructT is called directly because Read has no way to pass a report. Flag = no
    // and the float 1e3 are valid and must stay out of it.
    SettingsReadReport report;
    SampleRec* rec = DeserializeStructT<SampleRec>(
        &gRecInfo,
        "B = ture\nI = 12abc\nF = x\nInts = 1 x 3\nQuad = 9 eight\nSub [\nFlag = no\nColor = #12345z\n]\n"
        "Items [\n[\nCount = many\n]\n]\nFloats = 0.5 1e3\nS = anything\n",
        nullptr, &report);
    EXPECT_FALSE(rec->B);
    // 12 would be the number made of the leading part; the default 7 shows that the whole value
    // was refused.
    EXPECT_EQ(rec->I, 7);
    EXPECT_FLOAT_EQ(rec->F, 1.5f);
    // One bad word refuses the whole list, so the valid 1 and 3 are dropped too.
    EXPECT_EQ(rec->Ints->len, 0u);
    // Quad is refused as a whole as well: A is 1 and not 9. This differs from a value that is
    // merely too short, where the numbers present are kept.
    EXPECT_EQ(rec->Quad.A, 1);
    EXPECT_EQ(rec->Quad.B, 2);
    EXPECT_FALSE(rec->Sub.Flag);
    EXPECT_STREQ(rec->Sub.Color, "#123456");
    ASSERT_EQ(rec->Items->len, 1u);
    EXPECT_EQ(rec->Items->els[0]->Count, 5);
    EXPECT_EQ(rec->Floats->len, 2u);
    std::string named;
    // Names and values alternate, the name at i and its value at i + 1. The condition on i + 1
    // keeps the loop from reading past an odd end.
    for (int i = 0; i + 1 < report.invalidValues.Size(); i += 2) {
        named += std::string(report.invalidValues[i]) + "=" + report.invalidValues[i + 1] + ";";
    }
    // The order is that of the field table, not of the text: Ints and Quad stand before Sub in the
    // text but come last here.
    EXPECT_EQ(named, "B=ture;I=12abc;F=x;Sub.Color=#12345z;Items.Count=many;Ints=1 x 3;Quad=9 eight;");
    FreeStruct(&gRecInfo, rec);
    ResetTempAllocator();
}

// Every block of a list's name gives elements; one written twice the same
// is read once.
TEST(StructSerializer, AListIsReadFromEveryBlockOfItsName) {
    SampleRec* rec = Read("Items [\n[\nName = a\n]\n]\nI = 3\nItems [\n[\nName = b\n]\n[\nName = a\n]\n]\n"
                          "Items [\nName = c\n]\n");
    // Four elements are written and three remain: the second "a" equals the first, both having the
    // default Count. The blocks need not be adjacent, and the two forms can be mixed.
    ASSERT_EQ(rec->Items->len, 3u);
    EXPECT_STREQ(rec->Items->els[0]->Name, "a");
    EXPECT_STREQ(rec->Items->els[1]->Name, "b");
    EXPECT_STREQ(rec->Items->els[2]->Name, "c");
    EXPECT_EQ(rec->I, 3);
    FreeStruct(&gRecInfo, rec);
}

TEST(StructSerializer, FieldCountLimitAppliesOnlyToThatCall) {
    SampleRec* rec = Read(nullptr);
    // Comment rows count towards the limit, so 3 covers the comment, B and I.
    FieldCountLimit limit{&gRecInfo, 3};
    EXPECT_EQ(Write(rec, nullptr, &limit), "\xEF\xBB\xBF# sample\r\nB = false\r\nI = 7\r\n");
    // the limit names another table: nothing changes
    FieldCountLimit other{&gItemInfo, 1};
    EXPECT_EQ(Write(rec, nullptr, &other), Write(rec));
    EXPECT_EQ(gRecInfo.fieldCount, 12);
    FreeStruct(&gRecInfo, rec);
}

// Words of a text list: a quoted word may hold blanks, two quotes in it
// stand for one, and a quote left open runs to the end of the text.
TEST(StructSerializer, StringListWords) {
    // In the third case the text ends in three quotes: the first two stand for one quote in the
    // word and the last closes it, which gives say "hi".
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {" \t a  b ", {"a", "b"}},
        {"\"\" \"x y\" \"say \"\"hi\"\"\"", {"", "x y", "say \"hi\""}},
        {"a \"open end", {"a", "open end"}},
    };
    for (const Case& c : cases) {
        auto* list = new SmallArray<char*>();
        ParseStringList(list, c.text);
        std::vector<std::string> got;
        for (char* w : *list) {
            got.push_back(w);
        }
        EXPECT_EQ(got, c.words) << c.text;
        FreeStringList(list);
    }
}

// A sub-record only given its defaults: never read from a text, never
// written, and a block of its name in the previous text is kept as unknown.
TEST(StructSerializer, DefaultsOnlyIsNeitherReadNorWritten) {
    struct Inner {
        int k;
    };
    struct Outer {
        Inner d;
        int x;
    };
    static const FieldInfo innerFields[] = {{offsetof(Inner, k), SettingType::Int, 3}};
    static const StructInfo innerInfo = {sizeof(Inner), 1, innerFields, "K\0"};
    static const FieldInfo outerFields[] = {{offsetof(Outer, d), SettingType::DefaultsOnly, (intptr_t)&innerInfo},
                                            {offsetof(Outer, x), SettingType::Int, 0}};
    static const StructInfo outerInfo = {sizeof(Outer), 2, outerFields, "D\0X\0"};
    const char* text = "D [\n K = 9\n]\nX = 1\n";
    // DeserializeStruct returns an untyped pointer, so the cast must name the struct that
    // outerInfo describes.
    auto* rec = (Outer*)DeserializeStruct(&outerInfo, text, nullptr);
    // The text says K = 9, yet the field holds its default 3.
    EXPECT_EQ(rec->d.k, 3);
    EXPECT_EQ(rec->x, 1);
    ByteSlice d = SerializeStruct(&outerInfo, rec, text);
    // The block D comes from the previous text, which is why it shows 9 and not the 3 in the
    // record, and why it stands after X.
    EXPECT_EQ(std::string((const char*)d.d, d.size), "\xEF\xBB\xBFX = 1\r\nD [\r\n\tK = 9\r\n]\r\n");
    free(d.d);
    FreeStruct(&outerInfo, rec);
    ResetTempAllocator();
}

TEST(StructSerializer, BadTablesAreReported) {
    const FieldInfo badFields[] = {{0, SettingType::Int, 0}, {4, SettingType::Int, 0}};
    // A key containing an equals sign could not be read back, so that field is reported once and
    // left out while the next one is still written. The size 8 and the offsets 0 and 4 match an
    // array of two 4-byte ints.
    const StructInfo badInfo = {8, 2, badFields, "a=b\0ok"};
    int rec[2] = {1, 2};
    ReportWatch watch;
    ByteSlice d = SerializeStruct(&badInfo, rec, nullptr);
    EXPECT_EQ(std::string((const char*)d.d, d.size), "\xEF\xBB\xBFok = 2\r\n");
    EXPECT_EQ(watch.Count(), 1);
    free(d.d);
    ResetTempAllocator();
}

// A text whose brackets are whole is read as it stands, even where a block
// of another version holds a key the tables know; only a damaged text is
// read again by what the tables know.
TEST(StructSerializer, OnlyADamagedTextIsReadByWhatTheTablesKnow) {
    struct Case {
        const char* text;
        bool damaged;
        int i;
        const char* color;
        size_t items;
    } cases[] = {
        {"Future [\nI = 5\n]\nI = 1\n", false, 1, "#123456", 0},
        {"Future [\nI = 5\n", true, 5, "#123456", 0},
        {"Sub [\nColor = #abcdef\nI = 5\nItems [\n[\nName = a\n]\n]\n", true, 5, "#abcdef", 1},
        {"Sub\nColor = #abcdef\n]\nI = 5\n", true, 5, "#abcdef", 0},
        {"Items [\n[\nName = a\n\n[\nName = b\n]\n]\nI = 5\n", true, 5, "#123456", 2},
        {"Items [\n[\nName = a\n]\nName = b\n]\n]\nI = 5\n", true, 5, "#123456", 2},
    };
    for (const Case& c : cases) {
        SettingsReadReport report;
        SampleRec* rec = DeserializeStructT<SampleRec>(&gRecInfo, c.text, nullptr, &report);
        // The reset comes before the checks, so neither the record nor the damaged flag may depend
        // on temp memory.
        ResetTempAllocator();
        EXPECT_EQ(report.text.damaged, c.damaged) << c.text;
        EXPECT_EQ(rec->I, c.i) << c.text;
        EXPECT_STREQ(rec->Sub.Color, c.color) << c.text;
        EXPECT_EQ(rec->Items->len, c.items) << c.text;
        FreeStruct(&gRecInfo, rec);
    }
}
