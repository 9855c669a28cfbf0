// The search-filter pipe server driven in process: metadata and page texts
// of a generated document, and requests it must refuse.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include "PipeHarness.h"
#include "app/pipes/IFilterPipe.h"
#include "app/pipes/PipeIo.h"

namespace {

// The status starts at 99, which no test expects, so a reply that was never read cannot pass for
// status 0 or 1. The other fields mean something only when ok is true.
struct FilterReply {
    bool ok = false;
    u32 status = 99, pageCount = 0;
    std::string author, title, date;
    std::vector<std::wstring> pages;
};

bool GetString(PipeHarness& h, std::string* s) {
    u32 len = 0;
    // The length is checked before GetBytes resizes the string to it, so a wrong length ends the
    // read at once: 4095 is the longest string accepted.
    return h.GetU32(&len) && len < 4096 && h.GetBytes(len, s);
}

FilterReply AskFilter(u32 fileType, const std::string& data) {
    PipeHarness h(RunIFilterPipeServer);
    FilterReply r;
    if (!h.Connected()) {
        return r;
    }
    h.PutU32(kFilterRequestMagic);
    h.PutU32(1);
    h.PutU32(fileType);
    h.PutU32((u32)data.size());
    h.PutBytes(data);
    h.Send();
    u32 magic = 0;
    // The reads follow the order of the fields on the pipe, and the chain stops at the first
    // failure, so nothing later is read from the wrong position.
    r.ok = h.GetU32(&magic) && magic == kFilterReplyMagic && h.GetU32(&r.status) && h.GetU32(&r.pageCount) &&
           GetString(h, &r.author) && GetString(h, &r.title) && GetString(h, &r.date);
    for (u32 i = 0; r.ok && i < r.pageCount; i++) {
        u32 len = 0;
        std::string bytes;
        // Page lengths count bytes, and a Windows wchar_t takes two: 10 bytes make 5 characters,
        // and an odd length fails the reply.
        r.ok = h.GetU32(&len) && len % 2 == 0 && h.GetBytes(len, &bytes);
        r.pages.push_back(std::wstring((const wchar_t*)bytes.data(), len / 2));
    }
    // Bytes left over after the last page make the reply fail too. This read waits until the
    // server closes its end.
    r.ok = r.ok && h.AtEnd();
    return r;
}

// pdf with an incremental update that adds an Info dictionary
std::string WithInfo(const std::string& pdf) {
    size_t sizePos = pdf.rfind("/Size ");
    size_t startxref = pdf.rfind("startxref\n");
    if (sizePos == std::string::npos || startxref == std::string::npos) {
        return {};
    }
    // /Size is one more than the highest object number, so it is the first free one: with /Size 6
    // the new object becomes 6 and the new trailer says /Size 7.
    int objNo = atoi(pdf.c_str() + sizePos + 6);
    long prevXref = atol(pdf.c_str() + startxref + 10);
    std::string out = pdf;
    size_t objOffset = out.size();
    out += std::to_string(objNo) +
           " 0 obj\n<< /Author (Ann Writer) /Subject (Pipes and Filters) /ModDate (D:20260102030405Z) >>\nendobj\n";
    size_t xref = out.size();
    char entry[32];
    // A cross-reference entry must be exactly 20 bytes, line end included, hence the padded offset
    // and the space before the newline.
    snprintf(entry, sizeof(entry), "%010zu 00000 n \n", objOffset);
    out += "xref\n" + std::to_string(objNo) + " 1\n" + entry;
    // /Prev leads to the older table, through which the unchanged objects are still found. /Root
    // has to name the catalog again, and this expects it to be object 1.
    out += "trailer\n<< /Size " + std::to_string(objNo + 1) + " /Root 1 0 R /Info " + std::to_string(objNo) +
           " 0 R /Prev " + std::to_string(prevXref) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace

TEST(IFilterPipe, SendsPropertiesAndEveryPagesText) {
    std::string pdf = WithInfo(MakeLandscapePdf({{"First line", "Second line"}, {}, {"Last page"}}));
    ASSERT_FALSE(pdf.empty());
    FilterReply r = AskFilter(1, pdf);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.author, "Ann Writer");
    // no title: the subject stands in
    EXPECT_EQ(r.title, "Pipes and Filters");
    EXPECT_FALSE(r.date.empty());
    ASSERT_EQ(r.pageCount, 3u);
    ASSERT_EQ(r.pages.size(), 3u);
    EXPECT_NE(r.pages[0].find(L"First line\r\nSecond line"), std::wstring::npos);
    // no bare "\n" anywhere
    for (size_t i = 0; i < r.pages[0].size(); i++) {
        if (r.pages[0][i] == L'\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(r.pages[0][i - 1], L'\r');
        }
    }
    EXPECT_TRUE(r.pages[1].empty());
    EXPECT_NE(r.pages[2].find(L"Last page"), std::wstring::npos);
}

TEST(IFilterPipe, AnswersStatus1WithoutEngine) {
    // A well-formed request that cannot be served still gets a complete reply with empty strings,
    // unlike the malformed headers in the next test.
    for (u32 fileType : {2u, 0u, 77u}) {
        FilterReply r = AskFilter(fileType, "PK\x03\x04 not an archive");
        ASSERT_TRUE(r.ok) << fileType;
        EXPECT_EQ(r.status, 1u);
        EXPECT_EQ(r.pageCount, 0u);
        EXPECT_EQ(r.author, "");
        EXPECT_EQ(r.title, "");
        EXPECT_EQ(r.date, "");
    }
    FilterReply garbage = AskFilter(1, "not a pdf at all");
    ASSERT_TRUE(garbage.ok);
    EXPECT_EQ(garbage.status, 1u);
}

TEST(IFilterPipe, RefusesBadRequestsWithoutReply) {
    struct Case {
        const char* what;
        u32 magic, version, dataSize;
    } cases[] = {
        {"wrong magic", 0x12345678, 1, 10},
        {"wrong version", kFilterRequestMagic, 2, 10},
        {"no data", kFilterRequestMagic, 1, 0},
        {"above 100 MiB", kFilterRequestMagic, 1, kMaxPipeDataSize + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipeHarness h(RunIFilterPipeServer);
        ASSERT_TRUE(h.Connected());
        h.PutU32(c.magic);
        h.PutU32(c.version);
        h.PutU32(1);
        h.PutU32(c.dataSize);
        h.Send();
        // No file data follows the header, even where it declares 10 bytes. A server that went on
        // to wait for them would leave this read blocked.
        EXPECT_TRUE(h.AtEnd());
    }
}
