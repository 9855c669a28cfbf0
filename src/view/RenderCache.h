// RenderCache: the rendered page bitmaps of every open DisplayModel and the
// one thread that renders them. The UI thread queues tile and thumbnail
// requests, paints from the cached bitmaps and cancels what belongs to a
// model that goes away; the render thread takes the newest request,
// renders it through the model's engine, stores the bitmap and asks the model's
// window to repaint through ControllerCallback::Repaint, which only posts a
// UI task. The render thread never touches a window.
//
// Lock order: requestAccess before cacheAccess, never the other way round.
// No cache lock is held while the engine is called (the engine's own order
// is pages lock before document lock); the request lock may be.
#pragma once

#include <atomic>

#include "base/Geometry.h"
#include "base/RenderedBitmap.h"
#include "view/DisplayModel.h"

// at most this many bitmaps are cached
constexpr int MAX_BITMAPS_CACHED = 128;
// at most this many requests wait in the queue
constexpr int MAX_PAGE_REQUESTS = 8;
// Row and column are 16-bit: at resolution 16 a page has 65,536 columns,
// the most a u16 can number.
constexpr int kMaxTileRes = 16;
// the res of an empty request slot, and the row that asks FreePage for
// every resolution but the one given
constexpr u16 kTileNone = 0xFFFF;
// a tile is never made smaller than this many pixels on either side
constexpr int kMinTileSize = 200;
// how long the exit path waits for the render thread
constexpr DWORD kRenderThreadExitTimeoutMs = 5000;
// how often CancelRendering looks whether an aborted render has ended
constexpr DWORD kCancelPollMs = 50;
// a page number that names no page
constexpr int kInvalidPageNo = -1;
// renders slower than this are logged
constexpr double kSlowRenderMs = 100.0;
// A render whose thread runs this long on a core after its abort is given
// up: a damaged page can make the engine loop without ever looking at its
// cookie. Counted in the thread's own CPU time, not the clock's: a render
// that waits for its document (held by a read or a save) or for a core of a
// busy machine ignores nothing, and given up on, it would be parked as soon
// as it ran again, keeping its document's locks for good.
constexpr DWORD kAbandonRenderAfterMs = 2000;
// how often the watchdog looks whether an aborted render has ended (and
// whether any render still needs it)
constexpr DWORD kRenderWatchdogPollMs = 200;
// After this long without work the render thread gives back the spare
// memory it kept for the next render, and waits on for the next request.
constexpr DWORD kRenderSpareKeptMs = 500;
// A render that has run this long while a tile of another page on screen
// waits behind it makes way: a damaged page can draw for ever, and the pages
// beside it would never come. It is aborted and queued again behind the
// waiting requests. Each time it made way the allowance doubles, so that a
// slow page still ends once the pages around it are there.
constexpr DWORD kPreemptRenderAfterMs = 1500;
// a render that had to make way this many times is taken for one that never
// ends: its tile is stored as one that cannot be rendered
constexpr int kMaxPreemptions = 3;
// Pages off the screen (drawn ahead, thumbnails) wait while the canvas has a
// paint of a new place due, at most this long: drawn meanwhile, they took
// the cores the paint and Wine's drawing under it need on a small machine,
// and the new place reached the screen later.
constexpr DWORD kOffScreenHoldMaxMs = 100;

// render delays with a meaning of their own; any other delay is the number
// of milliseconds a request has been waiting
constexpr int kRenderDelayUndefined = 0x7FFFFFFE;
constexpr int kRenderDelayFailed = 0x7FFFFFFD;

// A tile of a page: at resolution res the page box is cut into 2^res
// columns and 2^res rows; res 0 is the whole page. Rows count from the
// top of the page as shown unrotated.
struct TilePosition {
    u16 res = 0;
    u16 row = 0;
    u16 col = 0;

    TilePosition() = default;
    TilePosition(u16 res, u16 row, u16 col) : res(res), row(row), col(col) {
    }
    bool operator==(const TilePosition& other) const;
    bool operator!=(const TilePosition& other) const;
    // by res, then row, then col
    bool operator<(const TilePosition& other) const;
};

