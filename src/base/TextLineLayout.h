// Where the characters of one line of text land when DrawText draws it in
// a DC's font, for marking parts of the drawn line (the words a search
// matched). With bidirectional text a run of characters may lie in several
// pieces, and in right-to-left reading the first character sits at the
// right end.
#pragma once

#include <vector>

class TextLineLayout {
  public:
    // lays out len UTF-16 units of s in the font selected into hdc; rtl:
    // right-to-left reading, as DT_RTLREADING draws it
    TextLineLayout(HDC hdc, const WCHAR* s, int len, bool rtl);

    // false when the line could not be laid out (then there are no spans)
    bool IsValid() const;
    // the width of the whole line
    int Width() const;
    // the span [*x0, *x1) of UTF-16 unit i, measured from the line's left
    // edge as it shows on the screen
    bool CharSpan(int i, int* x0, int* x1) const;

  private:
    struct Span {
        int x0 = 0;
        int x1 = 0;
    };
    std::vector<Span> spans; // one per UTF-16 unit, in logical order
    int width = 0;
};
