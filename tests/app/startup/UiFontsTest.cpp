// The fonts of the user interface come from the program's font cache.
#include <gtest/gtest.h>

#include "base/FontCache.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsStructs.h"
#include "core/UiFonts.h"

// A load of the settings forgets the UI fonts; with unchanged sizes the
// fonts come back as they were (each load made four new fonts, and none was
// ever freed), and a changed size gives a font of that size.
TEST(UiFonts, ALoadWithTheSameSizesMakesNoNewFonts) {
    GlobalPrefs* saved = gGlobalPrefs;
    gGlobalPrefs = ParseGlobalPrefs("UIFontSize = 13\nTreeFontSize = 20\nTreeFontName = Courier New\n");
    ASSERT_TRUE(gGlobalPrefs);
    ForgetUiFonts();
    HFONT ui = GetDefaultUiFont();
    HFONT large = GetLargeUiFont();
    HFONT tree = GetTreeFont();
    ASSERT_TRUE(ui && large && tree);
    int cached = CachedFontsCount();

    ForgetUiFonts();
    EXPECT_EQ(GetDefaultUiFont(), ui);
    EXPECT_EQ(GetLargeUiFont(), large);
    EXPECT_EQ(GetTreeFont(), tree);
    EXPECT_EQ(CachedFontsCount(), cached);
    // the menu font made for one load is not left behind by the next
    HFONT menu = GetMenuFont();
    ASSERT_TRUE(menu);
    ForgetUiFonts();
    HFONT menuAgain = GetMenuFont();
    EXPECT_TRUE(menuAgain == menu || GetObjectType(menu) == 0) << "the earlier menu font was left undeleted";
    // the UI font is the system's message font at the set size, as the
    // other windows ask the cache for it
    EXPECT_EQ(ui, GetUserGuiFont("automatic", 13));

    gGlobalPrefs->UIFontSize = 15;
    ForgetUiFonts();
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(GetDefaultUiFont(), sizeof(lf), &lf));
    EXPECT_EQ(lf.lfHeight, -15);
    EXPECT_TRUE(GetObjectW(ui, sizeof(lf), &lf));

    DeleteGlobalPrefs(gGlobalPrefs);
    gGlobalPrefs = saved;
    ForgetUiFonts();
}
