// Single-image and image-folder engines on generated images: pages and
// frames, the page cache, transforms, content boxes, labels, saving, and
// renders racing the UI thread's box requests.
#include <string>

#include "base/ComStream.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/Threading.h"
#include "engines/EngineCreate.h"
#include "engines/EngineImages.h"

#include "../Mutations.h"
#include "../base/ReportWatch.h"
#include "../TestFixtures.h"
#include "../base/ImageDecodingJpeg.h"
#include "../base/TempFolder.h"
#include "ImageEngineTestUtil.h"

namespace {

// GDI+ for every test of the program
class GdiplusEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override {
        Gdiplus::GdiplusShutdown(token);
    }
    ULONG_PTR token = 0;
};
testing::Environment* const gGdiplus = testing::AddGlobalTestEnvironment(new GdiplusEnvironment());

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

EngineBase* OpenFixture(const char* name) {
    return CreateEngineFromFile(FixturePath(name).c_str(), nullptr);
}

bool Near(COLORREF a, COLORREF b, int tol) {
    return abs(GetRValue(a) - GetRValue(b)) <= tol && abs(GetGValue(a) - GetGValue(b)) <= tol &&
           abs(GetBValue(a) - GetBValue(b)) <= tol;
}

} // namespace

TEST(EngineImage, EveryFramePageRendersItsOwnPicture) {
    struct Case {
        const char* name;
        int pages;
        float dpi;
        Size lastPageSize;
        COLORREF lastPageColor;
        int tol;
    } cases[] = {
        {"img/red.png", 1, 96.f, {40, 30}, kRed, 0},
        {"img/green.jpg", 1, 300.f, {40, 30}, kGreen, 4},
        {"img/red.webp", 1, 96.f, {40, 30}, kRed, 0},
        // frames 2..n come from the file's bytes, not from a one-frame copy
        {"img/three.tif", 3, 96.f, {62, 42}, kBlue, 0},
        {"img/three.gif", 3, 96.f, {30, 20}, kBlue, 0},
        {"img/png-named.dat", 1, 96.f, {12, 10}, kRed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnginePtr e(OpenFixture(c.name));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind, kindEngineImage);
        EXPECT_TRUE(e->IsImageCollection());
        EXPECT_EQ(e->PageCount(), c.pages);
        EXPECT_FLOAT_EQ(e->GetFileDPI(), c.dpi);
        RectF box = e->PageMediabox(c.pages);
        EXPECT_EQ(Size((int)box.dx, (int)box.dy), c.lastPageSize);
        EXPECT_TRUE(Near(RenderedCenter(e.e, c.pages), c.lastPageColor, c.tol));
        if (c.pages == 3) {
            EXPECT_TRUE(Near(RenderedCenter(e.e, 2), kGreen, 0));
        }
    }
    EXPECT_FALSE(OpenFixture("img/notimage.png"));
}

