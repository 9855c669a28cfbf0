/*
 * Keeps recorded display lists by page number, estimates what each costs in memory, and reads
 * structured text from a kept list when it can. The cache holds one reference per entry; Find
 * hands out another, so a list in use survives its eviction. Bytes is the running sum of the
 * entries' estimates and changes only together with the entries, while a rising counter orders
 * them by use. The estimate comes from replaying a list into a device that counts instead of
 * drawing, and the same replay supplies the figures for the banding choice.
 */
#include "engines/PageListCache.h"

#include "base/BaseUtil.h"
#include "base/Log.h"

// what a list spends on one drawing call beyond the objects it points to:
// its node, matrix, colour and the references it keeps
constexpr size_t kListNodeBytes = 64;

PageListCache::PageListCache(size_t budget, int maxLists) : budget(budget), maxLists(maxLists) {
}

// Entries still present here would leak their references, since no context is at hand to drop
// them; the check reports that Clear was not called.
PageListCache::~PageListCache() {
    ReportIf(entries.Size() != 0);
}

// A linear search suffices for the few lists kept. Add drops a page's old entry before appending,
// so a page number occurs at most once.
int PageListCache::IndexOf(int pageNo) const {
    for (int i = 0; i < entries.Isize(); i++) {
        if (entries.at(i)->pageNo == pageNo) {
            return i;
        }
    }
    return -1;
}

void PageListCache::DropAt(fz_context* ctx, int idx) {
    // Copied first, because after the removal the slot no longer belongs to this entry, while its
    // size and list are still needed.
    Entry e = *entries.at(idx);
    entries.RemoveAtFast((size_t)idx);
    bytes -= e.bytes;
    fz_drop_display_list(ctx, e.list);
}

// Needs at least one entry, since the search starts by taking entry 0 as the oldest. Use counts 7,
// 3 and 9 make it drop the entry with 3.
void PageListCache::DropLeastRecentlyUsed(fz_context* ctx) {
    int oldest = 0;
    for (int i = 1; i < entries.Isize(); i++) {
        if (entries.at(i)->lastUse < entries.at(oldest)->lastUse) {
            oldest = i;
        }
    }
    DropAt(ctx, oldest);
}

fz_display_list* PageListCache::Find(fz_context* ctx, int pageNo) {
    int idx = IndexOf(pageNo);
    if (idx < 0) {
        return nullptr;
    }
    Entry* e = entries.at(idx);
    // Marks the entry as the most recently used: the counter only rises, so this value is above
    // that of the other entries.
    e->lastUse = ++useCounter;
    return fz_keep_display_list(ctx, e->list);
}

void PageListCache::Add(fz_context* ctx, int pageNo, fz_display_list* list, size_t listBytes, Banding banding) {
    // Done before the checks below, so the page's old list is forgotten even when the new one is
    // null or too large to keep.
    Drop(ctx, pageNo);
    if (!list || listBytes > budget) {
        return;
    }
    // Makes room before adding. With a 48 MB budget and lists of 20, 12 and 8 MB, a new 10 MB list
    // would make 50, so the oldest goes; if that is the 20 MB one, 30 MB remain and fit. The
    // emptiness test also guards DropLeastRecentlyUsed.
    while (entries.Size() > 0 && (bytes + listBytes > budget || entries.Isize() >= maxLists)) {
        DropLeastRecentlyUsed(ctx);
    }
    Entry e{pageNo, fz_keep_display_list(ctx, list), listBytes, ++useCounter, banding};
    // If the array cannot grow, the reference just taken is given back and bytes stays as it was;
    // the caller's own reference is unaffected.
    if (!entries.Append(e)) {
        fz_drop_display_list(ctx, e.list);
        return;
    }
    bytes += listBytes;
    logf("memory: page %d recorded, %d recordings %.1f MB\n", pageNo, entries.Isize(), bytes / (1024.0 * 1024.0));
}

void PageListCache::Drop(fz_context* ctx, int pageNo) {
    int idx = IndexOf(pageNo);
    if (idx >= 0) {
        DropAt(ctx, idx);
    }
}

