// The file history and the favorites kept in it: order, limits, moving
// entries down, and the round trip through the settings text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FavoritesModel.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/TempAllocator.h"

namespace {

// a settings record of its own, installed as gGlobalPrefs while a test runs
class HistoryTest : public testing::Test {
  protected:
    GlobalPrefs* saved = nullptr;

    // Parsing a null text gives a record with default values. After SetStates(nullptr) the history
    // works on whatever list gGlobalPrefs->FileStates holds at the time, so a test may swap that
    // list or the whole record without telling the history again.
    void SetUp() override {
        saved = gGlobalPrefs;
        gGlobalPrefs = ParseGlobalPrefs(nullptr);
        gFileHistory.SetStates(nullptr);
    }
    // Deletes the record that is current now, which need not be the one SetUp made: the settings
    // text test puts another in its place. The closed files are kept outside the record and need a
    // call of their own.
    void TearDown() override {
        DeleteGlobalPrefs(gGlobalPrefs);
        gGlobalPrefs = saved;
        FreeClosedFiles();
        ResetTempAllocator();
    }

    static SmallArray<FileState*>& States() {
        return *gGlobalPrefs->FileStates;
    }
    // Appends at the end, so the first entry added counts as the most recent. The entry belongs to
    // the list from then on; the returned pointer is only for setting more fields.
    static FileState* Add(const char* path, int openCount = 0) {
        FileState* fs = NewFileState(path);
        fs->OpenCount = openCount;
        gFileHistory.Append(fs);
        return fs;
    }
    // Puts a space after each name, the last one too, so expected strings end in a space and an
    // empty list gives an empty string.
    static std::string Order(const SmallArray<FileState*>& list) {
        std::string s;
        for (FileState* fs : list) {
            s += path::GetBaseNameNoFree(fs->FilePath);
            s += " ";
        }
        return s;
    }
    static std::string HistoryOrder() {
        return Order(States());
    }
};

TEST_F(HistoryTest, LoadingMovesTheDocumentToTheTopAndCountsIt) {
    Add("C:\\d\\a.pdf", 1);
    Add("C:\\d\\b.pdf", 1);
    FileState* c = Add("C:\\d\\c.pdf", 5);
    c->IsMissing = true;
    // The path differs from the stored one in case only, so the existing entry must come back:
    // moved from index 2 to 0, counted from 5 to 6 and no longer missing.
    EXPECT_EQ(c, gFileHistory.MarkFileLoaded("c:\\D\\C.PDF"));
    EXPECT_EQ("c.pdf a.pdf b.pdf ", HistoryOrder());
    EXPECT_EQ(6, c->OpenCount);
    EXPECT_FALSE(c->IsMissing);

    // An unknown path gets a new entry at the top, already counted as opened once.
    FileState* n = gFileHistory.MarkFileLoaded("C:\\d\\new.pdf");
    EXPECT_EQ("new.pdf c.pdf a.pdf b.pdf ", HistoryOrder());
    EXPECT_EQ(1, n->OpenCount);
    EXPECT_TRUE(n->UseDefaultState);
}

TEST_F(HistoryTest, MarkFileInexistentMovesDownNeverPastTheEnd) {
    // Indexes count from 0, so the tenth place is 9. An entry moves to the smaller of 9 and len -
    // 1 (with 3 entries, to 2), or with hide straight to len - 1, and never upwards.
    struct Case {
        int len;
        int from;
        bool hide;
        int to;
    } cases[] = {
        {12, 0, false, 9},  // to the tenth place
        {3, 0, false, 2},   // a short history: its last place
        {12, 10, false, 10}, // already behind the tenth place: stays
        {1, 0, false, 0},
        {5, 1, true, 4},    // hidden: to the end
    };
    for (const Case& c : cases) {
        DeleteFileStates(gGlobalPrefs->FileStates);
        // Each case starts from an empty list, since Add only appends and would otherwise build on
        // the entries of the case before.
        gGlobalPrefs->FileStates = new SmallArray<FileState*>();
        for (int i = 0; i < c.len; i++) {
            Add(str::FormatTemp("C:\\d\\%02d.pdf", i), 9);
        }
        // The pointer is taken before the call, because afterwards the entry is found by identity
        // at its new index.
        FileState* fs = States()[c.from];
        ASSERT_TRUE(gFileHistory.MarkFileInexistent(fs->FilePath, c.hide));
        ASSERT_EQ(c.len, (int)States().len);
        EXPECT_EQ(fs, States()[c.to]) << c.len << " " << c.from;
        EXPECT_EQ(c.hide, fs->IsMissing);
        // The count falls from 9 to 2 in each case, also where the entry keeps its place.
        EXPECT_EQ(2, fs->OpenCount);
    }
    EXPECT_FALSE(gFileHistory.MarkFileInexistent("C:\\elsewhere.pdf", true));
}

TEST_F(HistoryTest, OrdersPinnedFirstAndLeavesMissingOut) {
    Add("C:\\d\\plain.pdf", 3);
    Add("C:\\d\\often.pdf", 10);
    Add("C:\\d\\file10.pdf", 0)->IsPinned = true;
    FileState* gone = Add("C:\\d\\gone.pdf", 50);
    gone->IsMissing = true;
    FileState* pinnedGone = Add("C:\\d\\file9.pdf", 0);
    pinnedGone->IsPinned = true;
    pinnedGone->IsMissing = true;
    Add("C:\\d\\same.pdf", 3);

    SmallArray<FileState*> recent;
    gFileHistory.GetByRecency(recent);
    // Pinned entries come first in natural name order, file9 before file10 although it was
    // appended later, and stay even when missing. The others keep the list's order, and gone.pdf
    // is left out because it is missing and not pinned.
    EXPECT_EQ("file9.pdf file10.pdf plain.pdf often.pdf same.pdf ", Order(recent));
    SmallArray<FileState*> frequent;
    gFileHistory.GetByFrequency(frequent);
    // Only the part behind the pinned entries is sorted by count: often.pdf with 10 leads, and
    // plain.pdf and same.pdf, both at 3, keep their list order. The 50 opens of gone.pdf do not
    // bring it back.
    EXPECT_EQ("file9.pdf file10.pdf often.pdf plain.pdf same.pdf ", Order(frequent));
}

TEST_F(HistoryTest, PurgeKeepsAThousandAndWhatMustStay) {
    // One more than the limit. The three entries added next lie behind it as well, but a pin, a
    // key or a favorite keeps each of them, so of 1004 entries only 1000.pdf goes and 1003 remain
    // in their old order.
    for (int i = 0; i < 1001; i++) {
        Add(str::FormatTemp("C:\\d\\%04d.pdf", i), 1);
    }
    FileState* pinned = Add("C:\\d\\pinned.pdf");
    pinned->IsPinned = true;
    FileState* keyed = Add("C:\\d\\keyed.pdf");
    keyed->DecryptionKey = str::Dup("00ff");
    FileState* fav = Add("C:\\d\\fav.pdf");
    fav->Favorites->Append(NewFavorite(2, nullptr, nullptr));

    gFileHistory.Purge(false);
    ASSERT_EQ(1003, (int)States().len);
    EXPECT_STREQ("C:\\d\\0999.pdf", States()[999]->FilePath);
    EXPECT_EQ(pinned, States()[1000]);
    EXPECT_EQ(keyed, States()[1001]);
    EXPECT_EQ(fav, States()[1002]);
}

TEST_F(HistoryTest, PurgeMoreDropsRarelyOpenedAndMissing) {
    // Entries 0 to 31 were opened 10 times and 32 to 39 once, so 31.pdf and 32.pdf lie on either
    // side of the threshold. Of 40 entries, 8 rarely opened and 1 missing go.
    for (int i = 0; i < 40; i++) {
        Add(str::FormatTemp("C:\\d\\%02d.pdf", i), i < 32 ? 10 : 1);
    }
    // Index 2 is among the first ten, which a low count alone would not remove; being missing
    // does.
    FileState* missingEarly = States()[2];
    missingEarly->IsMissing = true;
    gFileHistory.Purge(true);
    // threshold 10 / 2: the eight rarely opened ones behind the first ten
    // go, and the missing one at any place
    EXPECT_EQ(31, (int)States().len);
    EXPECT_EQ(nullptr, gFileHistory.Find("C:\\d\\02.pdf"));
    EXPECT_NE(nullptr, gFileHistory.Find("C:\\d\\31.pdf"));
    EXPECT_EQ(nullptr, gFileHistory.Find("C:\\d\\32.pdf"));
}

TEST_F(HistoryTest, ReopensClosedFilesInReverseOrder) {
    RememberClosedFile("C:\\d\\1.pdf");
    // Blank and null paths are not remembered, so five calls leave three entries.
    RememberClosedFile("  ");
    RememberClosedFile(nullptr);
    RememberClosedFile("C:\\d\\2.pdf");
    RememberClosedFile("C:\\d\\3.pdf");
    EXPECT_EQ(3, ClosedFilesCount());
    for (const char* want : {"C:\\d\\3.pdf", "C:\\d\\2.pdf", "C:\\d\\1.pdf"}) {
        // The caller owns the popped string and must free it; an empty list gives null.
        char* path = PopLastClosedFile();
        EXPECT_STREQ(want, path);
        str::Free(path);
    }
    EXPECT_EQ(nullptr, PopLastClosedFile());
}

// --- favorites

class FavoritesTest : public HistoryTest {
  protected:
    std::string dir;
    std::string a;
    std::string b;

