/*
 * Exercises the crash reporting helpers on real stacks and on made-up exceptions placed around a
 * context captured from the running thread. The tests build an exception or a stack of known
 * depth, let the helpers write into a Str, and look for exact pieces of that text. Tests that walk
 * stacks, print exceptions or write dumps share a fixture that prepares dbghelp first; the name
 * lookup and the module lookup run without it. Several checks rely on details of the build, such
 * as the program being base_tests.exe and the 64-bit registers.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/DynamicFunctions.h"
#include "app/crash/CallStacks.h"
#include "../base/TempFolder.h"

namespace {

// The dynamic functions are loaded before dbghelp is initialised. A skip raised in SetUp also
// keeps the test body from running, so the bodies can take a working dbghelp for granted.
struct CallStacks : ::testing::Test {
    void SetUp() override {
        LoadDynamicFunctions();
        if (!dbghelp::Initialize(nullptr, false)) {
            GTEST_SKIP() << "dbghelp cannot be initialised here";
        }
    }
};

int CountLines(const char* s) {
    int n = 0;
    for (; *s; s++) {
        n += *s == '\n';
    }
    return n;
}

// a real context of this thread with a made-up exception around it
struct FakeException {
    // ep holds the addresses of rec and ctx in this same object, so the object must stay where it
    // was built; a copy would still point into the first one.
    EXCEPTION_RECORD rec{};
    CONTEXT ctx{};
    EXCEPTION_POINTERS ep{&rec, &ctx};
    FakeException(u32 code, ULONG_PTR kind, ULONG_PTR addr) {
        RtlCaptureContext(&ctx);
        rec.ExceptionCode = code;
        rec.ExceptionAddress = (void*)ctx.Rip;
        rec.NumberParameters = 2;
        // For access violations Windows defines the first value as the kind of access (0 read, 1
        // write, 8 execute) and the second as the address touched. Both count only because
        // NumberParameters is 2.
        rec.ExceptionInformation[0] = kind;
        rec.ExceptionInformation[1] = addr;
    }
};

volatile int gCallsOfB = 0;

// Two functions calling each other: plain recursion would return to the
// same address in every frame, which the walk takes for a loop and stops.
__attribute__((noipa)) int WalkAtDepthB(int depth, Str* out);

__attribute__((noipa)) int WalkAtDepth(int depth, Str* out) {
    // The walk happens at the deepest call, while all the outer frames are still on the stack. Its
    // success, as 1 or 0, is then handed back through every level.
    if (depth == 0) {
        return GetCurrentThreadCallstack(*out) ? 1 : 0;
    }
    // the volatile result after the call keeps it from becoming a jump
    volatile int r = WalkAtDepthB(depth - 1, out);
    return r;
}

__attribute__((noipa)) int WalkAtDepthB(int depth, Str* out) {
    if (depth == 0) {
        return GetCurrentThreadCallstack(*out) ? 1 : 0;
    }
    // a body of its own, so the two are not merged into one function
    gCallsOfB = gCallsOfB + 1;
    volatile int r = WalkAtDepth(depth - 1, out);
    return r;
}

} // namespace

TEST(ExceptionNames, KnownAndUnknownCodes) {
    EXPECT_STREQ("EXCEPTION_ACCESS_VIOLATION", ExceptionNameFromCode(0xC0000005));
    EXPECT_STREQ("STATUS_HEAP_CORRUPTION", ExceptionNameFromCode(0xC0000374));
    EXPECT_STREQ("STATUS_UNWIND_CONSOLIDATE", ExceptionNameFromCode(0x80000029));
    EXPECT_STREQ("DBG_EXCEPTION_NOT_HANDLED", ExceptionNameFromCode(0x80010001));
    // no message anywhere: an empty name
    EXPECT_STREQ("", ExceptionNameFromCode(0xE0ADBEEF));
}

TEST_F(CallStacks, FaultKindLines) {
    const struct {
        u32 code;
        ULONG_PTR kind;
        const char* want;
    } cases[] = {
        {0xC0000005, 0, "Fault reading address 0000000000001234\n"},
        {0xC0000005, 1, "Fault writing address 0000000000001234\n"},
        {0xC0000005, 8, "DEP violation at address 0000000000001234\n"},
        {0xC0000006, 5, "unknown readWriteFlag: 5\n"},
    };
    // Each case uses a fresh exception and an empty Str, so text left by one kind cannot satisfy
    // the search for the next.
    for (auto& c : cases) {
        SCOPED_TRACE(c.want);
        FakeException fe(c.code, c.kind, 0x1234);
        Str s;
        GetExceptionInfo(s, &fe.ep);
        EXPECT_TRUE(s.Contains(c.want)) << s.CStr();
        EXPECT_TRUE(s.Contains("\nCrashed thread:\n")) << s.CStr();
    }
    // other codes carry no fault line
    FakeException div(0xC0000094, 1, 0x1234);
    Str s;
    GetExceptionInfo(s, &div.ep);
    EXPECT_TRUE(s.Contains("Exception: C0000094 EXCEPTION_INT_DIVIDE_BY_ZERO\n")) << s.CStr();
    EXPECT_FALSE(s.Contains("address 0000000000001234")) << s.CStr();
}

TEST_F(CallStacks, RegistersKeepAll64Bits) {
    FakeException fe(0xC0000005, 1, 0);
    // The two halves differ and the top bit is set, so printing the register as 32 bits or as a
    // signed number would not give this text.
    fe.ctx.R15 = 0x8877665544332211ull;
    Str s;
    GetExceptionInfo(s, &fe.ep);
    EXPECT_TRUE(s.Contains("R15:8877665544332211\n")) << s.CStr();
    char rsp[64];
    snprintf(rsp, sizeof(rsp), ":%016llX  RBP:", (unsigned long long)fe.ctx.Rsp);
    EXPECT_TRUE(s.Contains(rsp)) << s.CStr();
    EXPECT_TRUE(s.Contains("Faulting IP: ")) << s.CStr();
    EXPECT_TRUE(s.Contains("base_tests.exe")) << s.CStr();
}

TEST(AddressModule, OnlyCommittedImagesWithValidHeaders) {
    WCHAR mod[MAX_PATH];
    DWORD section = 0;
    DWORD64 offset = 0;
    int onStack = 0;
    void* onHeap = malloc(16);
    void* reserved = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
    // committed and readable, but no image: a fake "MZ" must not fool it
    auto* fakeImage = (char*)VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    fakeImage[0] = 'M';
    fakeImage[1] = 'Z';
    // In order: null, two low addresses, a stack variable, a heap block, reserved memory without
    // access, the inside of the fake image, and an address so near the top that adding a size to
    // it would wrap round.
    const DWORD64 notModules[] = {0, 0x10, 0x12345678, (DWORD64)(uintptr_t)&onStack, (DWORD64)(uintptr_t)onHeap,
                                  (DWORD64)(uintptr_t)reserved, (DWORD64)(uintptr_t)fakeImage + 8,
                                  0xFFFFFFFFFFFFFFF0ull};
    for (DWORD64 a : notModules) {
        SCOPED_TRACE(a);
        EXPECT_FALSE(GetAddressModule(a, mod, MAX_PATH, &section, &offset));
        Str s;
        GetAddressInfo(s, a, false);
        // Even an address without a module takes exactly one line, which keeps one line per frame
        // in a callstack.
        EXPECT_EQ(1, CountLines(s.CStr()));
    }
    free(onHeap);
    VirtualFree(reserved, 0, MEM_RELEASE);
    VirtualFree(fakeImage, 0, MEM_RELEASE);

    auto own = (DWORD64)(uintptr_t)&CountLines;
    ASSERT_TRUE(GetAddressModule(own, mod, MAX_PATH, &section, &offset));
    EXPECT_NE(nullptr, wcsstr(mod, L"base_tests.exe"));
    EXPECT_GE(section, 1u);
    auto base = (DWORD64)(uintptr_t)GetModuleHandleW(nullptr);
    // The offset counts from the start of the section, which itself lies past the image's headers,
    // so it must be smaller than the distance from the image base.
    EXPECT_LT(offset, own - base);
}

TEST_F(CallStacks, DeepStackIsCutAt48Frames) {
    Str s;
    // With 20 calls more than the limit the walk has to be cut. Each frame ends in one newline, so
    // counting newlines counts frames.
    ASSERT_EQ(1, WalkAtDepth(kMaxStackFrames + 20, &s));
    EXPECT_EQ(kMaxStackFrames, CountLines(s.CStr())) << s.CStr();
    EXPECT_TRUE(s.Contains("base_tests.exe")) << s.CStr();

    Str shallow;
    ASSERT_EQ(1, WalkAtDepth(2, &shallow));
    EXPECT_LT(CountLines(shallow.CStr()), kMaxStackFrames);
}

static DWORD WINAPI WaitOnEvent(void* ev) {
    WaitForSingleObject((HANDLE)ev, INFINITE);
    return 7;
}

TEST_F(CallStacks, OtherThreadsAreWalkedAndResumed) {
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD tid = 0;
    HANDLE th = CreateThread(nullptr, 0, WaitOnEvent, ev, 0, &tid);
    ASSERT_TRUE(th);

    Str all;
    GetAllThreadsCallstacks(all);
    char want[32];
    snprintf(want, sizeof(want), "\nThread: %x\n", (unsigned)tid);
    EXPECT_TRUE(all.Contains(want)) << all.CStr();
    snprintf(want, sizeof(want), "\nThread: %x\n", (unsigned)GetCurrentThreadId());
    EXPECT_FALSE(all.Contains(want)) << "the calling thread is left out";

    // the thread runs on after the walk
    SetEvent(ev);
    // A thread left suspended would never reach its return, and this wait would not end. The exit
    // code 7 then shows that it ran through to its own end.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(th, INFINITE));
    DWORD code = 0;
    GetExitCodeThread(th, &code);
    EXPECT_EQ(7u, code);
    CloseHandle(th);
    CloseHandle(ev);

    // a thread that is gone
    Str gone;
    GetThreadCallstack(gone, tid);
    // Either message will do: whether the id of an ended thread can still be opened depends on
    // whether something keeps the thread object alive.
    EXPECT_TRUE(gone.Contains("Failed to OpenThread()\n") || gone.Contains("Failed to SuspendThread()\n"))
        << gone.CStr();
}

TEST_F(CallStacks, MiniDumpStartsWithSignature) {
    TempFolder tmp;
    FakeException fe(0xC0000005, 1, 0);
    // FALSE says that the exception pointers are addresses in the process that writes the dump,
    // which here is this one.
    MINIDUMP_EXCEPTION_INFORMATION mei{GetCurrentThreadId(), &fe.ep, FALSE};
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        std::wstring path = tmp.dir + (full ? L"\\full.dmp" : L"\\small.dmp");
        dbghelp::WriteMiniDump(path.c_str(), &mei, full);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        MINIDUMP_HEADER hdr{};
        DWORD got = 0;
        ReadFile(h, &hdr, sizeof(hdr), &got, nullptr);
        CloseHandle(h);
        // A short read would leave part of the header zero, so the size is checked before the
        // fields are used.
        ASSERT_EQ(sizeof(hdr), got);
        EXPECT_EQ(0, memcmp(&hdr.Signature, "MDMP", 4));
        EXPECT_GT(hdr.NumberOfStreams, 0u);
    }
}
