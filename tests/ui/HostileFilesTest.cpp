// Hostile files given to the real Tessary.exe: zip bombs, loops, nesting a
// hundred thousand deep, headers that claim gigapixels, entities that expand
// a billion times. The window answers all through the load and a reader's
// first keys, the file opens or is refused soon, the process never holds
// what a bomb inflates to, and it closes cleanly.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "../TestFixtures.h"
#include "../TypedKeys.h"
#include "../TestWatchdog.h"
#include "../WindowAnswer.h"
#include "../ZippedBytes.h"
#include "../view/PdfMaker.h"
#include "ViewerProcess.h"

namespace {

// a frame that takes longer than this to answer a message is frozen
constexpr DWORD kAnswerMs = kFrozenWindowMs;
// How long a load may go on before the file counts as having no outcome: a
// guard against a load that never ends, far above what a ten-thousand-page
// comic takes on a machine whose cores are shared many times over. A bomb
// read instead of refused shows in the memory peak, not in the time.
constexpr DWORD kOutcomeMs = kUiWaitMs;
// the program itself, the library and a page: far below the bombs
constexpr double kPeakMb = 400;
// the same with a page of 8192 x 8192 (256 MB once decoded) on screen
constexpr double kLargePagePeakMb = 1024;

void PutLE16(std::string& s, unsigned v) {
    s += (char)(v & 0xFF);
    s += (char)(v >> 8 & 0xFF);
}
void PutLE32(std::string& s, unsigned v) {
    PutLE16(s, v & 0xFFFF);
    PutLE16(s, v >> 16);
}

// A zip of one deflated entry of `megabytes` of zeros, made without holding them.
std::string ZipBomb(const char* name, unsigned megabytes) {
    std::string zeros(1 << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string deflated;
    std::string out(1 << 16, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (unsigned i = 0; i <= megabytes; i++) {
        bool last = i == megabytes;
        z.next_in = (Bytef*)zeros.data();
        z.avail_in = last ? 0 : (uInt)zeros.size();
        if (!last) {
            crc = crc32(crc, (const Bytef*)zeros.data(), (uInt)zeros.size());
        }
        do {
            z.next_out = (Bytef*)out.data();
            z.avail_out = (uInt)out.size();
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    unsigned size = megabytes << 20;
    unsigned nameLen = (unsigned)strlen(name);
    std::string local, central, end;
    PutLE32(local, 0x04034B50);
    for (unsigned v : {20u, 0u, 8u, 0u, 0x21u}) {
        PutLE16(local, v);
    }
    for (unsigned v : {(unsigned)crc, (unsigned)deflated.size(), size}) {
        PutLE32(local, v);
    }
    PutLE16(local, nameLen);
    PutLE16(local, 0);
    local += name;
    PutLE32(central, 0x02014B50);
    for (unsigned v : {20u, 20u, 0u, 8u, 0u, 0x21u}) {
        PutLE16(central, v);
    }
    for (unsigned v : {(unsigned)crc, (unsigned)deflated.size(), size}) {
        PutLE32(central, v);
    }
    for (unsigned v : {nameLen, 0u, 0u, 0u, 0u}) {
        PutLE16(central, v);
    }
    PutLE32(central, 0);
    PutLE32(central, 0);
    central += name;
    PutLE32(end, 0x06054B50);
    for (unsigned v : {0u, 0u, 1u, 1u}) {
        PutLE16(end, v);
    }
    PutLE32(end, (unsigned)central.size());
    PutLE32(end, (unsigned)(local.size() + deflated.size()));
    PutLE16(end, 0);
    return local + deflated + central + end;
}

bool WriteFileBytes(const std::wstring& path, const std::string& data) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, data.data(), (DWORD)data.size(), &n, nullptr) && n == data.size();
    if (f != INVALID_HANDLE_VALUE) {
        CloseHandle(f);
    }
    return ok;
}

double PeakPrivateMb(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX pmc = {sizeof(pmc)};
    GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS*)&pmc, sizeof(pmc));
    return pmc.PeakPagefileUsage / 1048576.0;
}

// "refused", "opened", or null while the load goes on
const char* LoadOutcome(const std::string& log) {
    if (log.find("ShowErrorLoading:") != std::string::npos) {
        return "refused";
    }
    bool in = log.find("' into its tab in ") != std::string::npos || log.find("LoadDocumentFinish:") != std::string::npos;
    return in ? "opened" : nullptr;
}

// the keys a reader gives a document just opened, each once the frame took
// the one before
void UseTheDocument(HWND frame, AnswerGauge& gauge, WindowAnswer* slowest) {
    std::vector<std::vector<WORD>> keys = {{VK_NEXT}, {VK_NEXT}, {VK_NEXT}, {VK_NEXT}, {VK_NEXT},
                                           {VK_END},  {VK_CONTROL, VK_HOME}, {VK_CONTROL, VK_ADD}, {VK_CONTROL, 'W'}};
    for (auto& k : keys) {
        SetForegroundWindow(frame);
        Type(k);
        for (int i = 0; i < 5; i++) {
            *slowest = Slower(*slowest, gauge.Ask(frame));
            Sleep(20);
        }
    }
}

// What a hostile file did to the real program, watched from here.
struct HostileRun {
    std::string outcome = "no outcome";
    WindowAnswer slowest;
    double peakMb = 0;
    bool exited = false;
    DWORD exitCode = 1;
    std::string log;
};

// Opens the file with a frame asked every 20 ms until the load ends (at most
// kOutcomeMs), types a reader's keys into an opened document and closes it.
HostileRun RunOn(const std::wstring& path) {
    HostileRun run;
    ViewerProcess viewer(ToUtf8Temp(path.c_str()), {}, L"-log");
    HWND frame = nullptr;
    if (!viewer.started || !PumpUntil([&] { return (frame = FindProcessWindow(viewer.pi.dwProcessId, kFrameClassName)); })) {
        run.outcome = "no frame";
        return run;
    }
    {
        AnswerGauge gauge(frame);
        DWORD start = GetTickCount();
        const char* outcome = nullptr;
        while (!outcome && GetTickCount() - start < kOutcomeMs) {
            run.slowest = Slower(run.slowest, gauge.Ask(frame));
            outcome = LoadOutcome(viewer.ReadLog());
            Sleep(20);
        }
        if (outcome) {
            run.outcome = outcome;
        }
        if (outcome && !strcmp(outcome, "opened")) {
            UseTheDocument(frame, gauge, &run.slowest);
        }
    }
    run.peakMb = PeakPrivateMb(viewer.pi.hProcess);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    run.exited = viewer.WaitForExit(&run.exitCode);
    run.log = viewer.ReadLog();
    return run;
}

std::string Le16(unsigned v) {
    std::string s;
    PutLE16(s, v);
    return s;
}
std::string Le32(unsigned v) {
    std::string s;
    PutLE32(s, v);
    return s;
}

// Three one-pixel grey pages whose last directory leads back to the first.
std::string LoopingTiff() {
    constexpr unsigned kIfdSize = 2 + 6 * 12 + 4;
    std::string tiff = "II*" + std::string(1, '\0') + Le32(8);
    for (unsigned i = 0; i < 3; i++) {
        unsigned at = 8 + i * kIfdSize;
        unsigned pixel = 8 + 3 * kIfdSize + i;
        tiff += Le16(6);
        // width, height, bits per sample, photometric, strip offset, strip byte count
        for (auto [tag, type, value] : {std::tuple{256u, 3u, 1u}, {257u, 3u, 1u}, {258u, 3u, 8u}, {262u, 3u, 1u},
                                        {273u, 4u, pixel}, {279u, 4u, 1u}}) {
            tiff += Le16(tag) + Le16(type) + Le32(1) + (type == 3 ? Le16(value) + Le16(0) : Le32(value));
        }
        tiff += Le32(i < 2 ? at + kIfdSize : 8);
    }
    return tiff + "\x40\x80\xc0";
}

std::string Repeated(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) {
        r += s;
    }
    return r;
}

