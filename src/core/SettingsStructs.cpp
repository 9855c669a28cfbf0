// The tables of every settings record (keys in the order they are written,
// kinds and defaults) and the record operations built on them.
#include "core/SettingsStructs.h"

#include "base/Log.h"
#include "base/ProtectedText.h"
#include "base/RenderedBitmap.h"
#include "base/StrUtil.h"
#include "core/DebugReport.h"

// Describes every settings record by a table the serialiser walks to read, default, write and free
// it, and builds the load, save, create and delete functions on those tables. An entry holds a
// member's offset, its kind, and its default or the table of a nested record. The key names stand
// apart in one string split at zero bytes and match the entries by position, so entries, count and
// names must change together. Document keys take one more step: loading puts the plain key in
// memory, and saving protects it again before the text is made. Heap members outside the tables
// are freed by hand, ahead of FreeStruct.
static const FieldInfo gSettingsRectFields[] = {
    {offsetof(SettingsRect, X), SettingType::Int, 0},
    {offsetof(SettingsRect, Y), SettingType::Int, 0},
    {offsetof(SettingsRect, Dx), SettingType::Int, 0},
    {offsetof(SettingsRect, Dy), SettingType::Int, 0},
};
// This table serves the WindowPos of FileState, SessionData and GlobalPrefs, so a change here
// alters all three. In name strings like this one, a key that began with a digit from 0 to 7 would
// merge with the preceding \0 into a single octal escape; such a name would need its literal
// split.
static const StructInfo kSettingsRectInfo = {sizeof(SettingsRect), 4, gSettingsRectFields, "X\0Y\0Dx\0Dy"};

// The default slot is an integer as wide as a pointer, so a float default is given as text ("0")
// and its address stored. A bare number here would be taken for a pointer.
static const FieldInfo gSettingsPointFFields[] = {
    {offsetof(SettingsPointF, X), SettingType::Float, (intptr_t)"0"},
    {offsetof(SettingsPointF, Y), SettingType::Float, (intptr_t)"0"},
};
static const StructInfo kSettingsPointFInfo = {sizeof(SettingsPointF), 2, gSettingsPointFFields, "X\0Y"};

// Defaults belong to the table and not to the C++ type. That is why SettingsMargin is described
// twice: this table gives 2 4 2 4 for fixed pages, the next one gives zeros for comic books.
static const FieldInfo gWindowMarginFixedFields[] = {
    {offsetof(SettingsMargin, Top), SettingType::Int, 2},
    {offsetof(SettingsMargin, Right), SettingType::Int, 4},
    {offsetof(SettingsMargin, Bottom), SettingType::Int, 2},
    {offsetof(SettingsMargin, Left), SettingType::Int, 4},
};
static const StructInfo kWindowMarginFixedInfo = {sizeof(SettingsMargin), 4, gWindowMarginFixedFields, "Top\0Right\0Bottom\0Left"};

// Same members, order and names as the fixed-page table, with other defaults. A member added to
// SettingsMargin has to go into both.
static const FieldInfo gWindowMarginComicFields[] = {
    {offsetof(SettingsMargin, Top), SettingType::Int, 0},
    {offsetof(SettingsMargin, Right), SettingType::Int, 0},
    {offsetof(SettingsMargin, Bottom), SettingType::Int, 0},
    {offsetof(SettingsMargin, Left), SettingType::Int, 0},
};
static const StructInfo kWindowMarginComicInfo = {sizeof(SettingsMargin), 4, gWindowMarginComicFields, "Top\0Right\0Bottom\0Left"};

// Used by both FixedPageUI and ComicBookUI. Giving only one of them another default spacing takes
// a second table, as with the margins.
static const FieldInfo gPageSpacingFields[] = {
    {offsetof(SettingsSize, Dx), SettingType::Int, 4},
    {offsetof(SettingsSize, Dy), SettingType::Int, 4},
};
static const StructInfo kPageSpacingInfo = {sizeof(SettingsSize), 2, gPageSpacingFields, "Dx\0Dy"};

// The high half comes first in the file although FILETIME declares the low half first. The offsets
// make that possible, and swapping the entries would exchange the halves of times that are already
// saved.
static const FieldInfo gUpdateCheckTimeFields[] = {
    {offsetof(FILETIME, dwHighDateTime), SettingType::Int, 0},
    {offsetof(FILETIME, dwLowDateTime), SettingType::Int, 0},
};
static const StructInfo kUpdateCheckTimeInfo = {sizeof(FILETIME), 2, gUpdateCheckTimeFields, "DwHighDateTime\0DwLowDateTime"};

