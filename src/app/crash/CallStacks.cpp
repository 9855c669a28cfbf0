/*
 * Turns addresses, thread contexts and exception records into report text, and writes minidumps. A
 * walk has two steps: CollectStackFrames gathers raw program counters, then AppendFrames has
 * GetAddressInfo resolve each of them through dbghelp and the PE headers in memory. The dbghelp
 * functions are reached through pointers that may be null, so they are tested before use.
 * dbghelp::Initialize keeps its outcome in gSymInitOk; module, section and offset come from
 * GetAddressModule, which does without dbghelp.
 */
#include "base/BaseUtil.h"
#include "base/DynamicFunctions.h"
#include "base/Log.h"
#include "app/crash/CallStacks.h"

#include <tlhelp32.h>

// the result of the last SymInitializeW (0: not initialised)
static BOOL gSymInitOk = FALSE;
// ntdll's text for codes not in our table; the crash path is single-threaded
static char gExceptionNameBuf[kMaxExceptionNameLen];

namespace dbghelp {

// Without force, a call after a successful one returns at once and the symPath of the first stays
// in use.
bool Initialize(const WCHAR* symPath, bool force) {
    if (gSymInitOk && !force) {
        return true;
    }
    if (!DynSymInitializeW) {
        log("dbghelp::Initialize(): SymInitializeW() and SymInitialize() not present in dbghelp.dll\n");
        return false;
    }
    // Reached with a live session only when forced: dbghelp wants SymCleanup before the same
    // process handle is initialised again.
    if (gSymInitOk && DynSymCleanup) {
        DynSymCleanup(GetCurrentProcess());
    }
    // the options decide how modules are loaded while the process is invaded,
    // so they must be in place before SymInitializeW
    if (DynSymGetOptions && DynSymSetOptions) {
        DynSymSetOptions(DynSymGetOptions() | kSymOptionsForCrash);
    }
    // TRUE makes dbghelp take in the modules that are loaded now. A failure stores 0 here, so the
    // next call tries again instead of returning early.
    gSymInitOk = DynSymInitializeW(GetCurrentProcess(), symPath, TRUE);
    if (!gSymInitOk) {
        log("dbghelp::Initialize(): DynSymInitializeW() failed\n");
        return false;
    }
    return true;
}

void Uninitialize() {
    if (gSymInitOk && DynSymCleanup) {
        DynSymCleanup(GetCurrentProcess());
    }
    // Cleared even when there was nothing to clean up, so the next Initialize starts afresh.
    gSymInitOk = FALSE;
}

// SYMBOL_INFO followed by room for its name
struct SymbolInfoBuf {
    // dbghelp writes the name from info.Name on, past the end of SYMBOL_INFO and into nameRest, so
    // the two members must stay in this order.
    SYMBOL_INFO info;
    char nameRest[kMaxSymbolNameLen];
};

static void InitSymbolInfo(SymbolInfoBuf& b) {
    ZeroMemory(&b, sizeof(b));
    // The size given is that of SYMBOL_INFO alone; the room behind it is announced through
    // MaxNameLen.
    b.info.SizeOfStruct = sizeof(SYMBOL_INFO);
    b.info.MaxNameLen = kMaxSymbolNameLen;
}

// Probes with an address that is certain to lie in this program, its own. A lookup must yield a
// name of at least four characters to count.
bool HasSymbols() {
    if (!DynSymFromAddr) {
        return false;
    }
    SymbolInfoBuf b;
    InitSymbolInfo(b);
    DWORD64 disp = 0;
    DWORD64 addr = (DWORD64)(uintptr_t)&HasSymbols;
    if (!DynSymFromAddr(GetCurrentProcess(), addr, &disp, &b.info)) {
        return false;
    }
    return b.info.NameLen > 3 && b.info.Name[0] != 0;
}

// dbghelp calls this for the items it is about to put into the dump. TRUE lets a module or thread
// in; for ModuleCallback the flags in output also decide what is stored of the module.
static BOOL CALLBACK MiniDumpCallback(PVOID, const PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output) {
    if (!input || !output) {
        return FALSE;
    }
    switch (input->CallbackType) {
        case ModuleCallback:
            // modules that no stack or memory refers to stay out of the dump
            if (!(output->ModuleWriteFlags & ModuleReferencedByMemory)) {
                output->ModuleWriteFlags &= ~ModuleWriteModule;
            }
            return TRUE;
        case ThreadCallback:
        case ThreadExCallback:
        case IncludeThreadCallback:
        case IncludeModuleCallback:
            return TRUE;
        default:
            return FALSE;
    }
}

// Sets dbghelp up with the default search path if nobody has done so yet, so it can run before any
// symbol path is known. Failures to create or write the file go to the log; the caller gets no
// result.
void WriteMiniDump(const WCHAR* dumpPath, MINIDUMP_EXCEPTION_INFORMATION* mei, bool fullDump) {
    if (!Initialize(nullptr, false) || !DynMiniDumpWriteDump) {
        return;
    }
    // Share mode 0 keeps others out while the dump is written, and CREATE_ALWAYS replaces an
    // earlier dump at the same path.
    HANDLE h = CreateFileW(dumpPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        logf("dbghelp::WriteMiniDump: CreateFileW failed, error %u\n", (unsigned)GetLastError());
        return;
    }
    auto type = (MINIDUMP_TYPE)(fullDump ? kMiniDumpTypeFull : kMiniDumpTypeSmall);
    MINIDUMP_CALLBACK_INFORMATION cb{};
    cb.CallbackRoutine = MiniDumpCallback;
    if (!DynMiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), h, type, mei, nullptr, &cb)) {
        logf("dbghelp::WriteMiniDump: MiniDumpWriteDump failed, error %u\n", (unsigned)GetLastError());
    }
    CloseHandle(h);
}

} // namespace dbghelp

