// A large photo shown in the real frame: it appears from a view decoded at
// the size the window shows, never from all of its pixels.
#include <gtest/gtest.h>

#include <string>

#include "../base/ImageDecodingJpeg.h"
#include "DocWindowTest.h"
#include "ui/frame/MainWindow.h"

using HostileImagesTest = DocWindowTest;

TEST_F(HostileImagesTest, LargeJpegAppearsFromAReducedDecode) {
    std::string jpeg = MakeHalvesJpeg(4000, 3000);
    ASSERT_FALSE(jpeg.empty());
    std::string path = TempPdfPath("tessary-large-photo.jpg");
    ASSERT_TRUE(WritePdf(path.c_str(), jpeg));
    files.push_back(path);
    JpegDecodeWatch watch;
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    EXPECT_GE(watch.count, 1);
    EXPECT_GE(watch.leastReduction, 1);
    // a reduced side is less than twice the side shown, and nothing shows
    // more than the canvas
    RECT rc{};
    GetClientRect(win->hwndCanvas, &rc);
    EXPECT_LE(watch.mostPixels, 4 * (i64)rc.right * rc.bottom);
}
