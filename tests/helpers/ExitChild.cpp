// Ends its run as the program ends one, while another of its threads is held
// holding the loader's lock, as a thread that starts or ends at that moment
// holds it: exit_child <exit code>. The process is gone at once, or never.
// exit_child shutdown: ends its run as the tool modes do, returning from its
// entry; exits 0 when the run released the main thread's temporary memory.
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "base/StrTemp.h"
#include "base/TempAllocator.h"
#include "app/startup/Flags.h"
#include "app/startup/StartupRun.h"

namespace {

using LockLoaderFn = LONG(WINAPI*)(ULONG flags, ULONG* result, ULONG_PTR* cookie);

HANDLE gTaken = nullptr;

DWORD WINAPI HoldTheLoadersLock(void*) {
    auto lockLoader = (LockLoaderFn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrLockLoaderLock");
    ULONG_PTR cookie = 0;
    if (!lockLoader || lockLoader(0, nullptr, &cookie) != 0) {
        ExitProcess(4);
    }
    SetEvent(gTaken);
    // held for good, as a parked thread is
    SuspendThread(GetCurrentThread());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 3;
    }
    if (strcmp(argv[1], "shutdown") == 0) {
        Flags flags;
        str::DupTemp("a temporary string of the run");
        EndRunWithShutdown(flags, 0);
        PoolAllocator* pool = GetTempAllocator();
        return pool->nAllocs == 0 && !pool->firstBlock ? 0 : 9;
    }
    gTaken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE held = CreateThread(nullptr, 0, HoldTheLoadersLock, nullptr, 0, nullptr);
    if (!held || WaitForSingleObject(gTaken, 60000) != WAIT_OBJECT_0) {
        return 5;
    }
    Flags flags;
    EndRun(flags, atoi(argv[1]));
}