struct ExceptionName {
    u32 code;
    const char* name;
};

// Searched from the top by ExceptionNameFromCode, which stops at the first match; the order
// matters only if a code were listed twice.
static const ExceptionName gExceptionNames[] = {
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    {0x80010001, "DBG_EXCEPTION_NOT_HANDLED"},
    {0xC0000718, "STATUS_ALREADY_REGISTERED"},
    {0xC0000420, "STATUS_ASSERTION_FAILURE"},
    {0xC000013A, "STATUS_CONTROL_C_EXIT"},
    {0xC00001B2, "STATUS_CONTROL_STACK_VIOLATION"},
    {0xC0000142, "STATUS_DLL_INIT_FAILED"},
    {0xC0000135, "STATUS_DLL_NOT_FOUND"},
    {0xC00004A2, "STATUS_ENCLAVE_VIOLATION"},
    {0xC0000139, "STATUS_ENTRYPOINT_NOT_FOUND"},
    {0xC00002B4, "STATUS_FLOAT_MULTIPLE_FAULTS"},
    {0xC00002B5, "STATUS_FLOAT_MULTIPLE_TRAPS"},
    {0xC0000374, "STATUS_HEAP_CORRUPTION"},
    {0xC0000515, "STATUS_INTERRUPTED"},
    {0xC0000417, "STATUS_INVALID_CRUNTIME_PARAMETER"},
    {0xC000000D, "STATUS_INVALID_PARAMETER"},
    {0x80000026, "STATUS_LONGJUMP"},
    {0xC0000017, "STATUS_NO_MEMORY"},
    {0xC0000138, "STATUS_ORDINAL_NOT_FOUND"},
    {0xC00002C9, "STATUS_REG_NAT_CONSUMPTION"},
    {0xC0000409, "STATUS_STACK_BUFFER_OVERRUN"},
    {0xC015000F, "STATUS_SXS_EARLY_DEACTIVATION"},
    {0xC0150010, "STATUS_SXS_INVALID_DEACTIVATION"},
    {0xC000052E, "STATUS_THREAD_NOT_RUNNING"},
    {0x80000029, "STATUS_UNWIND_CONSOLIDATE"},
};

// The result is either a literal from the table or gExceptionNameBuf, which the next call for an
// unlisted code overwrites, so use or copy it at once.
const char* ExceptionNameFromCode(u32 code) {
    for (auto& e : gExceptionNames) {
        if (e.code == code) {
            return e.name;
        }
    }
    gExceptionNameBuf[0] = 0;
    // No arguments are supplied, so inserts must be ignored: a message with a placeholder such as
    // %1 would otherwise make FormatMessageA look for a value that is not there.
    DWORD flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageA(flags, GetModuleHandleW(L"ntdll.dll"), code, 0, gExceptionNameBuf,
                             kMaxExceptionNameLen, nullptr);
    // Keeps the terminator written below inside the buffer: n is at most 511, the last index of
    // 512 chars.
    if (n >= (DWORD)kMaxExceptionNameLen) {
        n = kMaxExceptionNameLen - 1;
    }
    // the message ends with a line break; the report puts its own
    while (n > 0 && (gExceptionNameBuf[n - 1] == '\n' || gExceptionNameBuf[n - 1] == '\r' || gExceptionNameBuf[n - 1] == ' ')) {
        // For "Done." followed by a space, CR and LF, n falls from 8 to 5.
        n--;
    }
    gExceptionNameBuf[n] = 0;
    return gExceptionNameBuf;
}

