// PageListCache: display lists of page contents that one engine recorded
// for view renders, kept so that a page drawn again - at another zoom, as
// other tiles, for its text - is replayed instead of read and interpreted
// again. Bounded by a byte budget and a number of lists; the least recently
// used list goes first.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include "base/SmallArray.h"
#include "engines/BandedDraw.h"

// what one engine's lists may hold in all: some hundreds of text pages, or
// the list of one very heavy page (a 60 MB map records into 43 MB)
constexpr size_t kPageListCacheBytes = 48 * 1024 * 1024;
// Lists are kept for the page a user looks at, which is what is drawn
// again; once paged past it rarely is. A few cover paging back and forth:
// the lists of every page passed on the way through a document would hold
// tens of megabytes nobody draws again.
constexpr int kPageListCacheMaxLists = 4;

// Not locked itself: the engine calls it only with its document lock held,
// and passes a context of its own context family (any thread's).
class PageListCache {
  public:
    explicit PageListCache(size_t budget = kPageListCacheBytes, int maxLists = kPageListCacheMaxLists);
    // Clear must have run before: dropping lists needs a context
    ~PageListCache();
    PageListCache(const PageListCache&) = delete;
    PageListCache& operator=(const PageListCache&) = delete;

    // a new reference to the page's list (the caller drops it), or null
    fz_display_list* Find(fz_context* ctx, int pageNo);
    // keeps its own reference to list as the page's list, replacing an older
    // one; evicts the least recently used lists beyond the budget. A list
    // larger than the whole budget is not kept.
    void Add(fz_context* ctx, int pageNo, fz_display_list* list, size_t bytes,
             Banding banding = Banding::Unknown);
    // whether the page's kept list is drawn in bands, as far as known;
    // Unknown when list is not the page's kept list
    Banding BandingOf(int pageNo, fz_display_list* list) const;
    // keeps what a draw found out, when list is the page's kept list
    void SetBanding(int pageNo, fz_display_list* list, Banding banding);
    // forgets the page's list, e.g. when the page changed
    void Drop(fz_context* ctx, int pageNo);
    void Clear(fz_context* ctx);

    bool Has(int pageNo) const;
    size_t Bytes() const;
    int Count() const;

  private:
    struct Entry {
        int pageNo;
        fz_display_list* list;
        size_t bytes;
        u64 lastUse;
        Banding banding;
    };
    SmallArray<Entry> entries;
    size_t budget;
    int maxLists;
    size_t bytes = 0;
    u64 useCounter = 0;

    int IndexOf(int pageNo) const;
    void DropAt(fz_context* ctx, int idx);
    void DropLeastRecentlyUsed(fz_context* ctx);
};

// The page's structured text, read from its kept list when there is one,
// else from the page itself. Throws like any MuPDF call; docLock held.
fz_stext_page* NewStextPageFromListOrPage(fz_context* ctx, PageListCache* lists, int pageNo, fz_page* page,
                                          const fz_stext_options* opts);

// What keeping list costs in memory, estimated from what it holds: packed
// paths, text spans, images (with their compressed data) and a fixed cost
// per drawing call. The same walk tells, in banding, whether the list is
// worth drawing in bands. Throws like any MuPDF call.
size_t EstimateDisplayListBytes(fz_context* ctx, fz_display_list* list, Banding* banding = nullptr);
