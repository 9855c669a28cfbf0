// The engine dump and the render to files through the dump program itself
// (engine_dump.exe, beside this one), read back from its output and files;
// and where destinations lead, as the dump writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ImageDecoding.h"
#include "base/StrConv.h"
#include "engines/EngineDump.h"

#include "../TestFixtures.h"
#include "../base/ReportWatch.h"
#include "../base/ChildProcess.h"
#include "../base/HelperPrograms.h"
#include "../base/TempFolder.h"
#include "GeneratedPdfEngine.h"

namespace {

constexpr DWORD kDumpExitTimeoutMs = 120 * 1000;

// Two 200 x 200 pages with roman labels, a title to escape, an outline of
// an item and an open chapter with a section, and on page 1 Helvetica text,
// a link to a place on page 2 and one to a web address.
std::string MakeDumpPdf() {
    std::vector<std::string> objs;
    objs.push_back("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /PageLabels << /Nums [0 << /S /r >>] >> >>");
    objs.push_back("<< /Type /Pages /Kids [9 0 R 11 0 R] /Count 2 >>");
    objs.push_back("<< /Type /Outlines /First 4 0 R /Last 5 0 R /Count 3 >>");
    objs.push_back("<< /Title (Intro) /Parent 3 0 R /Next 5 0 R /Dest [9 0 R /XYZ 0 200 0] >>");
    objs.push_back("<< /Title (Chapter) /Parent 3 0 R /Prev 4 0 R /First 6 0 R /Last 6 0 R /Count 1 "
                   "/Dest [11 0 R /Fit] >>");
    objs.push_back("<< /Title (Section) /Parent 5 0 R /Dest [11 0 R /XYZ 0 100 0] >>");
    objs.push_back("<< /Title (Tom & Jerry) /Author (a > \"b\") /Creator (a > b) /Subject (It's) >>");
    objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string links = "/Annots [<< /Type /Annot /Subtype /Link /Rect [10 150 60 170] /Border [0 0 0] "
                        "/Dest [11 0 R /XYZ 0 100 0] >> << /Type /Annot /Subtype /Link /Rect [10 110 60 130] "
                        "/Border [0 0 0] /A << /S /URI /URI (https://example.com/?a=1&b=2) >> >>]";
    std::string text = "BT /F1 12 Tf 20 40 Td (Hello dump) Tj ET";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 8 0 R >> >> "
                   "/Contents 10 0 R " + links + " >>");
    objs.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    std::string text2 = "BT /F1 12 Tf 20 40 Td (Second) Tj ET";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 8 0 R >> >> "
                   "/Contents 12 0 R >>");
    objs.push_back("<< /Length " + std::to_string(text2.size()) + " >>\nstream\n" + text2 + "\nendstream");
    std::string pdf = AssemblePdf(objs);
    // the trailer is after the cross-reference table: no offset moves
    size_t root = pdf.rfind("/Root 1 0 R");
    pdf.insert(root, "/Info 7 0 R ");
    return pdf;
}

struct DumpRun {
    DWORD exitCode = (DWORD)-1;
    // standard output and standard error together
    std::string out;
};

// engine_dump.exe with args, to its end, in dir
DumpRun RunDump(const TempFolder& dir, const std::wstring& args) {
    DumpRun res;
    std::wstring outPath = dir.dir + L"\\dump-output.txt";
    res.exitCode = RunWithOutputToFile(HelperProgramPath(L"engine_dump.exe"), args, outPath, kDumpExitTimeoutMs,
                                       dir.dir.c_str());
    // standard output is in text mode: each "\n" reads back as "\r\n"
    for (char c : ReadWholeFile(outPath.c_str())) {
        if (c != '\r') {
            res.out += c;
        }
    }
    return res;
}

std::wstring Quoted(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

// the file's bytes decoded from the lower-case hex of a thumbnail element
std::string FromHex(const std::string& hex) {
    std::string res;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        res += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    }
    return res;
}

int LittleEndian16(const std::string& s, size_t at) {
    return (u8)s[at] | ((u8)s[at + 1] << 8);
}

bool IsTgaFile(const std::string& s) {
    static const char kFooter[] = "TRUEVISION-XFILE.";
    return s.size() > 26 && s.compare(s.size() - 18, 17, kFooter) == 0;
}

} // namespace

