// The CHM controller over a compiled help file, shown in a recording browser
// host (no browser engine runs here): page numbering and outline, navigation
// and history through the host, the link policy of pages and outline, data
// requests racing the teardown, and the thumbnail task's single result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../TestFixtures.h"
#include "FakeChmHost.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "view/ChmBrowserHost.h"
#include "view/ChmModel.h"
#include "view/ChmThumbnailTask.h"
#include "view/ViewSettings.h"

namespace {

struct LinkSeen {
    std::string kind;
    std::string target;
    int pageNo;
};

class RecordingCallback : public ControllerCallback {
  public:
    std::vector<int> pagesChanged;
    std::vector<LinkSeen> links;
    void PageNoChanged(DocController*, int pageNo) override {
        pagesChanged.push_back(pageNo);
    }
    void UpdatePageInfoHelper(DocController*, float) override {
    }
    void GotoLink(IPageDestination* dest) override {
        const char* target = dest->GetKind() == kindDestinationScrollTo ? dest->GetName() : dest->GetValue();
        links.push_back({dest->GetKind(), target ? target : "", dest->pageNo});
    }
    void Repaint() override {
    }
    void UpdateScrollbars(Size) override {
    }
    void RequestRendering(int) override {
    }
    void CleanUp(DisplayModel*) override {
    }
    void RenderThumbnail(DisplayModel*, Size, OnBitmapRendered*) override {
    }
    void FocusFrame(bool) override {
    }
    void SaveDownload(const char*, ByteSlice) override {
    }
};

class ChmModelTest : public testing::Test {
  protected:
    RecordingCallback cb;
    ChmBrowserHostFactory oldFactory = nullptr;

    void SetUp() override {
        oldFactory = SetChmBrowserHostFactory(MakeFakeHost);
        gRefuseHost = false;
    }
    void TearDown() override {
        SetChmBrowserHostFactory(oldFactory);
    }
    std::unique_ptr<ChmModel> Open(const char* name) {
        std::string path = FixturePath((std::string("chm/") + name).c_str());
        return std::unique_ptr<ChmModel>(ChmModel::Create(path.c_str(), &cb));
    }
};

} // namespace

TEST_F(ChmModelTest, PagesAndOutlineFromTheTableOfContents) {
    auto m = Open("links.chm");
    ASSERT_TRUE(m);
    // home, page.htm (named under two anchors) and child.htm; the web link
    // is no page
    ASSERT_EQ(m->PageCount(), 3);
    EXPECT_STREQ(m->pages.At(1), "page.htm");
    TocTree* toc = m->GetToc();
    ASSERT_TRUE(toc && toc->root && toc->root->child);
    struct {
        const char* title;
        int pageNo;
        Kind kind;
        bool hasChild;
    } want[] = {
        {"Home", 1, kindDestinationScrollTo, false},
        {"Page A", 2, kindDestinationScrollTo, true},
        {"Page B", 2, kindDestinationScrollTo, false},
        {"Web", 0, kindDestinationLaunchURL, false},
    };
    TocItem* item = toc->root->child;
    for (auto& w : want) {
        ASSERT_TRUE(item) << w.title;
        EXPECT_STREQ(item->title, w.title);
        EXPECT_EQ(item->pageNo, w.pageNo) << w.title;
        EXPECT_EQ(item->GetPageDestination()->GetKind(), w.kind) << w.title;
        EXPECT_EQ(item->child != nullptr, w.hasChild) << w.title;
        item = item->next;
    }
    EXPECT_FALSE(item);
    TocItem* child = toc->root->child->next->child;
    EXPECT_STREQ(child->title, "Child");
    EXPECT_EQ(child->pageNo, 3);
    EXPECT_EQ(child->parent, toc->root->child->next);
    EXPECT_EQ(m->GetToc(), toc);

    IPageDestination* dest = m->GetNamedDest("child.htm#top");
    ASSERT_TRUE(dest);
    EXPECT_EQ(dest->pageNo, 3);
    delete dest;
    EXPECT_EQ(m->GetNamedDest("missing.htm"), nullptr);
}

