/*
 * Both lookups go through PageList, which checks the page number, drops outdated copies and only
 * then reads or fills the page's slot. They differ in how long the copy may wait for the engine. A
 * list stays usable until a later call finds that the version has changed.
 */
#include "view/PageAnnotationsCache.h"

#include "engines/EngineCreate.h"

PageAnnotationsCache::PageAnnotationsCache(EngineBase* engine) : engine(engine) {
    version = EngineAnnotationListsVersion(engine);
}

PageAnnotationsCache::~PageAnnotationsCache() {
    DropAll();
}

void PageAnnotationsCache::DropAll() {
    // The reference makes the null land in the vector itself; its length stays, so PageList finds
    // empty slots and copies again.
    for (SmallArray<Annotation*>*& list : lists) {
        delete list;
        list = nullptr;
    }
}

void PageAnnotationsCache::DropStale() {
    u32 now = EngineAnnotationListsVersion(engine);
    if (now != version) {
        // a removed annotation may be freed already: nothing of the old
        // copies is read again
        DropAll();
        version = now;
    }
}

SmallArray<Annotation*>* PageAnnotationsCache::PageList(int pageNo, LookupWait wait) {
    if (!engine || pageNo < 1 || pageNo > engine->PageCount()) {
        return nullptr;
    }
    DropStale();
    if (lists.size() < (size_t)pageNo) {
        lists.resize((size_t)pageNo, nullptr);
    }
    SmallArray<Annotation*>*& list = lists[(size_t)pageNo - 1];
    if (!list) {
        auto* copy = new SmallArray<Annotation*>();
        if (EngineTryCopyPageAnnotations(engine, pageNo, *copy, wait)) {
            list = copy;
        } else {
            // The slot stays null after a failed copy, so the next call tries again.
            delete copy;
        }
    }
    return list;
}

Annotation* PageAnnotationsCache::At(int pageNo, PointF pt) {
    SmallArray<Annotation*>* list = PageList(pageNo, LookupWait::Briefly);
    return list ? AnnotationAtPoint(*list, pt, nullptr) : nullptr;
}

void PageAnnotationsCache::Prime(int pageNo) {
    PageList(pageNo, LookupWait::Never);
}
