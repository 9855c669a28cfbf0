// Web and mail addresses found in page text, including addresses that a
// line break splits in two.
#include "engines/EngineMupdf.h"

#include <wctype.h>

#include "base/StrConv.h"
#include "base/StrUtil.h"

// an address under a real link by at least this much is not added again
constexpr float kMaxLinkOverlap = 0.25f;
// how far a continued address's next line may sit below and vary in height
constexpr float kMaxLineGap = 0.35f;
constexpr float kMinLineHeightRatio = 0.85f;
constexpr float kMaxLineHeightRatio = 1.2f;

static bool IsAlnumOrDash(WCHAR c) {
    return iswalnum(c) || c == '-';
}

static bool IsEmailUsernameChar(WCHAR c) {
    // The check for zero is needed because wcschr also finds the terminator of its string; without
    // it the loop in FindEmailEnd would run past the end of the text.
    return iswalnum(c) || (c && wcschr(L".!#$%&'*+=?^_`{|}~-", c));
}

static const WCHAR* FindUrlEnd(const WCHAR* start, WCHAR quote) {
    const WCHAR* end = start;
    while (*end && !iswspace(*end) && *end != 0xFF0C) {
        end++;
    }
    if (end > start && wcschr(L"!,.?", end[-1])) {
        end--;
    }
    if (end > start && end[-1] == ')') {
        bool hasOpen = false;
        for (const WCHAR* p = start; p < end; p++) {
            hasOpen |= *p == '(';
        }
        if (!hasOpen) {
            end--;
        }
    }
    if (quote == '"' || quote == '\'') {
        for (const WCHAR* p = start; p < end; p++) {
            if (*p == quote) {
                return p;
            }
        }
    }
    return end;
}

static const WCHAR* FindEmailEnd(const WCHAR* p) {
    const WCHAR* s = p;
    while (IsEmailUsernameChar(*s)) {
        s++;
    }
    if (s == p || *s != '@' || !IsAlnumOrDash(s[1])) {
        return nullptr;
    }
    s++;
    while (IsAlnumOrDash(*s)) {
        s++;
    }
    if (*s != '.' || !IsAlnumOrDash(s[1])) {
        return nullptr;
    }
    while (IsAlnumOrDash(*s) || (*s == '.' && IsAlnumOrDash(s[1]))) {
        s++;
    }
    return s;
}

static bool UrlContinuesOnNextLine(const WCHAR* text, const Rect* rects, const WCHAR* end) {
    if (*end != '\n' || end <= text || !end[1]) {
        return false;
    }
    size_t iP = (size_t)(end - 1 - text);
    size_t iN = (size_t)(end + 1 - text);
    WCHAR p = text[iP];
    WCHAR n = text[iN];
    if (iswalnum(p) || iswspace(n)) {
        return false;
    }
    const Rect& rp = rects[iP];
    const Rect& rn = rects[iN];
    // The next line has to start left of where the last character ended and may lie only slightly
    // lower: after a character at y 100 that is 20 high, a line at y 125 passes and one at y 130
    // does not.
    if (!(rp.y < rn.Bottom()) || rn.y > rp.Bottom() + kMaxLineGap * rp.dy || rn.x >= rp.Right()) {
        return false;
    }
    if (rn.dy < kMinLineHeightRatio * rp.dy || rn.dy > kMaxLineHeightRatio * rp.dy) {
        return false;
    }
    return !str::StartsWith(end + 1, L"http");
}

static RectF UnionOfEnds(const Rect* rects, size_t first, size_t last) {
    return RectF::FromRect(rects[first].Union(rects[last]));
}

static void AddLink(SmallArray<TextLink>& links, const char* prefix, const WCHAR* s, size_t n, RectF rect) {
    char* part = ToUtf8(s, n);
    links.Append({str::Join(prefix, part), rect});
    str::Free(part);
}

