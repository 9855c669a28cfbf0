// A child program for the launch tests: writes its arguments after the first,
// one per line in UTF-8, to the file named by the first, and exits with 40
// plus their count. When the environment names a file in
// TESSARY_ARGS_ECHO_OUT, all of its arguments go there instead: a program
// started by another (the viewer) whose first argument is not ours to choose.
#include <windows.h>
#include <shellapi.h>

int main() {
    int argc = 0;
    WCHAR** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    WCHAR outFromEnv[MAX_PATH] = {};
    DWORD envLen = GetEnvironmentVariableW(L"TESSARY_ARGS_ECHO_OUT", outFromEnv, MAX_PATH);
    bool toEnvFile = envLen > 0 && envLen < MAX_PATH;
    if (!argv || (argc < 2 && !toEnvFile)) {
        return 1;
    }
    const WCHAR* out = toEnvFile ? outFromEnv : argv[1];
    int first = toEnvFile ? 1 : 2;
    // a test polls this file for what the program wrote: its read, open at
    // that moment, must not make the program fail and write nothing
    HANDLE f = CreateFileW(out, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return 2;
    }
    for (int i = first; i < argc; i++) {
        char buf[1024];
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, buf, sizeof(buf), nullptr, nullptr);
        DWORD written;
        buf[n > 0 ? n - 1 : 0] = '\n';
        WriteFile(f, buf, n > 0 ? n : 1, &written, nullptr);
    }
    CloseHandle(f);
    return 40 + (argc - first);
}