// Outline titles and the document title: valid UTF-8 reads as UTF-8 with any
// declared charset or none; other text keeps the declared or ANSI code page.
TEST_F(ChmModelTest, TextReadsAsUtf8WhenItIsUtf8) {
    const struct {
        const char* file;
        const char* first;
        const char* second;
        const char* title;
    } cases[] = {
        {"utf8nocharset.chm", "Chapter\u00a01.\u00a0Getting started", "Caf\u00e9 \u2014 \u00fcber",
         "Maintainers\u2019 Guide"},
        {"utf8wrongcharset.chm", "Chapter\u00a01.\u00a0Getting started", "Caf\u00e9 \u2014 \u00fcber",
         "Maintainers\u2019 Guide"},
        {"ansitoc.chm", "Caf\u00e9 \u00fcber", "Stra\u00dfe\u00a02", "Caf\u00e9 Guide"},
        {"cp1251toc.chm", "\u0413\u043b\u0430\u0432\u0430 1", "\u041e\u0431\u0437\u043e\u0440", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto m = Open(c.file);
        ASSERT_TRUE(m);
        TocTree* toc = m->GetToc();
        ASSERT_TRUE(toc && toc->root && toc->root->child && toc->root->child->next);
        EXPECT_STREQ(toc->root->child->title, c.first);
        EXPECT_STREQ(toc->root->child->next->title, c.second);
        char* title = m->GetProperty(kPropTitle);
        EXPECT_STREQ(title, c.title);
        str::Free(title);
    }
}

// A home page named in UTF-8, as the archive names it, is page 1 and the
// outline's entry for it: it was taken for ANSI text, a page of its own that
// the archive does not hold.
TEST_F(ChmModelTest, ANonAsciiHomePageIsFoundUnderItsName) {
    auto m = Open("nonasciihome.chm");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->PageCount(), 2);
    EXPECT_STREQ(m->pages.At(0), "\u00dcbersicht.htm");
    ByteSlice home = m->GetDataForUrl(m->pages.At(0));
    EXPECT_NE(home.d, nullptr);
    TocTree* toc = m->GetToc();
    ASSERT_TRUE(toc && toc->root && toc->root->child);
    EXPECT_STREQ(toc->root->child->title, "\u00dcbersicht");
    EXPECT_EQ(toc->root->child->pageNo, 1);
}

TEST_F(ChmModelTest, NavigationGoesThroughTheHost) {
    auto m = Open("links.chm");
    ASSERT_TRUE(m);
    // nothing can show a page before the host exists: the page stays
    EXPECT_FALSE(m->DisplayPage("page.htm"));
    m->GoToPage(2, true);
    EXPECT_EQ(m->CurrentPageNo(), 1);
    EXPECT_FALSE(m->CanNavigate(-1));

    ASSERT_TRUE(m->CreateHtmlWindow(GetDesktopWindow()));
    FakeHost* host = gLastHost;
    ASSERT_TRUE(host);
    m->GoToPage(2, true);
    EXPECT_EQ(m->CurrentPageNo(), 2);
    m->GoToPage(0, false); // reported, ignored
    ASSERT_EQ(host->navigated.size(), 1u);
    EXPECT_EQ(host->navigated[0], "page.htm");

    // the current page follows the browser, whatever started the navigation
    gLastHostCb->OnDocumentComplete("/child.htm");
    gLastHostCb->OnDocumentComplete("elsewhere.htm");
    gLastHostCb->OnDocumentComplete("about:blank");
    EXPECT_EQ(cb.pagesChanged, std::vector<int>{3});
    EXPECT_EQ(m->CurrentPageNo(), 3);

    // a zoom set before a page loads is applied when it has loaded
    m->SetZoomVirtual(150, nullptr);
    m->GoToPage(1, false);
    EXPECT_EQ(host->zoom, 100);
    gLastHostCb->OnDocumentComplete("index.htm");
    EXPECT_EQ(host->zoom, 150);
    EXPECT_EQ(m->GetZoomVirtual(false), 150);

    // back and forward follow the browser's flags
    EXPECT_FALSE(m->CanNavigate(1));
    host->canBack = true;
    EXPECT_TRUE(m->CanNavigate(-1));
    m->Navigate(-5);
    EXPECT_EQ(host->backs, 2);
    m->Navigate(1);
    EXPECT_EQ(host->forwards, 0);
}

TEST_F(ChmModelTest, LinksLeavingTheDocumentGoToTheWindow) {
    auto m = Open("links.chm");
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->CreateHtmlWindow(GetDesktopWindow()));

    // outline entries: pages of the document are shown here, anything else
    // is left to the window's link handler
    TocItem* web = m->GetToc()->root->child->next->next->next;
    EXPECT_FALSE(m->HandleLink(web->GetPageDestination(), nullptr));
    TocItem* child = m->GetToc()->root->child->next->child;
    EXPECT_TRUE(m->HandleLink(child->GetPageDestination(), nullptr));
    EXPECT_EQ(gLastHost->navigated.back(), "child.htm");

    struct {
        const char* url;
        bool newWindow;
        bool allowed;
        const char* handedOver; // kind given to the window, or null
    } cases[] = {
        {"page.htm#b", false, true, nullptr},
        {"about:blank", false, true, nullptr},
        {"http://www.example.org/", false, true, nullptr},
        {"https://www.example.org/", false, true, nullptr},
        {"file:///C:/windows/win.ini", false, false, nullptr},
        {"javascript:alert(1)", false, false, nullptr},
        {"VBScript:msgbox(1)", false, false, nullptr},
        {"mailto:help@example.org", false, false, kindDestinationLaunchURL},
        {"ftp://example.org/f", false, false, kindDestinationLaunchURL},
        {"http://www.example.org/", true, false, kindDestinationLaunchURL},
        {"child.htm", true, false, kindDestinationScrollTo},
    };
    for (auto& c : cases) {
        cb.links.clear();
        EXPECT_EQ(gLastHostCb->OnBeforeNavigate(c.url, c.newWindow), c.allowed) << c.url;
        if (!c.handedOver) {
            EXPECT_TRUE(cb.links.empty()) << c.url;
            continue;
        }
        ASSERT_EQ(cb.links.size(), 1u) << c.url;
        EXPECT_EQ(cb.links[0].kind, c.handedOver) << c.url;
        EXPECT_EQ(cb.links[0].target, c.url);
    }
    EXPECT_EQ(cb.links[0].pageNo, 3);
}

