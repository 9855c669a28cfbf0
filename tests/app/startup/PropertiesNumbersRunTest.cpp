// The sizes the Properties window shows, read from the running program.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "ui/menus/CommandIds.h"

namespace {

std::string LocaleText(LCTYPE what) {
    WCHAR buf[16] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, what, buf, 16);
    return ToUtf8Temp(buf);
}

} // namespace

// A 1536-byte document of one Letter page: the file size in KB rounded to
// tenths with the exact count grouped by thousands, the page size in inches
// (or centimetres in a metric locale) with the trailing zero of the
// hundredths dropped.
TEST(PropertiesNumbersRun, ExactSizesOfTheDocument) {
    TempFolder tmp;
    std::wstring pdf = tmp.dir + L"\\doc.pdf";
    std::string bytes = TextPdf({"one"});
    bytes += "%" + std::string(1536 - bytes.size() - 2, 'x') + "\n";
    ASSERT_EQ(bytes.size(), 1536u);
    ASSERT_TRUE(WriteBytes(pdf, bytes));
    std::wstring data = tmp.dir + L"\\data";
    TessaryRun run(TessaryExePath(), L"-appdata \"" + data + L"\" \"" + pdf + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return GetPropW(frame, L"TessaryPagePainted") != nullptr; }));
    PostMessageW(frame, WM_COMMAND, CmdProperties, 0);
    // the window shows before its buttons are made in it
    HWND copy = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        HWND props = FindWindowOfProcess(run.pi.dwProcessId, L"TESSARY_PROPERTIES");
        copy = props ? FindChildWhere(props, [](HWND h) { return WindowText(h) == L"Copy To Clipboard"; }) : nullptr;
        return copy != nullptr;
    }));
    DWORD emptied = EmptyClipboardForCopy();
    PostMessageW(copy, BM_CLICK, 0, 0);
    std::string text;
    ASSERT_TRUE(WaitUntil([&] { return !(text = CopiedTextSince(emptied)).empty(); }));

    std::string sep = LocaleText(LOCALE_STHOUSAND);
    std::string dec = LocaleText(LOCALE_SDECIMAL);
    EXPECT_NE(text.find("File Size: 1" + dec + "5 KB (1" + sep + "536 Bytes)\r\n"), std::string::npos) << text;
    bool metric = LocaleText(LOCALE_IMEASURE) == "0";
    std::string page = metric ? "21" + dec + "59 x 27" + dec + "94 cm" : "8" + dec + "5 x 11" + dec + "0 in";
    EXPECT_NE(text.find("Page Size: " + page + " (Letter)\r\n"), std::string::npos) << text;
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}