std::string SpineEpub(int repeats) {
    return Zipped({{"mimetype", "application/epub+zip"},
                   {"META-INF/container.xml",
                    "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:"
                    "container\"><rootfiles><rootfile full-path=\"c.opf\" media-type=\"application/oebps-package+xml\"/>"
                    "</rootfiles></container>"},
                   {"c.opf", "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
                             "<metadata/><manifest><item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
                             "</manifest><spine>" +
                                 Repeated("<itemref idref=\"c1\"/>", repeats) + "</spine></package>"},
                   {"c1.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>One chapter.</p></body></html>"}});
}

std::string DeepXps(int depth) {
    const char* types = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"fdseq\" ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/>"
                        "<Default Extension=\"fdoc\" ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/>"
                        "<Default Extension=\"fpage\" ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/>"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "</Types>";
    return Zipped({{"[Content_Types].xml", types},
                   {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                   "<Relationship Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" "
                                   "Target=\"/FixedDocSeq.fdseq\" Id=\"R0\"/></Relationships>"},
                   {"FixedDocSeq.fdseq", "<FixedDocumentSequence xmlns=\"http://schemas.microsoft.com/xps/2005/06\">"
                                         "<DocumentReference Source=\"/Doc.fdoc\"/></FixedDocumentSequence>"},
                   {"Doc.fdoc", "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><PageContent "
                                "Source=\"/1.fpage\"/></FixedDocument>"},
                   {"1.fpage", "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" Height=\"1056\">" +
                                   Repeated("<Canvas>", depth) + Repeated("</Canvas>", depth) + "</FixedPage>"}});
}