    // Writes two real files with the same base name in different folders, because the lookup of
    // favorites depends on whether a file is still on disk.
    void SetUp() override {
        HistoryTest::SetUp();
        char tmp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, tmp);
        dir = std::string(tmp) + "tessary-fav-test";
        a = dir + "\\one\\report.pdf";
        b = dir + "\\two\\report.pdf";
        for (const std::string& p : {a, b}) {
            ASSERT_TRUE(dir::CreateForFile(p.c_str()));
            ASSERT_TRUE(file::WriteFile(p.c_str(), ByteSlice((u8*)"%PDF", 4)));
        }
    }
    void TearDown() override {
        dir::RemoveAll(dir.c_str());
        HistoryTest::TearDown();
    }

    // Looks the file up by full path only, so a match through the base name cannot hide a wrong
    // entry. An unknown path gives an empty string.
    static std::string Favs(const std::string& path) {
        FileState* fs = gFileHistory.Find(path.c_str());
        std::string s;
        // Both branches give a temporary list, a copy of the file's favorites or an empty one,
        // which lives until the loop ends.
        for (Favorite* fav : fs ? *fs->Favorites : SmallArray<Favorite*>()) {
            char* name = FavReadableName(fav);
            s += name;
            s += ";";
            str::Free(name);
        }
        return s;
    }
};