// readable without a fault: committed, not a guard page, not no-access
static bool IsReadableRegion(const MEMORY_BASIC_INFORMATION& mbi) {
    if (mbi.State != MEM_COMMIT) {
        return false;
    }
    // Protect can carry modifier bits such as PAGE_GUARD on top of the access value, so bits are
    // tested instead of comparing whole values.
    DWORD p = mbi.Protect;
    if (p & (PAGE_GUARD | PAGE_NOACCESS)) {
        return false;
    }
    return p != 0;
}

// For an image mapping the allocation base is the module's load address and also its HMODULE. From
// there the DOS header, the NT headers and the section table are read in place, each only after
// its size has been checked against the readable region. The section whose range holds the address
// gives the number and the offset, and the outputs are written only on that match.
bool GetAddressModule(DWORD64 addr, WCHAR* module, int moduleCch, DWORD* section, DWORD64* offset) {
    MEMORY_BASIC_INFORMATION mbi{};
    if (!VirtualQuery((void*)(uintptr_t)addr, &mbi, sizeof(mbi))) {
        return false;
    }
    // MEM_IMAGE rules out heap, stacks and plain file mappings, whose allocation base is no
    // module.
    if (mbi.State != MEM_COMMIT || mbi.Type != MEM_IMAGE || !mbi.AllocationBase) {
        return false;
    }
    // the headers live in the first page of the image; check that it is
    // readable and large enough before reading them
    MEMORY_BASIC_INFORMATION hdr{};
    if (!VirtualQuery(mbi.AllocationBase, &hdr, sizeof(hdr)) || !IsReadableRegion(hdr)) {
        return false;
    }
    auto base = (const u8*)mbi.AllocationBase;
    // The number of bytes that can be read from base on before another region begins; a region of
    // a single page gives 0x1000.
    size_t hdrSize = (size_t)((const u8*)hdr.BaseAddress + hdr.RegionSize - base);
    if (hdrSize < sizeof(IMAGE_DOS_HEADER)) {
        return false;
    }
    auto dos = (const IMAGE_DOS_HEADER*)base;
    // e_lfanew is signed. Refusing 0 and below here keeps the cast to size_t from turning a
    // negative offset into a huge one.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) {
        return false;
    }
    size_t ntOff = (size_t)dos->e_lfanew;
    // The first test makes the subtraction in the second one unable to wrap. With hdrSize 0x1000
    // and ntOff 0xFF8 only 8 bytes are left, so the image is refused.
    if (ntOff > hdrSize || hdrSize - ntOff < sizeof(IMAGE_NT_HEADERS)) {
        return false;
    }
    auto nt = (const IMAGE_NT_HEADERS*)(base + ntOff);
    if (nt->Signature != IMAGE_NT_SIGNATURE) {
        return false;
    }
    int nSections = nt->FileHeader.NumberOfSections;
    auto sec = IMAGE_FIRST_SECTION(nt);
    size_t secOff = (size_t)((const u8*)sec - base);
    // The table must fit as a whole before an entry is read. With 0x1000 readable bytes and the
    // table at 0x208, 3576 / 40 = 89 headers fit, so a count of 90 is refused.
    if (nSections > kMaxPeSections || secOff > hdrSize ||
        (hdrSize - secOff) / sizeof(IMAGE_SECTION_HEADER) < (size_t)nSections) {
        return false;
    }
    DWORD64 rva = addr - (DWORD64)(uintptr_t)base;
    for (int i = 0; i < nSections; i++) {
        DWORD64 start = sec[i].VirtualAddress;
        // A section's size in memory and in the file may differ and the larger one counts: 0x1234
        // and 0x1400 cover offsets up to 0x13FF.
        DWORD64 size = std::max((DWORD64)sec[i].Misc.VirtualSize, (DWORD64)sec[i].SizeOfRawData);
        // With a first section at 0x1000, an rva of 0x1234 gives section 1, offset 0x234.
        if (rva >= start && rva < start + size) {
            WCHAR path[kMaxModuleNameLen + 1] = {};
            if (!GetModuleFileNameW((HMODULE)mbi.AllocationBase, path, kMaxModuleNameLen)) {
                return false;
            }
            // Cuts the path to moduleCch - 1 characters if need be and still ends it with a null.
            lstrcpynW(module, path, moduleCch);
            *section = (DWORD)(i + 1);
            *offset = rva - start;
            return true;
        }
    }
    return false;
}