void PageListCache::Clear(fz_context* ctx) {
    while (entries.Size() > 0) {
        DropAt(ctx, entries.Isize() - 1);
    }
}

// The pointer is compared as well as the page, because the page may have been recorded again while
// the caller still held the earlier list.
Banding PageListCache::BandingOf(int pageNo, fz_display_list* list) const {
    int idx = IndexOf(pageNo);
    if (idx < 0 || entries.at(idx)->list != list) {
        return Banding::Unknown;
    }
    return entries.at(idx)->banding;
}

// Does nothing when the list was evicted or replaced during the draw, so a late result is never
// attached to a different recording.
void PageListCache::SetBanding(int pageNo, fz_display_list* list, Banding banding) {
    int idx = IndexOf(pageNo);
    if (idx >= 0 && entries.at(idx)->list == list) {
        entries.at(idx)->banding = banding;
    }
}

bool PageListCache::Has(int pageNo) const {
    return IndexOf(pageNo) >= 0;
}

size_t PageListCache::Bytes() const {
    return bytes;
}

int PageListCache::Count() const {
    return entries.Isize();
}

namespace {

// A device that draws nothing and adds up what the list it is run from
// keeps alive. An image met twice is counted once.
struct ListMeasureDevice {
    fz_device super;
    size_t bytes;
    SmallArray<fz_image*>* seenImages;
    int drawnPaths; // fill and stroke paths
    bool images;
};

// Works because super is the first member of ListMeasureDevice.
ListMeasureDevice* Measure(fz_device* dev) {
    return (ListMeasureDevice*)dev;
}

// Takes the path's packed size, the form in which a display list stores it. Clip paths are counted
// here too, but only fills and strokes raise drawnPaths.
void AddPath(fz_device* dev, const fz_path* path) {
    Measure(dev)->bytes += kListNodeBytes + (size_t)fz_packed_path_size(path);
}

void AddText(fz_device* dev, const fz_text* text) {
    size_t n = kListNodeBytes + sizeof(fz_text);
    for (fz_text_span* span = text->head; span; span = span->next) {
        // Uses cap, not the number of items filled in, because the memory is allocated for the
        // full capacity.
        n += sizeof(fz_text_span) + (size_t)span->cap * sizeof(fz_text_item);
    }
    Measure(dev)->bytes += n;
}

// Each use costs a node, the image itself only once: a 2 MB image drawn three times adds 3 * 64
// bytes plus 2 MB. Pointers are enough to tell images apart, since the list keeps them alive
// during the walk.
void AddImage(fz_context* ctx, fz_device* dev, fz_image* image) {
    ListMeasureDevice* m = Measure(dev);
    m->bytes += kListNodeBytes;
    m->images = true;
    if (!m->seenImages->Contains(image)) {
        m->seenImages->Append(image);
        m->bytes += fz_image_size(ctx, image);
    }
}

void AddNode(fz_device* dev) {
    Measure(dev)->bytes += kListNodeBytes;
}

void FillPath(fz_context*, fz_device* dev, const fz_path* path, int, fz_matrix, fz_colorspace*, const float*, float,
              fz_color_params) {
    AddPath(dev, path);
    Measure(dev)->drawnPaths++;
}
void StrokePath(fz_context*, fz_device* dev, const fz_path* path, const fz_stroke_state*, fz_matrix, fz_colorspace*,
                const float*, float, fz_color_params) {
    AddPath(dev, path);
    Measure(dev)->drawnPaths++;
}
void ClipPath(fz_context*, fz_device* dev, const fz_path* path, int, fz_matrix, fz_rect) {
    AddPath(dev, path);
}
void ClipStrokePath(fz_context*, fz_device* dev, const fz_path* path, const fz_stroke_state*, fz_matrix, fz_rect) {
    AddPath(dev, path);
}
void FillText(fz_context*, fz_device* dev, const fz_text* text, fz_matrix, fz_colorspace*, const float*, float,
              fz_color_params) {
    AddText(dev, text);
}
void StrokeText(fz_context*, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix, fz_colorspace*,
                const float*, float, fz_color_params) {
    AddText(dev, text);
}
void ClipText(fz_context*, fz_device* dev, const fz_text* text, fz_matrix, fz_rect) {
    AddText(dev, text);
}
void ClipStrokeText(fz_context*, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix, fz_rect) {
    AddText(dev, text);
}
void IgnoreText(fz_context*, fz_device* dev, const fz_text* text, fz_matrix) {
    AddText(dev, text);
}
void FillShade(fz_context*, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params) {
    AddNode(dev);
}
void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix, float, fz_color_params) {
    AddImage(ctx, dev, image);
}
void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix, fz_colorspace*, const float*, float,
                   fz_color_params) {
    AddImage(ctx, dev, image);
}
void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix, fz_rect) {
    AddImage(ctx, dev, image);
}
void PopClip(fz_context*, fz_device* dev) {
    AddNode(dev);
}
void BeginGroup(fz_context*, fz_device* dev, fz_rect, fz_colorspace*, int, int, int, float) {
    AddNode(dev);
}
void BeginMask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params) {
    AddNode(dev);
}
int BeginTile(fz_context*, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
    AddNode(dev);
    // 0 means the tile is not cached, so the replay goes on through its contents and they are
    // measured too.
    return 0;
}

} // namespace