TEST_F(FavoritesTest, SameNameInTwoFoldersStaysTwoDocumentsThroughTheSettingsText) {
    gFileHistory.MarkFileLoaded(a.c_str());
    gFileHistory.MarkFileLoaded(b.c_str());
    AddFavorite(a.c_str(), 3, "3", "intro");
    AddFavorite(b.c_str(), 4, "iv", nullptr);
    AddFavorite(a.c_str(), 1, nullptr, nullptr);
    // Page 3 was added before page 1, yet page 1 comes first: favorites are kept in page order.
    EXPECT_EQ("Page 1;intro (page 3);", Favs(a));
    EXPECT_EQ("Page iv;", Favs(b));

    ByteSlice text = SerializeGlobalPrefs(gGlobalPrefs, nullptr);
    // Every FileState pointer taken before this is invalid afterwards, so the checks below look
    // the entries up again by path.
    DeleteGlobalPrefs(gGlobalPrefs);
    gGlobalPrefs = ParseGlobalPrefs((const char*)text.d);
    free(text.d);
    ASSERT_EQ(2, gFileHistory.Count());
    EXPECT_EQ("Page 1;intro (page 3);", Favs(a));
    EXPECT_EQ("Page iv;", Favs(b));
    // the label is kept only where it is not the page number
    FileState* fsA = gFileHistory.Find(a.c_str());
    // Index 1 is page 3. Its label "3" says the same as the number and is dropped, while "iv" for
    // page 4 is kept.
    EXPECT_EQ(nullptr, (*fsA->Favorites)[1]->PageLabel);
    EXPECT_STREQ("iv", (*gFileHistory.Find(b.c_str())->Favorites)[0]->PageLabel);

    // deleting on one leaves the other alone, whatever the lookup cached
    EXPECT_TRUE(HasFavorite(b.c_str(), 4));
    EXPECT_FALSE(DelFavorite(b.c_str(), 3));
    EXPECT_TRUE(DelFavorite(a.c_str(), 3));
    EXPECT_EQ("Page 1;", Favs(a));
    EXPECT_EQ("Page iv;", Favs(b));
}

