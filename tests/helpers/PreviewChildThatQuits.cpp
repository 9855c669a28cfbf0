// Plays a preview server that reads a whole request, works on it a moment and
// ends without a reply, as one that crashes on the document does:
// `-preview-pipe NAME`, exit code 3. The moment lets the client see it still
// running once its request is sent, as it sees a real server.
#include <string.h>
#include <windows.h>

namespace {

bool ReadAll(HANDLE h, void* buf, DWORD len) {
    char* d = (char*)buf;
    while (len > 0) {
        DWORD n = 0;
        if (!ReadFile(h, d, len, &n, nullptr) || n == 0) {
            return false;
        }
        d += n;
        len -= n;
    }
    return true;
}

bool Skip(HANDLE h, DWORD len) {
    char buf[4096];
    while (len > 0) {
        DWORD n = len < sizeof(buf) ? len : (DWORD)sizeof(buf);
        if (!ReadAll(h, buf, n)) {
            return false;
        }
        len -= n;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || strcmp(argv[1], "-preview-pipe") != 0) {
        return 2;
    }
    HANDLE pipe = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        return 2;
    }
    // version 1: magic, 1, fileType, thumbSize, dataSize; version 2: magic, 2,
    // then Init: magic, 2, 1, fileType, dataSize; the file's bytes follow
    unsigned int head[2] = {};
    unsigned int rest[5] = {};
    if (ReadAll(pipe, head, sizeof(head))) {
        DWORD restLen = head[1] == 1 ? 3 * 4 : 5 * 4;
        if (ReadAll(pipe, rest, restLen)) {
            Skip(pipe, head[1] == 1 ? rest[2] : rest[4]);
        }
    }
    Sleep(500);
    ExitProcess(3);
}