TEST(EngineDump, WritesPropertiesOutlineLabelsAndLinks) {
    TempFolder dir;
    std::wstring pdf = dir.dir + L"\\dump.pdf";
    ASSERT_TRUE(WritePdf(ToUtf8Temp(pdf.c_str()), MakeDumpPdf()));
    DumpRun run = RunDump(dir, Quoted(pdf));
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    const std::string& out = run.out;
    std::string expected[] = {
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<EngineDump>\n\t<Properties\n",
        "\t\tTitle=\"Tom &amp; Jerry\"\n",
        "\t\tAuthor=\"a &gt; &quot;b&quot;\"\n",
        // no '<', '&' or '"': the text stays as it is
        "\t\tCreator=\"a > b\"\n",
        "\t\tSubject=\"It's\"\n",
        "\t/>\n\t<TocTree>\n",
        "\t\t<Item Title=\"Intro\" Page=\"1\" TargetName=\"Intro\" />\n",
        "\t\t<Item Title=\"Chapter\" Page=\"2\" TargetName=\"Chapter\" Expanded=\"yes\">\n"
        "\t\t\t<Item Title=\"Section\" Page=\"2\" TargetName=\"Section\" />\n"
        "\t\t</Item>\n"
        "\t</TocTree>\n",
        "\t<Page Number=\"1\"\n\t\tLabel=\"i\"\n\t\tMediaBox=\"0 0 200 200\"\n",
        "\t<Page Number=\"2\"\n\t\tLabel=\"ii\"\n",
        "\t\t\t\tLinkType=\"launchURL\"\n\t\t\t\tLinkTarget=\"https://example.com/?a=1&amp;b=2\"\n",
        "</EngineDump>\n",
    };
    for (const std::string& e : expected) {
        EXPECT_NE(out.find(e), std::string::npos) << e << "\n---\n" << out;
    }
    // the link into the document: its page and its place there
    const std::string link = "\t\t\t\tLinkType=\"destinationMupdf\"\n\t\t\t\tLinkedPage=\"2\"\n\t\t\t\tLinked";
    size_t at = out.find(link);
    ASSERT_NE(at, std::string::npos) << out;
    std::string place = out.substr(at + link.size(), 6);
    EXPECT_TRUE(place == "Rect=\"" || place == "Point=") << place;
    // the short dump has no font list, page texts or thumbnail
    for (const char* absent : {"<FontList>", "<TextContent>", "<Thumbnail", "ImageFileDPI"}) {
        EXPECT_EQ(out.find(absent), std::string::npos) << absent;
    }
}

