// Stands in for Ghostscript's console program in the PostScript tests:
// reads the file after "-f" and writes a canned one-page PDF to the
// "-sOutputFile=" path, or fails or hangs when the input asks for it
// ("FAKE-GS-FAIL", "FAKE-GS-SLEEP"). With FAKE_GS_ARGS set, its command
// line goes to that file first; with FAKE_GS_STARTS set, each start adds a
// line to that file, so a test counts the conversions begun.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "../base/SharedFileText.h"

static bool WriteAll(const WCHAR* path, const std::string& data) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD n = 0;
    bool ok = WriteFile(f, data.data(), (DWORD)data.size(), &n, nullptr) && n == data.size();
    CloseHandle(f);
    return ok;
}

static void AppendLine(const WCHAR* path, const std::string& line) {
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD n = 0;
    WriteFile(f, line.data(), (DWORD)line.size(), &n, nullptr);
    CloseHandle(f);
}

static std::string CannedPdf() {
    const char* objs[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
        "<< /Title (Converted) /Producer (FakeGs) >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::string xref = "xref\n0 5\n0000000000 65535 f \n";
    for (int i = 0; i < 4; i++) {
        char line[32];
        wsprintfA(line, "%010d 00000 n \n", (int)pdf.size());
        xref += line;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    size_t xrefPos = pdf.size();
    pdf += xref + "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xrefPos) +
           "\n%%EOF\n";
    return pdf;
}

int main() {
    int argc = 0;
    WCHAR** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const WCHAR* out = nullptr;
    const WCHAR* in = nullptr;
    for (int i = 1; i < argc; i++) {
        if (wcsncmp(argv[i], L"-sOutputFile=", 13) == 0) {
            out = argv[i] + 13;
        } else if (wcscmp(argv[i], L"-f") == 0 && i + 1 < argc) {
            in = argv[i + 1];
        }
    }
    WCHAR argsFile[MAX_PATH];
    if (GetEnvironmentVariableW(L"FAKE_GS_ARGS", argsFile, MAX_PATH) > 0) {
        char cmd[4096];
        int n = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, cmd, sizeof(cmd), nullptr, nullptr);
        WriteAll(argsFile, std::string(cmd, n > 0 ? n - 1 : 0));
    }
    WCHAR startsFile[MAX_PATH];
    if (GetEnvironmentVariableW(L"FAKE_GS_STARTS", startsFile, MAX_PATH) > 0) {
        AppendLine(startsFile, "started\n");
    }
    if (!out || !in) {
        return 2;
    }
    std::string input = ReadSharedFile(in);
    if (input.empty() || input.find("FAKE-GS-FAIL") != std::string::npos) {
        return 1;
    }
    if (input.find("FAKE-GS-SLEEP") != std::string::npos) {
        Sleep(INFINITE);
    }
    return WriteAll(out, CannedPdf()) ? 0 : 3;
}