namespace {

bool gLookupFinished = false;

DWORD WINAPI LookUpPage(void* data) {
    auto* host = (FakeHost*)data;
    ByteSlice page = host->model->GetDataForUrl("index.htm");
    gLookupFinished = page.d != nullptr;
    return 0;
}

// the real host waits for a page lookup running on a browser thread
void WaitForLookupOnAnotherThread(FakeHost* host) {
    HANDLE th = CreateThread(nullptr, 0, LookUpPage, host, 0, nullptr);
    WaitForSingleObject(th, 10000);
    CloseHandle(th);
}

} // namespace

TEST_F(ChmModelTest, DataStaysValidAndTheHostGoesFirst) {
    auto m = Open("links.chm");
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->CreateHtmlWindow(GetDesktopWindow()));
    ByteSlice a = gLastHostCb->GetDataForUrl("page.htm#a");
    ASSERT_TRUE(a.d);
    EXPECT_NE(std::string((const char*)a.d, a.size).find("Page"), std::string::npos);
    EXPECT_EQ(gLastHostCb->GetDataForUrl("page.htm?x=1").d, a.d);
    EXPECT_EQ(gLastHostCb->GetDataForUrl("missing.htm").d, nullptr);

    // a lookup still running while the host goes must finish, with the file
    // still there
    FakeHost* host = gLastHost;
    host->model = m.get();
    host->onDestroy = WaitForLookupOnAnotherThread;
    gLookupFinished = false;
    m.reset();
    EXPECT_TRUE(gLookupFinished);
}

namespace {

struct ThumbResult {
    int calls = 0;
    RenderedBitmap* last = (RenderedBitmap*)1;
};

void OnThumb(ThumbResult* r, RenderedBitmap* bmp) {
    r->calls++;
    r->last = bmp;
}

} // namespace

TEST_F(ChmModelTest, ThumbnailGivesExactlyOneResult) {
    static bool uiTasksReady = false;
    if (!uiTasksReady) {
        uitask::Initialize();
        uiTasksReady = true;
    }
    auto m = Open("links.chm");
    ASSERT_TRUE(m);
    enum class Ending { PageLoaded, TimeOut, NoHost };
    for (Ending ending : {Ending::PageLoaded, Ending::TimeOut, Ending::NoHost}) {
        ThumbResult r;
        OnBitmapRendered onRendered = MkFnCallback(OnThumb, &r);
        gRefuseHost = ending == Ending::NoHost;
        gLastHostCb = nullptr;
        m->CreateThumbnail(Size(40, 30), &onRendered);
        if (ending != Ending::NoHost) {
            ASSERT_TRUE(gLastHost && gLastHostCb);
            ASSERT_EQ(gLastHost->navigated, std::vector<std::string>{"index.htm"});
            auto* task = (ChmThumbnailTask*)gLastHostCb;
            EXPECT_EQ(r.calls, 0);
            // other pages finishing are no result
            task->OnDocumentComplete("page.htm");
            EXPECT_EQ(r.calls, 0);
            if (ending == Ending::PageLoaded) {
                task->OnDocumentComplete("/index.htm");
            }
            // whatever comes after the first ending gives nothing more
            task->OnTimeOut();
            task->OnDocumentComplete("index.htm");
        }
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.last, nullptr); // the fake host draws nothing
        uitask::DrainQueue();
    }

    ThumbResult r;
    OnBitmapRendered onRendered = MkFnCallback(OnThumb, &r);
    StartChmThumbnailTask("Z:\\no\\such\\file.chm", Size(40, 30), &onRendered);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.last, nullptr);
}

// The browser zooms in whole percents: steps are whole numbers, and a step
// that would not change the whole percent goes one further.
TEST_F(ChmModelTest, ZoomStepsInWholePercents) {
    auto m = Open("links.chm");
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->CreateHtmlWindow(GetDesktopWindow()));
    GlobalPrefs* prefs = ViewSettings();
    float oldIncrement = prefs->ZoomIncrement;
    struct {
        float increment;
        float current;
        float towards;
        float want;
    } cases[] = {
        {0, 100, 6400, 125},    {0, 100, 8.33f, 75},     {0, 8.33f, 6400, 12},
        {0, 12.5f, 8.33f, 8},   {0, 6400, 6400, 6400},   {10, 100, 6400, 110},
        {10, 100, 8.33f, 100 / 1.1f}, {10, 8.33f, 8.5f, 9.5f},
    };
    for (auto& c : cases) {
        prefs->ZoomIncrement = c.increment;
        gLastHost->zoom = c.current;
        EXPECT_FLOAT_EQ(m->GetNextZoomStep(c.towards), c.want) << c.increment << " " << c.current << " " << c.towards;
    }
    prefs->ZoomIncrement = oldIncrement;
}
