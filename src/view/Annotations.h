// The annotation editor's operations on PDF annotations of the MuPDF engine:
// the kinds and their names, which kinds have which properties, reading and
// changing every property, deleting, and creating new annotations. Every
// MuPDF call runs under the engine's document lock with the calling
// thread's MuPDF context; every change is reported to the engine
// (EngineMupdf::OnAnnotationChange) after the lock is left. A setter that
// fails in MuPDF reports false and no change.
#pragma once

#include "base/Colors.h"
#include "base/SmallArray.h"
#include "engines/Annotation.h"
#include "engines/EngineBase.h"

// the last kind MuPDF knows (Projection)
constexpr AnnotationType kLastAnnotationType = 27;
// SetQuadPointsAsRect keeps at most this many rectangles
constexpr int kMaxQuadPointRects = 512;
// the creation commands, in kind order from Text to File Attachment
constexpr int kCmdCreateAnnotFirst = 337;
constexpr int kCmdCreateAnnotLast = 354;
// contents of a new Free Text annotation without text of its own
constexpr const char* kDefaultFreeTextContents = "This is a text...";
// DefaultAuthor value that creates annotations without an author
constexpr const char* kNoAuthor = "(none)";

// What a creation command asks for (filled by the command layer).
struct AnnotCreateArgs {
    AnnotationType type = -1;
    ParsedColor color;
    ParsedColor bgColor;
    ParsedColor interiorColor;
    // 0 .. 100 percent
    int opacity = 100;
    bool copyToClipboard = false;
    // -1: default, else 5 .. 128
    int textSize = -1;
    // -1: default, else 0 .. 128
    int borderWidth = -1;
    bool setContent = false;
    // borrowed text or null
    const char* content = nullptr;
};

// "Text" .. "Projection", "Unknown" for a negative kind; null past the last
const char* AnnotationTypeName(AnnotationType type);
bool IsMoveableAnnotation(AnnotationType type);
bool IsResizeableAnnotation(AnnotationType type);
bool HasInteriorColor(AnnotationType type);
bool HasBorder(AnnotationType type);
bool HasColor(AnnotationType type);
// the kind a creation command makes, -1 for any other command
AnnotationType CmdIdToAnnotationType(int cmdId);

// byte / 255 for each of red, green and blue
void ColorToFloatRGB(u32 argb, float rgb[3]);

// Holds the document of annot's engine, without waiting, for a series of
// reads on the UI thread (which must never wait while a render has the
// document): Busy() when another thread has it, and then nothing may be
// read. Otherwise the operations below take the lock again at once (an
// annotation gone from MuPDF needs no lock: its reads give defaults).
class AnnotationReadHold {
  public:
    explicit AnnotationReadHold(Annotation* annot);
    ~AnnotationReadHold();
    AnnotationReadHold(const AnnotationReadHold&) = delete;
    AnnotationReadHold& operator=(const AnnotationReadHold&) = delete;
    bool Busy() const {
        return busy;
    }

  private:
    // the document lock taken, or null
    CRITICAL_SECTION* lock = nullptr;
    bool busy = false;
};

// bounds from MuPDF, stored in annot->rect; empty on error
RectF GetBounds(Annotation* annot);
bool SetRect(Annotation* annot, RectF r);
// 0 left, 1 centred, 2 right
int Quadding(Annotation* annot);
bool SetQuadding(Annotation* annot, int quadding);
// one quadrilateral per rectangle, at most kMaxQuadPointRects
bool SetQuadPointsAsRect(Annotation* annot, const SmallArray<RectF>& rects);
// temporary copy, null when none or on error
char* Contents(Annotation* annot);
bool SetContents(Annotation* annot, const char* text);
// Deletes the annotation from its page. On success the engine forgets the
// object, its pdfannot is cleared, and the caller owns (and deletes) it.
bool DeleteAnnotation(Annotation* annot);
bool SetIconName(Annotation* annot, const char* name);
void GetLineEndingStyles(Annotation* annot, int* start, int* end);
int BorderWidth(Annotation* annot);
bool SetBorderWidth(Annotation* annot, int width);
// 0 .. 255
int Opacity(Annotation* annot);
// a value outside 0 .. 255 is reported and clamped
bool SetOpacity(Annotation* annot, int opacity);
bool SetDefaultAppearanceFontName(Annotation* annot, const char* fontName);
bool SetDefaultAppearanceTextSize(Annotation* annot, int textSize);
bool SetDefaultAppearanceTextColor(Annotation* annot, u32 color);

// A new annotation of args->type at pos (page units) on pageNo of a PDF
// opened by the MuPDF engine; null on failure (nothing is left half-made).
Annotation* EngineMupdfCreateAnnotation(EngineBase* engine, int pageNo, PointF pos, AnnotCreateArgs* args);

// tests: when set, creation fails right after MuPDF made the annotation
extern bool gFailAnnotationCreateForTesting;