// Only the colour texts are listed. The ParsedColor beside each of them has no entry, so it is
// neither read nor written, and it has to be filled from the text when a colour is needed.
static const FieldInfo gFixedPageUIFields[] = {
    {offsetof(FixedPageUI, TextColor), SettingType::Color, (intptr_t)"#000000"},
    {offsetof(FixedPageUI, BackgroundColor), SettingType::Color, (intptr_t)"#ffffff"},
    {offsetof(FixedPageUI, SelectionColor), SettingType::Color, (intptr_t)"#f5fc0c"},
    {offsetof(FixedPageUI, WindowMargin), SettingType::Compact, (intptr_t)&kWindowMarginFixedInfo},
    {offsetof(FixedPageUI, PageSpacing), SettingType::Compact, (intptr_t)&kPageSpacingInfo},
    {offsetof(FixedPageUI, GradientColors), SettingType::ColorArray, 0},
    {offsetof(FixedPageUI, InvertColors), SettingType::Bool, 0},
    {offsetof(FixedPageUI, HideScrollbars), SettingType::Bool, 0},
};
// The count of 8 covers the listed keys, not the C++ members: the three ParsedColor members are
// left out, while sizeof still takes in the whole record.
static const StructInfo kFixedPageUIInfo = {sizeof(FixedPageUI), 8, gFixedPageUIFields, "TextColor\0BackgroundColor\0SelectionColor\0WindowMargin\0PageSpacing\0GradientColors\0InvertColors\0HideScrollbars"};

static const FieldInfo gEBookUIFields[] = {
    {offsetof(EBookUI, FontSize), SettingType::Float, (intptr_t)"0"},
    {offsetof(EBookUI, LayoutDx), SettingType::Float, (intptr_t)"0"},
    {offsetof(EBookUI, LayoutDy), SettingType::Float, (intptr_t)"0"},
    {offsetof(EBookUI, IgnoreDocumentCSS), SettingType::Bool, 0},
    {offsetof(EBookUI, CustomCSS), SettingType::String, 0},
};
static const StructInfo kEBookUIInfo = {sizeof(EBookUI), 5, gEBookUIFields, "FontSize\0LayoutDx\0LayoutDy\0IgnoreDocumentCSS\0CustomCSS"};

// The compact entries name their own tables in the default slot, so the defaults of a nested
// record come from there: margins of 0 and a spacing of 4 by 4.
static const FieldInfo gComicBookUIFields[] = {
    {offsetof(ComicBookUI, WindowMargin), SettingType::Compact, (intptr_t)&kWindowMarginComicInfo},
    {offsetof(ComicBookUI, PageSpacing), SettingType::Compact, (intptr_t)&kPageSpacingInfo},
    {offsetof(ComicBookUI, CbxMangaMode), SettingType::Bool, 0},
};
static const StructInfo kComicBookUIInfo = {sizeof(ComicBookUI), 3, gComicBookUIFields, "WindowMargin\0PageSpacing\0CbxMangaMode"};

static const FieldInfo gChmUIFields[] = {
    {offsetof(ChmUI, UseFixedPageUI), SettingType::Bool, 0},
};
static const StructInfo kChmUIInfo = {sizeof(ChmUI), 1, gChmUIFields, "UseFixedPageUI"};

static const FieldInfo gAnnotationsFields[] = {
    {offsetof(Annotations, HighlightColor), SettingType::Color, (intptr_t)"#ffff00"},
    {offsetof(Annotations, UnderlineColor), SettingType::Color, (intptr_t)"#00ff00"},
    {offsetof(Annotations, SquigglyColor), SettingType::Color, (intptr_t)"#ff00ff"},
    {offsetof(Annotations, StrikeOutColor), SettingType::Color, (intptr_t)"#ff0000"},
    {offsetof(Annotations, FreeTextColor), SettingType::Color, (intptr_t)""},
    {offsetof(Annotations, FreeTextBackgroundColor), SettingType::Color, (intptr_t)""},
    {offsetof(Annotations, FreeTextOpacity), SettingType::Int, 100},
    {offsetof(Annotations, FreeTextSize), SettingType::Int, 12},
    {offsetof(Annotations, FreeTextBorderWidth), SettingType::Int, 1},
    {offsetof(Annotations, TextIconColor), SettingType::Color, (intptr_t)""},
    {offsetof(Annotations, TextIconType), SettingType::String, (intptr_t)""},
    {offsetof(Annotations, DefaultAuthor), SettingType::String, (intptr_t)""},
};
// Twelve entries and twelve names. With this many colours next to each other, one name out of
// place would silently store a colour under its neighbour's key.
static const StructInfo kAnnotationsInfo = {sizeof(Annotations), 12, gAnnotationsFields, "HighlightColor\0UnderlineColor\0SquigglyColor\0StrikeOutColor\0FreeTextColor\0FreeTextBackgroundColor\0FreeTextOpacity\0FreeTextSize\0FreeTextBorderWidth\0TextIconColor\0TextIconType\0DefaultAuthor"};

