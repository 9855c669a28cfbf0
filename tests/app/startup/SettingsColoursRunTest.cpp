// Colour texts of the settings file as the program reads them: the canvas
// behind the pages is painted in the colour the file names.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../../ScreenCapture.h"
#include "../../base/TempFolder.h"
#include "TessaryRun.h"

// "#", "0x" and alpha forms give their colour; a text that is not a colour
// falls back to white; the file keeps every text as it was written.
TEST(SettingsColoursRun, GradientColourTextsPaintTheCanvas) {
    struct {
        const char* text;
        unsigned rgb;
    } cases[] = {
        {"0x00ff00", 0x00ff00},
        {"#0000ff", 0x0000ff},
        {"#80ff0000", 0xff0000},
        {"zz", 0xffffff},
        {"#ff00", 0xffffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempFolder tmp;
        std::wstring pdf = tmp.dir + L"\\doc.pdf";
        ASSERT_TRUE(WriteBytes(pdf, TextPdf({"one"})));
        std::wstring data = tmp.dir + L"\\data";
        CreateDirectoryW(data.c_str(), nullptr);
        std::string line = std::string("GradientColors = ") + c.text;
        ASSERT_TRUE(WriteBytes(data + L"\\Tessary-settings.txt", "FixedPageUI [\n\t" + line + "\n]\n"));
        TessaryRun run(TessaryExePath(), L"-appdata \"" + data + L"\" \"" + pdf + L"\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return GetPropW(frame, L"TessaryPagePainted") != nullptr; }));
        HWND canvas = FindChildOfClass(frame, L"TESSARY_CANVAS");
        ASSERT_NE(canvas, nullptr);
        // beside the page, which is narrower than the canvas
        RECT rc;
        GetClientRect(canvas, &rc);
        POINT pt{rc.right - 3, rc.bottom / 2};
        ClientToScreen(canvas, &pt);
        Capture cap;
        EXPECT_TRUE(WaitUntil([&] {
            cap = CaptureScreenRect({pt.x, pt.y, pt.x + 1, pt.y + 1});
            return !cap.px.empty() && (cap.At(0, 0) & 0xffffff) == c.rgb;
        }, 10000)) << std::hex << (cap.px.empty() ? 0 : cap.At(0, 0));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
        std::string saved = ReadFileText(data + L"\\Tessary-settings.txt");
        EXPECT_NE(saved.find(line + "\r\n"), std::string::npos) << saved;
    }
}