TEST(EngineImage, StreamIsOnePageAndClonesCopyTheDecodedImage) {
    std::string tif = ReadFixture("img/three.tif");
    IStream* stream = CreateStreamFromData(ByteSlice((const u8*)tif.data(), tif.size()));
    ASSERT_TRUE(stream);
    EnginePtr fromStream(CreateEngineImageFromStream(stream));
    stream->Release();
    ASSERT_TRUE(fromStream);
    EXPECT_EQ(fromStream->PageCount(), 1);
    EXPECT_STREQ(fromStream->defaultExt, ".tif");
    EnginePtr streamClone(fromStream->Clone());
    ASSERT_TRUE(streamClone);
    EXPECT_EQ(streamClone->PageCount(), 1);
    EXPECT_STREQ(streamClone->defaultExt, ".tif");

    // a clone is made from what the engine decoded: every frame and page,
    // its resolution and texts, also once the file is gone or replaced
    TempFolder tmp;
    struct Case {
        const char* fixture;
        const wchar_t* name;
        int pages;
        COLORREF last;
        float dpi;
    } cases[] = {
        {"img/three.tif", L"copy.tif", 3, kBlue, 96.f},
        {"img/three.gif", L"copy.gif", 3, kBlue, 96.f},
        {"img/green.jpg", L"copy.jpg", 1, kGreen, 300.f},
        {"img/described.jpg", L"described.jpg", 1, kGreen, 96.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string bytes = ReadFixture(c.fixture);
        std::string copy = ToUtf8Temp((tmp.dir + L"\\" + c.name).c_str());
        ASSERT_TRUE(file::WriteFile(copy.c_str(), ByteSlice((const u8*)bytes.data(), bytes.size())));
        EnginePtr e(CreateEngineFromFile(copy.c_str(), nullptr));
        ASSERT_TRUE(e);
        ASSERT_TRUE(file::Remove(copy.c_str()));
        EnginePtr clone(e->Clone());
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->kind, kindEngineImage);
        EXPECT_STREQ(clone->FilePath(), copy.c_str());
        EXPECT_EQ(clone->PageCount(), c.pages);
        EXPECT_FLOAT_EQ(clone->GetFileDPI(), c.dpi);
        EXPECT_TRUE(Near(RenderedCenter(clone.e, c.pages), c.last, 4));
        char* author = clone->GetProperty(kPropAuthor);
        char* want = e->GetProperty(kPropAuthor);
        EXPECT_STREQ(author, want);
    }
}

TEST(EngineImage, LoopingTiffOpensWithThePagesBeforeTheLoop) {
    std::string looping = LoopingTiff(ReadFixture("img/three.tif"), 0);
    TempFolder tmp;
    std::string path = tmp.Utf8(L"looping.tif");
    ASSERT_TRUE(file::WriteFile(path.c_str(), ByteSlice((const u8*)looping.data(), looping.size())));
    EnginePtr e(CreateEngineFromFile(path.c_str(), nullptr));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->PageCount(), 3);
    COLORREF colors[] = {kRed, kGreen, kBlue};
    for (int pageNo = 1; pageNo <= 3; pageNo++) {
        EXPECT_TRUE(Near(RenderedCenter(e.e, pageNo), colors[pageNo - 1], 0)) << pageNo;
    }
}

// A photo of 12 million pixels seen whole at a small zoom is decoded at an
// eighth of its sides; only a zoom that shows more decodes more.
TEST(EngineImage, LargeJpegDecodesOnlyAsMuchAsEachZoomShows) {
    std::string jpeg = MakeHalvesJpeg(4000, 3000);
    ASSERT_FALSE(jpeg.empty());
    TempFolder tmp;
    std::string path = tmp.Utf8(L"large.jpg");
    ASSERT_TRUE(file::WriteFile(path.c_str(), ByteSlice((const u8*)jpeg.data(), jpeg.size())));
    EnginePtr e;
    {
        JpegDecodeWatch open;
        e.e = CreateEngineFromFile(path.c_str(), nullptr);
        ASSERT_TRUE(e);
        EXPECT_EQ(open.count, 1);
        EXPECT_EQ(open.leastReduction, kMaxJpegReduction);
    }
    EXPECT_EQ(e->PageMediabox(1), RectF(0, 0, 4000, 3000));

    struct Case {
        float zoom;
        // the reduction decoded for it; -1: none, the view opened with serves
        int decoded;
    } cases[] = {{0.1f, -1}, {0.3f, 1}, {0.2f, 2}, {0.3f, -1}, {1.f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        JpegDecodeWatch watch;
        // the whole page, or at zoom 1 a band across the middle
        RectF band(1900, 1400, 200, 200);
        RenderPageArgs args(1, c.zoom, 0, c.zoom == 1.f ? &band : nullptr);
        RenderedBitmap* bmp = e->RenderPage(args);
        ASSERT_TRUE(bmp);
        Size want = c.zoom == 1.f ? Size(200, 200) : Size((int)(4000 * c.zoom + 0.5f), (int)(3000 * c.zoom + 0.5f));
        EXPECT_NEAR(bmp->GetSize().dx, want.dx, 1);
        EXPECT_NEAR(bmp->GetSize().dy, want.dy, 1);
        Size s = bmp->GetSize();
        EXPECT_TRUE(Near(PixelAt(bmp, s.dx / 4, s.dy / 2), kRed, 16)) << std::hex << PixelAt(bmp, s.dx / 4, s.dy / 2);
        EXPECT_TRUE(Near(PixelAt(bmp, s.dx * 3 / 4, s.dy / 2), kBlue, 16));
        delete bmp;
        EXPECT_EQ(watch.count, c.decoded < 0 ? 0 : 1);
        if (c.decoded >= 0) {
            EXPECT_EQ(watch.leastReduction, c.decoded);
        }
    }
}

TEST(EngineImage, ImageDpiIsBelievableOrStandard) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    float inf = std::numeric_limits<float>::infinity();
    for (float bad : {0.f, -72.f, nan, inf}) {
        EXPECT_FLOAT_EQ(BelievableImageDpi(bad), 96.f);
    }
    EXPECT_FLOAT_EQ(BelievableImageDpi(300.f), 300.f);
}

