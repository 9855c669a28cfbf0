#include "engines/Fb2Titles.h"

#include "base/HtmlPullParser.h"

// A title counts when it is the first child of a section or a body; the
// titles of poems and epigraphs start no page.
int CountFb2SectionTitles(ByteSlice xml, int stopAt) {
    if (!xml.d) {
        return 0;
    }
    HtmlPullParser parser((const char*)xml.d, xml.size);
    int count = 0;
    bool afterSectionStart = false;
    HtmlToken* t;
    while (count < stopAt && (t = parser.Next()) != nullptr && !t->IsError()) {
        if (!t->IsTag()) {
            continue;
        }
        bool opens = t->IsStartTag() || t->IsEmptyElementEndTag();
        if (opens && t->NameIsNS("title") && afterSectionStart) {
            count++;
        }
        afterSectionStart = t->IsStartTag() && (t->NameIsNS("section") || t->NameIsNS("body"));
    }
    return count;
}
