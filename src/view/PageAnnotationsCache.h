// The annotations of each page as the hit test last got them from the
// engine. The engine cannot be asked while it renders (the render holds the
// document), yet a click or a hover over an annotation must find it then
// too: the pages' annotation lists are copied here whenever the engine is
// free, and dropped as soon as an annotation is added or removed. The
// rectangles are read from the annotations themselves, which only the UI
// thread changes. UI thread only.
#pragma once

#include <vector>

#include "base/Geometry.h"
#include "base/SmallArray.h"
#include "engines/Annotation.h"
#include "engines/EngineBase.h"

class PageAnnotationsCache {
  public:
    // engine: borrowed, outlives the cache
    explicit PageAnnotationsCache(EngineBase* engine);
    ~PageAnnotationsCache();

    // the annotation under pt (page units) of page pageNo; null when there
    // is none, or when the engine is busy and the page's list was never
    // copied
    Annotation* At(int pageNo, PointF pt);
    // copies the page's list now unless it is here, when the engine is free
    // this instant: called while painting, which never waits for a render
    void Prime(int pageNo);

  private:
    // the page's copy, made now when the engine is free (waiting for its
    // page records as wait says); null without one
    SmallArray<Annotation*>* PageList(int pageNo, LookupWait wait);
    // drops every copy when annotations came or went since they were made
    void DropStale();
    void DropAll();

    EngineBase* engine = nullptr;
    u32 version = 0;
    // per page (index pageNo - 1), owned; null: not copied
    std::vector<SmallArray<Annotation*>*> lists;
};
