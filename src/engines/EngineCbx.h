// EngineCbx: a comic book, an archive (ZIP, RAR, 7z or TAR) whose image
// entries are its pages in natural name order, with metadata from
// "ComicInfo.xml" and from ComicBookInfo JSON in the archive's comment.
#pragma once

#include "base/Json.h"
#include "engines/EngineImages.h"

// Collects a comic's metadata from ComicBookInfo values; ComicInfo.xml is
// fed to it in the same form. The year and the month are kept apart and
// the date text is made from them once, so repeated values replace rather
// than pile up.
class ComicBookInfoVisitor : public json::ValueVisitor {
  public:
    char* title = nullptr;
    StrVec authors; // without duplicates
    int year = 0;
    int month = 0;
    char* modDate = nullptr;
    char* appID = nullptr;
    char* summary = nullptr;
    // the person of the credit being read
    char* person = nullptr;
    // "month/year", "/year", "month" or null
    char* date = nullptr;

    ~ComicBookInfoVisitor() override;
    bool Visit(const char* path, const char* value, json::Type type) override;
    // makes date from year and month
    void ComposeDate();
};

// feeds the ComicInfo.xml fields we know to the visitor
void ParseComicInfoXml(ComicBookInfoVisitor* visitor, const ByteSlice& xml);

EngineBase* CreateEngineCbxFromFile(const char* path);
EngineBase* CreateEngineCbxFromStream(IStream* stream);