static const FieldInfo gExternalViewerFields[] = {
    {offsetof(ExternalViewer, CommandLine), SettingType::String, 0},
    {offsetof(ExternalViewer, Name), SettingType::String, 0},
    {offsetof(ExternalViewer, Filter), SettingType::String, 0},
    {offsetof(ExternalViewer, Key), SettingType::String, 0},
};
static const StructInfo kExternalViewerInfo = {sizeof(ExternalViewer), 4, gExternalViewerFields, "CommandLine\0Name\0Filter\0Key"};

static const FieldInfo gForwardSearchFields[] = {
    {offsetof(ForwardSearch, HighlightOffset), SettingType::Int, 0},
    {offsetof(ForwardSearch, HighlightWidth), SettingType::Int, 15},
    {offsetof(ForwardSearch, HighlightColor), SettingType::Color, (intptr_t)"#6581ff"},
    {offsetof(ForwardSearch, HighlightPermanent), SettingType::Bool, 0},
};
static const StructInfo kForwardSearchInfo = {sizeof(ForwardSearch), 4, gForwardSearchFields, "HighlightOffset\0HighlightWidth\0HighlightColor\0HighlightPermanent"};

static const FieldInfo gPrinterDefaultsFields[] = {
    {offsetof(PrinterDefaults, PrintScale), SettingType::String, (intptr_t)"shrink"},
};
static const StructInfo kPrinterDefaultsInfo = {sizeof(PrinterDefaults), 1, gPrinterDefaultsFields, "PrintScale"};

static const FieldInfo gSelectionHandlerFields[] = {
    {offsetof(SelectionHandler, URL), SettingType::String, 0},
    {offsetof(SelectionHandler, Name), SettingType::String, 0},
    {offsetof(SelectionHandler, Key), SettingType::String, 0},
};
static const StructInfo kSelectionHandlerInfo = {sizeof(SelectionHandler), 3, gSelectionHandlerFields, "URL\0Name\0Key"};

// cmdId has no entry because it is worked out from Cmd in memory. Saving it would tie the file to
// command numbers.
static const FieldInfo gShortcutFields[] = {
    {offsetof(Shortcut, Cmd), SettingType::String, (intptr_t)""},
    {offsetof(Shortcut, Key), SettingType::String, (intptr_t)""},
    {offsetof(Shortcut, Name), SettingType::String, 0},
    {offsetof(Shortcut, ToolbarText), SettingType::String, 0},
};
static const StructInfo kShortcutInfo = {sizeof(Shortcut), 4, gShortcutFields, "Cmd\0Key\0Name\0ToolbarText"};

static const FieldInfo gThemeFields[] = {
    {offsetof(Theme, Name), SettingType::String, (intptr_t)""},
    {offsetof(Theme, TextColor), SettingType::Color, (intptr_t)""},
    {offsetof(Theme, BackgroundColor), SettingType::Color, (intptr_t)""},
    {offsetof(Theme, ControlBackgroundColor), SettingType::Color, (intptr_t)""},
    {offsetof(Theme, LinkColor), SettingType::Color, (intptr_t)""},
    {offsetof(Theme, ColorizeControls), SettingType::Bool, 0},
};
// Describes the user's themes in GlobalPrefs as well as those read by ParseThemes, so both accept
// the same keys and share the same defaults.
static const StructInfo kThemeInfo = {sizeof(Theme), 6, gThemeFields, "Name\0TextColor\0BackgroundColor\0ControlBackgroundColor\0LinkColor\0ColorizeControls"};

// A record with a single array key, which lets a text holding nothing but themes go through the
// same deserialiser as the settings.
static const FieldInfo gThemeDefinitionsFields[] = {
    {offsetof(ThemeDefinitions, Themes), SettingType::Array, (intptr_t)&kThemeInfo},
};
// A const at namespace scope is normally local to its source file. The extern declaration in the
// header gives this one, and the other tables named with a leading g and declared there, external
// linkage.
const StructInfo gThemesInfo = {sizeof(ThemeDefinitions), 1, gThemeDefinitionsFields, "Themes"};

// menuId is left out since it belongs to a menu that has been built, not to the saved favorite.
static const FieldInfo gFavoriteFields[] = {
    {offsetof(Favorite, Name), SettingType::String, 0},
    {offsetof(Favorite, PageNo), SettingType::Int, 0},
    {offsetof(Favorite, PageLabel), SettingType::String, 0},
};
const StructInfo gFavoriteInfo = {sizeof(Favorite), 3, gFavoriteFields, "Name\0PageNo\0PageLabel"};