SmallArray<TextLink> FindTextLinks(const WCHAR* text, const Rect* rects) {
    SmallArray<TextLink> links;
    const WCHAR* pos = text;
    while (*pos) {
        WCHAR prev = pos > text ? pos[-1] : ' ';
        const WCHAR* start = pos;
        const WCHAR* end = nullptr;
        const char* prefix = "";
        bool continued = false;
        if (*pos != '@') {
            // An address cannot begin inside a word or path. '@' is exempt because its address
            // begins before it.
            if (pos > text && (prev == '/' || iswalnum(prev))) {
                pos++;
                continue;
            }
            if (str::StartsWith(pos, L"https://") || str::StartsWith(pos, L"http://")) {
                end = FindUrlEnd(pos, prev);
                continued = UrlContinuesOnNextLine(text, rects, end);
            } else if (str::StartsWith(pos, L"www.")) {
                end = FindUrlEnd(pos, prev);
                continued = UrlContinuesOnNextLine(text, rects, end);
                bool hasDot = false;
                for (const WCHAR* p = pos + 5; p < end; p++) {
                    hasDot |= *p == '.';
                }
                if (end - pos < 5 || !(continued || hasDot)) {
                    end = nullptr;
                }
                prefix = "http://";
            } else if (str::StartsWith(pos, L"mailto:")) {
                end = FindEmailEnd(pos + 7);
            }
        } else {
            start = pos;
            while (start > text && IsEmailUsernameChar(start[-1])) {
                start--;
            }
            end = start < pos ? FindEmailEnd(start) : nullptr;
            prefix = "mailto:";
        }
        if (!end || end <= start) {
            pos++;
            continue;
        }
        size_t firstIdx = links.Size();
        AddLink(links, prefix, start, (size_t)(end - start), UnionOfEnds(rects, (size_t)(start - text), (size_t)(end - 1 - text)));
        // Later pieces are appended with a null url, because the full address is known only after
        // the last line has been joined; the loop further down fills them in.
        while (continued) {
            const WCHAR* lineStart = end + 1;
            // prev is still the character before the whole address, so a closing quote is
            // recognised on a later line too.
            end = FindUrlEnd(lineStart, prev);
            if (end <= lineStart) {
                break;
            }
            TextLink* first = links.at(firstIdx);
            char* part = ToUtf8(lineStart, (size_t)(end - lineStart));
            char* joined = str::Join(first->url, part);
            str::Free(part);
            str::Free(first->url);
            first->url = joined;
            links.Append({nullptr, UnionOfEnds(rects, (size_t)(lineStart - text), (size_t)(end - 1 - text))});
            continued = UrlContinuesOnNextLine(text, rects, end);
        }
        for (size_t i = firstIdx + 1; i < links.Size(); i++) {
            links[i].url = str::Dup(links[firstIdx].url);
        }
        pos = end;
    }
    return links;
}

// The covered share of r, not of link: when 30 of a text address's 100 units of width lie under a
// real link of the same height, the result is 0.3 and DetectTextLinks drops the address.
static float Coverage(const RectF& link, const RectF& r) {
    if (r.IsEmpty()) {
        return 0;
    }
    RectF in = link.Intersect(r);
    if (in.IsEmpty()) {
        return 0;
    }
    return (in.dx * in.dy) / (r.dx * r.dy);
}

void DetectTextLinks(FzPageInfo* pi, const WCHAR* text, const Rect* rects) {
    SmallArray<TextLink> links = FindTextLinks(text, rects);
    for (TextLink& tl : links) {
        bool covered = false;
        for (IPageElement* el : pi->linkElements) {
            covered |= Coverage(el->rect, tl.rect) >= kMaxLinkOverlap;
        }
        if (!covered) {
            auto dest = new PageDestinationURL(tl.url);
            auto el = new PageElementDestination(dest);
            el->rect = tl.rect;
            el->pageNo = -1;
            pi->textLinkElements.Append(el);
        }
        str::Free(tl.url);
    }
}