// One cached bitmap. The cache holds one reference while the entry is in
// its array; every Find adds one, DropCacheEntry gives one back, and the
// entry is deleted with its bitmap when the last one goes.
struct BitmapCacheEntry {
    DisplayModel* dm = nullptr;
    int pageNo = 0;
    // normalised 0..359
    int rotation = 0;
    // the page's real zoom when rendered; kInvalidZoom once outdated
    float zoom = 0;
    TilePosition tile;
    // index in RenderCache::cache; -1 once the cache gave up its reference
    int cacheIdx = -1;
    // owned; null when rendering failed
    RenderedBitmap* bitmap = nullptr;
    bool outOfDate = false;
    int refs = 1;

    BitmapCacheEntry(DisplayModel* dm, int pageNo, int rotation, float zoom, TilePosition tile,
                     RenderedBitmap* bitmap);
    ~BitmapCacheEntry();
    BitmapCacheEntry(const BitmapCacheEntry&) = delete;
    BitmapCacheEntry& operator=(const BitmapCacheEntry&) = delete;
};

// What a queued request is for: the page that fills most of the view, the
// other pages on screen, the pages next to them (prefetch), or a picture of
// a side pane. It does not order the queue (the newest request is rendered
// first, whatever it is for); it says which requests a window waits for.
enum class RenderPriority : u8 { Thumbnail = 0, Prefetch = 1, Visible = 2, Main = 3 };

// a tile of a page on screen (the main one or another)
inline bool IsOnScreen(RenderPriority priority) {
    return priority >= RenderPriority::Visible;
}

// One queued render: a tile (renderCb null) or a thumbnail area (renderCb set).
struct PageRenderRequest {
    DisplayModel* dm = nullptr;
    int pageNo = 0;
    int rotation = 0;
    float zoom = 0;
    TilePosition tile;
    // page units: the tile's area, or the area a thumbnail wants
    RectF pageRect;
    // set by another thread while the request renders: read and write it
    // with AtomicBoolGet / AtomicBoolSet
    int abort = 0;
    // the engine's abort handle while the request renders; owned
    AbortCookie* abortCookie = nullptr;
    // GetTickCount when queued
    DWORD timestamp = 0;
    // called exactly once: with the bitmap (which it then owns) or with null
    OnBitmapRendered* renderCb = nullptr;
    // the current request's bitmap is in the cache; guarded by requestAccess
    bool delivered = false;
    // the current request's model cleared its whole queue (it is going away
    // or reloading): an abort then asks for no repaint; guarded by requestAccess
    bool cancelled = false;
    // set by the UI thread when queued
    RenderPriority priority = RenderPriority::Thumbnail;
    // GetTickCount when the render thread took it
    DWORD startedAt = 0;
    // how often its render was aborted to let a page on screen go first
    int preemptions = 0;
    // the current request was aborted to let another go first: it goes back
    // into the queue rather than being dropped; guarded by requestAccess
    bool preempted = false;
    // draws nothing: reads the links and text of the model's pages drawn
    // for the screen and not read since (RequestElementsRead)
    bool readElementsOnly = false;
};

// the most models that wait at once for a repaint owed by the queue
constexpr int kMaxRepaintsOwed = 8;

class RenderCache;
struct AbandonedRender;

// What a render thread is doing, as the thread and the watchdog that may
// give up on it agree on it (compare-exchange).
enum class RenderWorkerState : int { Idle = 0, InEngine = 1, Abandoned = 2 };

// One render thread and its own copy of the request it renders. The cache
// owns it while it renders for the cache; once abandoned, the thread alone
// owns it, never touches the cache again and frees it if its engine ever
// returns.
struct RenderWorker {
    RenderCache* rc = nullptr;
    PageRenderRequest req;
    // once abandoned: the cache's record of this thread, told when the
    // engine returns (the thread's first step then)
    AbandonedRender* abandoned = nullptr;
    // once abandoned: a reference to the engine the thread is stuck in,
    // which its document's window may close meanwhile; given back if the
    // engine ever returns
    EngineBase* keptEngine = nullptr;
    std::atomic<RenderWorkerState> state{RenderWorkerState::Idle};
    // the page the engine works on while InEngine (a render's, or the text
    // of another page read after it)
    int pageInEngine = 0;
    // the engine it works in while InEngine: the model's, or the copy that
    // stands in for it (RenderStandIn)
    EngineBase* engineInUse = nullptr;

