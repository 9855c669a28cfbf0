/*
 * Connects a test to a server function running on its own thread, over a real named pipe. The
 * constructor creates the pipe, starts the thread and waits for the connection; the destructor
 * closes the pipe and joins the thread. Put calls only gather bytes in pending, which Send writes
 * in one go and clears, while Get calls read straight from the pipe, so a request must be sent
 * before its reply is read.
 */
#include "PipeHarness.h"

#include "app/pipes/PipeIo.h"
#include "app/pipes/PreviewPipeClient.h"
#include "view/PdfMaker.h"

PipeHarness::PipeHarness(std::function<int(const char*)> serverFn) {
    char* name = MakePreviewPipeName();
    if (!name) {
        return;
    }
    pipe = CreatePreviewPipe(name);
    if (pipe != INVALID_HANDLE_VALUE) {
        // The thread gets its own copy because name is freed below while the server may still be
        // using it.
        std::string nameCopy = name;
        server = std::thread([serverFn, nameCopy] { serverFn(nameCopy.c_str()); });
        connected = WaitForPreviewPipeConnect(pipe, nullptr);
    }
    free(name);
}

PipeHarness::~PipeHarness() {
    if (pipe != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(pipe);
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
    }
    // Joining comes after the close: a server blocked on a read ends only once our end is gone.
    if (server.joinable()) {
        server.join();
    }
}

bool PipeHarness::Connected() const {
    return connected;
}

void PipeHarness::PutU32(u32 v) {
    pending.append((const char*)&v, sizeof(v));
}

void PipeHarness::PutFloat(float v) {
    pending.append((const char*)&v, sizeof(v));
}

void PipeHarness::PutBytes(const std::string& d) {
    pending += d;
}

bool PipeHarness::Send() {
    bool ok = pipeio::WriteAll(pipe, pending.data(), pending.size());
    pending.clear();
    return ok;
}

bool PipeHarness::GetU32(u32* v) {
    return pipeio::ReadU32(pipe, v);
}

bool PipeHarness::GetFloat(float* v) {
    return pipeio::ReadFloat(pipe, v);
}

bool PipeHarness::GetBytes(size_t n, std::string* out) {
    out->resize(n);
    return n == 0 || pipeio::ReadAll(pipe, &(*out)[0], n);
}

bool PipeHarness::AtEnd() {
    char c;
    DWORD n = 0;
    // This consumes a byte if there is one, so nothing can be read reliably after a false result.
    return !ReadFile(pipe, &c, 1, &n, nullptr) || n == 0;
}

std::string MakeLandscapePdf(const std::vector<std::vector<std::string>>& pages) {
    std::string pdf = MakeTextPdf(pages);
    // same length, so the cross-reference offsets stay right
    const std::string letter = "/MediaBox [0 0 612 792]";
    const std::string a4Landscape = "/MediaBox [0 0 842 595]";
    for (size_t pos = pdf.find(letter); pos != std::string::npos; pos = pdf.find(letter, pos)) {
        pdf.replace(pos, letter.size(), a4Landscape);
    }
    // lines start 200 points lower (y 7xx becomes 5xx), inside the shorter page
    const std::string lineStart = " 50 7";
    for (size_t pos = pdf.find(lineStart); pos != std::string::npos; pos = pdf.find(lineStart, pos)) {
        pdf.replace(pos, lineStart.size(), " 50 5");
    }
    return pdf;
}
