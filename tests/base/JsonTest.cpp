#include <gtest/gtest.h>

#include <random>
#include <string>
#include <regex>
#include <tuple>
#include <vector>

#include "base/Json.h"
#include "../Mutations.h"

using Strs = std::vector<std::string>;

// records "path=value:type"; stops after stopAfter values (-1: never)
struct RecordingVisitor : json::ValueVisitor {
    Strs seen;
    int stopAfter = -1;
    bool Visit(const char* path, const char* value, json::Type type) override {
        seen.push_back(std::string(path) + "=" + value + ":" + std::to_string((int)type));
        return stopAfter < 0 || (int)seen.size() < stopAfter;
    }
};

TEST(Json, ReportsScalarsWithTheirPaths) {
    struct Case {
        const char* json;
        Strs values;
    } cases[] = {
        {"42", {"=42:1"}},
        {" \"s\" ", {"=s:0"}},
        {"[1, 2]", {"[0]=1:1", "[1]=2:1"}},
        {"{\"a\": [ {\"b\": true}, null ]}", {"/a[0]/b=true:2", "/a[1]=null:3"}},
        {"{\"a/b\":{\"c\":false}}", {"/a/b/c=false:2"}},
        {"{\"authors\":[{\"title\":\"T\"}]}", {"/authors[0]/title=T:0"}},
        {"[[], {}, -0.5e+3, 1.E2, 0]", {"[2]=-0.5e+3:1", "[3]=1.E2:1", "[4]=0:1"}},
        {"\"q\\\"\\\\\\/\\n\\u00e9\\u20AC\"", {"=q\"\\/\n\xC3\xA9\xE2\x82\xAC:0"}},
        {"\"\\ud83d\\ude00\"", {"=\xEF\xBF\xBD\xEF\xBF\xBD:0"}}, // halves of a pair convert alone
        {"\xEF\xBB\xBF{\"k\":\"v\"}\n\t", {"/k=v:0"}},
        // raw control characters and bytes from 0x80 up are copied, not judged
        {"\"a\x01\tb\xC3\xA9\xFF\"", {"=a\x01\tb\xC3\xA9\xFF:0"}},
    };
    for (const Case& c : cases) {
        RecordingVisitor v;
        EXPECT_TRUE(json::Parse(c.json, &v)) << c.json;
        EXPECT_EQ(v.seen, c.values) << c.json;
    }
}

TEST(Json, RejectsInvalidText) {
    const char* invalid[] = {
        "01", "1.", "1e", "-", "-a", "+1", ".5", "1e+", "{} x", "tru", "True", "nul",
        "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\":1,}", "{a:1}", "\"open", "\"\\x\"", "\"\\u12\"",
        "\"\\u0000\"", "", "  ", "\xEF\xBB\xBF\xEF\xBB\xBF" "1", "[1]\xEF\xBB\xBF",
    };
    for (const char* s : invalid) {
        RecordingVisitor v;
        EXPECT_FALSE(json::Parse(s, &v)) << s;
    }
    RecordingVisitor v;
    EXPECT_FALSE(json::Parse("[1, 2, x]", &v));
    EXPECT_EQ(v.seen, (Strs{"[0]=1:1", "[1]=2:1"})); // values before the error were visited
}

TEST(Json, VisitorStopsEarly) {
    RecordingVisitor v;
    v.stopAfter = 1;
    EXPECT_TRUE(json::Parse("[1, {\"a\": 2}, garbage", &v));
    EXPECT_EQ(v.seen, Strs{"[0]=1:1"});
    RecordingVisitor nested;
    nested.stopAfter = 2;
    EXPECT_TRUE(json::Parse("{\"a\":{\"b\":1,\"c\":2,\"d\":3}} trailing", &nested));
    EXPECT_EQ(nested.seen.size(), 2u);
}

// every value with its path, kept apart for the checks of damaged input
struct SoundValues : json::ValueVisitor {
    std::vector<std::tuple<std::string, std::string, json::Type>> values;
    bool Visit(const char* path, const char* value, json::Type type) override {
        values.emplace_back(path, value, type);
        return true;
    }
};

static std::string Nested(int depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

TEST(Json, NestingIsBounded) {
    RecordingVisitor v;
    EXPECT_TRUE(json::Parse(Nested(json::kMaxNesting).c_str(), &v));
    ASSERT_EQ(v.seen.size(), 1u);
    EXPECT_FALSE(json::Parse(Nested(json::kMaxNesting + 1).c_str(), &v));
    // far deeper than any stack would take without the bound
    EXPECT_FALSE(json::Parse(Nested(1000000).c_str(), &v));
    EXPECT_FALSE(json::Parse(std::string(1000000, '{').c_str(), &v));
}

TEST(Json, SurvivesDamagedInput) {
    std::string fixture = "{\"series\":\"S\",\"volume\":3,\"credits\":[{\"person\":\"A \\u00e9\",\"role\":\"W\"}],"
                          "\"tags\":[true,false,null,-1.5e3]}";
    // what a visited value may look like, whatever the damage
    std::regex number("-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?");
    std::mt19937 rng(kMutationSeed);
    int parsed = 0;
    for (int i = 0; i < kMutationsPerFixture; i++) {
        std::string input = MutateInput(fixture, rng);
        SoundValues v;
        parsed += json::Parse(input.c_str(), &v) ? 1 : 0;
        for (const auto& [p, value, type] : v.values) {
            // empty at the top level, else a key ("/...") or an index ("[n]") first
            EXPECT_TRUE(p.empty() || p[0] == '/' || std::regex_search(p, std::regex("^\\[[0-9]+\\]")))
                << p << " in " << input;
            // nothing comes from beyond the text: a value is at most as long as
            // the text, a path at most twice (keys and indexes of every level)
            EXPECT_LE(value.size(), input.size()) << input;
            EXPECT_LE(p.size(), 2 * input.size()) << input;
            switch (type) {
                case json::Type::String:
                    break;
                case json::Type::Number:
                    EXPECT_TRUE(std::regex_match(value, number)) << value << " in " << input;
                    break;
                case json::Type::Bool:
                    EXPECT_TRUE(value == "true" || value == "false") << value;
                    break;
                case json::Type::Null:
                    EXPECT_EQ(value, "null");
                    break;
                default:
                    ADD_FAILURE() << "type " << (int)type << " in " << input;
            }
        }
        ASSERT_TRUE(ProcessHeapsValid()) << input;
    }
    // the damage leaves some inputs valid and makes others invalid
    EXPECT_GT(parsed, 0);
    EXPECT_LT(parsed, kMutationsPerFixture);
}