// The order matters beyond looks: when view states are not remembered, only the first seven
// entries are written, so everything from DisplayMode on is view state. A new key that must be
// kept in that mode belongs before DisplayMode, and the constant in the header must grow with it.
static const FieldInfo gFileStateFields[] = {
    {offsetof(FileState, FilePath), SettingType::String, 0},
    {offsetof(FileState, Favorites), SettingType::Array, (intptr_t)&gFavoriteInfo},
    {offsetof(FileState, IsPinned), SettingType::Bool, 0},
    {offsetof(FileState, IsMissing), SettingType::Bool, 0},
    {offsetof(FileState, OpenCount), SettingType::Int, 0},
    {offsetof(FileState, protectedDecryptionKey), SettingType::String, 0},
    {offsetof(FileState, UseDefaultState), SettingType::Bool, 0},
    {offsetof(FileState, DisplayMode), SettingType::String, (intptr_t)"automatic"},
    {offsetof(FileState, ScrollPos), SettingType::Compact, (intptr_t)&kSettingsPointFInfo},
    {offsetof(FileState, PageNo), SettingType::Int, 1},
    {offsetof(FileState, Zoom), SettingType::String, (intptr_t)"fit page"},
    {offsetof(FileState, Rotation), SettingType::Int, 0},
    {offsetof(FileState, WindowState), SettingType::Int, 0},
    {offsetof(FileState, WindowPos), SettingType::Compact, (intptr_t)&kSettingsRectInfo},
    {offsetof(FileState, ShowToc), SettingType::Bool, 1},
    {offsetof(FileState, SidebarDx), SettingType::Int, 0},
    {offsetof(FileState, DisplayR2L), SettingType::Bool, 0},
    {offsetof(FileState, ReparseIdx), SettingType::Int, 0},
    {offsetof(FileState, TocState), SettingType::IntArray, 0},
};
// The sixth name is DecryptionKey, but the sixth entry points to protectedDecryptionKey. The
// member called DecryptionKey holds the plain key and must stay out of this table, or it would be
// written to the file.
const StructInfo gFileStateInfo = {sizeof(FileState), 19, gFileStateFields, "FilePath\0Favorites\0IsPinned\0IsMissing\0OpenCount\0DecryptionKey\0UseDefaultState\0DisplayMode\0ScrollPos\0PageNo\0Zoom\0Rotation\0WindowState\0WindowPos\0ShowToc\0SidebarDx\0DisplayR2L\0ReparseIdx\0TocState"};

// A subset of the FileState keys with the same defaults, such as "automatic", page 1 and "fit
// page". NewTabState copies these members one by one, so a key added here needs a line there too.
static const FieldInfo gTabStateFields[] = {
    {offsetof(TabState, FilePath), SettingType::String, 0},
    {offsetof(TabState, DisplayMode), SettingType::String, (intptr_t)"automatic"},
    {offsetof(TabState, PageNo), SettingType::Int, 1},
    {offsetof(TabState, Zoom), SettingType::String, (intptr_t)"fit page"},
    {offsetof(TabState, Rotation), SettingType::Int, 0},
    {offsetof(TabState, ScrollPos), SettingType::Compact, (intptr_t)&kSettingsPointFInfo},
    {offsetof(TabState, ShowToc), SettingType::Bool, 1},
    {offsetof(TabState, TocState), SettingType::IntArray, 0},
};
const StructInfo gTabStateInfo = {sizeof(TabState), 8, gTabStateFields, "FilePath\0DisplayMode\0PageNo\0Zoom\0Rotation\0ScrollPos\0ShowToc\0TocState"};

static const FieldInfo gSessionDataFields[] = {
    {offsetof(SessionData, TabStates), SettingType::Array, (intptr_t)&gTabStateInfo},
    {offsetof(SessionData, TabIndex), SettingType::Int, 1},
    {offsetof(SessionData, WindowState), SettingType::Int, 0},
    {offsetof(SessionData, WindowPos), SettingType::Compact, (intptr_t)&kSettingsRectInfo},
    {offsetof(SessionData, SidebarDx), SettingType::Int, 0},
};
// The array entry leads on to gTabStateInfo, so one call on a SessionData also handles its tabs.
const StructInfo gSessionDataInfo = {sizeof(SessionData), 5, gSessionDataFields, "TabStates\0TabIndex\0WindowState\0WindowPos\0SidebarDx"};

