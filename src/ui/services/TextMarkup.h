// Highlight, underline, squiggly and strike-out annotations made from the
// text selection of a tab, one per page the selection touches.
#pragma once

#include "base/BaseUtil.h"

struct WindowTab;
struct MainWindow;
struct AnnotCreateArgs;
class Annotation;
class EngineBase;
struct PointF;

// The last annotation made, or null when none was. A creation that fails
// on one page keeps those made on earlier pages (they are shown, and saved
// with the others) and skips the rest.
Annotation* CreateTextMarkupFromSelection(WindowTab* tab, AnnotCreateArgs* args);
// Its two steps: the annotations made in the document (which the caller
// holds while another thread could want it), then, with the document let
// go, the pages rendered again (which waits for a render under way).
Annotation* MakeTextMarkupFromSelection(WindowTab* tab, AnnotCreateArgs* args);
void ShowTextMarkupMade(MainWindow* win);
// whether tab shows a selection on one of its pages that markup can be made
// from (read from the window's state alone: it asks nothing of the document)
bool HasSelectionToMark(WindowTab* tab);

// how an annotation is made (tests make one page fail)
extern Annotation* (*gCreateMarkupAnnotation)(EngineBase* engine, int pageNo, PointF pos, AnnotCreateArgs* args);
