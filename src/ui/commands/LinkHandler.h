// LinkHandler: follows what a link, an outline item, a favorite or a DDE
// go-to command asks of one frame window: a place in the document, a named
// destination, a web address or another file. One per MainWindow, made and
// freed with it. UI thread only.
#pragma once

#include "engines/EngineBase.h"

struct MainWindow;
class DocController;

class LinkHandler {
  public:
    MainWindow* win = nullptr;

    explicit LinkHandler(MainWindow* win);
    virtual ~LinkHandler() = default;
    LinkHandler(const LinkHandler&) = delete;
    LinkHandler& operator=(const LinkHandler&) = delete;

    virtual DocController* Ctrl();
    virtual void GotoLink(IPageDestination* dest);
    // Resolving the name reads the document, which a render may hold: the
    // jump is made once it is free, a newer one replacing one still waiting.
    virtual void GotoNamedDest(const char* name);
    // the jump itself, the document free; byTocTitle: a name that is no
    // destination may be an outline title or a page label
    void GotoNamedDestNow(const char* name, bool byTocTitle);
    virtual void ScrollTo(IPageDestination* dest);
    // a web address goes to the browser (when the policies allow its
    // scheme); anything else is a file path
    virtual void LaunchURL(const char* uri);
    // Opens a file a document names: in a frame when the viewer reads it,
    // shown in Explorer when it does not, never run as a program. A path
    // that reaches another machine is opened only after the user agreed.
    virtual void LaunchFile(const char* path, IPageDestination* dest);
    // the destination of the first outline item (depth first) whose
    // lower-cased, blank-collapsed title equals text (or, with partially,
    // has it at the start of a word); the outline keeps it
    virtual IPageDestination* FindTocItem(TocItem* first, const char* text, bool partially);

  private:
    bool IsMine() const;
};

// lower case, runs of blanks as one blank, no blanks at the ends (a heap
// string; null when nothing but blanks is left)
char* NormalizeTocTitle(const char* s);