    explicit RenderWorker(RenderCache* rc) : rc(rc) {
    }
    // render thread: false once the cache gave up on this thread
    bool EnterEngine(int pageNo);
    bool LeaveEngine();
};

// A render thread given up on, as the cache keeps it: parked once it can be
// (it never runs again), or freed once the thread ended. Owned by the cache;
// guarded by requestAccess but for returned.
struct AbandonedRender {
    HANDLE thread = nullptr;
    // the model's engine and page the thread is stuck in, which is never
    // rendered again while the thread may still be in it; compared only,
    // never called
    EngineBase* engine = nullptr;
    int pageNo = 0;
    // the engine whose document (and locks) the thread keeps: engine, or
    // the copy standing in for it; compared only, never called
    EngineBase* heldEngine = nullptr;
    // set by the thread when its engine returned: it is then never parked
    std::atomic<bool> returned{false};
    bool parked = false;
};

// A copy of an engine whose document a render thread given up on keeps for
// good (with its locks): the other pages of that document render through
// the copy, which opened the document anew under locks of its own. Owned
// by the cache (one reference to standIn); guarded by requestAccess.
struct RenderStandIn {
    // the model's engine; compared only
    EngineBase* held = nullptr;
    EngineBase* standIn = nullptr;
};

class RenderCache {
  public:
    BitmapCacheEntry* cache[MAX_BITMAPS_CACHED] = {};
    int cacheCount = 0;
    // guards cache, cacheCount and every entry's refs and fields
    CRITICAL_SECTION* cacheAccess = nullptr;

    PageRenderRequest requests[MAX_PAGE_REQUESTS];
    // 0 .. requestCount - 1 are queued oldest first: the last is the one
    // rendered next
    int requestCount = 0;
    // Models whose window is repainted after the render thread's next render:
    // a tile of a page they show left the queue unrendered, or found it full,
    // and only a paint asks for it again. Waiting for the next render keeps
    // a full queue from turning into a storm of paints. Guarded by
    // requestAccess.
    DisplayModel* repaintsOwed[kMaxRepaintsOwed] = {};
    int repaintsOwedCount = 0;
    // the request the thread renders (its own copy), null when idle
    PageRenderRequest* curReq = nullptr;
    // guards requests, requestCount and curReq; taken before cacheAccess
    CRITICAL_SECTION* requestAccess = nullptr;

    // the thread of worker, started with the cache and ended by
    // WaitForShutdown (or replaced when given up on); abandoned threads are
    // not kept; guarded by requestAccess
    HANDLE renderThread = nullptr;
    // guarded by requestAccess
    RenderWorker* worker = nullptr;
    // render threads given up on since start; guarded by requestAccess
    int abandonedThreads = 0;
    // those given up on whose thread has not ended; guarded by requestAccess
    SmallArray<AbandonedRender*> abandonedRenders;
    // copies of the engines those keep; guarded by requestAccess
    SmallArray<RenderStandIn> standIns;
    // thumbnails scaled from the view's bitmaps instead of rendered, for
    // tests and the log
    std::atomic<int> thumbnailsScaled{0};
    // render threads started, for tests and the log
    std::atomic<int> renderThreadStarts{0};
    // how long a render may run while a page on screen waits (tests shorten it)
    DWORD preemptAfterMs = kPreemptRenderAfterMs;
    // the largest tile in pixels; starts as the primary screen's size
    Size maxTileSize;
    bool isRemoteSession = false;
    // rendered pages are mapped from black and white to these (UI thread sets them)
    COLORREF textColor = 0x000000;
    COLORREF backgroundColor = 0xFFFFFF;
    // auto-reset; set by every queued request
    HANDLE startRendering = nullptr;
    // GetTickCount() when off-screen renders were held (never 0), 0 when
    // they are not; any thread
    std::atomic<DWORD> offScreenHeldAt{0};
    // counts the holds, so that a paint releases only those made before it began
    std::atomic<u32> offScreenHolds{0};
    // the longest hold (tests lengthen it)
    DWORD offScreenHoldMaxMs = kOffScreenHoldMaxMs;
    // renders of view pages off the screen (drawn ahead) started, for tests
    std::atomic<int> pagesAheadStarted{0};
    std::atomic<bool> exitFlag{false};

