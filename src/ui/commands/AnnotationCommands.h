// The annotation creation commands: an annotation at a point of the canvas
// from the command's arguments or the annotation settings. UI thread.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;
struct CustomCommand;
struct AnnotCreateArgs;
class Annotation;

// Fills args from the custom command's arguments, or (custom null) from
// the annotation settings for args->type.
void SetAnnotCreateArgs(AnnotCreateArgs* args, CustomCommand* custom);

// Creates an annotation of cmdId's kind at the point lp names (client
// coordinates of the canvas) or, when lp is 0 or a window handle, at the
// mouse; false when nothing was made. While a render holds the document
// it is made once the document is free (true then).
bool CreateAnnotationAtPoint(MainWindow* win, int cmdId, CustomCommand* custom, LPARAM lp);

// The annotation editor's part after a creation: refresh, open on the new
// annotation (focus 1 edit, 2 list, 0 none), select it. Returns true when it
// keeps annot; without it the window repaints and annot is freed.
extern bool (*gAnnotationCreatedHook)(MainWindow* win, Annotation* annot, bool openEditor, int focus);