TEST(EngineDump, FullDumpAddsFontsTextsAndAThumbnail) {
    TempFolder dir;
    std::wstring pdf = dir.dir + L"\\dump.pdf";
    ASSERT_TRUE(WritePdf(ToUtf8Temp(pdf.c_str()), MakeDumpPdf()));
    DumpRun run = RunDump(dir, Quoted(pdf) + L" -full");
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    const std::string& out = run.out;
    EXPECT_NE(out.find("\t/>\n\t<FontList>\n\t\tHelvetica (Type1; Ansi)\n\t</FontList>\n\t<TocTree>"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\t\t<TextContent>\nHello dump\n\t\t</TextContent>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\t\t<TextContent>\nSecond\n\t\t</TextContent>\n"), std::string::npos) << out;

    const std::string open = "\t<Thumbnail>\n\t\t";
    size_t at = out.find(open);
    ASSERT_NE(at, std::string::npos) << out;
    at += open.size();
    size_t end = out.find("\n\t</Thumbnail>\n</EngineDump>\n", at);
    ASSERT_NE(end, std::string::npos) << out.substr(at, 200);
    std::string tga = FromHex(out.substr(at, end - at));
    ASSERT_TRUE(IsTgaFile(tga));
    // a square page fitted into 128 x 128 pixels
    EXPECT_EQ(LittleEndian16(tga, 12), 128);
    EXPECT_EQ(LittleEndian16(tga, 14), 128);
}

TEST(EngineDump, AnImageCollectionTellsItsFileDpi) {
    TempFolder dir;
    DumpRun run = RunDump(dir, Quoted(ToWStrTemp(FixturePath("img\\red.png").c_str())));
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_NE(run.out.find("\t\tImageFileDPI=\"96\"\n\t/>\n"), std::string::npos) << run.out;
}

TEST(EngineDump, TellsWhatTheDocumentDenies) {
    TempFolder dir;
    DumpRun run = RunDump(dir, Quoted(ToWStrTemp(FixturePath("restricted.pdf").c_str())));
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_NE(run.out.find("\t\tPrintingAllowed=\"no\"\n\t\tCopyingTextAllowed=\"no\"\n\t/>\n"), std::string::npos)
        << run.out;
    run = RunDump(dir, Quoted(ToWStrTemp(FixturePath("engine.pdf").c_str())));
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_EQ(run.out.find("Allowed="), std::string::npos) << run.out;
}

// An outline item without a title and a page whose label is empty: an
// empty text writes no attribute at all.
TEST(EngineDump, AnEmptyTextLeavesItsAttributeOut) {
    std::vector<std::string> objs;
    objs.push_back("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R "
                   "/PageLabels << /Nums [0 << /P () >> 1 << /S /D >>] >> >>");
    objs.push_back("<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>");
    objs.push_back("<< /Type /Outlines /First 4 0 R /Last 4 0 R /Count 1 >>");
    objs.push_back("<< /Title () /Parent 3 0 R /Dest [6 0 R /Fit] >>");
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    TempFolder dir;
    std::wstring pdf = dir.dir + L"\\empty.pdf";
    ASSERT_TRUE(WritePdf(ToUtf8Temp(pdf.c_str()), AssemblePdf(objs)));
    DumpRun run = RunDump(dir, Quoted(pdf));
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    for (const char* present : {"\t\t<Item Page=\"2\"", "\t<Page Number=\"1\"\n\t\tMediaBox=",
                                "\t<Page Number=\"2\"\n\t\tLabel=\"1\"\n"}) {
        EXPECT_NE(run.out.find(present), std::string::npos) << present << "\n---\n" << run.out;
    }
    EXPECT_EQ(run.out.find("=\"\""), std::string::npos) << run.out;
}

// A call without a path is reported under the condition's name.
TEST(EngineDump, RenderingWithoutAPathIsReported) {
    EngineMupdf* engine = OpenGenerated("nopath.pdf", {""});
    ASSERT_NE(engine, nullptr);
    ReportWatch reports;
    EXPECT_FALSE(RenderDocumentToFiles(engine, nullptr, 1.f, true));
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.Last(), "!path");
    engine->Release();
}

// Each name's file kind is the one its end asks for; a pattern with other
// '%' than one page number and doubled ones is refused.
TEST(EngineDump, RendersPagesToFilesOfTheKindTheirNameAsks) {
    TempFolder dir;
    std::wstring pdf = dir.dir + L"\\dump.pdf";
    ASSERT_TRUE(WritePdf(ToUtf8Temp(pdf.c_str()), MakeDumpPdf()));
    struct Case {
        const wchar_t* pattern;
        std::vector<const wchar_t*> files;
        const char* magic;
    } cases[] = {
        {L"page-%d.png", {L"page-1.png", L"page-2.png"}, "\x89PNG\r\n"},
        {L"page-%03d.bmp", {L"page-001.bmp", L"page-002.bmp"}, "BM"},
        {L"100%%-%d.tga", {L"100%-1.tga", L"100%-2.tga"}, nullptr},
        {L"out-%d.txt", {L"out-0.txt"}, "\xEF\xBB\xBFHello dump\r\nSecond\r\n"},
    };
    for (const Case& c : cases) {
        DumpRun run = RunDump(dir, Quoted(pdf) + L" -render " + Quoted(dir.dir + L"\\" + c.pattern));
        EXPECT_EQ(run.exitCode, 0u) << run.out;
        for (const wchar_t* name : c.files) {
            std::string bytes = ReadWholeFile((dir.dir + L"\\" + name).c_str());
            ASSERT_FALSE(bytes.empty()) << ToUtf8Temp(name);
            if (c.magic) {
                EXPECT_EQ(bytes.compare(0, strlen(c.magic), c.magic), 0) << ToUtf8Temp(name);
            } else {
                EXPECT_TRUE(IsTgaFile(bytes)) << ToUtf8Temp(name);
            }
        }
    }
    // a PNG written is one the system reads back, of the page's size
    std::wstring png = dir.dir + L"\\page-1.png";
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    {
        Gdiplus::Bitmap bmp(png.c_str());
        EXPECT_EQ(bmp.GetWidth(), 200u);
        EXPECT_EQ(bmp.GetHeight(), 200u);
    }
    Gdiplus::GdiplusShutdown(token);

    for (const wchar_t* bad : {L"a%d-%d.png", L"a%s.png", L"a%0d.png"}) {
        DumpRun run = RunDump(dir, Quoted(pdf) + L" -render " + Quoted(dir.dir + L"\\" + bad));
        EXPECT_EQ(run.exitCode, 1u) << ToUtf8Temp(bad);
        EXPECT_NE(run.out.find("Error: Render path may contain"), std::string::npos) << run.out;
    }
}

// Where a destination leads, on a 200 x 200 page at zoom 1.
TEST(EngineDump, DestinationsAreWrittenAsNamePointOrRect) {
    EngineMupdf* engine = OpenGenerated("destattr.pdf", {"", ""});
    ASSERT_NE(engine, nullptr);
    struct Case {
        int pageNo;
        RectF rect;
        const char* name;
        const char* attr;
    } cases[] = {
        {1, RectF(10, 20, 0, 0), "Tom & Jerry", "Name=\"Tom &amp; Jerry\""},
        {1, RectF(10, 20, 0, 0), nullptr, "Point=\"10 20\""},
        {2, RectF(10.5f, 20, 30, 40.2f), nullptr, "Rect=\"10 20 31 41\""},
        {2, RectF(kInvalidCoord, 50, kInvalidCoord, kInvalidCoord), nullptr, "Point=\"x 50\""},
        {2, RectF(10, kInvalidCoord, kInvalidCoord, kInvalidCoord), nullptr, nullptr},
        {0, RectF(10, 20, 0, 0), nullptr, nullptr},
        {3, RectF(10, 20, 0, 0), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        PageDestination dest;
        dest.kind = kindDestinationScrollTo;
        dest.pageNo = c.pageNo;
        dest.rect = c.rect;
        dest.name = c.name ? str::Dup(c.name) : nullptr;
        char* attr = DestToAttr(engine, &dest);
        EXPECT_STREQ(attr, c.attr) << c.pageNo << " " << c.rect.x;
        str::Free(attr);
    }
    engine->Release();
}