    // starts the render thread
    RenderCache();
    // WaitForShutdown when it has not run yet
    ~RenderCache();
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;

    // Ends the watchdog and the render thread, waiting at most 5 seconds for the latter. False when the
    // thread did not end: the locks are then left alive for it and the
    // object must not be deleted.
    bool WaitForShutdown();

    // --- the hold on off-screen renders (RenderQueue.cpp); any thread
    // the canvas has a paint of a new place due: the render thread starts
    // no page off the screen until ReleaseOffScreenRenders, or for at most
    // kOffScreenHoldMaxMs
    void HoldOffScreenRenders();
    // what a paint passes to ReleaseOffScreenRenders, read as it begins
    u32 OffScreenHoldsBeforePaint() const;
    // the canvas painted: a hold made while it painted (a page that arrived
    // meanwhile) waits for the paint that shows it
    void ReleaseOffScreenRenders(u32 holdsBeforePaint);
    // render thread: how long the next request still waits (0: not at all)
    DWORD OffScreenHoldLeftMs();

    // --- queue (RenderQueue.cpp); UI thread
    // queues one request; false when it cannot be queued (renderCb not called)
    bool Render(DisplayModel* dm, int pageNo, int rotation, float zoom, TilePosition* tile, RectF* pageRect,
                OnBitmapRendered* renderCb);
    // a tile unless it is cached, queued or being rendered
    void RequestRendering(DisplayModel* dm, int pageNo, TilePosition tile, bool clearQueueForPage = true);
    // UI thread: the model's pages drawn for the screen whose links and text
    // are still unread get read, once the pages on screen are drawn. The
    // thread reads them after each render of the model; this is for a model
    // it left before that (another tab's pages came first).
    void RequestElementsRead(DisplayModel* dm);
    // renderCb gets the bitmap on the render thread, or null (at once when
    // the request cannot be queued)
    void RenderWithCallback(DisplayModel* dm, int pageNo, int rotation, float zoom, RectF pageRect,
                            OnBitmapRendered* renderCb);
    // pageNo -1: every page; tile given: of requests with tile's res only
    // the invisible ones go
    void ClearQueueForDisplayModel(DisplayModel* dm, int pageNo = -1, TilePosition* tile = nullptr);
    // on return nothing of dm is queued or being rendered
    void CancelRendering(DisplayModel* dm);
    // any thread; requestAccess held or taken
    void AbortCurrentRequest();
    // requestAccess held: the current render makes way for the requests
    // waiting; once its engine has stopped it is queued again
    // (PutBackPreempted)
    void PreemptCurrentRequest();
    // watchdog thread, requestAccess held: preempts a render that has run
    // past its allowance while a tile of another page on screen waits
    void PreemptLongRender();
    // whether a tile would be queued without pushing out the oldest
    // request; when not, dm's window is repainted after the next render so
    // that its paint asks again
    bool HasRoomForTile(DisplayModel* dm);
    // render thread, after each request: posts the repaints owed
    void PostRepaintsOwed();