// Appends one line per address: the address, section:offset, then module!symbol+distance and
// file+line. compact leaves out the parts before the module, and an address in no module becomes
// the bare pointer. Symbol and line are written only when dbghelp finds them.
void GetAddressInfo(Str& s, DWORD64 addr, bool compact) {
    dbghelp::SymbolInfoBuf b;
    dbghelp::InitSymbolInfo(b);
    DWORD64 symDisp = 0;
    bool hasSym = DynSymFromAddr && DynSymFromAddr(GetCurrentProcess(), addr, &symDisp, &b.info);

    WCHAR modulePath[kMaxModuleNameLen + 1] = {};
    DWORD section = 0;
    DWORD64 offset = 0;
    if (!GetAddressModule(addr, modulePath, dimof(modulePath), &section, &offset)) {
        s.AppendFmt("%p\n", (void*)(uintptr_t)addr);
        return;
    }
    const WCHAR* name = modulePath;
    // Ends with name just behind the last separator: C:\Windows\System32\ntdll.dll gives
    // ntdll.dll, and a path without separators is used whole.
    for (const WCHAR* p = modulePath; *p; p++) {
        if (*p == L'\\' || *p == L'/') {
            name = p + 1;
        }
    }
    // Changes the text in place; the cast is allowed because name points into the local
    // modulePath.
    CharLowerW((WCHAR*)name);
    // no heap use here: the crash may come from a corrupted heap
    char moduleName[kMaxModuleNameLen * 3 + 1] = {};
    // A UTF-16 unit needs at most three UTF-8 bytes, hence the factor in the array's size. The
    // last byte is withheld from the call and stays 0.
    WideCharToMultiByte(CP_UTF8, 0, name, -1, moduleName, (int)sizeof(moduleName) - 1, nullptr, nullptr);
    if (compact) {
        s.Append(moduleName);
    } else {
        s.AppendFmt("%p %02X:%p %s", (void*)(uintptr_t)addr, (unsigned)section, (void*)(uintptr_t)offset,
                    moduleName);
    }
    if (hasSym) {
        s.AppendFmt("!%s+0x%llx", b.info.Name, (unsigned long long)symDisp);
    } else if (symDisp != 0) {
        s.AppendFmt("+0x%llx", (unsigned long long)symDisp);
    }
    if (DynSymGetLineFromAddr64) {
        IMAGEHLP_LINE64 line{};
        line.SizeOfStruct = sizeof(line);
        DWORD lineDisp = 0;
        if (DynSymGetLineFromAddr64(GetCurrentProcess(), addr, &lineDisp, &line) && line.FileName) {
            s.AppendFmt(" %s+%d", line.FileName, (int)line.LineNumber);
        }
    }
    s.AppendChar('\n');
}

// Tested as a set, so one missing function rules out the walk. The walk itself needs only three of
// these; the others serve set-up and naming.
static bool CanStackWalk() {
    return DynSymCleanup && DynSymGetOptions && DynSymSetOptions && DynStackWalk64 && DynSymFunctionTableAccess64 &&
           DynSymGetModuleBase64 && DynSymFromAddr;
}

