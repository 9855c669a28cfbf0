// PostScript and EPS documents: an installed Ghostscript converts them to
// PDF, which the MuPDF engine shows inside EnginePs. Also finding
// Ghostscript through the registry and the PATH.
#pragma once

#include "engines/EngineBase.h"

// how long a conversion may run
constexpr DWORD kGhostscriptTimeoutMs = 40000;
// set (to anything) to let a conversion run without a time limit
constexpr const char* kNoGhostscriptTimeoutEnv = "TESSARY_NO_GHOSTSCRIPT_TIMEOUT";
// a compressed file expanding beyond this is refused
constexpr i64 kMaxDecompressedPsSize = 512LL * 1024 * 1024;

// tests: the time limit used instead of kGhostscriptTimeoutMs
extern DWORD gGhostscriptTimeoutMs;

// full path of gswin32c.exe or gswin64c.exe (temporary), or null; searched
// again on every call
char* GetGhostscriptPath();
bool IsGhostscriptAvailable();

// a loaded PDF engine over the converted document (the caller owns it), or null
EngineBase* CreatePdfEngineFromPsFile(const char* path);
EngineBase* CreatePdfEngineFromGzippedPsFile(const char* path);

bool IsEnginePsSupportedFileType(Kind kind);
EngineBase* CreateEnginePsFromFile(const char* path);