// An 8 x 4 grey TIFF whose resolution (dots per inch) is the fraction num / den.
std::string TiffWithResolution(u32 num, u32 den) {
    constexpr u16 kW = 8, kH = 4;
    std::string t("II*\0\x08\0\0\0", 8);
    auto put16 = [&](u32 v) { t.append({(char)v, (char)(v >> 8)}); };
    auto put32 = [&](u32 v) { t.append({(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}); };
    constexpr u32 kEntries = 12;
    constexpr u32 kRationals = 8 + 2 + kEntries * 12 + 4;
    constexpr u32 kPixels = kRationals + 16;
    // tag, type (3 short, 4 long, 5 rational), value or offset
    const u32 entries[kEntries][3] = {
        {256, 3, kW},      {257, 3, kH},          {258, 3, 8},       {259, 3, 1},
        {262, 3, 1},       {273, 4, kPixels},     {277, 3, 1},       {278, 3, kH},
        {279, 4, kW * kH}, {282, 5, kRationals}, {283, 5, kRationals + 8}, {296, 3, 2},
    };
    put16(kEntries);
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(1);
        put32(e[2]);
    }
    put32(0);
    for (int i = 0; i < 2; i++) {
        put32(num);
        put32(den);
    }
    t.append(kW * kH, '\x80');
    return t;
}

// The engine, for a single image and for a folder of them, takes a broken
// resolution for the standard one: a page would otherwise be measured
// absurdly (or not at all) wherever its size in inches counts.
TEST(EngineImage, EnginesUseTheImageDpiOnlyWhenBelievable) {
    struct {
        u32 num, den;
        float dpi;
    } cases[] = {
        {200, 1, 200.f},
        {1, 0, 96.f},          // a zero denominator: MuPDF reads the largest value
        {0x80000000u, 1, 96.f}, // read back as a negative number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
        std::string tif = TiffWithResolution(c.num, c.den);
        TempFolder tmp;
        std::string path = tmp.Utf8(L"page.tif");
        ASSERT_TRUE(file::WriteFile(path.c_str(), ByteSlice((const u8*)tif.data(), tif.size())));
        EnginePtr single(CreateEngineFromFile(path.c_str(), nullptr));
        ASSERT_TRUE(single);
        EXPECT_EQ(single->kind, kindEngineImage);
        EXPECT_FLOAT_EQ(single->GetFileDPI(), c.dpi);
        EnginePtr folder(CreateEngineFromFile(tmp.Utf8().c_str(), nullptr));
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->kind, kindEngineImageDir);
        EXPECT_FLOAT_EQ(folder->GetFileDPI(), c.dpi);
    }
}

TEST(EngineImages, PageCacheKeepsTenAndFreesEvictedPagesAfterUse) {
    EnginePtr e(OpenFixture("img/twelve.tif"));
    ASSERT_TRUE(e);
    ASSERT_EQ(e->PageCount(), 12);
    auto images = (EngineImages*)e.e;
    ImagePage* held = images->GetPage(2);
    ASSERT_TRUE(held);
    for (int i = 3; i <= 12; i++) {
        EXPECT_NE(RenderedCenter(e.e, i), 0xFFFFFFFF);
    }
    EXPECT_EQ(images->pageCache.Size(), (size_t)kMaxImagePageCache);
    // page 2 was evicted while held: still usable, freed by its last drop
    EXPECT_FALSE(images->GetPage(2, true));
    EXPECT_EQ(held->refs, 1);
    EXPECT_EQ(held->bmp->GetWidth(), 61u);
    images->DropPage(held, false);
}

