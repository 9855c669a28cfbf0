/*
 * Tests the two text decompressors of Mobipocket and PalmDoc books on their own, then MobiDoc,
 * which picks one by the compression number in record 0. The books are built in memory: a header
 * record, then text records, then images or decoding tables, and the numbers in the header say
 * where each group starts. Decoders report failure by returning false, MobiDoc by returning null.
 * Because such files come from anywhere, many cases are malformed, and the last test damages whole
 * books at random while checking the size of the output and the state of the heap.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/TempAllocator.h"
#include "engines/HuffDicDecoder.h"
#include "engines/MobiDoc.h"
#include "engines/PalmDocLz77.h"
#include "../Mutations.h"
#include "PdbBuilder.h"

using Strs = std::vector<std::string>;

// Returns null for a refused book; otherwise the caller deletes the document.
static MobiDoc* LoadMobi(const std::string& file) {
    return MobiDoc::CreateFromData(HeapCopy(file), nullptr);
}

static std::string Text(const MobiDoc* doc) {
    ByteSlice d = doc->GetHtmlData();
    return std::string((const char*)d.d, d.size);
}

// A missing image becomes a string of its own, so that it can be compared like the others and
// shows up readably in a failure.
static std::string SliceStr(const ByteSlice* d) {
    return d ? std::string((const char*)d->d, d->size) : std::string("<null>");
}

// A back reference is two bytes: with the top two bits dropped, the low three bits plus 3 are the
// length and the rest is the distance. 80 0B gives distance 1 and length 3 + 3 = 6, so one A
// becomes seven. A byte from C0 up stands for a blank and the byte with its top bit cleared, and
// 01 to 08 announce that many literal bytes.
TEST(PalmDocLz77, DecodesRecords) {
    struct Case {
        std::string in;
        bool ok;
        std::string out;
    } cases[] = {
        {"\x41\x80\x0B", true, "AAAAAAA"}, // 'A', then distance 1, length 6
        {"\xC1", true, " A"},
        {"\x02xy", true, "xy"},
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},
        {"A\x80\x03", false, ""},  // distance 0
        {"A\x80\x11", false, ""},  // distance 2 reaches before the text
        {"\x05" "ab", false, ""},  // a literal run past the end
        {"A\x80", false, ""},      // half a back reference
    };
    for (const Case& c : cases) {
        Str out;
        EXPECT_EQ(palmdoc::Lz77Decompress((const u8*)c.in.data(), c.in.size(), out), c.ok) << c.in;
        // The output of a failed record is not compared, because text decoded before the error may
        // already be in it.
        if (c.ok) {
            EXPECT_EQ(std::string(out.Get(), out.Size()), c.out) << c.in;
        }
    }
    // back references reach into the text of earlier records
    Str text("xyz");
    // 80 18 means distance 3 and length 3. The output is appended to, not replaced, so the
    // reference finds the xyz that was there before the call.
    ASSERT_TRUE(palmdoc::Lz77Decompress((const u8*)"\x80\x18", 2, text));
    EXPECT_STREQ(text.Get(), "xyzxyz");
}

// each text record ends in a multibyte entry ("q\x01": 2 bytes) and one
// trailing entry ("zz\x83": its last byte says 3 bytes)
static std::string WithTrailers(const std::string& payload) {
    // Trailers are taken off from the end: 83 with its top bit cleared says 3 bytes, and then the
    // low two bits of 01, plus one, say 2. If they stayed on, their bytes would be decoded as
    // text.
    return payload + "q\x01" + "zz\x83";
}

// Only the leading signature is real. That is enough, since the kind of an image is told by its
// first bytes.
static const char kPng[] = "\x89PNG\r\n\x1A\n-png-";
static const char kJpeg[] = "\xFF\xD8\xFF\xE0-jpeg-";

// Record 0 is the header, 1 and 2 are text, and images count from record 3, so image n is record n
// + 2. The cover record (EXTH 201) holds an offset that starts at 0: 3 means record 3 + 3 = 6, the
// JPEG, which is image 4. The text length of 14 is that of the decoded text, without trailers.
static std::string MobiBook() {
    MobiHeaderFields f;
    f.textRecords = 2;
    f.textLength = 14;
    f.firstImageRec = 3;
    f.extraFlags = 0x0003;
    f.exth = ExthBlock({ExthRecord(100, "First Author"), ExthRecord(100, "Second Author"), ExthRecord(503, "The Title"),
                        ExthRecord(105, ""), ExthRecord(201, BE32(3))});
    return BuildPdb("BOOKMOBI", {MobiRecord0(f), WithTrailers("Hi \x41\x80\x0B"), WithTrailers(std::string("\xC2\0!", 3)),
                                 kPng, std::string("FLIS\0\0\0\x08", 8), "no image", kJpeg, BE32(0xE98E0D0A), "\xFF\xD8\xFF" " after the end"});
}

TEST(MobiDoc, LoadsTextMetadataAndImages) {
    MobiDoc* doc = LoadMobi(MobiBook());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->docType, PdbDocType::Mobipocket);
    EXPECT_EQ(Text(doc), "Hi AAAAAAA B !"); // the zero byte became a blank
    // Of two author records the first one wins.
    EXPECT_STREQ(doc->GetPropertyTemp("author"), "First Author");
    EXPECT_STREQ(doc->GetPropertyTemp("title"), "The Title");
    // The record is there but empty, and an empty value counts as no property.
    EXPECT_EQ(doc->GetPropertyTemp("subject"), nullptr);
    EXPECT_EQ(SliceStr(doc->GetImage(1)), kPng);
    EXPECT_EQ(SliceStr(doc->GetImage(2)), "<null>"); // FLIS
    EXPECT_EQ(SliceStr(doc->GetImage(3)), "<null>"); // of no known kind
    EXPECT_EQ(SliceStr(doc->GetImage(4)), kJpeg);
    EXPECT_EQ(SliceStr(doc->GetImage(6)), "<null>"); // after the end marker
    // Image numbers start at 1, and with records 3 to 8 the last one is 6, so 0 and 7 lie just
    // outside on either side.
    EXPECT_EQ(SliceStr(doc->GetImage(0)), "<null>");
    EXPECT_EQ(SliceStr(doc->GetImage(7)), "<null>");
    EXPECT_EQ(SliceStr(doc->GetCoverImage()), kJpeg);
    EXPECT_FALSE(doc->HasToc());
    delete doc;
    ResetTempAllocator();
}

// Record 0 is passed in ready-made, so a test can give a header that does not match the records
// following it.
static std::string PalmDocBook(const std::string& rec0, const std::vector<std::string>& texts) {
    std::vector<std::string> records = {rec0};
    records.insert(records.end(), texts.begin(), texts.end());
    return BuildPdb("TEXtREAd", records);
}

TEST(MobiDoc, HeaderChecks) {
    MobiHeaderFields drm;
    drm.drmOffset = 0;
    MobiHeaderFields encrypted;
    std::string encryptedRec0 = MobiRecord0(encrypted);
    // A non-zero number at byte 14 of record 0 marks the text as encrypted, and such a book is
    // refused.
    PutBE16(encryptedRec0, 14, 1);
    // One damaged text record is skipped and the rest is kept, but when two of three fail the book
    // is refused. 80 10 fails because distance 2 reaches back past the single a, and a lone 05
    // because its literal bytes are absent. A DRM book does load, with a blank in place of its
    // text.
    struct Case {
        const char* what;
        std::string file;
        const char* text; // null: refused
    } cases[] = {
        {"PalmDoc without a MOBI header", PalmDocBook(PalmDocHeader(1, 5, 1), {"plain"}), "plain"},
        {"text count equal to the record count", PalmDocBook(PalmDocHeader(1, 5, 2), {"plain"}), "plain"},
        {"Mobipocket without a MOBI header", BuildPdb("BOOKMOBI", {PalmDocHeader(1, 5, 1), "plain"}), nullptr},
        {"record 0 too short for a MOBI header", PalmDocBook(PalmDocHeader(1, 5, 1) + std::string(100, 'x'), {"p"}),
         nullptr},
        {"record 0 shorter than the PalmDoc header", PalmDocBook("short", {"p"}), nullptr},
        {"unknown compression", PalmDocBook(PalmDocHeader(3, 5, 1), {"plain"}), nullptr},
        {"HuffDic without tables", PalmDocBook(PalmDocHeader(17480, 5, 1), {"plain"}), nullptr},
        {"unknown type", BuildPdb("TEXtXXXX", {PalmDocHeader(1, 5, 1), "plain"}), nullptr},
        {"encrypted", BuildPdb("BOOKMOBI", {encryptedRec0, "x"}), nullptr},
        {"DRM", BuildPdb("BOOKMOBI", {MobiRecord0(drm), "\x01x"}), "&nbsp;"},
        {"one of three records fails", PalmDocBook(PalmDocHeader(2, 5, 3), {"a", "\x80\x10", "b"}), "ab"},
        {"two of three records fail", PalmDocBook(PalmDocHeader(2, 5, 3), {"a", "\x80\x10", "\x05"}), nullptr},
    };
    for (const Case& c : cases) {
        MobiDoc* doc = LoadMobi(c.file);
        EXPECT_EQ(doc != nullptr, c.text != nullptr) << c.what;
        if (doc && c.text) {
            EXPECT_EQ(Text(doc), c.text) << c.what;
        }
        delete doc;
    }
    MobiDoc* doc = LoadMobi(BuildPdb("BOOKMOBI", {MobiRecord0(drm), "x"}));
    ASSERT_TRUE(doc);
    // This property is how a caller learns that the blank text stands for a protected book.
    EXPECT_STREQ(doc->GetPropertyTemp("unsupportedFeatures"), "DRM");
    delete doc;
    ResetTempAllocator();
}

// dictionary 0 (entries 0, 1) and dictionary 1 (entries 2, 3) with 1-bit indexes
static HuffDicDecoder* DecoderWith(uint32_t codeLen, const std::vector<std::vector<DictEntry>>& dicts,
                                   std::vector<std::string>& keepAlive) {
    // The records are kept in the caller's vector because their bytes have to outlast this
    // function along with the decoder, which the caller goes on using and deletes.
    keepAlive.push_back(HuffRecord());
    HuffDicDecoder* d = new HuffDicDecoder();
    EXPECT_TRUE(d->SetHuffData((const u8*)keepAlive.back().data(), keepAlive.back().size()));
    // Dictionaries are numbered in the order they are added. With a code length of 1, the lowest
    // bit of an entry number is the index and the rest is the dictionary: entry 3 is index 1 of
    // dictionary 1.
    for (const auto& entries : dicts) {
        keepAlive.push_back(CdicRecord(codeLen, entries));
        EXPECT_TRUE(d->AddCdicData((const u8*)keepAlive.back().data(), keepAlive.back().size()));
    }
    return d;
}

static bool Decode(HuffDicDecoder* d, const std::string& in, std::string* out = nullptr) {
    Str s;
    // The text is handed out on failure too, so a test can check what was written before the
    // decoder gave up.
    bool ok = d->Decompress((const u8*)in.data(), in.size(), s);
    if (out) {
        *out = std::string(s.Get(), s.Size());
    }
    return ok;
}

TEST(HuffDicDecoder, ExpandsNestedEntriesAcrossDictionaries) {
    std::vector<std::string> keep;
    // entry 0 (dictionary 0, index 0) expands to entry 2 (dictionary 1,
    // index 0): the same index in another dictionary is no cycle
    HuffDicDecoder* d = DecoderWith(1, {{{false, std::string(1, HuffCode(2))}, {true, "-"}}, {{true, "ok"}, {true, "!"}}},
                                    keep);
    std::string out;
    // Entry 0 leads to entry 2, "ok"; entry 1 is "-" and entry 3 is "!".
    EXPECT_TRUE(Decode(d, std::string(1, HuffCode(0)) + HuffCode(1) + HuffCode(3), &out));
    EXPECT_EQ(out, "ok-!");
    // 4 shifted right by one bit is 2, and only dictionaries 0 and 1 were added.
    EXPECT_FALSE(Decode(d, std::string(1, HuffCode(4)))); // no dictionary 2
    delete d;
}

TEST(HuffDicDecoder, RefusesHostileTables) {
    std::vector<std::string> keep;
    // an entry that expands to itself, directly or through another
    HuffDicDecoder* cycle = DecoderWith(1, {{{false, std::string(1, HuffCode(1))}, {false, std::string(1, HuffCode(0))}}},
                                        keep);
    EXPECT_FALSE(Decode(cycle, std::string(1, HuffCode(0))));
    delete cycle;

    // chains of distinct entries, each expanding to the next
    auto chain = [&](int length) {
        // Entry i holds the code of entry i + 1, and the last one is plain text. A code length of
        // 7 leaves room for 128 entries, so even the chain of 100 stays within one dictionary.
        std::vector<DictEntry> entries;
        for (int i = 0; i < length; i++) {
            entries.push_back({false, std::string(1, HuffCode(i + 1))});
        }
        entries.push_back({true, "end"});
        return DecoderWith(7, {entries}, keep);
    };
    HuffDicDecoder* shallow = chain(10);
    std::string out;
    EXPECT_TRUE(Decode(shallow, std::string(1, HuffCode(0)), &out));
    EXPECT_EQ(out, "end");
    delete shallow;
    HuffDicDecoder* deep = chain(100);
    // No entry comes up twice here, so a check for cycles alone would let this through; it is the
    // depth of the nesting that gets it refused.
    EXPECT_FALSE(Decode(deep, std::string(1, HuffCode(0))));
    delete deep;

    // each entry expands to the next one twice: 2^60 expansions without a budget
    std::vector<DictEntry> doubling;
    for (int i = 0; i < 60; i++) {
        doubling.push_back({false, std::string(2, HuffCode(i + 1))});
    }
    doubling.push_back({true, "x"});
    HuffDicDecoder* bomb = DecoderWith(7, {doubling}, keep);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Decode(bomb, std::string(1, HuffCode(0))));
    // A refusal that came only after most of the expansions were done would be no protection,
    // hence the time limit beside the result.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    delete bomb;

    // code lengths that would shift by 32 bits or more; 63 to 65 pass the
    // check that the offset table fits (2 << 63 wraps to 0, x86 takes shift
    // counts modulo 64), so only the code-length bound refuses them
    for (uint32_t codeLen : {31u, 32u, 40u, 63u, 64u, 65u, 0xFFFFFFFFu}) {
        std::string cdic = "CDIC" + BE32(16) + BE32(0) + BE32(codeLen) + std::string(64, '\0');
        HuffDicDecoder d;
        EXPECT_FALSE(d.AddCdicData((const u8*)cdic.data(), cdic.size())) << codeLen;
    }
    std::string huff = HuffRecord();
    // DecoderWith shows that the unchanged record is accepted, so this one altered field is what
    // gets it refused.
    PutBE32(huff, 12, 1000);
    HuffDicDecoder d;
    EXPECT_FALSE(d.SetHuffData((const u8*)huff.data(), huff.size()));
    EXPECT_FALSE(d.SetHuffData((const u8*)huff.data(), 1303));
}

TEST(HuffDicDecoder, EntryNumbersBeyondSixteenBitsNameNoDictionary) {
    // every 8-bit code decodes to entry 0x20000 + 255 - code: with 1-bit
    // indexes that is dictionary 0x10000, which must not wrap to dictionary 0
    std::vector<std::string> keep;
    HuffDicDecoder* d = DecoderWith(1, {{{true, "alias"}, {true, "-"}}}, keep);
    for (uint32_t i = 0; i < 256; i++) {
        // The upper 24 bits hold the number from which the code is subtracted, and the low bits
        // hold the code length, 8. HuffCode(0) is 255, so it names entry 0x20000, and a shift by
        // one bit gives dictionary 0x10000. Cut to 16 bits that would be 0, and "alias" would come
        // out.
        d->cacheTable[i] = ((0x20000u + 255) << 8) | 0x80 | 8;
    }
    std::string out;
    EXPECT_FALSE(Decode(d, std::string(1, HuffCode(0)), &out));
    EXPECT_EQ(out, "");
    // the same table with entry numbers that fit still decodes
    for (uint32_t i = 0; i < 256; i++) {
        // Now 255 - 255 = 0 names entry 0 of dictionary 0, which proves that the refusal above
        // came from the entry number and not from the rewritten table.
        d->cacheTable[i] = (255u << 8) | 0x80 | 8;
    }
    EXPECT_TRUE(Decode(d, std::string(1, HuffCode(0)), &out));
    EXPECT_EQ(out, "alias");
    delete d;
}

static std::string HuffDicBook(uint32_t huffRecCount) {
    MobiHeaderFields f;
    f.compression = 17480;
    f.huffRec = 2;
    f.huffRecCount = huffRecCount;
    std::string cdic = CdicRecord(1, {{true, "huff"}, {true, "dic"}});
    std::vector<std::string> records = {MobiRecord0(f), std::string(1, HuffCode(0)) + HuffCode(1), HuffRecord()};
    // huffRecCount includes the HUFF record itself, so the dictionaries start at 1: a count of 2
    // means one dictionary.
    for (uint32_t i = 1; i < huffRecCount && i < 40; i++) {
        records.push_back(cdic);
    }
    return BuildPdb("BOOKMOBI", records);
}

TEST(MobiDoc, HuffDicBooks) {
    MobiDoc* doc = LoadMobi(HuffDicBook(2));
    ASSERT_TRUE(doc);
    // The text record holds the codes of entries 0 and 1, "huff" and "dic".
    EXPECT_EQ(Text(doc), "huffdic");
    delete doc;
    EXPECT_EQ(LoadMobi(HuffDicBook(34)), nullptr); // 33 dictionaries
    // A count of 0 leaves the book without tables, and it is refused because its text cannot be
    // decoded.
    EXPECT_EQ(LoadMobi(HuffDicBook(0)), nullptr);
}

TEST(MobiDoc, TableOfContents) {
    std::string toc = "<ul><li><a filepos=0000000100>Chapter &amp; One</a><ul><li><a href=\"#c2\">Two</a> "
                      "<a>no target</a></ul></ul><blockquote><a href=x></a></blockquote><mbp:pagebreak/>"
                      "<a filepos=1>After</a>";
    std::string guide = "<guide><reference title=x type=\"TOC\" filepos=0000000000 /></guide>";
    std::string text = guide + toc;
    char pos[16];
    snprintf(pos, sizeof(pos), "%010d", (int)guide.size());
    // The offset of the contents depends on the length of the guide, which contains that offset.
    // Ten zeros hold its place and are replaced by exactly ten digits, so guide.size() stays
    // right.
    text.replace(text.find("0000000000"), 10, pos);
    MobiDoc* doc = LoadMobi(PalmDocBook(PalmDocHeader(1, (uint32_t)text.size(), 1), {text}));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->HasToc());
    EXPECT_EQ(doc->tocOffset, guide.size());
    TocRecorder rec;
    EXPECT_TRUE(doc->ParseToc(&rec));
    // Each entry reads text, target and depth, with the depth taken from the nested lists. Targets
    // are passed on as written, whether filepos or href. Links without a target or without text
    // are left out, and the page break ends the contents, so "After" is not among them.
    EXPECT_EQ(rec.entries, (Strs{"Chapter & One|0000000100|1", "Two|#c2|2"}));
    delete doc;
    ResetTempAllocator();
}

TEST(MobiDoc, SurvivesDamagedFiles) {
    // One book per way of decoding: LZ77 with trailers and images, HuffDic with two dictionaries,
    // and a plain PalmDoc book with a reference to a table of contents.
    std::string fixtures[] = {MobiBook(), HuffDicBook(3),
                              PalmDocBook(PalmDocHeader(2, 20, 2), {"Hi \x41\x80\x0B", "<reference type=toc filepos=1>"})};
    std::mt19937 rng(kMutationSeed);
    for (const std::string& fixture : fixtures) {
        int loaded = 0;
        for (int i = 0; i < kMutationsPerFixture; i++) {
            std::string input = MutateInput(fixture, rng);
            MobiDoc* doc = LoadMobi(input);
            if (doc) {
                loaded++;
                // the decoders bound their output by the size of what they read
                std::string text = Text(doc);
                // The limit grows in step with the damaged input, so a few changed bytes cannot
                // turn a small file into a huge text.
                EXPECT_LE(text.size(), kHuffDicOutputPerByte * input.size() + kHuffDicOutputAllowance * 64);
                TocRecorder rec;
                doc->ParseToc(&rec);
                for (const std::string& entry : rec.entries) {
                    // An entry is cut from the book's text, and the 32 leave room for the
                    // separators and depth that the recorder adds.
                    EXPECT_LE(entry.size(), text.size() + 32);
                }
                ByteSlice* cover = doc->GetCoverImage();
                EXPECT_TRUE(!cover || cover->size <= input.size());
                const char* author = doc->GetPropertyTemp("author");
                EXPECT_TRUE(!author || strlen(author) <= 3 * input.size());
                // the book's buffers are still in use: a write past one shows here
                EXPECT_TRUE(ProcessHeapsValid());
            }
            delete doc;
            ResetTempAllocator();
            // Checked again once the document is gone, and as an ASSERT, since results from later
            // rounds on a broken heap would mean nothing.
            ASSERT_TRUE(ProcessHeapsValid());
        }
        // the damage spares some books and ruins others
        EXPECT_GT(loaded, 0);
        // Both bounds are needed: if no book loaded, none of the checks above would have run, and
        // if all did, the damage would be too mild to test the refusals.
        EXPECT_LT(loaded, kMutationsPerFixture);
    }
}
