// Stand-ins for the view tests and benchmarks: an engine with fixed page
// boxes, a rotation-aware transform and canned page text, and a controller
// callback that records what the model tells its window.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "view/DocController.h"

class RenderCache;

// Colour of the pixel a FakeEngine renders at page point x (page units):
// red is x, green tells the zoom, blue the page.
COLORREF FakeRenderColor(int pageNo, float zoom, float x);

// the pixels of a 32-bit DIB section (0x00RRGGBB, top row first), or null
u32* DibPixels(HBITMAP hbmp);

// How long a gated render waits for the test before it gives up; a guard
// against a hung test, never a timing assertion.
constexpr DWORD kFakeGateTimeoutMs = 20000;
// How long a gated render that ignores its abort spins before it gives up:
// the watchdog gives up on it only after two seconds of its own CPU time,
// which a machine whose cores are shared many times over gives slowly. A
// guard against a hung test, never a timing assertion.
constexpr DWORD kFakeSpinLimitMs = 300000;
// how long a test waits for the watchdog to give up on a spinning render
// (a guard against a hang, below kFakeSpinLimitMs)
constexpr DWORD kGivenUpWithinMs = 240000;
// Spins on a core until ev (1) or orEv when given (2) is set, 0 after
// limitMs: an engine's loop that never looks at its abort, as the render
// watchdog sees it. It spins holding a lock that keeps the thread from
// being parked, so that it ends once let go.
int SpinUntilSet(HANDLE ev, HANDLE orEv, DWORD limitMs);

class FakeEngine : public EngineBase {
  public:
    std::vector<RectF> boxes;
    std::vector<std::wstring> texts;
    std::vector<std::vector<Rect>> coords;
    int extractCount = 0;
    bool clipOptimizations = false;

    // Renders make bitmaps of the requested area coloured by
    // FakeRenderColor, or null with failRenders. With gateRenders, each
    // render sets renderStarted and then waits until renderGate is set
    // (manual reset: open or closed) or its abort cookie fires.
    bool gateRenders = false;
    // with gateRenders, only renders above this zoom wait (stand-ins below
    // it pass)
    float gateAboveZoom = 0.f;
    // with gateRenders, only this page waits when set (the others pass)
    int gatePage = 0;
    // a gated render spins until the gate opens, as an engine that never
    // looks at its cookie (a page the library loops on); it spins holding a
    // lock that keeps it from being parked, so that it ends at the gate
    bool ignoreAbort = false;
    // a gated render waits for the gate as for its document held elsewhere
    // (blocked, its cookie unseen), then draws for drawMs in the program's
    // own code holding documentLock, its cookie unseen still
    bool waitsForDocument = false;
    DWORD drawMs = 500;
    CRITICAL_SECTION documentLock;
    // a gated render tells the cache it surely ends, as a real engine does
    // once it draws a page it has read whole
    bool endsSurely = false;
    bool failRenders = false;
    HANDLE renderStarted = nullptr;
    HANDLE renderGate = nullptr;
    // With gateTexts, a text extraction sets textStarted and then lasts
    // until the request it runs under is aborted, as a cancel does while it
    // waits for the request: a cancel that did not wait would return while
    // the extraction still reads the document.
    bool gateTexts = false;
    HANDLE textStarted = nullptr;
    std::atomic<int> textsRunning{0};
    std::atomic<int> renderCount{0};
    std::atomic<int> rendersRunning{0};
    std::atomic<int> abortedRenders{0};
    std::atomic<DWORD> lastRenderThread{0};
    // GetTickCount as the last render began: the cache times a render from
    // about then, where a test on a busy machine may wake long after
    std::atomic<DWORD> lastRenderStartedAt{0};
    // the abort event of the last render's cookie (the cookie owns it)
    std::atomic<HANDLE> lastRenderAborted{nullptr};
    std::atomic<int> transformCount{0};
    // pages in the order their renders began
    std::vector<int> renderOrder;
    // renders and text extractions in the order they began: "render N",
    // "text N" (under renderOrderLock too)
    std::vector<std::string> workOrder;
    CRITICAL_SECTION renderOrderLock;
    // bitmaps made by any FakeEngine and not yet deleted
    static std::atomic<int> liveBitmaps;

    // pages of the same size, in page units at 72 DPI
    FakeEngine(int nPages, SizeF pageSize);
    ~FakeEngine() override;

    // Lays the text out in lines: each character 10 x 20 units, lines 30
    // apart, from (10, 10); a line break has no place (x = dx = 0).
    void SetPageText(int pageNo, const wchar_t* text);

    EngineBase* Clone() override;
    RectF PageMediabox(int pageNo) override;
    RenderedBitmap* RenderPage(RenderPageArgs& args) override;
    RectF Transform(const RectF& rect, int pageNo, float zoom, int rotation, bool inverse = false) override;
    ByteSlice GetFileData() override;
    bool SaveFileAs(const char* path) override;
    PageText ExtractPageText(int pageNo) override;
    bool HasClipOptimizations(int pageNo) override;
    char* GetProperty(DocumentProperty name) override;
    SmallArray<IPageElement*> GetElements(int pageNo) override;
    IPageElement* GetElementAtPos(int pageNo, PointF pt) override;
    bool BenchLoadPage(int pageNo) override;
};

// character cell of FakeEngine::SetPageText
constexpr int kFakeCharDx = 10;
constexpr int kFakeCharDy = 20;
constexpr int kFakeLineDy = 30;
constexpr int kFakeTextOrigin = 10;

// Records what a model tells its window, and checks the threading rule: a
// window is touched only on the thread that made the callback (the UI
// thread). Repaint from any other thread only posts a UI task, as the real
// window does; every other call from another thread counts in offThreadCalls.
class RecordingCallback : public ControllerCallback {
  public:
    std::vector<int> pageChanges;
    std::vector<int> renderRequests;
    std::vector<float> zoomUpdates;
    // repaints that reached the UI thread (directly or by a posted task)
    int repaints = 0;
    // Repaint calls made on the UI thread itself
    int directRepaints = 0;
    int scrollbarUpdates = 0;
    int cleanUps = 0;
    DWORD uiThread = 0;
    std::atomic<int> offThreadCalls{0};
    std::atomic<int> postedRepaints{0};
    // a semaphore released once per posted repaint task
    HANDLE repaintPosted = nullptr;
    // when set, a repaint from another thread waits for it after posting
    // (holds the render thread between storing a bitmap and its next request)
    HANDLE holdRepaintingThread = nullptr;
    // when set, CleanUp and RequestRendering do what the window does
    RenderCache* renderCache = nullptr;
    DisplayModel* dm = nullptr;

    RecordingCallback();
    ~RecordingCallback() override;

    void PageNoChanged(DocController*, int pageNo) override;
    void UpdatePageInfoHelper(DocController*, float zoomVirtual) override;
    void GotoLink(IPageDestination*) override;
    void Repaint() override;
    void UpdateScrollbars(Size) override;
    void RequestRendering(int pageNo) override;
    void CleanUp(DisplayModel*) override;
    void RenderThumbnail(DisplayModel*, Size, OnBitmapRendered*) override;
    void FocusFrame(bool) override;
    void SaveDownload(const char*, ByteSlice) override;
};
