// Comic books in each archive kind, given on the command line as a user's
// shell hands them over: each opens with its pictures as pages.
#include <gtest/gtest.h>

#include <string>

#include "../../TableCases.h"
#include "../../TestFixtures.h"
#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "base/StrConv.h"

namespace {

// ZIP, RAR (listed and read by UnRAR from the path), 7z and TAR: three
// pictures each, beside a text file and a resource-fork entry that are not
// pages. An empty argument before the file is dropped, not taken for a file.
TEST(ComicArchives, EachArchiveKindOpensWithItsPictures) {
    for (const wchar_t* name : {L"comic.cbz", L"comic.cbr", L"comic.cb7", L"comic.cbt"}) {
        std::string label = ToUtf8Temp(name);
        RunTableCase(label, kStartTimeoutMs, [&] {
            TempFolder tmp;
            std::wstring copy = tmp.dir + L"\\my " + name;
            std::wstring fixture = ToWStrTemp(FixturePath(("comic\\" + label).c_str()).c_str());
            ASSERT_TRUE(CopyFileW(fixture.c_str(), copy.c_str(), FALSE));
            TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" \"\" \"" + copy + L"\"");
            HWND frame = run.WaitForFrame();
            ASSERT_NE(frame, nullptr);
            EXPECT_TRUE(WaitUntil([&] { return WindowTitle(frame).find(L"my comic.cb") == 0; }))
                << ToUtf8Temp(WindowTitle(frame).c_str());
            EXPECT_TRUE(WaitUntil([&] { return ShowsPageCount(frame, L" / 3"); }));
            PostMessageW(frame, WM_CLOSE, 0, 0);
            EXPECT_EQ(run.ExitCode(), 0u);
        });
    }
}

} // namespace