std::string Fb2(const std::string& body, const std::string& doctype = {}) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + doctype +
           "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info><book-title>"
           "Hostile</book-title></title-info></description><body>" +
           body + "</body></FictionBook>";
}

// ten levels of ten times ten lols: 10^10 once expanded
std::string XmlBombFb2() {
    std::string entities = "<!ENTITY a0 \"lol lol lol lol lol lol lol lol lol lol\">";
    for (int i = 1; i < 10; i++) {
        entities += "<!ENTITY a" + std::to_string(i) + " \"" + Repeated("&a" + std::to_string(i - 1) + ";", 10) + "\">";
    }
    return Fb2("<section><p>&a9;</p></section>", "<!DOCTYPE FictionBook [" + entities + "]>");
}

// a lossless WebP header claiming w x h, with no image data
std::string WebpClaiming(unsigned w, unsigned h) {
    unsigned bits = (w - 1) | ((h - 1) << 14);
    std::string body = "\x2f" + Le32(bits) + std::string(8, '\0');
    return "RIFF" + Le32(4 + 8 + (unsigned)body.size()) + "WEBPVP8L" + Le32((unsigned)body.size()) + body;
}

} // namespace

// The kinds the engines were mended for one by one, proven here through the
// real window.
TEST(HostileFilesProcess, EachHostileKindOpensOrIsRefusedWhileTheWindowAnswers) {
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    struct {
        const wchar_t* file;
        std::string bytes;
        const char* outcome;
    } cases[] = {
        {L"looping-directory.tif", LoopingTiff(), "opened"},
        {L"spine-100000.epub", SpineEpub(100000), "opened"},
        {L"claims-16384.webp", WebpClaiming(16384, 16384), "refused"},
        {L"mediabox-1e30.pdf", MakeTextPdf({{"a page a billion billion billion points wide"}}, "/MediaBox [0 0 1e30 1e30]"),
         "opened"},
        {L"nested-100000.pdf", MakeTextPdf({{"an array nested 100,000 deep"}}, "/Deep " + deep), "opened"},
        {L"nested-100000.xps", DeepXps(100000), "opened"},
        {L"nested-100000.fb2", Fb2(Repeated("<section>", 100000) + "<p>deep</p>" + Repeated("</section>", 100000)),
         "refused"},
        {L"xml-bomb.fb2", XmlBombFb2(), "opened"},
    };
    TempFolder tmp;
    for (auto& c : cases) {
        SCOPED_TRACE(ToUtf8Temp(c.file));
        WatchdogCase(ToUtf8Temp(c.file));
        std::wstring path = tmp.dir + L"\\" + c.file;
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        HostileRun run = RunOn(path);
        EXPECT_EQ(run.outcome, c.outcome) << run.log;
        EXPECT_LT(run.slowest.blamedMs, kAnswerMs) << "the frame stopped answering: " << run.slowest.Describe();
        EXPECT_TRUE(run.exited) << run.log;
        EXPECT_EQ(0u, run.exitCode);
    }
}