// Comment entries have no member, hence kNoFieldOffset, and carry their text or null in the
// default slot. They still count as entries and take up an empty name each, so adding or removing
// one changes both the count and the name string.
static const FieldInfo gGlobalPrefsFields[] = {
    {kNoFieldOffset, SettingType::Comment, (intptr_t)"For documentation of these settings, see the settings reference in the manual"},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, CheckForUpdates), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, CustomScreenDPI), SettingType::Int, 0},
    {offsetof(GlobalPrefs, DefaultDisplayMode), SettingType::String, (intptr_t)"automatic"},
    {offsetof(GlobalPrefs, DefaultZoom), SettingType::String, (intptr_t)"fit page"},
    {offsetof(GlobalPrefs, EnableTeXEnhancements), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, EscToExit), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, FullPathInTitle), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, InverseSearchCmdLine), SettingType::String, 0},
    {offsetof(GlobalPrefs, LazyLoading), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, MainWindowBackground), SettingType::Color, (intptr_t)"#80fff200"},
    {offsetof(GlobalPrefs, NoHomeTab), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, HomePageSortByFrequentlyRead), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, ReloadModifiedDocuments), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, RememberOpenedFiles), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, RememberStatePerDocument), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, RestoreSession), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, ReuseInstance), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, ShowMenubar), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, ShowToolbar), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, ShowFavorites), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, ShowToc), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, ShowLinks), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, ShowStartPage), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, SidebarDx), SettingType::Int, 0},
    {offsetof(GlobalPrefs, ScrollbarInSinglePage), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, SmoothScroll), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, FastScrollOverScrollbar), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, PreventSleepInFullscreen), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, TabWidth), SettingType::Int, 300},
    {offsetof(GlobalPrefs, Theme), SettingType::String, (intptr_t)""},
    {offsetof(GlobalPrefs, TocDy), SettingType::Int, 0},
    {offsetof(GlobalPrefs, ToolbarSize), SettingType::Int, 18},
    {offsetof(GlobalPrefs, TreeFontName), SettingType::String, (intptr_t)"automatic"},
    {offsetof(GlobalPrefs, TreeFontSize), SettingType::Int, 0},
    {offsetof(GlobalPrefs, UIFontSize), SettingType::Int, 0},
    {offsetof(GlobalPrefs, RenderQuality), SettingType::Int, 1},
    {offsetof(GlobalPrefs, UseSysColors), SettingType::Bool, 0},
    {offsetof(GlobalPrefs, UseTabs), SettingType::Bool, 1},
    {offsetof(GlobalPrefs, ZoomLevels), SettingType::FloatArray, 0},
    {offsetof(GlobalPrefs, ZoomIncrement), SettingType::Float, (intptr_t)"0"},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, FixedPageUI), SettingType::Struct, (intptr_t)&kFixedPageUIInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, EBookUI), SettingType::Struct, (intptr_t)&kEBookUIInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, ComicBookUI), SettingType::Struct, (intptr_t)&kComicBookUIInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, ChmUI), SettingType::Struct, (intptr_t)&kChmUIInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, Annotations), SettingType::Struct, (intptr_t)&kAnnotationsInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, ExternalViewers), SettingType::Array, (intptr_t)&kExternalViewerInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, ForwardSearch), SettingType::Struct, (intptr_t)&kForwardSearchInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, PrinterDefaults), SettingType::Struct, (intptr_t)&kPrinterDefaultsInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, SelectionHandlers), SettingType::Array, (intptr_t)&kSelectionHandlerInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, Shortcuts), SettingType::Array, (intptr_t)&kShortcutInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {offsetof(GlobalPrefs, Themes), SettingType::Array, (intptr_t)&kThemeInfo},
    {kNoFieldOffset, SettingType::Comment, 0},
    {kNoFieldOffset, SettingType::Comment, (intptr_t)"You're not expected to change those manually"},
    {offsetof(GlobalPrefs, DefaultPasswords), SettingType::StringArray, 0},
    {offsetof(GlobalPrefs, UiLanguage), SettingType::String, 0},
    {offsetof(GlobalPrefs, VersionToSkip), SettingType::String, 0},
    {offsetof(GlobalPrefs, WindowState), SettingType::Int, 1},
    {offsetof(GlobalPrefs, WindowPos), SettingType::Compact, (intptr_t)&kSettingsRectInfo},
    {offsetof(GlobalPrefs, FileStates), SettingType::Array, (intptr_t)&gFileStateInfo},
    {offsetof(GlobalPrefs, SessionData), SettingType::Array, (intptr_t)&gSessionDataInfo},
    {offsetof(GlobalPrefs, ReopenOnce), SettingType::StringArray, 0},
    {offsetof(GlobalPrefs, TimeOfLastUpdateCheck), SettingType::Compact, (intptr_t)&kUpdateCheckTimeInfo},
    {offsetof(GlobalPrefs, OpenCountWeek), SettingType::Int, 0},
    {kNoFieldOffset, SettingType::Comment, 0},
    {kNoFieldOffset, SettingType::Comment, (intptr_t)"Settings below are not recognized by the current version"},
};
// Each comment entry shows up as an empty name: two zero bytes at the start stand for the first
// two entries, and "ZoomIncrement\0\0FixedPageUI" has one empty name in the middle. The last of
// the 78 names is empty too and is ended by the literal's own terminating zero, so the string
// closes with two written zeros, not three.
const StructInfo gGlobalPrefsInfo = {sizeof(GlobalPrefs), 78, gGlobalPrefsFields, "\0\0CheckForUpdates\0CustomScreenDPI\0DefaultDisplayMode\0DefaultZoom\0EnableTeXEnhancements\0EscToExit\0FullPathInTitle\0InverseSearchCmdLine\0LazyLoading\0MainWindowBackground\0NoHomeTab\0HomePageSortByFrequentlyRead\0ReloadModifiedDocuments\0RememberOpenedFiles\0RememberStatePerDocument\0RestoreSession\0ReuseInstance\0ShowMenubar\0ShowToolbar\0ShowFavorites\0ShowToc\0ShowLinks\0ShowStartPage\0SidebarDx\0ScrollbarInSinglePage\0SmoothScroll\0FastScrollOverScrollbar\0PreventSleepInFullscreen\0TabWidth\0Theme\0TocDy\0ToolbarSize\0TreeFontName\0TreeFontSize\0UIFontSize\0RenderQuality\0UseSysColors\0UseTabs\0ZoomLevels\0ZoomIncrement\0\0FixedPageUI\0\0EBookUI\0\0ComicBookUI\0\0ChmUI\0\0Annotations\0\0ExternalViewers\0\0ForwardSearch\0\0PrinterDefaults\0\0SelectionHandlers\0\0Shortcuts\0\0Themes\0\0\0DefaultPasswords\0UiLanguage\0VersionToSkip\0WindowState\0WindowPos\0FileStates\0SessionData\0ReopenOnce\0TimeOfLastUpdateCheck\0OpenCountWeek\0\0"};