// Fills a STACKFRAME64 from the context's Rip, Rbp and Rsp, then has StackWalk64 advance it one
// frame at a time. It builds no text itself, which lets GetThreadCallstack call it while the other
// thread is stopped. ctx is used up by the walk, and frames needs room for maxFrames entries.
int CollectStackFrames(CONTEXT* ctx, HANDLE hThread, DWORD64* frames, int maxFrames, bool* stoppedAtLoop) {
    *stoppedAtLoop = false;
    if (!CanStackWalk()) {
        return -1;
    }
    STACKFRAME64 sf{};
    sf.AddrPC.Offset = ctx->Rip;
    sf.AddrPC.Mode = AddrModeFlat;
    sf.AddrFrame.Offset = ctx->Rbp;
    sf.AddrFrame.Mode = AddrModeFlat;
    sf.AddrStack.Offset = ctx->Rsp;
    sf.AddrStack.Mode = AddrModeFlat;
    int n = 0;
    // every call counts, also those whose frame is skipped, so a walk that
    // keeps yielding empty frames still ends
    for (int calls = 0; calls < maxFrames; calls++) {
        BOOL ok = DynStackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), hThread, &sf, ctx, nullptr,
                                 DynSymFunctionTableAccess64, DynSymGetModuleBase64, nullptr);
        if (!ok) {
            // A failure after the first call is taken as the end of the stack and returns what was
            // gathered; only a failing first call is an error.
            return calls == 0 ? -1 : n;
        }
        DWORD64 addr = sf.AddrPC.Offset;
        if (addr == 0) {
            continue;
        }
        // A frame that returns to its own address would repeat without end. It is not stored
        // itself; the frames before it are returned.
        if (addr == sf.AddrReturn.Offset) {
            *stoppedAtLoop = true;
            return n;
        }
        // n can never get ahead of calls, so this stays inside the array. 48 calls of which 3 gave
        // address 0 leave 45 frames.
        frames[n++] = addr;
    }
    return n;
}

static void AppendFrames(Str& s, const DWORD64* frames, int n, bool stoppedAtLoop) {
    for (int i = 0; i < n; i++) {
        GetAddressInfo(s, frames[i], false);
    }
    if (stoppedAtLoop) {
        s.Append("GetStackFrameInfo(): addr == stackFrame->AddrReturn.Offset");
    }
}

// The walk advances ctx, so a caller that still needs its registers goes through GetCallstack.
bool GetStackFrameInfo(Str& s, CONTEXT* ctx, HANDLE hThread) {
    DWORD64 frames[kMaxStackFrames];
    bool loop = false;
    int n = CollectStackFrames(ctx, hThread, frames, kMaxStackFrames, &loop);
    if (n < 0) {
        s.Append("StackWalk64() couldn't get even the first stack frame info\n");
        return false;
    }
    AppendFrames(s, frames, n, loop);
    return true;
}

bool GetCallstack(Str& s, CONTEXT& ctx, HANDLE hThread) {
    // CollectStackFrames would refuse as well, but its -1 reads as a failed first frame; testing
    // here gives missing functions their own message.
    if (!CanStackWalk()) {
        s.Append("GetCallstack(): CanStackWalk() returned false\n");
        return false;
    }
    // StackWalk64 changes the context as it goes
    CONTEXT copy = ctx;
    return GetStackFrameInfo(s, &copy, hThread);
}

// Suspends, walks, resumes and only then writes the outcome. It must not be given the calling
// thread's id: a thread that suspends itself never gets to ResumeThread.
void GetThreadCallstack(Str& s, DWORD threadId) {
    s.AppendFmt("\nThread: %x\n", (unsigned)threadId);
    DWORD rights = THREAD_QUERY_INFORMATION | THREAD_GET_CONTEXT | THREAD_SUSPEND_RESUME;
    HANDLE h = OpenThread(rights, FALSE, threadId);
    if (!h) {
        s.Append("Failed to OpenThread()\n");
        return;
    }
    if (SuspendThread(h) == (DWORD)-1) {
        s.Append("Failed to SuspendThread()\n");
        CloseHandle(h);
        return;
    }
    // only the raw walk runs while the thread is stopped: resolving names
    // may take locks (loader, heap) that the stopped thread could hold
    CONTEXT ctx{};
    // GetThreadContext fills only the register groups named here, so this comes before the call.
    // CONTEXT_FULL includes Rip, Rsp and Rbp, from which the walk starts.
    ctx.ContextFlags = CONTEXT_FULL;
    DWORD64 frames[kMaxStackFrames];
    int n = -2;
    bool loop = false;
    bool canWalk = CanStackWalk();
    // SuspendThread may return before the thread has really stopped. GetThreadContext waits for
    // that, so the walk must come after it.
    bool gotCtx = GetThreadContext(h, &ctx);
    if (gotCtx && canWalk) {
        n = CollectStackFrames(&ctx, h, frames, kMaxStackFrames, &loop);
    }
    // Results wait in locals until the thread runs again; each path after the suspension passes
    // here before text is appended.
    ResumeThread(h);
    CloseHandle(h);
    if (!gotCtx) {
        s.Append("Failed to GetThreadContext()\n");
    } else if (!canWalk) {
        s.Append("GetCallstack(): CanStackWalk() returned false\n");
    } else if (n < 0) {
        s.Append("StackWalk64() couldn't get even the first stack frame info\n");
    } else {
        AppendFrames(s, frames, n, loop);
    }
}