TEST_F(FavoritesTest, AddsOnTheFullPathAndFallsBackOnlyForAMovedFile) {
    // the other document of that name exists: a new entry of its own
    gFileHistory.MarkFileLoaded(a.c_str());
    AddFavorite(a.c_str(), 2, nullptr, "x");
    EXPECT_FALSE(HasFavorite(b.c_str(), 2));
    AddFavorite(b.c_str(), 2, nullptr, "y");
    EXPECT_EQ(2, gFileHistory.Count());
    EXPECT_EQ("x (page 2);", Favs(a));

    // case does not matter for the full path; the same page only renames
    std::string upper = a;
    for (char& c : upper) {
        c = (char)toupper((unsigned char)c);
    }
    AddFavorite(upper.c_str(), 2, nullptr, "renamed");
    EXPECT_EQ("renamed (page 2);", Favs(a));

    // a document moved away: its favorites are found through its name
    std::string moved = dir + "\\three\\report.pdf";
    file::Remove(a.c_str());
    // The entry of b has the same base name but is not chosen: its file is still on disk, while
    // the one of a is gone.
    EXPECT_EQ(gFileHistory.Find(a.c_str()), GetFavoritesFileState(moved.c_str()));
}

TEST_F(FavoritesTest, LastFavoriteGoneTakesTheEntryWhenFilesAreNotRemembered) {
    gGlobalPrefs->RememberOpenedFiles = false;
    // No document was loaded before, so AddFavorite creates the history entry itself.
    AddFavorite(a.c_str(), 5, nullptr, nullptr);
    ASSERT_EQ(1, gFileHistory.Count());
    EXPECT_TRUE(HasFavorites());
    EXPECT_TRUE(DelFavorite(a.c_str(), 5));
    EXPECT_EQ(0, gFileHistory.Count());
    EXPECT_FALSE(HasFavorites());

    gGlobalPrefs->RememberOpenedFiles = true;
    AddFavorite(a.c_str(), 5, nullptr, nullptr);
    EXPECT_TRUE(DelAllFavorites(a.c_str()));
    // With files remembered, the entry outlives its last favorite.
    EXPECT_EQ(1, gFileHistory.Count());
}

TEST_F(FavoritesTest, FilesWithFavoritesInNaturalNameOrder) {
    AddFavorite("C:\\z\\doc10.pdf", 1, nullptr, nullptr);
    AddFavorite("C:\\a\\doc9.pdf", 1, nullptr, nullptr);
    AddFavorite("", 1, nullptr, nullptr);
    // An entry without favorites must not be collected, so three of the four files come back. The
    // one with the empty path counts and sorts first.
    gFileHistory.MarkFileLoaded("C:\\a\\none.pdf");
    StrVec files;
    CollectFilesWithFavorites(files);
    ASSERT_EQ(3, files.Size());
    EXPECT_STREQ("", files[0]);
    EXPECT_STREQ("C:\\a\\doc9.pdf", files[1]);
    EXPECT_STREQ("C:\\z\\doc10.pdf", files[2]);
}

} // namespace
