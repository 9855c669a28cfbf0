// A list box over a ListBoxModel it owns, optionally owner-drawn.
#pragma once

#include "base/StrVec.h"
#include "toolkit/WindowBase.h"

extern const char* kindListBox;

class ListBoxModel {
  public:
    virtual ~ListBoxModel() = default;
    virtual int ItemsCount() = 0;
    // UTF-8, owned by the model
    virtual const char* Item(int i) = 0;
};

class ListBoxModelStrings : public ListBoxModel {
  public:
    StrVec strings;
    int ItemsCount() override;
    const char* Item(int i) override;
};

class ListBoxCtrl;

struct ListBoxDrawItemEvent {
    ListBoxCtrl* w = nullptr;
    HDC hdc = nullptr;
    RECT itemRect{};
    int itemIndex = 0;
    bool selected = false;
};

struct ListBoxCreateArgs {
    HWND parent = nullptr;
    int idealSizeLines = 0;
    HFONT font = nullptr;
    bool isRtl = false;
};

class ListBoxCtrl : public WindowBase {
  public:
    ListBoxModel* model = nullptr; // owned
    FnCallback<void()> onSelectionChanged;
    FnCallback<void()> onDoubleClick;
    // set before Create for an owner-drawn list
    FnCallback<void(ListBoxDrawItemEvent*)> onDrawItem;
    Size idealSize;
    int idealSizeLines = 0;

    ListBoxCtrl();
    ~ListBoxCtrl() override;
    HWND Create(const ListBoxCreateArgs& args);
    Size GetIdealSize() override;
    bool OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT OnMessageReflect(UINT msg, WPARAM wparam, LPARAM lparam) override;

    int GetCount();
    // -1: none
    int GetCurrentSelection();
    // n < 0 clears; false for n beyond the model's items
    bool SetCurrentSelection(int n);
    // takes ownership; refills the list and clears the selection
    void SetModel(ListBoxModel* m);
    int GetItemHeight(int index);
};
