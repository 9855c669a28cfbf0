// DisplayModel: the navigation history, the view state saved in the
// settings, and the text of a page region.
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"

void DisplayModel::AddNavPoint() {
    ScrollState ss = GetScrollState();
    // a new point drops the forward entries
    navHistory.RemoveAt(navHistoryIdx, navHistory.Size() - navHistoryIdx);
    if (navHistoryIdx > 0 && ss == navHistory[navHistoryIdx - 1]) {
        return;
    }
    if (navHistoryIdx >= MAX_NAV_HISTORY_LEN) {
        ReportIf(navHistoryIdx > MAX_NAV_HISTORY_LEN);
        size_t drop = navHistoryIdx - (MAX_NAV_HISTORY_LEN - 1);
        navHistory.RemoveAt(0, drop);
        navHistoryIdx = MAX_NAV_HISTORY_LEN - 1;
    }
    navHistory.Append(ss);
    navHistoryIdx++;
}

bool DisplayModel::CanNavigate(int dir) {
    ReportIf(navHistoryIdx > navHistory.Size());
    if (dir < 0) {
        return navHistoryIdx >= (size_t)-dir;
    }
    return navHistoryIdx + dir < navHistory.Size();
}

// Going back leaves the position it came from as the forward entry.
void DisplayModel::Navigate(int dir) {
    if (!CanNavigate(dir)) {
        return;
    }
    ScrollState ss = GetScrollState();
    if (navHistoryIdx < navHistory.Size()) {
        navHistory[navHistoryIdx] = ss;
    } else {
        navHistory.Append(ss);
    }
    navHistoryIdx += dir;
    ScrollState target = navHistory[navHistoryIdx];
    SetScrollState(target);
}

void DisplayModel::CopyNavHistory(DisplayModel* other) {
    navHistory = other->navHistory;
    navHistoryIdx = other->navHistoryIdx;
    // a reloaded document may have fewer pages
    for (size_t i = navHistory.Size(); i > 0; i--) {
        if (!ValidPageNo(navHistory[i - 1].page)) {
            navHistory.RemoveAt(i - 1);
            if (i - 1 < navHistoryIdx) {
                navHistoryIdx--;
            }
        }
    }
}

void DisplayModel::GetDisplayState(FileState* fs) {
    fs->SetFilePath(engine->FilePath());
    fs->UseDefaultState = !ViewSettings()->RememberStatePerDocument;
    str::ReplaceWithCopy(&fs->DisplayMode, DisplayModeToString(presentationMode ? presDisplayMode : displayMode));
    ZoomToString(&fs->Zoom, presentationMode ? presZoomVirtual : zoomVirtual, fs);
    ScrollState ss = GetScrollState();
    fs->PageNo = ss.page;
    fs->ScrollPos = presentationMode ? SettingsPointF{0, 0} : SettingsPointF{(float)ss.x, (float)ss.y};
    fs->Rotation = rotation;
    fs->DisplayR2L = displayR2L;
    // the plain key lives only in memory; the settings writer stores its
    // protected form
    str::ReplacePtr(&fs->DecryptionKey, engine->GetDecryptionKey());
}

char* DisplayModel::GetTextInRegion(int pageNo, RectF region) {
    int len = 0;
    PageBoxes boxes;
    // UI thread: a page another thread extracts right now gives nothing yet
    const WCHAR* text = textCache->GetTextUnlessBusy(pageNo, &len, &boxes);
    return PageTextInRegion(text, len, boxes, region);
}