size_t EstimateDisplayListBytes(fz_context* ctx, fz_display_list* list, Banding* banding) {
    // Outlives the device that points to it, and holds plain pointers without references.
    SmallArray<fz_image*> seen;
    auto dev = fz_new_derived_device(ctx, ListMeasureDevice);
    dev->bytes = 0;
    dev->seenImages = &seen;
    dev->drawnPaths = 0;
    dev->images = false;
    dev->super.fill_path = FillPath;
    dev->super.stroke_path = StrokePath;
    dev->super.clip_path = ClipPath;
    dev->super.clip_stroke_path = ClipStrokePath;
    dev->super.fill_text = FillText;
    dev->super.stroke_text = StrokeText;
    dev->super.clip_text = ClipText;
    dev->super.clip_stroke_text = ClipStrokeText;
    dev->super.ignore_text = IgnoreText;
    dev->super.fill_shade = FillShade;
    dev->super.fill_image = FillImage;
    dev->super.fill_image_mask = FillImageMask;
    dev->super.clip_image_mask = ClipImageMask;
    dev->super.pop_clip = PopClip;
    dev->super.begin_group = BeginGroup;
    dev->super.begin_mask = BeginMask;
    dev->super.begin_tile = BeginTile;
    size_t res = 0;
    fz_try(ctx) {
        // The infinite rectangle keeps the replay from skipping objects outside some visible area.
        // Calls without a callback here, such as the ends of groups and tiles, add nothing to the
        // estimate.
        fz_run_display_list(ctx, list, &dev->super, fz_identity, fz_infinite_rect, nullptr);
        fz_close_device(ctx, &dev->super);
        res = dev->bytes;
        if (banding) {
            *banding = BandingFor(dev->drawnPaths, dev->images);
        }
    }
    fz_always(ctx) {
        fz_drop_device(ctx, &dev->super);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return res;
}

fz_stext_page* NewStextPageFromListOrPage(fz_context* ctx, PageListCache* lists, int pageNo, fz_page* page,
                                          const fz_stext_options* opts) {
    // Counts as a use of the list, so extracting text also protects it from eviction. The
    // reference gained is dropped below whether or not the extraction throws.
    fz_display_list* list = lists->Find(ctx, pageNo);
    if (!list) {
        return fz_new_stext_page_from_page(ctx, page, opts);
    }
    fz_stext_page* stext = nullptr;
    fz_try(ctx) {
        stext = fz_new_stext_page_from_display_list(ctx, list, opts);
    }
    fz_always(ctx) {
        fz_drop_display_list(ctx, list);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return stext;
}
