/*
 * Builds small databases in memory and checks that PdbReader returns their records or refuses a
 * damaged record table. The same three-record file serves as the good case and as the base for the
 * damaged ones. The last test covers how property lists and tables look up values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engines/PdbReader.h"
#include "engines/PropertyList.h"
#include "PdbBuilder.h"

// The table takes 78 + 3 * 8 = 102 bytes, so the records start at 102, 106 and 110 and the file
// ends at 113.
static std::string ThreeRecordPdb() {
    return BuildPdb("TEXtREAd", {"zero", "one!", "two"});
}

TEST(PdbReader, ReadsHeaderAndRecords) {
    std::string file = ThreeRecordPdb();
    PdbReader* r = PdbReader::CreateFromData(HeapCopy(file));
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->GetDbType(), "TEXtREAd");
    EXPECT_STREQ(r->name, "test database");
    EXPECT_EQ(GetPdbDocType(r->GetDbType()), PdbDocType::PalmDoc);
    ASSERT_EQ(r->GetRecordCount(), 3u);
    const char* expected[] = {"zero", "one!", "two"}; // the last record runs to the end
    for (size_t i = 0; i < 3; i++) {
        ByteSlice rec = r->GetRecord(i);
        EXPECT_EQ(std::string((const char*)rec.d, rec.size), expected[i]);
    }
    delete r;
    EXPECT_EQ(GetPdbDocType("BOOKMOBI"), PdbDocType::Mobipocket);
    EXPECT_EQ(GetPdbDocType("TEXtTlDc"), PdbDocType::TealDoc);
    EXPECT_EQ(GetPdbDocType("DataPlkr"), PdbDocType::Plucker);
    EXPECT_EQ(GetPdbDocType("BOOKMOBX"), PdbDocType::Unknown);
}

TEST(PdbReader, RefusesBadRecordTables) {
    // offsets of the three records are at 78, 86 and 94
    struct Case {
        const char* what;
        // Changes the file in place, and may resize or replace it. Offset 104 for the third
        // record, for example, lies before the second one's 106.
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"no records", [](std::string& f) { f = BuildPdb("TEXtREAd", {}); }},
        {"truncated header", [](std::string& f) { f.resize(70); }},
        {"truncated table", [](std::string& f) { f.resize(90); }},
        {"offset inside the table", [](std::string& f) { PutBE32(f, 78, 80); }},
        {"offset past the end", [](std::string& f) { PutBE32(f, 94, (uint32_t)f.size() + 1); }},
        {"decreasing offsets", [](std::string& f) { PutBE32(f, 94, 104); }},
    };
    for (const Case& c : cases) {
        std::string file = ThreeRecordPdb();
        c.damage(file);
        EXPECT_EQ(PdbReader::CreateFromData(HeapCopy(file)), nullptr) << c.what;
    }
    EXPECT_EQ(PdbReader::CreateFromData(ByteSlice()), nullptr);
}

TEST(PropertyList, KeepsOrReplacesValues) {
    PropertyList props;
    props.Set("title", "A", false);
    props.Set("title", "B", false);
    EXPECT_STREQ(props.Get("title"), "A");
    props.Set("title", "B", true);
    props.Set("author", "C", false);
    EXPECT_STREQ(props.Get("title"), "B");
    EXPECT_EQ(props.Count(), 2);
    // With two properties stored, the second name is found at 2, so the result is not a zero-based
    // property number.
    EXPECT_EQ(props.FindName("author"), 2);
    EXPECT_EQ(props.Get("Title"), nullptr);

    static const char* const kKey = "key";
    // An array has its own address, so this key can match "other" by its text but not by pointer.
    char sameText[] = "other";
    PropertyNameValue table[] = {{"other", "by text"}, {kKey, "by pointer"}, {nullptr, nullptr}};
    EXPECT_STREQ(FindPropertyValue(table, kKey), "by pointer");
    EXPECT_STREQ(FindPropertyValue(table, sameText), "by text");
    // The null pair ends the table, and an absent name must stop there.
    EXPECT_EQ(FindPropertyValue(table, "absent"), nullptr);
}