TEST(EngineImages, TransformAndContentBox) {
    EnginePtr e(OpenFixture("img/framed.png")); // 200 x 100, black box at 30,30 of 140 x 40
    ASSERT_TRUE(e);
    RectF box = e->PageMediabox(1);
    RectF r = e->Transform(box, 1, 1.f, 90);
    EXPECT_NEAR(r.x, 0.01f, 1e-3);
    EXPECT_NEAR(r.y, 0.01f, 1e-3);
    EXPECT_NEAR(r.dx, 99.98f, 1e-3);
    EXPECT_NEAR(r.dy, 199.98f, 1e-3);
    EXPECT_EQ(e->Transform(box, 1, 2.f, -90), e->Transform(box, 1, 2.f, 270));
    PointF back = e->TransformPoint(e->TransformPoint(PointF(10, 20), 1, 1.5f, 180), 1, 1.5f, 180, true);
    EXPECT_NEAR(back.x, 10.f, 0.1f);
    EXPECT_NEAR(back.y, 20.f, 0.1f);

    // only a decoded page has a content box: the white frame is trimmed, but
    // left and top never past a quarter and the height never below half
    EXPECT_TRUE(e->PageContentBox(1).IsEmpty());
    EXPECT_NE(RenderedCenter(e.e, 1), 0xFFFFFFFF);
    EXPECT_EQ(e->PageContentBox(1), RectF(29, 25, 142, 50));
}

TEST(EngineImages, ElementsAndImages) {
    EnginePtr e(OpenFixture("img/red.png"));
    ASSERT_TRUE(e);
    SmallArray<IPageElement*> els = e->GetElements(1);
    ASSERT_EQ(els.Size(), 1u);
    EXPECT_EQ(els[0]->GetKind(), kindPageElementImage);
    EXPECT_EQ(els[0]->rect, RectF(0, 0, 40, 30));
    EXPECT_EQ(e->GetElementAtPos(1, PointF(5, 5)), els[0]);
    EXPECT_FALSE(e->GetElementAtPos(1, PointF(50, 5)));
    RenderedBitmap* bmp = e->GetImageForPageElement(els[0]);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetSize(), Size(40, 30));
    delete bmp;
    PageText text = e->ExtractPageText(1);
    EXPECT_EQ(text.len, 0);
}