// This compares two numbers and cannot see the table. After moving or adding keys, count again by
// hand: FilePath is 1, DecryptionKey 6, UseDefaultState 7.
static_assert(kFileStateKeysWithoutViewState == 7, "FilePath up to UseDefaultState");

// --- saved document keys: protected in the file, plain in memory

// After loading: the file's value becomes the in-memory plain key. A value
// written before keys were protected is taken as it is and protected on the
// next save; one that cannot be unprotected (another user) is kept as it was.
static void UnprotectDecryptionKey(FileState* fs) {
    // Only borrowed: the record goes on owning the file's form, which ProtectDecryptionKey may
    // want to write back unchanged.
    const char* fileValue = fs->protectedDecryptionKey;
    // Both in-memory copies go before the null test, so a record without a key in the file ends up
    // without a plain key as well.
    str::FreePtr(&fs->DecryptionKey);
    str::FreePtr(&fs->protectedKeyPlain);
    if (!fileValue) {
        return;
    }
    if (!protectedtext::IsProtected(fileValue)) {
        // protectedKeyPlain stays null here. The next save therefore finds the two keys different
        // and replaces the plain file value with a protected one.
        fs->DecryptionKey = str::Dup(fileValue);
        return;
    }
    fs->DecryptionKey = protectedtext::Unprotect(fileValue);
    // Remembers which plain key the file's form stands for. When Unprotect yields null, both
    // members are null, and the save recognises that state by the file value still being
    // protected.
    fs->protectedKeyPlain = str::Dup(fs->DecryptionKey);
}

// Before saving: the file gets the protected form of the current key. The
// protected form changes on every call, so an unchanged key keeps its old one.
static void ProtectDecryptionKey(FileState* fs) {
    // Compares the current key with the one behind the stored form. With "abc" in both, the stored
    // form is still right; after a change to "abd" it has to be made anew.
    if (str::Eq(fs->DecryptionKey, fs->protectedKeyPlain)) {
        // The keys can also match because both are null. A stored value that is protected is then
        // one that could not be opened here, and it is kept for the user who can. One that is not
        // protected is an old plain key that has since been cleared, and it must not return to the
        // file.
        if (fs->DecryptionKey || protectedtext::IsProtected(fs->protectedDecryptionKey)) {
            return;
        }
    }
    str::FreePtr(&fs->protectedDecryptionKey);
    fs->protectedDecryptionKey = protectedtext::Protect(fs->DecryptionKey);
    // The plain key is remembered only if Protect gave a result. Otherwise this stays null,
    // differs from the key at the next save, and protection is tried again.
    str::ReplaceWithCopy(&fs->protectedKeyPlain, fs->protectedDecryptionKey ? fs->DecryptionKey : nullptr);
}

