// View benchmarks: laying out a 10,000-page document in continuous mode, and
// searching a 1,000-page generated PDF for a word it does not hold.
// Usage: view_bench [PDF_PATH]  (the PDF is written there first; default:
// a file in the temporary folder). Prints one line per measurement.
#include <stdio.h>

#include "../tests/view/FakeEngine.h"
#include "../tests/view/PdfMaker.h"
#include "base/Timing.h"
#include "engines/EngineMupdf.h"
#include "view/DisplayModel.h"

constexpr int kLayoutPages = 10000;
constexpr int kSearchPages = 1000;
constexpr int kLinesPerPage = 40;

static void BenchRelayout() {
    RecordingCallback cb;
    auto* engine = new FakeEngine(kLayoutPages, SizeF(612, 792));
    auto* dm = new DisplayModel(engine, &cb);
    dm->SetInitialViewSettings(DisplayMode::Continuous, 1, Size(1200, 900), 96);
    dm->SetZoomVirtual(kZoomFitWidth, nullptr);
    const int rounds = 20;
    i64 start = TimeStampNow();
    for (int i = 0; i < rounds; i++) {
        dm->Relayout(i % 2 ? kZoomFitWidth : 100.f, 0);
    }
    printf("Relayout of %d pages (continuous): %.2f ms per call\n", kLayoutPages, ElapsedMs(start) / rounds);
    delete dm;
}

static std::vector<PdfPageLines> SearchDocument() {
    std::vector<PdfPageLines> pages(kSearchPages);
    for (int p = 0; p < kSearchPages; p++) {
        for (int l = 0; l < kLinesPerPage; l++) {
            pages[p].push_back("Page " + std::to_string(p + 1) + " line " + std::to_string(l + 1) +
                               ": the quick brown fox jumps over the lazy dog again");
        }
    }
    return pages;
}

static void BenchSearch(const char* path) {
    if (!WriteTextPdf(path, SearchDocument())) {
        printf("cannot write %s\n", path);
        return;
    }
    auto* engine = new EngineMupdf();
    if (!engine->Load(path, nullptr)) {
        printf("cannot load %s\n", path);
        engine->Release();
        return;
    }
    RecordingCallback cb;
    auto* dm = new DisplayModel(engine, &cb);
    dm->SetInitialViewSettings(DisplayMode::Continuous, 1, Size(1200, 900), 96);
    dm->SetZoomVirtual(100.f, nullptr);
    i64 start = TimeStampNow();
    TextSel* hit = dm->textSearch->FindFirst(1, L"xylophone");
    double first = ElapsedMs(start);
    // the page texts are cached now: the search alone
    dm->textSearch->SetText(L"zeppelin");
    start = TimeStampNow();
    dm->textSearch->FindFirst(1, L"zeppelin");
    double cached = ElapsedMs(start);
    printf("Search for a missing word in %d pages: %.0f ms (with text extraction), %.1f ms (cached text)%s\n",
           kSearchPages, first, cached, hit ? " UNEXPECTED HIT" : "");
    delete dm;
}

int main(int argc, char** argv) {
    BenchRelayout();
    std::string path = argc > 1 ? argv[1] : TempPdfPath("tessary-view-bench.pdf");
    BenchSearch(path.c_str());
    return 0;
}