    // --- giving up on a render that ignores its abort (RenderWatchdog.cpp)
    // Watchdog thread, requestAccess held: gives up on the current render
    // thread when it ran kAbandonRenderAfterMs on a core (cpuSinceAbortMs)
    // since its render was aborted, and starts a new one for the queue. The abandoned tile is stored
    // as one that cannot be rendered, so that nothing asks for it in a loop.
    // Returns the abandoned thumbnail's callback, which the caller calls
    // with null once the lock is left.
    OnBitmapRendered* AbandonStuckRender(DWORD cpuSinceAbortMs);
    // Watchdog thread, requestAccess held: parks the abandoned threads that
    // still run (the engine loops where nothing stops it: it would burn a
    // core until the process ends) and forgets those that ended. True while
    // one still waits to be parked.
    bool ParkAbandonedRenders();
    // requestAccess held: the page is stuck in an abandoned thread, and a
    // render of it would loop as that one does
    bool IsStuckInAbandonedRender(EngineBase* engine, int pageNo);
    // render thread: the same, taking requestAccess
    bool IsPageOfAbandonedRender(EngineBase* engine, int pageNo);
    // requestAccess held or taken: a thread given up on keeps engine's
    // document (and its locks) for good: whatever takes them waits for ever
    bool IsDocumentHeld(EngineBase* engine);
    // Render thread: the engine to render dm's pages with, with a reference
    // the caller gives back: the model's own, or, while its document is
    // held, a copy opened anew (made here the first time, which reads the
    // file). Null when no copy can be made (an engine whose document lives
    // only in memory, say).
    EngineBase* EngineToRenderWith(DisplayModel* dm);
    // UI thread, engine going away with its model: its copy goes too (the
    // render thread keeps it until its render ends)
    void ForgetStandIn(EngineBase* engine);
    // requestAccess held: a copy the thread given up on keeps is no longer
    // used (the thread holds a reference of its own)
    void DropStandInHeldBy(EngineBase* heldEngine);
    // requestAccess held: keeps ar, of the thread just given up on (its
    // handle taken), and parks the thread when it can
    void KeepAbandonedRender(AbandonedRender* ar, HANDLE thread);

    // --- cached bitmaps (RenderCacheEntries.cpp)
    // zoom kInvalidZoom matches any zoom, a null tile any tile; the entry
    // comes with one reference that the caller gives back with DropCacheEntry
    BitmapCacheEntry* Find(DisplayModel* dm, int pageNo, int rotation, float zoom = kInvalidZoom,
                           TilePosition* tile = nullptr);
    bool Exists(DisplayModel* dm, int pageNo, int rotation, float zoom = kInvalidZoom, TilePosition* tile = nullptr);
    // gives back one reference; true when the entry was deleted
    bool DropCacheEntry(BitmapCacheEntry* entry);
    // render thread: stores a rendered bitmap (null: the tile cannot be
    // rendered); deletes the bitmap when every cached entry is in use
    void Add(PageRenderRequest& req, RenderedBitmap* bitmap);
    // null tile: every entry of the page; a tile with row kTileNone: every
    // entry whose res is neither tile.res nor 0, and outdated ones of res 0
    void FreePage(DisplayModel* dm, int pageNo, TilePosition* tile);
    void FreeForDisplayModel(DisplayModel* dm);
    // the pixels of every cached bitmap, in bytes; countOut gets their number
    i64 BitmapBytes(int* countOut = nullptr);
    // render thread: logs what the caches that grow with the pages shown hold
    void LogMemory(DisplayModel* dm);
    // oldDm's bitmaps become outdated stand-ins; the visible ones move to newDm
    void KeepForDisplayModel(DisplayModel* oldDm, DisplayModel* newDm);
    // halves the tile size after a failed bitmap allocation and drops everything
    bool ReduceTileSize();

    // --- tiles and painting (RenderCacheTiles.cpp, RenderCachePaint.cpp); UI thread
    u16 GetTileRes(DisplayModel* dm, int pageNo);
    // pixels, relative to the page's top-left at that zoom and rotation
    Rect GetTileRect(EngineBase* engine, int pageNo, int rotation, float zoom, TilePosition tile);
    bool IsTileVisible(DisplayModel* dm, int pageNo, TilePosition tile, float fuzz = 0);
    void RequestLowResRendering(DisplayModel* dm, int pageNo);
    // paints the part bounds (window coordinates) of one shown page; returns
    // a render delay
    int Paint(HDC hdc, Rect bounds, DisplayModel* dm, int pageNo, PageInfo* pageInfo, bool* renderOutOfDateCue);
    int PaintTile(HDC hdc, Rect bounds, DisplayModel* dm, int pageNo, TilePosition tile, Rect tileOnScreen,
                  bool renderMissing, bool* renderOutOfDateCue, bool* renderedReplacement);
    // drops tiles far from their model's view
    void FreeNotVisible();
    int GetRenderDelay(DisplayModel* dm, int pageNo, TilePosition tile);