// the members of a FileState that its table does not own
static void FreeFileStateExtras(FileState* fs) {
    // The header only forward-declares RenderedBitmap. Its full definition has to be included
    // here, as deleting an incomplete type would not run its destructor.
    delete fs->thumbnail;
    fs->thumbnail = nullptr;
    str::FreePtr(&fs->DecryptionKey);
    str::FreePtr(&fs->protectedKeyPlain);
}

// --- GlobalPrefs

GlobalPrefs* ParseGlobalPrefs(const char* text, SettingsReadReport* report) {
    // Null text is allowed and gives a record of defaults. What the deserialiser had to pass over
    // is noted in report, if the caller gave one.
    GlobalPrefs* prefs = DeserializeStructT<GlobalPrefs>(&gGlobalPrefsInfo, text, nullptr, report);
    if (!prefs) {
        return nullptr;
    }
    // Runs over the whole history before anyone sees the record, so the rest of the program can
    // rely on DecryptionKey and need not know the protected form.
    for (FileState* fs : *prefs->FileStates) {
        UnprotectDecryptionKey(fs);
    }
    return prefs;
}

// Not a pure read: it renews protected keys and may set UseDefaultState in prefs itself, which is
// why prefs is not const.
ByteSlice SerializeGlobalPrefs(GlobalPrefs* prefs, const char* prevText) {
    // Declared outside the if because limit points to it until the final call. It applies to
    // records described by gFileStateInfo and stops them after seven keys.
    FieldCountLimit withoutViewState{&gFileStateInfo, kFileStateKeysWithoutViewState};
    const FieldCountLimit* limit = nullptr;
    if (!prefs->RememberStatePerDocument) {
        limit = &withoutViewState;
    }
    if (prefs->FileStates) {
        for (FileState* fs : *prefs->FileStates) {
            ProtectDecryptionKey(fs);
            // UseDefaultState is the seventh key and so the last one still written. It marks the
            // record as having no view state of its own, since the twelve keys after it are absent
            // and will load as defaults.
            if (limit) {
                fs->UseDefaultState = true;
            }
        }
    }
    // A null limit writes all 19 keys of each FileState.
    return SerializeStruct(&gGlobalPrefsInfo, prefs, prevText, limit);
}

void DeleteGlobalPrefs(GlobalPrefs* prefs) {
    if (!prefs) {
        return;
    }
    // The extras go first, while the list and its records still exist; FreeStruct then frees what
    // the tables reach, the FileStates included. In the other order this loop would read freed
    // memory.
    if (prefs->FileStates) {
        for (FileState* fs : *prefs->FileStates) {
            FreeFileStateExtras(fs);
        }
    }
    // Has no table entry, so FreeStruct does not know of it. Deleting null does nothing.
    delete prefs->zoomLevelsCmdIds;
    FreeStruct(&gGlobalPrefsInfo, prefs);
}

// A crash report carries the user's options, never which files were opened
// nor any password or document key.
ByteSlice SerializeGlobalPrefsForReport(const char* settingsText) {
    // Goes to the deserialiser directly and not through ParseGlobalPrefs, so no document key is
    // turned into plain text on the way to a report.
    GlobalPrefs* prefs = DeserializeStructT<GlobalPrefs>(&gGlobalPrefsInfo, settingsText);
    if (!prefs) {
        return {};
    }
    DeleteFileStates(prefs->FileStates);
    // DeleteFileStates deletes the list along with its records. A new empty one takes its place so
    // that neither the serialiser nor DeleteGlobalPrefs follows a dangling pointer.
    prefs->FileStates = new SmallArray<FileState*>();
    // This one empties the list and keeps it, so no replacement is needed.
    ResetSessionData(prefs->SessionData);
    FreeStringList(prefs->DefaultPasswords);
    prefs->DefaultPasswords = new SmallArray<char*>();
    // prevText is null on purpose: passing settingsText would carry its unknown keys, whatever
    // they hold, into the report.
    ByteSlice res = SerializeStruct(&gGlobalPrefsInfo, prefs, nullptr);
    DeleteGlobalPrefs(prefs);
    return res;
}

// --- FileState, Favorite

void FileState::SetFilePath(const char* path) {
    // An equal path leaves the string where it is. Pointers to FilePath stay valid, and passing a
    // record its own FilePath does not free the text being copied.
    if (!str::Eq(FilePath, path)) {
        str::ReplaceWithCopy(&FilePath, path);
    }
}

