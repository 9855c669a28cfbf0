// Call stacks, exception descriptions and minidumps for the crash report,
// over the system's dbghelp functions bound at run time (Dyn*). A missing
// function or a failed call becomes a line of text, never a failure of the
// caller.
#pragma once

#include "base/BaseUtil.h"
#include "base/Str.h"

#include <dbghelp.h>

// a walk stops after this many StackWalk64 calls, skipped frames included
constexpr int kMaxStackFrames = 48;
// symbol names are looked up with a buffer of this many chars
constexpr int kMaxSymbolNameLen = 512;
// the longest exception text taken from ntdll's message table
constexpr int kMaxExceptionNameLen = 512;
// module file names are cut at this many chars
constexpr int kMaxModuleNameLen = 259;
// sections past this count are not searched (a PE header allows 96)
constexpr int kMaxPeSections = 96;
// dump types: with data segments, handles and referenced memory, or small
constexpr u32 kMiniDumpTypeFull = 0x255;
constexpr u32 kMiniDumpTypeSmall = 0x50;
// undecorated names, deferred loads, source lines, no error boxes
constexpr u32 kSymOptionsForCrash = 0x216;

namespace dbghelp {
bool Initialize(const WCHAR* symPath, bool force);
bool HasSymbols();
// writes nothing when dbghelp cannot be set up or lacks MiniDumpWriteDump
void WriteMiniDump(const WCHAR* dumpPath, MINIDUMP_EXCEPTION_INFORMATION* mei, bool fullDump);
// forgets the initialised state (SymCleanup); for tests and shutdown
void Uninitialize();
} // namespace dbghelp

// the name of a status or exception code, ntdll's text for other codes,
// or "" when there is none
const char* ExceptionNameFromCode(u32 code);

void GetExceptionInfo(Str& s, EXCEPTION_POINTERS* ep);
bool GetCurrentThreadCallstack(Str& s);
void GetAllThreadsCallstacks(Str& s);
void GetThreadCallstack(Str& s, DWORD threadId);
bool GetCallstack(Str& s, CONTEXT& ctx, HANDLE hThread);
bool GetStackFrameInfo(Str& s, CONTEXT* ctx, HANDLE hThread);
void GetAddressInfo(Str& s, DWORD64 addr, bool compact);

// The module holding addr: its file name, the 1-based number of the PE
// section holding addr and the offset inside it. False (and nothing filled)
// when addr is not inside a committed image with valid headers, so a null
// or wild address is answered without touching unmapped memory.
bool GetAddressModule(DWORD64 addr, WCHAR* module, int moduleCch, DWORD* section, DWORD64* offset);

// The raw program counters of a walk from ctx, at most maxFrames, none
// resolved; the walk may run while the thread is suspended. Returns the
// count, or -1 when not even the first frame could be walked. stoppedAtLoop
// tells that a frame returned to itself.
int CollectStackFrames(CONTEXT* ctx, HANDLE hThread, DWORD64* frames, int maxFrames, bool* stoppedAtLoop);