  private:
    friend DWORD WINAPI RenderCacheThread(void* data);
    friend DWORD WINAPI RenderWatchdogThread(void* data);
    // set under requestAccess: no thread starts any more
    bool isShutDown = false;
    // null while no watchdog runs (no render needs one); guarded by
    // requestAccess
    HANDLE watchdogThread = nullptr;
    // manual reset: set when the watchdog is to end
    HANDLE watchdogStop = nullptr;
    // counts the requests the render threads took, so that the watchdog
    // tells one aborted render from the next; guarded by requestAccess
    u32 requestSeq = 0;

    // --- render thread (RenderThread.cpp)
    // requestAccess taken (or the cache not yet shared); starts a render
    // thread with a new worker
    void StartRenderThread();
    // requestAccess held: a render runs that was aborted (it may ignore
    // that) or that a tile of a page on screen waits behind (it may have to
    // make way); otherwise the watchdog has nothing to do
    bool RenderNeedsWatchdog();
    // Any thread, requestAccess held: starts the watchdog when the render
    // needs one and none runs. Under Wine every live thread costs about
    // 1 MB, and most renders (the pane's pictures, pages drawn ahead) run
    // with nothing waiting behind them and are never aborted.
    void StartWatchdogIfNeeded();
    void ClearCurrentRequest(PageRenderRequest* req);
    bool GetNextRequest(PageRenderRequest* req);
    // false when the thread was abandoned while its engine ran: the request
    // is then no longer the cache's
    bool RenderRequest(RenderWorker* w);
    void RepaintAfterAbort(PageRenderRequest* req);
    // render thread, after an aborted render: a preempted request goes back
    // into the queue (its callback with it), or is given up on when it made
    // way too often; false when it was not preempted
    bool PutBackPreempted(PageRenderRequest* req);
    // render thread, after a render that returned a bitmap though aborted:
    // true (and no longer aborted) when the abort only asked it to make way
    bool KeepWholeRenderThatMadeWay(PageRenderRequest* req);
    // --- thumbnails from the view's bitmaps (RenderCacheThumbnails.cpp)
    // render thread: req's thumbnail scaled down from a bitmap of its whole
    // page drawn at its zoom or larger, or null when none is cached
    RenderedBitmap* ThumbnailFromViewBitmap(const PageRenderRequest& req);
    // cacheAccess held
    BitmapCacheEntry* FindPageToScale(const PageRenderRequest& req);
    // render thread: a bitmap of the page is cached (its render ended well)
    bool HasRenderedBitmap(DisplayModel* dm, int pageNo);
    // a tile of a page on screen waits in the queue
    bool IsVisibleTileQueued();
    // after the worker's tile is stored: the text of its model's pages on
    // screen, until a tile of a page on screen waits or the request is
    // aborted; false once the watchdog gave up on the thread
    bool ExtractTextOnScreen(RenderWorker* w);
    bool ReadElementsOfDrawnPages(RenderWorker* w);
    bool ReadingAfterRenderMustStop(PageRenderRequest* req);
    // requestAccess held or taken
    bool IsTileQueued(DisplayModel* dm, int pageNo, TilePosition tile);

    bool IsQueueFull();
    // --- queue (RenderQueue.cpp); requestAccess held
    RenderPriority PriorityOf(const PageRenderRequest& req);
    // UI thread: takes the queued requests' priorities anew
    void RefreshPriorities();
    void RemoveRequest(int idx);
    // room in the queue: req takes the oldest slot, rendered after the rest
    void InsertOldest(const PageRenderRequest& req);
    void OweRepaint(DisplayModel* dm);
    // cacheAccess held: takes the entry out of the array and gives back the
    // cache's reference; a painter holding it keeps it alive
    bool DropCacheRef(BitmapCacheEntry* entry);
    u16 GetMaxTileRes(DisplayModel* dm, int pageNo, int rotation);
    // a bitmap of tile or of a finer tile inside it is cached (any zoom)
    bool HasCachedTileWithin(DisplayModel* dm, int pageNo, int rotation, TilePosition tile);
};

// The render thread's loop; data is its RenderWorker.
DWORD WINAPI RenderCacheThread(void* data);
// Gives up on renders that ignore their abort; data is the RenderCache.
DWORD WINAPI RenderWatchdogThread(void* data);
