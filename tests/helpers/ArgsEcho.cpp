// A child program for the launch tests: writes its arguments after the first,
// one per line in UTF-8, to the file named by the first, and exits with 40
// plus their count.
#include <windows.h>
#include <shellapi.h>

int main() {
    int argc = 0;
    WCHAR** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) {
        return 1;
    }
    HANDLE f = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return 2;
    }
    for (int i = 2; i < argc; i++) {
        char buf[1024];
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, buf, sizeof(buf), nullptr, nullptr);
        DWORD written;
        buf[n > 0 ? n - 1 : 0] = '\n';
        WriteFile(f, buf, n > 0 ? n : 1, &written, nullptr);
    }
    CloseHandle(f);
    return 40 + (argc - 2);
}