// A zip bomb's entry is refused unread, never inflated into memory.
TEST(HostileFilesProcess, AZipBombIsRefusedWhileTheWindowAnswers) {
    struct {
        const wchar_t* file;
        const char* entry;
        unsigned megabytes;
    } cases[] = {
        // a book over any real one, under the archive's limit
        {L"bomb.fb2.zip", "book.fb2", 200},
        // a comic page over the largest image the decoders take
        {L"bomb.cbz", "page1.png", 512},
    };
    TempFolder tmp;
    for (auto& c : cases) {
        SCOPED_TRACE(c.entry);
        WatchdogCase(c.entry);
        std::wstring path = tmp.dir + L"\\" + c.file;
        ASSERT_TRUE(WriteFileBytes(path, ZipBomb(c.entry, c.megabytes)));
        HostileRun run = RunOn(path);
        EXPECT_EQ(run.outcome, "refused") << "the load went on for " << kOutcomeMs << " ms or opened; its log:\n"
                                          << run.log;
        EXPECT_LT(run.slowest.blamedMs, kAnswerMs) << "the frame stopped answering: " << run.slowest.Describe();
        EXPECT_LT(run.peakMb, kPeakMb);
        EXPECT_TRUE(run.exited) << run.log;
        EXPECT_EQ(0u, run.exitCode);
    }
}

namespace {

// A comic of n pages, each the same small picture.
std::string ComicOfPages(const std::string& page, int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        char name[32];
        snprintf(name, sizeof(name), "%05d.png", i + 1);
        names.push_back(name);
    }
    std::vector<std::pair<const char*, std::string>> entries;
    for (const std::string& name : names) {
        entries.push_back({name.c_str(), page});
    }
    return Zipped(entries);
}

} // namespace

// Files damaged the ways a collection of real ones was: lengths a help
// file declares past itself, a help file whose index leads to itself, a
// JPEG repeating a scan, comics whose WebP page is huge or claims to be, a
// comic of ten thousand pages. Each is refused or opens in bounded time and
// memory, the frame answering all along; a help file is read on the loading
// thread and a page decoded with no lock the window's thread takes.
TEST(HostileFilesProcess, EachDamagedKindIsRefusedOrOpensWhileTheWindowAnswers) {
    TempFolder tmp;
    std::wstring pages = tmp.dir + L"\\pages-10000.cbz";
    ASSERT_TRUE(WriteFileBytes(pages, ComicOfPages(ReadFixture("img/red.png"), 10000)));
    struct {
        const char* name;
        std::wstring path;
        const char* outcome;
    } cases[] = {
        {"a directory chunk of 2 GB", ToWStrTemp(FixturePath("chm/chunk-2gb.chm").c_str()), "refused"},
        {"a directory of 2^47 bytes", ToWStrTemp(FixturePath("chm/directory-past-end.chm").c_str()), "refused"},
        {"an index chunk leading to itself", ToWStrTemp(FixturePath("chm/self-nested.chm").c_str()), "refused"},
        {"a scan repeated 64 times", ToWStrTemp(FixturePath("img/repeated-scan.jpg").c_str()), "opened"},
        {"a scan repeated 600 times", ToWStrTemp(FixturePath("img/repeated-scan-600.jpg").c_str()), "refused"},
        {"a WebP page of 8192 x 8192", ToWStrTemp(FixturePath("comic/huge-webp.cbz").c_str()), "opened"},
        {"a WebP page claiming 8192 x 8192", ToWStrTemp(FixturePath("comic/claiming-webp.cbz").c_str()), "opened"},
        {"10,000 pages", pages, "opened"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatchdogCase(c.name);
        HostileRun run = RunOn(c.path);
        EXPECT_EQ(run.outcome, c.outcome) << run.log;
        EXPECT_LT(run.slowest.blamedMs, kAnswerMs) << "the frame stopped answering: " << run.slowest.Describe();
        EXPECT_LT(run.peakMb, kLargePagePeakMb);
        EXPECT_TRUE(run.exited) << run.log;
        EXPECT_EQ(0u, run.exitCode);
    }
}
