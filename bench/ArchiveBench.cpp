// Lists and extracts ZIP archives of growing entry counts, written in memory
// by ZipWriter; time per entry should stay flat if both are linear.
#include "base/Archive.h"
#include "base/ComStream.h"
#include "base/Timing.h"
#include "base/ZipWriter.h"

#include <objbase.h>

// bytes per entry: text that deflates, like a page of a comic's metadata
constexpr int kEntrySize = 2000;

// The caller owns the returned stream and must Release it; null means the stream could not be
// created.
static IStream* MakeZip(int entries) {
    IStream* stream = nullptr;
    // TRUE ties the memory block to the stream, so the last Release frees both.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        return nullptr;
    }
    char data[kEntrySize];
    ZipWriter zw(stream);
    for (int i = 0; i < entries; i++) {
        for (int j = 0; j < kEntrySize; j++) {
            // Stepping by 7 visits all 26 letters before repeating: entry 0 starts "aho", entry 1
            // "bip".
            data[j] = (char)('a' + (i + j * 7) % 26);
        }
        char name[32];
        snprintf(name, sizeof(name), "pages/page%05d.txt", i);
        zw.AddFileData(name, data, sizeof(data));
    }
    // The central directory indexes the entries, so it must follow the last AddFileData.
    zw.WriteEndOfCentralDir();
    return stream;
}

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    printf("%8s %12s %12s %16s %16s\n", "entries", "list ms", "extract ms", "list us/entry", "extract us/entry");
    for (int entries : {1250, 2500, 5000, 10000}) {
        IStream* stream = MakeZip(entries);
        i64 t = TimeStampNow();
        MultiFormatArchive* archive = OpenZipArchiveStream(stream, false);
        double listMs = ElapsedMs(t);
        if (!archive || archive->GetFileInfos().Isize() != entries) {
            printf("listing %d entries failed\n", entries);
            return 1;
        }
        // Restarting the clock here keeps listing and its check out of the extraction time.
        t = TimeStampNow();
        size_t total = 0;
        for (int i = 0; i < entries; i++) {
            // Each entry's buffer belongs to this loop and is freed before the next, so memory use
            // doesn't grow with the count.
            ByteSlice d = archive->GetFileDataById((size_t)i);
            total += d.size;
            free(d.d);
        }
        double extractMs = ElapsedMs(t);
        // Only the byte total is compared, not the contents: 1250 entries must give 2,500,000.
        if (total != (size_t)entries * kEntrySize) {
            printf("extracting %d entries failed\n", entries);
            return 1;
        }
        printf("%8d %12.1f %12.1f %16.2f %16.2f\n", entries, listMs, extractMs, listMs * 1000 / entries,
               extractMs * 1000 / entries);
        delete archive;
        stream->Release();
    }
    return 0;
}
