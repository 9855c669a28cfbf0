/*
 * Keeps the records of clickable rectangles. Each record owns copies of its strings, a look-up
 * returns the first hit in list order, and clearing deletes the records before it empties the
 * array.
 */
#include "ui/home/StaticLinks.h"

#include "core/Permissions.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"

StaticLinkInfo::StaticLinkInfo(Rect rect, const char* target, const char* infotip)
    : rect(rect), target(str::Dup(target)), infotip(str::Dup(infotip)) {
}

StaticLinkInfo::~StaticLinkInfo() {
    str::Free(target);
    str::Free(infotip);
}

void DeleteStaticLinks(StaticLinks& links) {
    for (StaticLinkInfo* link : links) {
        delete link;
    }
    links.Reset();
}

char* GetStaticLinkAt(const StaticLinks& links, int x, int y, StaticLinkInfo** linkOut) {
    if (linkOut) {
        *linkOut = nullptr;
    }
    if (!CanAccessDisk()) {
        return nullptr;
    }
    for (StaticLinkInfo* link : links) {
        if (link->rect.Contains(x, y)) {
            if (linkOut) {
                *linkOut = link;
            }
            // The copy stays usable after DeleteStaticLinks has freed the record.
            return str::DupTemp(link->target);
        }
    }
    return nullptr;
}
