// The clickable rectangles that the home page and the About window register
// while they paint, found again under the mouse.
#pragma once

#include "base/Geometry.h"
#include "base/SmallArray.h"

struct StaticLinkInfo {
    Rect rect;              // client coordinates of the window that painted it
    char* target = nullptr;  // owned
    char* infotip = nullptr; // owned, may be null

    StaticLinkInfo(Rect rect, const char* target, const char* infotip);
    ~StaticLinkInfo();
    StaticLinkInfo(const StaticLinkInfo&) = delete;
    StaticLinkInfo& operator=(const StaticLinkInfo&) = delete;
};

using StaticLinks = SmallArray<StaticLinkInfo*>;

// frees every record and empties the array
void DeleteStaticLinks(StaticLinks& links);
// A temporary copy of the target of the first link containing the point
// (the record through linkOut when asked), or null. Null everywhere without
// disk access: the links open files and pages.
char* GetStaticLinkAt(const StaticLinks& links, int x, int y, StaticLinkInfo** linkOut = nullptr);