void GetAllThreadsCallstacks(Str& s) {
    // A thread snapshot covers the whole system, whatever process id is passed, hence the owner
    // test in the loop.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD pid = GetCurrentProcessId();
    DWORD self = GetCurrentThreadId();
    THREADENTRY32 te{};
    te.dwSize = sizeof(te);
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        if (te.th32OwnerProcessID == pid && te.th32ThreadID != self) {
            GetThreadCallstack(s, te.th32ThreadID);
        }
        // The call may have changed dwSize to the number of bytes it filled, so it is set again
        // before the next one.
        te.dwSize = sizeof(te);
    }
    CloseHandle(snap);
}

// Captures its own registers, so the stack starts in this function. When capture or dbghelp set-up
// is not possible it returns false and appends nothing, whereas a failed walk does leave a
// message.
bool GetCurrentThreadCallstack(Str& s) {
    if (!DynRtlCaptureContext || !dbghelp::Initialize(nullptr, false)) {
        return false;
    }
    CONTEXT ctx{};
    DynRtlCaptureContext(&ctx);
    return GetCallstack(s, ctx, GetCurrentThread());
}

static void AppendRegisters(Str& s, const CONTEXT* c) {
    using ull = unsigned long long;
    s.Append("\nRegisters:\n");
    s.AppendFmt("RAX:%016llX  RBX:%016llX  RCX:%016llX\nRDX:%016llX  RSI:%016llX  RDI:%016llX\n", (ull)c->Rax,
                (ull)c->Rbx, (ull)c->Rcx, (ull)c->Rdx, (ull)c->Rsi, (ull)c->Rdi);
    s.AppendFmt("R8: %016llX\nR9: %016llX\nR10:%016llX\nR11:%016llX\nR12:%016llX\nR13:%016llX\nR14:%016llX\n"
                "R15:%016llX\n",
                (ull)c->R8, (ull)c->R9, (ull)c->R10, (ull)c->R11, (ull)c->R12, (ull)c->R13, (ull)c->R14,
                (ull)c->R15);
    s.AppendFmt("CS:RIP:%04X:%016llX\n", (unsigned)c->SegCs, (ull)c->Rip);
    s.AppendFmt("SS:RSP:%04X:%016llX  RBP:%016llX\n", (unsigned)c->SegSs, (ull)c->Rsp, (ull)c->Rbp);
    s.AppendFmt("DS:%04X  ES:%04X  FS:%04X  GS:%04X\n", (unsigned)c->SegDs, (unsigned)c->SegEs, (unsigned)c->SegFs,
                (unsigned)c->SegGs);
    s.AppendFmt("Flags:%08X\n", (unsigned)c->EFlags);
}

// The exception record alone is enough for the first part; registers and stack need the context
// record too. The stack is walked from that recorded context, not from where the caller stands, so
// the crash site shows even when another thread reports.
void GetExceptionInfo(Str& s, EXCEPTION_POINTERS* ep) {
    if (!ep || !ep->ExceptionRecord) {
        return;
    }
    EXCEPTION_RECORD* rec = ep->ExceptionRecord;
    u32 code = (u32)rec->ExceptionCode;
    s.AppendFmt("Exception: %08X %s\n", (unsigned)code, ExceptionNameFromCode(code));
    s.Append("Faulting IP: ");
    GetAddressInfo(s, (DWORD64)(uintptr_t)rec->ExceptionAddress, false);
    // Both codes carry the kind of access in parameter 0 and the address in parameter 1. An access
    // violation raised without parameters, as at the end of CrashMe, gets no such line.
    if ((code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_IN_PAGE_ERROR) && rec->NumberParameters >= 2) {
        ULONG_PTR kind = rec->ExceptionInformation[0];
        void* where = (void*)rec->ExceptionInformation[1];
        if (kind == 0) {
            s.AppendFmt("Fault reading address %p", where);
        } else if (kind == 1) {
            s.AppendFmt("Fault writing address %p", where);
        } else if (kind == 8) {
            s.AppendFmt("DEP violation at address %p", where);
        } else {
            s.AppendFmt("unknown readWriteFlag: %d", (int)kind);
        }
        s.Append("\n");
    }
    if (!ep->ContextRecord) {
        return;
    }
    AppendRegisters(s, ep->ContextRecord);
    s.Append("\nCrashed thread:\n");
    GetCallstack(s, *ep->ContextRecord, GetCurrentThread());
}
