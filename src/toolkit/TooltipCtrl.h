// One system tooltip window serving rectangles of an owner window: each
// rectangle is a tool with a text, identified by an id the control hands
// out. Also the helpers the tab strip uses on a tooltip window directly.
#pragma once

#include "base/SmallArray.h"
#include "toolkit/WindowBase.h"

extern const char* kindTooltip;

// texts are cut to this many UTF-16 units: reading one back needs a buffer
// one unit larger, whatever size the read is told
constexpr int kMaxTooltipTextUnits = 1023;
// SetSingle shortens texts longer than this many bytes...
constexpr int kMaxSingleTooltipBytes = 256;
// ...to this many code points
constexpr int kSingleTooltipShortened = 250;
// the wrapping width of multi-line tooltips
constexpr int kTooltipMaxWidth = 500;
// the longest delay TTM_SETDELAYTIME takes, in ms
constexpr int kMaxTooltipDelayMs = 32767;

struct TooltipCreateArgs {
    HWND parent = nullptr; // the owner whose client rectangles the tools cover
    HFONT font = nullptr;
    bool isRtl = false;
};

struct TooltipInfo {
    const char* text = nullptr;
    Rect rect;
    int id = 0;
};

class TooltipCtrl : public WindowBase {
  public:
    HWND parent = nullptr;
    SmallArray<int> tooltipIds;

    TooltipCtrl();
    // a hidden popup owned by args.parent
    HWND Create(const TooltipCreateArgs& args);
    Size GetIdealSize() override;

    // the new tool's id, -1 when the system refused it
    int Add(const char* text, const Rect& rect, bool multiline);
    void Update(int id, const char* text, const Rect& rect, bool multiline);
    // keeps exactly one tool
    int SetSingle(const char* text, const Rect& rect, bool multiline);
    // id 0: the only tool; an unknown id changes nothing
    void Delete(int id = 0);
    int Count();
    void SetDelayTime(int type, int timeInMs);
    char* GetTextTemp(int id);
    void SetMaxTipWidth(int width);
};

// the reads and writes of a tooltip window's tools
void TooltipSetMaxWidth(HWND hwnd, const char* text, bool multiline);
char* TooltipGetTextTemp(HWND hwnd, HWND owner, int id);
int TooltipGetToolCount(HWND hwnd);
void TooltipDeleteAllTools(HWND hwnd);
void TooltipAddTools(HWND hwnd, HWND owner, const TooltipInfo* tools, int n);
void TooltipSetToolRect(HWND hwnd, HWND owner, int id, const Rect& rect);
// the UTF-16 text sent to a tooltip: at most kMaxTooltipTextUnits units,
// never half of a surrogate pair
WCHAR* TooltipTextTemp(const char* s);
