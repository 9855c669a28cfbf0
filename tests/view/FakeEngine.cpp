#include "FakeEngine.h"

#include "base/StrUtil.h"

static Kind kindFakeEngine = "fakeEngine";

FakeEngine::FakeEngine(int nPages, SizeF pageSize) {
    kind = kindFakeEngine;
    fileDPI = 72.f;
    pageCount = nPages;
    boxes.assign(nPages, RectF(0, 0, pageSize.dx, pageSize.dy));
    texts.resize(nPages);
    coords.resize(nPages);
    defaultExt = str::Dup(".fake");
}

void FakeEngine::SetPageText(int pageNo, const wchar_t* text) {
    std::wstring& t = texts[pageNo - 1];
    std::vector<Rect>& c = coords[pageNo - 1];
    t = text;
    c.clear();
    int x = kFakeTextOrigin;
    int y = kFakeTextOrigin;
    for (wchar_t ch : t) {
        if (ch == L'\n') {
            c.push_back(Rect());
            x = kFakeTextOrigin;
            y += kFakeLineDy;
            continue;
        }
        c.push_back(Rect(x, y, kFakeCharDx, kFakeCharDy));
        x += kFakeCharDx;
    }
}

EngineBase* FakeEngine::Clone() {
    return nullptr;
}

RectF FakeEngine::PageMediabox(int pageNo) {
    return boxes[pageNo - 1];
}

RenderedBitmap* FakeEngine::RenderPage(RenderPageArgs&) {
    return nullptr;
}

// Rotation turns the page clockwise about its box; zoom scales the result.
static PointF RotatePoint(PointF p, float w, float h, int rotation) {
    switch (rotation) {
        case 90:
            return PointF(h - p.y, p.x);
        case 180:
            return PointF(w - p.x, h - p.y);
        case 270:
            return PointF(p.y, w - p.x);
    }
    return p;
}

static PointF UnrotatePoint(PointF p, float w, float h, int rotation) {
    switch (rotation) {
        case 90:
            return PointF(p.y, h - p.x);
        case 180:
            return PointF(w - p.x, h - p.y);
        case 270:
            return PointF(w - p.y, p.x);
    }
    return p;
}

RectF FakeEngine::Transform(const RectF& rect, int pageNo, float zoom, int rotation, bool inverse) {
    const RectF& box = boxes[pageNo - 1];
    rotation = NormalizeRotation(rotation);
    PointF corners[2] = {rect.TL(), rect.BR()};
    for (PointF& p : corners) {
        if (inverse) {
            p = UnrotatePoint(PointF(p.x / zoom, p.y / zoom), box.dx, box.dy, rotation);
        } else {
            p = RotatePoint(p, box.dx, box.dy, rotation);
            p = PointF(p.x * zoom, p.y * zoom);
        }
    }
    return RectF::FromXY(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
}

ByteSlice FakeEngine::GetFileData() {
    return {};
}

bool FakeEngine::SaveFileAs(const char*) {
    return false;
}

PageText FakeEngine::ExtractPageText(int pageNo) {
    extractCount++;
    PageText res;
    const std::wstring& t = texts[pageNo - 1];
    if (t.empty()) {
        return res;
    }
    res.len = (int)t.size();
    res.text = str::Dup(t.c_str());
    res.coords = (Rect*)malloc(sizeof(Rect) * t.size());
    memcpy(res.coords, coords[pageNo - 1].data(), sizeof(Rect) * t.size());
    return res;
}

bool FakeEngine::HasClipOptimizations(int) {
    return false;
}

char* FakeEngine::GetProperty(DocumentProperty) {
    return nullptr;
}

SmallArray<IPageElement*> FakeEngine::GetElements(int) {
    return SmallArray<IPageElement*>();
}

IPageElement* FakeEngine::GetElementAtPos(int, PointF) {
    return nullptr;
}

bool FakeEngine::BenchLoadPage(int) {
    return true;
}

void RecordingCallback::PageNoChanged(DocController*, int pageNo) {
    pageChanges.push_back(pageNo);
}

void RecordingCallback::UpdatePageInfoHelper(DocController*, float zoomVirtual) {
    zoomUpdates.push_back(zoomVirtual);
}

void RecordingCallback::GotoLink(IPageDestination*) {
}

void RecordingCallback::Repaint() {
    repaints++;
}

void RecordingCallback::UpdateScrollbars(Size) {
    scrollbarUpdates++;
}

void RecordingCallback::RequestRendering(int pageNo) {
    renderRequests.push_back(pageNo);
}

void RecordingCallback::CleanUp(DisplayModel*) {
    cleanUps++;
}

void RecordingCallback::RenderThumbnail(DisplayModel*, Size, OnBitmapRendered*) {
}

void RecordingCallback::FocusFrame(bool) {
}

void RecordingCallback::SaveDownload(const char*, ByteSlice) {
}