FileState* NewFileState(const char* path) {
    // Deserialising null text fills the record from its table, so a new entry starts with page 1,
    // "fit page", "automatic" and the contents shown, just like a saved one with those keys
    // missing.
    FileState* fs = DeserializeStructT<FileState>(&gFileStateInfo, nullptr);
    if (fs) {
        fs->SetFilePath(path);
    }
    return fs;
}

void DeleteFileState(FileState* fs) {
    if (!fs) {
        return;
    }
    // Must come before FreeStruct, which knows only the table's members and leaves nothing to
    // reach these through.
    FreeFileStateExtras(fs);
    FreeStruct(&gFileStateInfo, fs);
}

// Takes the list as well as its records; a caller that keeps the owning record must give it a new
// list or null.
void DeleteFileStates(SmallArray<FileState*>* states) {
    if (!states) {
        return;
    }
    for (FileState* fs : *states) {
        DeleteFileState(fs);
    }
    delete states;
}

Favorite* NewFavorite(int pageNo, const char* name, const char* pageLabel) {
    Favorite* fav = DeserializeStructT<Favorite>(&gFavoriteInfo, nullptr);
    if (fav) {
        fav->PageNo = pageNo;
        // The favorite gets its own copies, so the caller keeps its strings and DeleteFavorite can
        // free these through the table.
        str::ReplaceWithCopy(&fav->Name, name);
        str::ReplaceWithCopy(&fav->PageLabel, pageLabel);
    }
    return fav;
}

void DeleteFavorite(Favorite* fav) {
    // Name and PageLabel are the only heap members and both are in the table, so nothing needs
    // freeing by hand. A heap member kept out of the table would change that.
    FreeStruct(&gFavoriteInfo, fav);
}

// --- session

SessionData* NewSessionData() {
    return DeserializeStructT<SessionData>(&gSessionDataInfo, nullptr);
}

void DeleteSessionData(SessionData* data) {
    // Also frees the tabs, which the table reaches through gTabStateInfo.
    FreeStruct(&gSessionDataInfo, data);
}

void ResetSessionData(SmallArray<SessionData*>* sessionData) {
    // The list itself must exist, even if empty; a null one is reported as a program error and
    // otherwise ignored.
    if (ReportIf(!sessionData)) {
        return;
    }
    for (SessionData* data : *sessionData) {
        DeleteSessionData(data);
    }
    // The pointers just deleted are still in the list until this call. The list object stays with
    // its owner, ready for new sessions.
    sessionData->Reset();
}

TabState* NewTabState(FileState* fs) {
    TabState* state = DeserializeStructT<TabState>(&gTabStateInfo, nullptr);
    // Without a FileState the caller gets a tab with the table's defaults; null comes back only if
    // the record could not be made.
    if (!state || !fs) {
        return state;
    }
    // Strings are copied because each record frees its own. Pins, favorites and the document key
    // are not carried over, as TabState has no members for them.
    str::ReplaceWithCopy(&state->FilePath, fs->FilePath);
    str::ReplaceWithCopy(&state->DisplayMode, fs->DisplayMode);
    state->PageNo = fs->PageNo;
    str::ReplaceWithCopy(&state->Zoom, fs->Zoom);
    state->Rotation = fs->Rotation;
    state->ScrollPos = fs->ScrollPos;
    state->ShowToc = fs->ShowToc;
    // Copies the numbers into the list the tab already owns. Copying the pointer would leave two
    // records freeing the same list.
    if (fs->TocState) {
        *state->TocState = *fs->TocState;
    }
    return state;
}

// --- colours and themes

ParsedColor* GetParsedColor(const char* text, ParsedColor& parsed) {
    // The result lives in the caller's object, usually the ParsedColor next to the text in the
    // record, so the returned pointer is good only as long as that object.
    parsed.Parse(text);
    return &parsed;
}

COLORREF GetParsedCOLORREF(const char* text, ParsedColor& parsed, COLORREF fallback) {
    GetParsedColor(text, parsed);
    // The fallback is returned but not stored, so parsed still shows that the text gave no colour
    // and another caller can use a different fallback.
    return parsed.parsedOk ? parsed.col : fallback;
}

ThemeDefinitions* ParseThemes(const char* text) {
    // The result is separate from GlobalPrefs and its Themes list; the caller frees it with
    // DeleteThemes.
    return DeserializeStructT<ThemeDefinitions>(&gThemesInfo, text);
}

void DeleteThemes(ThemeDefinitions* themes) {
    FreeStruct(&gThemesInfo, themes);
}
