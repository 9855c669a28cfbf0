// The engine factory: a path, a COM stream or a memory block becomes a loaded
// engine of the right kind, chosen by the file's name and then its content.
// Also the PDF-only helpers other code calls without knowing the engine
// class, and stand-ins for document kinds that no engine opens.
#pragma once

#include "base/FileKinds.h"
#include "engines/Annotation.h"
#include "engines/EngineBase.h"

#include <objidl.h>

// Asks CreateEngineFromFile and CreateEngineFromKind to take the level from
// the settings: read only on the UI thread (the settings record is replaced
// there); elsewhere, or without settings, the standard level.
constexpr int kRenderQualityFromSettings = -1;

// The level an engine gets: the caller's (clamped to 0..2), or for
// kRenderQualityFromSettings as described above.
int ResolveRenderQuality(int renderQuality);

// pwdUI may be null: an encrypted document then fails to open. Loading
// threads pass the level the UI thread gave them.
EngineBase* CreateEngineFromFile(const char* path, PasswordUI* pwdUI,
                                 int renderQuality = kRenderQualityFromSettings);
EngineBase* CreateEngineFromKind(Kind kind, const char* path, PasswordUI* pwdUI,
                                 int renderQuality = kRenderQualityFromSettings);

// the version of the MuPDF library this program was built with ("1.25.1")
const char* MupdfVersion();

// the kinds the MuPDF engine or the single-image engine opens; not "directory"
bool IsSupportedFileType(Kind kind);
bool IsMupdfEngineSupportedFileType(Kind kind);

EngineBase* CreateEngineMupdfFromFile(const char* path, Kind kind, int dpi, PasswordUI* pwdUI);
// the stream stays the caller's; the engine takes its own reference
EngineBase* CreateEngineMupdfFromStream(IStream* stream, const char* nameHint, PasswordUI* pwdUI);
// loads from a copy of data
EngineBase* CreateEngineMupdfFromData(const ByteSlice& data, const char* nameHint, PasswordUI* pwdUI);

class EngineMupdf;
// engine when it is the MuPDF engine, else null
EngineMupdf* AsEngineMupdf(EngineBase* engine);
bool EngineSupportsAnnotations(EngineBase* engine);
bool EngineHasUnsavedAnnotations(EngineBase* engine);
Annotation* EngineGetAnnotationAtPos(EngineBase* engine, int pageNo, PointF pt, Annotation* preferred);
// the page's annotations without waiting for a busy document (and, with
// LookupWait::Never, for busy page records): false when it is busy, the page
// is not loaded yet or the engine has no annotations
bool EngineTryCopyPageAnnotations(EngineBase* engine, int pageNo, SmallArray<Annotation*>& out, LookupWait wait);
// changes whenever an annotation is added or removed (0 without annotations)
u32 EngineAnnotationListsVersion(EngineBase* engine);
// of the annotations under pt: preferred when it is one, else the innermost
Annotation* AnnotationAtPoint(const SmallArray<Annotation*>& list, PointF pt, Annotation* preferred);
bool EngineGetAnnotations(EngineBase* engine, SmallArray<Annotation*>& annotations);

// kinds the preview pipe asks for and no engine opens: always null
EngineBase* CreateEngineDjVuFromStream(IStream* stream);
EngineBase* CreateEngineEpubFromStream(IStream* stream);
EngineBase* CreateEngineFb2FromStream(IStream* stream);
EngineBase* CreateEngineMobiFromStream(IStream* stream);
