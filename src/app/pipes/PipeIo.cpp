/*
 * Moves exact numbers of bytes through blocking handles and opens the client end of a local pipe.
 * The typed readers and writers all go through ReadAll and WriteAll, which loop until the whole
 * block is through or a call fails. OpenClientPipe checks the name before it opens anything and
 * the process at the other end afterwards, and hands out the handle only when both checks pass.
 */
#include "app/pipes/PipeIo.h"

#include "base/InputBounds.h"
#include "base/Log.h"
#include "base/Process.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"

namespace pipeio {

// one ReadFile / WriteFile moves at most this much, so sizes fit a DWORD
constexpr size_t kMaxChunk = 1024 * 1024;

bool ReadAll(HANDLE h, void* buf, size_t len, size_t* readOut) {
    u8* d = (u8*)buf;
    size_t done = 0;
    bool ok = true;
    // A pipe may deliver less than was asked for, so the loop advances by n. 2.5 MiB takes at
    // least three calls, of up to 1, 1 and 0.5 MiB. A length of 0 succeeds without touching the
    // handle.
    while (done < len) {
        size_t left = len - done;
        DWORD toRead = (DWORD)(left < kMaxChunk ? left : kMaxChunk);
        DWORD n = 0;
        // Zero bytes count as failure too; otherwise the loop would spin without progress.
        if (!ReadFile(h, d + done, toRead, &n, nullptr) || n == 0) {
            ok = false;
            break;
        }
        done += n;
    }
    if (readOut) {
        *readOut = done;
    }
    return ok;
}

bool WriteAll(HANDLE h, const void* buf, size_t len) {
    const u8* d = (const u8*)buf;
    while (len > 0) {
        DWORD toWrite = (DWORD)(len < kMaxChunk ? len : kMaxChunk);
        DWORD n = 0;
        if (!WriteFile(h, d, toWrite, &n, nullptr) || n == 0) {
            return false;
        }
        d += n;
        len -= n;
    }
    return true;
}

// the protocols are little-endian, as is every machine this runs on
bool ReadU32(HANDLE h, u32* v) {
    return ReadAll(h, v, sizeof(*v));
}

bool WriteU32(HANDLE h, u32 v) {
    return WriteAll(h, &v, sizeof(v));
}

bool ReadFloat(HANDLE h, float* v) {
    return ReadAll(h, v, sizeof(*v));
}

bool WriteFloat(HANDLE h, float v) {
    return WriteAll(h, &v, sizeof(v));
}

bool WriteString(HANDLE h, const char* s) {
    size_t len = s ? str::Len(s) : 0;
    if (len > 0xFFFFFFFFu) {
        return false;
    }
    // With a null s the length is 0, so WriteAll returns before it reads from the pointer.
    return WriteU32(h, (u32)len) && WriteAll(h, s, len);
}

bool IsValidDataSize(u32 size) {
    return size >= 1 && size <= kMaxPipeDataSize;
}

// the longest pipe name the system accepts, "\\.\pipe\" included
constexpr size_t kMaxPipeNameCch = 256;

bool IsLocalPipeName(const char* name) {
    constexpr const char* kPrefix = "\\\\.\\pipe\\";
    // The length is counted in UTF-16 units because the name is opened through the wide API.
    if (!name || !str::StartsWith(name, kPrefix) || Utf16Len(name) > kMaxPipeNameCch) {
        return false;
    }
    const char* rest = name + str::Len(kPrefix);
    if (*rest == 0) {
        return false;
    }
    // a name may have inner separators ("LOCAL\..."), but no "..", no
    // empty parts and no device tricks
    for (const char* s = rest; *s; s++) {
        char c = *s;
        // The cast keeps UTF-8 bytes from 0x80 up from being negative and so passing for control
        // characters.
        if (c == '/' || c == ':' || (u8)c < 0x20) {
            return false;
        }
        // "LOCAL\x" passes; "\x", "x\" and "a\\b" with two separators in a row do not. Reading
        // s[1] stays within the string, as *s is not the terminator.
        if (c == '\\' && (s == rest || s[1] == 0 || s[1] == '\\')) {
            return false;
        }
    }
    return !str::Find(rest, "..");
}

// Only the id is wanted, not the path; it stays 0 when the lookup sets nothing.
static DWORD ParentProcessId() {
    DWORD parent = 0;
    GetParentProcessExePathTemp(&parent);
    return parent;
}

static bool IsTrustedServer(HANDLE h) {
    ULONG serverPid = 0;
    if (!GetNamedPipeServerProcessId(h, &serverPid)) {
        logf("OpenClientPipe: GetNamedPipeServerProcessId failed, error %d\n", (int)GetLastError());
        return false;
    }
    if (serverPid == GetCurrentProcessId() || serverPid == ParentProcessId()) {
        return true;
    }
    logf("OpenClientPipe: pipe server %d is not our parent\n", (int)serverPid);
    return false;
}

HANDLE OpenClientPipe(const char* name, DWORD* errOut) {
    *errOut = 0;
    if (!IsLocalPipeName(name)) {
        *errOut = ERROR_BAD_PATHNAME;
        return INVALID_HANDLE_VALUE;
    }
    // identification level: the pipe's server may learn who we are, never act as us
    DWORD flags = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    HANDLE h = CreateFileW(ToWStrTemp(name), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *errOut = GetLastError();
        return h;
    }
    // The server's process id can be asked only through an open handle, so this check comes after
    // the open and has to close the handle when it refuses.
    if (!IsTrustedServer(h)) {
        CloseHandle(h);
        *errOut = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

} // namespace pipeio