TEST(EngineImageDir, NaturalOrderLabelsTocAndSaving) {
    EnginePtr e(OpenFixture("imgdir"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, kindEngineImageDir);
    ASSERT_EQ(e->PageCount(), 3); // not notes.txt, not sub/deeper.png
    EXPECT_STREQ(e->GetPageLabel(1), "page1");
    EXPECT_STREQ(e->GetPageLabel(3), "page10");
    EXPECT_STREQ(e->GetPageLabel(4), "4");
    EXPECT_EQ(e->GetPageByLabel("page2"), 2);
    EXPECT_EQ(e->GetPageByLabel("page10.jpg"), 3);
    EXPECT_EQ(e->GetPageByLabel("7"), 7);
    EXPECT_FLOAT_EQ(e->GetFileDPI(), 150.f);
    EXPECT_TRUE(Near(RenderedCenter(e.e, 3), kBlue, 4));
    EXPECT_EQ(e->PageMediabox(3), RectF(0, 0, 20, 10));
    TocTree* toc = e->GetToc();
    ASSERT_TRUE(toc);
    ASSERT_EQ(toc->root->ChildCount(), 3);
    EXPECT_STREQ(toc->root->ChildAt(1)->title, "page2");
    EXPECT_EQ(toc->root->ChildAt(2)->pageNo, 3);
    EXPECT_EQ(e->GetFileData().d, nullptr);

    TempFolder tmp;
    std::string out = ToUtf8Temp((tmp.dir + L"\\copies").c_str());
    EXPECT_TRUE(e->SaveFileAs(out.c_str()));
    EXPECT_TRUE(file::Exists((out + "\\page10.jpg").c_str()));
    EXPECT_FALSE(e->SaveFileAs(out.c_str())); // stops at the first name already there

    EXPECT_FALSE(OpenFixture("textdir"));
}

namespace {

struct RenderAll {
    EngineBase* engine;
    int rendered = 0;
    HANDLE done = nullptr;
};

void RenderEveryPageTwice(RenderAll* r) {
    for (int round = 0; round < 2; round++) {
        for (int i = 1; i <= r->engine->PageCount(); i++) {
            RenderPageArgs args(i, 1.f, 0);
            RenderedBitmap* bmp = r->engine->RenderPage(args);
            r->rendered += bmp ? 1 : 0;
            delete bmp;
        }
    }
    SetEvent(r->done);
}

} // namespace

// The UI thread asks every page's box, content box and elements while a
// worker renders: one GDI+ bitmap is never used by two threads at once.
void RaceBoxesAgainstRenders(const char* fixture, int pages) {
    EnginePtr e(OpenFixture(fixture));
    ASSERT_TRUE(e);
    ASSERT_EQ(e->PageCount(), pages);
    SmallArray<RectF> boxes;
    for (int i = 1; i <= pages; i++) {
        boxes.Append(e->PageMediabox(i));
    }
    RenderAll r{e.e, 0, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE h = StartThread(MkFnCallback(RenderEveryPageTwice, &r));
    ASSERT_TRUE(h);
    int rounds = 0;
    while (WaitForSingleObject(r.done, 0) != WAIT_OBJECT_0 || rounds == 0) {
        for (int i = 1; i <= pages; i++) {
            EXPECT_EQ(e->PageMediabox(i), boxes[i - 1]);
            RectF content = e->PageContentBox(i);
            EXPECT_TRUE(content.IsEmpty() || content.dx <= boxes[i - 1].dx);
            EXPECT_EQ(e->GetElements(i).Size(), 1u);
        }
        rounds++;
    }
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    CloseHandle(r.done);
    EXPECT_EQ(r.rendered, 2 * pages);
}

TEST(EngineImages, UiThreadAsksBoxesWhileAWorkerRendersTiff) {
    RaceBoxesAgainstRenders("img/twelve.tif", 12);
}

namespace {

// Two pages whose first decode waits until the test lets it end.
class HeldDecodeEngine : public EngineImages {
  public:
    HANDLE decoding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HeldDecodeEngine() {
        SetPageCount(2);
    }
    ~HeldDecodeEngine() override {
        CloseHandle(decoding);
        CloseHandle(release);
    }
    EngineBase* Clone() override {
        return nullptr;
    }
    char* GetProperty(DocumentProperty) override {
        return nullptr;
    }
    Gdiplus::Bitmap* LoadBitmapForPage(int, bool*) override {
        SetEvent(decoding);
        WaitForSingleObject(release, INFINITE);
        return new Gdiplus::Bitmap(4, 6, PixelFormat32bppARGB);
    }
    RectF LoadMediabox(int) override {
        return RectF(0, 0, 4, 6);
    }
};

struct BoxQuestions {
    EngineBase* engine;
    RectF boxes[2];
    int elements = 0;
};

void AskBoxesAndElements(BoxQuestions* q) {
    q->boxes[0] = q->engine->PageMediabox(1);
    q->boxes[1] = q->engine->PageMediabox(2);
    q->elements = q->engine->GetElements(1).Isize();
    q->engine->PageContentBox(1);
}

void RenderFirstPage(EngineBase* engine) {
    RenderPageArgs args(1, 1.f, 0);
    delete engine->RenderPage(args);
}

} // namespace

// A page that takes long to decode (a large or damaged image) keeps only the
// thread that decodes it waiting: the page boxes, elements and content box
// the window's thread asks meanwhile are answered at once.
TEST(EngineImages, BoxesAreAnsweredWhileAPageDecodes) {
    auto* engine = new HeldDecodeEngine();
    EnginePtr e(engine);
    HANDLE render = StartThread(MkFnCallback(RenderFirstPage, (EngineBase*)engine));
    ASSERT_TRUE(render);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(engine->decoding, 10000));
    BoxQuestions q{engine};
    HANDLE asker = StartThread(MkFnCallback(AskBoxesAndElements, &q));
    ASSERT_TRUE(asker);
    // the limit only guards against a wait that never ends
    DWORD answered = WaitForSingleObject(asker, 10000);
    SetEvent(engine->release);
    WaitForSingleObject(render, INFINITE);
    WaitForSingleObject(asker, INFINITE);
    CloseHandle(render);
    CloseHandle(asker);
    EXPECT_EQ(WAIT_OBJECT_0, answered) << "the questions waited for the decode";
    EXPECT_EQ(q.boxes[0], RectF(0, 0, 4, 6));
    EXPECT_EQ(q.boxes[1], RectF(0, 0, 4, 6));
    EXPECT_EQ(q.elements, 1);
}

namespace {

// an element of another kind than an image's
struct LinkLikeElement : IPageElement {
    LinkLikeElement() {
        kind = kindPageElementDest;
        pageNo = 1;
    }
    char* GetValue() override {
        return nullptr;
    }
    IPageDestination* AsLink() override {
        return nullptr;
    }
};

} // namespace

// A request the engines cannot answer is reported with the condition's
// usual text and answered with nothing.
TEST(EngineImages, BadRequestsAreReportedByTheirCondition) {
    struct Case {
        const char* fixture;
        const char* condition;
        void (*request)(EngineBase* e);
    } cases[] = {
        {"img/red.png", "(pageNo < 1) || (pageNo > pageCount)",
         [](EngineBase* e) { EXPECT_TRUE(e->PageMediabox(0).IsEmpty()); }},
        // a rotation that is not a quarter turn is not translated
        {"img/red.png", "true",
         [](EngineBase* e) {
             RectF r = e->Transform(RectF(0, 0, 40, 30), 1, 1.f, 45);
             EXPECT_NEAR(r.x, 0.01f, 1e-3);
             EXPECT_NEAR(r.y, 0.01f, 1e-3);
         }},
        {"img/red.png", "pel->GetKind() != kindPageElementImage",
         [](EngineBase* e) {
             LinkLikeElement el;
             EXPECT_FALSE(e->GetImageForPageElement(&el));
         }},
        {"img/three.gif", "(unsigned int)pageNo > frameCount",
         [](EngineBase* e) { EXPECT_FALSE(((EngineImages*)e)->GetPage(4)); }},
        {"comic/comic.cbz", "(pageNo < 1) || (pageNo > PageCount())",
         [](EngineBase* e) { EXPECT_FALSE(((EngineImages*)e)->GetPage(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        EnginePtr e(OpenFixture(c.fixture));
        ASSERT_TRUE(e);
        ReportWatch reports;
        c.request(e.e);
        EXPECT_EQ(reports.Last(), c.condition);
    }
    // a folder engine asked for something that is not a folder
    ReportWatch reports;
    EXPECT_FALSE(EnginePtr(CreateEngineImageDirFromDir(FixturePath("img/red.png").c_str())));
    EXPECT_EQ(reports.Last(), "!dir::Exists(fileName)");
}

// the log of the image kinds' opening names both steps with the path
TEST(EngineImage, OpeningLogsBothStepsWithThePath) {
    std::string path = FixturePath("img/red.png");
    EnginePtr e(OpenFixture("img/red.png"));
    ASSERT_TRUE(e);
    EnterCriticalSection(&gLogCS);
    std::string log = gLogBuf ? std::string(gLogBuf->Get(), gLogBuf->len) : std::string();
    LeaveCriticalSection(&gLogCS);
    std::string lines = "CreateEngineImageFromFile(" + path + ")\nEngineImage::CreateFromFile(" + path + ")\n";
    EXPECT_NE(log.find(lines), std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}
