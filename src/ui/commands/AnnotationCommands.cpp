// Annotation creation commands at a point.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/WindowPlacement.h"
#include "core/GlobalPrefs.h"
#include "engines/EngineCreate.h"
#include "view/Annotations.h"
#include "view/DisplayModel.h"
#include "ui/commands/AnnotationCommands.h"
#include "ui/commands/CommandOps.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/Frame.h"
#include "ui/services/DocumentWork.h"

#include <windowsx.h>

#include <memory>

bool (*gAnnotationCreatedHook)(MainWindow* win, Annotation* annot, bool openEditor, int focus) = nullptr;

namespace {

// annotation kinds by their number in AnnotationType
constexpr AnnotationType kAnnotText = 0;
constexpr AnnotationType kAnnotFreeText = 2;
constexpr AnnotationType kAnnotHighlight = 8;
constexpr AnnotationType kAnnotUnderline = 9;
constexpr AnnotationType kAnnotSquiggly = 10;
constexpr AnnotationType kAnnotStrikeOut = 11;

// how far below the canvas's top the fallback point of a custom command is
constexpr int kFallbackPointY = 20;

void UseColor(ParsedColor& dst, const char* text) {
    ParsedColor c;
    c.Parse(text);
    if (c.parsedOk) {
        dst = c;
    }
}

void CopyColorArg(ParsedColor& dst, CustomCommand* custom, const char* name) {
    CommandArg* arg = GetCommandArg(custom, name);
    if (arg && arg->type == CommandArgType::Color && arg->colorVal.parsedOk) {
        dst = arg->colorVal;
    }
}

// An LPARAM carries a point only when it is not a window: context menus
// hand their owner as LPARAM
bool PointFromLParam(LPARAM lp, Point* pt) {
    if (lp == 0 || IsWindow((HWND)lp)) {
        return false;
    }
    *pt = Point(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    return true;
}

} // namespace

void SetAnnotCreateArgs(AnnotCreateArgs* args, CustomCommand* custom) {
    if (custom) {
        args->copyToClipboard = GetCommandBoolArg(custom, "copytoclipboard", false);
        args->setContent = GetCommandBoolArg(custom, "setcontent", false);
        CopyColorArg(args->color, custom, "color");
        CopyColorArg(args->bgColor, custom, "bgcolor");
        CopyColorArg(args->interiorColor, custom, "interiorcolor");
        args->opacity = GetCommandIntArgClamped(custom, "opacity", 100, 0, 100);
        int textSize = GetCommandIntArg(custom, "textsize", -1);
        args->textSize = textSize >= 0 ? std::clamp(textSize, 5, 128) : -1;
        int borderWidth = GetCommandIntArg(custom, "borderwidth", -1);
        args->borderWidth = borderWidth >= 0 ? std::clamp(borderWidth, 0, 128) : -1;
        return;
    }
    Annotations& prefs = gGlobalPrefs->Annotations;
    switch (args->type) {
        case kAnnotText:
            UseColor(args->color, prefs.TextIconColor);
            break;
        case kAnnotFreeText:
            UseColor(args->color, prefs.FreeTextColor);
            UseColor(args->bgColor, prefs.FreeTextBackgroundColor);
            args->opacity = prefs.FreeTextOpacity;
            args->textSize = prefs.FreeTextSize;
            args->borderWidth = prefs.FreeTextBorderWidth;
            break;
        case kAnnotHighlight:
            UseColor(args->color, prefs.HighlightColor);
            break;
        case kAnnotUnderline:
            UseColor(args->color, prefs.UnderlineColor);
            break;
        case kAnnotSquiggly:
            UseColor(args->color, prefs.SquigglyColor);
            break;
        case kAnnotStrikeOut:
            UseColor(args->color, prefs.StrikeOutColor);
            break;
        default:
            logf("SetAnnotCreateArgs: unexpected type %d for default prefs color\n", args->type);
            break;
    }
}

namespace {

// An annotation made where the user asked for it, once no render holds the
// document; dropped when the window shows another tab by then.
class AnnotationAtPointWork : public DocumentWork {
  public:
    WindowTab* tab;
    int pageNo;
    PointF pos;
    AnnotCreateArgs args;
    bool openEdit;
    int focus;
    Annotation* made = nullptr;
    // told whether one was made, for a caller still there to hear it
    std::shared_ptr<bool> madeOut = std::make_shared<bool>(false);
    AnnotationAtPointWork(WindowTab* tab, int pageNo, PointF pos, const AnnotCreateArgs& args, bool openEdit,
                          int focus)
        : tab(tab), pageNo(pageNo), pos(pos), args(args), openEdit(openEdit), focus(focus) {
    }
    void Run(MainWindow* win, DocController*) override {
        DisplayModel* dm = win->AsFixed();
        if (win->CurrentTab() == tab && dm) {
            made = EngineMupdfCreateAnnotation(dm->GetEngine(), pageNo, pos, &args);
        }
        *madeOut = made != nullptr;
    }
    void AfterRun(MainWindow* win) override {
        if (!made || win->CurrentTab() != tab) {
            return;
        }
        // the engine keeps the new annotation in its page's list and owns
        // it; without an editor it becomes the selected one
        if (!gAnnotationCreatedHook || !gAnnotationCreatedHook(win, made, openEdit, focus)) {
            tab->selectedAnnotation = made;
        }
        MainWindowRerender(win, false);
    }
};

} // namespace

bool CreateAnnotationAtPoint(MainWindow* win, int cmdId, CustomCommand* custom, LPARAM lp) {
    WindowTab* tab = win->CurrentTab();
    DisplayModel* dm = win->AsFixed();
    if (!tab || !dm || !EngineSupportsAnnotations(dm->GetEngine())) {
        return false;
    }
    // the page lookup works in the canvas's coordinates, so the point is
    // taken there too
    Point pt;
    if (!PointFromLParam(lp, &pt)) {
        pt = MousePosInCanvas(win);
    }
    int pageNo = dm->GetPageNoByPoint(pt);
    if (pageNo <= 0) {
        if (!custom) {
            return false;
        }
        pt = Point(ClientRect(win->hwndCanvas).dx / 2, kFallbackPointY);
        pageNo = dm->GetPageNoByPoint(pt);
        if (pageNo <= 0) {
            return false;
        }
    }
    PointF pos = dm->CvtFromScreen(pt, pageNo);
    AnnotCreateArgs args;
    args.type = CmdIdToAnnotationType(cmdId);
    SetAnnotCreateArgs(&args, custom);
    bool openEdit = GetCommandBoolArg(custom, "openedit", false);
    int focus = GetCommandBoolArg(custom, "focusedit", false) ? 1 : (GetCommandBoolArg(custom, "focuslist", false) ? 2 : 0);
    // making it loads the page and changes the document, which a render
    // may hold for long: the point and the look are taken now (a custom
    // command may be gone by then), the annotation is made once it is free
    auto* work = new AnnotationAtPointWork(tab, pageNo, pos, args, openEdit, focus);
    std::shared_ptr<bool> made = work->madeOut;
    if (!RunSoonWhenDocumentFree(win, nullptr, work)) {
        // put off: asked for, and done once the document is free
        return true;
    }
    return *made;
}
