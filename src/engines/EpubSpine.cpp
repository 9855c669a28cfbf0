// The spine of an EPUB cut to size: repeated and surplus entries are taken
// out of the package file's text, and the book is zipped again around it.
#include "engines/EpubSpine.h"

#include "base/Archive.h"
#include "base/ComStream.h"
#include "base/HtmlPullParser.h"
#include "base/Log.h"
#include "base/Str.h"
#include "base/StrIntHashMap.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "base/ZipWriter.h"
#include "engines/EpubDoc.h"

namespace {

// a part of the package text left out of the copy
struct Cut {
    size_t start;
    size_t end;
};

// an attribute's value (percent-decoded, temporary), or null
char* AttrTemp(HtmlToken* t, const char* name) {
    AttrInfo* a = t->GetAttrByNameNS(name);
    if (!a) {
        return nullptr;
    }
    char* v = str::DupTemp(a->val, a->valLen);
    url::DecodeInPlace(v);
    return v;
}

// the entry's uncompressed size, 0 when the archive has no such entry
i64 EntrySize(MultiFormatArchive* archive, const char* name) {
    size_t id = archive->GetFileId(name);
    if (id == MultiFormatArchive::kNoFileId) {
        return 0;
    }
    return archive->GetFileInfos()[(int)id]->fileSizeUncompressed;
}

// The parts of the package text to leave out: itemrefs of a page listed
// before, past kMaxEpubSpineItems, or past kMaxEpubSpineBytes of pages.
void FindSpineCuts(MultiFormatArchive* archive, const char* opf, size_t opfLen, const char* base,
                   SmallArray<Cut>* cuts) {
    // manifest id -> index into sizes
    StrIntHashMap ids;
    SmallArray<i64> sizes;
    StrIntHashMap listed;
    int kept = 0;
    i64 bytes = 0;
    bool inSpine = false;
    bool cutOpenItemref = false;
    HtmlPullParser parser(opf, opfLen);
    HtmlToken* t;
    while ((t = parser.Next()) != nullptr && !t->IsError()) {
        if (!t->IsTag()) {
            continue;
        }
        size_t start = (size_t)(t->StartPos() - opf);
        size_t end = (size_t)(parser.currPos - opf);
        if (t->NameIsNS("item") && !t->IsEndTag()) {
            char* id = AttrTemp(t, "id");
            char* href = AttrTemp(t, "href");
            if (id && href && ids.Insert(id, sizes.Isize())) {
                sizes.Append(EntrySize(archive, str::JoinTemp(base, href, nullptr)));
            }
        } else if (t->NameIsNS("spine")) {
            inSpine = t->IsStartTag();
        } else if (inSpine && t->NameIsNS("itemref")) {
            if (t->IsEndTag()) {
                if (cutOpenItemref) {
                    cuts->Append({start, end});
                }
                cutOpenItemref = false;
                continue;
            }
            char* idref = AttrTemp(t, "idref");
            int idx = -1;
            i64 size = idref && ids.Get(idref, &idx) ? sizes[idx] : 0;
            bool repeated = idref && !listed.Insert(idref, 0);
            bool cut = repeated || kept >= kMaxEpubSpineItems || (kept > 0 && bytes + size > kMaxEpubSpineBytes);
            if (cut) {
                cuts->Append({start, end});
            } else {
                kept++;
                bytes += size;
            }
            cutOpenItemref = cut && t->IsStartTag();
        }
    }
}

// the package text without the cut parts (owned)
ByteSlice TextWithout(const char* text, size_t len, const SmallArray<Cut>& cuts) {
    Str res(len);
    size_t pos = 0;
    for (const Cut& c : cuts) {
        res.Append(text + pos, c.start - pos);
        pos = c.end;
    }
    res.Append(text + pos, len - pos);
    return res.StealAsByteSlice();
}

// every entry of archive, the package file replaced by opf, as a new ZIP
ByteSlice RezipWithPackage(MultiFormatArchive* archive, const char* opfPath, const ByteSlice& opf) {
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        return {};
    }
    bool ok = true;
    {
        ZipWriter zip(stream);
        for (MultiFormatArchive::FileInfo* fi : archive->GetFileInfos()) {
            if (str::Eq(fi->name, opfPath)) {
                ok = zip.AddFileData(fi->name, opf.d, opf.size);
            } else {
                ByteSlice d = archive->GetFileDataById(fi->fileId);
                ok = d.d && zip.AddFileData(fi->name, d.d, d.size);
                free(d.d);
            }
            if (!ok) {
                break;
            }
        }
        ok = ok && zip.WriteEndOfCentralDir();
    }
    ByteSlice res = ok ? GetDataFromStream(stream) : ByteSlice();
    stream->Release();
    return res;
}

} // namespace

ByteSlice EpubWithBoundedSpine(const char* path) {
    MultiFormatArchive* archive = OpenZipArchive(path, false);
    if (!archive) {
        return {};
    }
    ByteSlice res;
    char* opfPath = EpubPackagePathTemp(archive);
    ByteSlice opf = opfPath ? archive->GetFileDataByName(opfPath) : ByteSlice();
    // a package in UTF-16 is left to MuPDF as it is
    bool isUtf16 = opf.size >= 2 && (opf.d[0] == 0xFF || opf.d[0] == 0xFE);
    if (opf.d && !isUtf16) {
        const char* lastSlash = str::FindCharLast(opfPath, '/');
        char* base = str::DupTemp(opfPath, lastSlash ? lastSlash + 1 - opfPath : 0);
        SmallArray<Cut> cuts;
        FindSpineCuts(archive, (const char*)opf.d, opf.size, base, &cuts);
        if (cuts.Size() > 0) {
            logf("EpubWithBoundedSpine: %d spine entries of '%s' left out\n", cuts.Isize(), path);
            ByteSlice newOpf = TextWithout((const char*)opf.d, opf.size, cuts);
            res = RezipWithPackage(archive, opfPath, newOpf);
            free(newOpf.d);
        }
    }
    free(opf.d);
    delete archive;
    return res;
}
