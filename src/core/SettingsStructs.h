// The settings records: everything the settings file holds (options, the
// file history with per-document view states and favorites, the saved
// session) as plain records, each described by a table for the serialiser.
// Members named like their keys are read from and written to the file; the
// camel-case ones live only in memory.
#pragma once

#include "base/Colors.h"
#include "base/StructSerializer.h"

class RenderedBitmap;

// render quality levels of RenderQuality
constexpr int kRenderQualityFast = 0;
constexpr int kRenderQualityStandard = 1;
constexpr int kRenderQualityHigh = 2;

// one-line records ("X Y Dx Dy")
struct SettingsRect {
    int X;
    int Y;
    int Dx;
    int Dy;
};

struct SettingsPointF {
    float X;
    float Y;
};

struct SettingsMargin {
    int Top;
    int Right;
    int Bottom;
    int Left;
};

struct SettingsSize {
    int Dx;
    int Dy;
};

// look of fixed-page documents
struct FixedPageUI {
    char* TextColor;
    ParsedColor textColorParsed;
    char* BackgroundColor;
    ParsedColor backgroundColorParsed;
    char* SelectionColor;
    ParsedColor selectionColorParsed;
    SettingsMargin WindowMargin;
    SettingsSize PageSpacing;
    SmallArray<char*>* GradientColors;
    bool InvertColors;
    bool HideScrollbars;
};

// how reflowed documents (text, HTML, EPUB, FictionBook) are laid out
struct EBookUI {
    float FontSize;
    float LayoutDx;
    float LayoutDy;
    bool IgnoreDocumentCSS;
    char* CustomCSS;
};

struct ComicBookUI {
    SettingsMargin WindowMargin;
    SettingsSize PageSpacing;
    bool CbxMangaMode;
};

struct ChmUI {
    bool UseFixedPageUI;
};

// defaults of annotations the user creates
struct Annotations {
    char* HighlightColor;
    ParsedColor highlightColorParsed;
    char* UnderlineColor;
    ParsedColor underlineColorParsed;
    char* SquigglyColor;
    ParsedColor squigglyColorParsed;
    char* StrikeOutColor;
    ParsedColor strikeOutColorParsed;
    char* FreeTextColor;
    ParsedColor freeTextColorParsed;
    char* FreeTextBackgroundColor;
    ParsedColor freeTextBackgroundColorParsed;
    int FreeTextOpacity;
    int FreeTextSize;
    int FreeTextBorderWidth;
    char* TextIconColor;
    ParsedColor textIconColorParsed;
    char* TextIconType;
    char* DefaultAuthor;
};

struct ExternalViewer {
    char* CommandLine;
    char* Name;
    char* Filter;
    char* Key;
};

struct ForwardSearch {
    int HighlightOffset;
    int HighlightWidth;
    char* HighlightColor;
    ParsedColor highlightColorParsed;
    bool HighlightPermanent;
};

struct PrinterDefaults {
    char* PrintScale;
};

// a web search offered for the selected text
struct SelectionHandler {
    char* URL;
    char* Name;
    char* Key;
};

struct Shortcut {
    char* Cmd;
    char* Key;
    char* Name;
    char* ToolbarText;
    // the command made from Cmd
    int cmdId;
};

struct Theme {
    char* Name;
    char* TextColor;
    ParsedColor textColorParsed;
    char* BackgroundColor;
    ParsedColor backgroundColorParsed;
    char* ControlBackgroundColor;
    ParsedColor controlBackgroundColorParsed;
    char* LinkColor;
    ParsedColor linkColorParsed;
    bool ColorizeControls;
};

// the built-in theme definitions: a one-key record {Themes}
struct ThemeDefinitions {
    SmallArray<Theme*>* Themes;
};

struct Favorite {
    char* Name;
    int PageNo;
    char* PageLabel;
    // the favorites menu's command for it, given when the menu was built
    int menuId;
};

// one document of the file history with its view state
struct FileState {
    char* FilePath;
    SmallArray<Favorite*>* Favorites;
    bool IsPinned;
    bool IsMissing;
    int OpenCount;
    // The key as the file holds it: protected for the current user. Only the
    // settings code touches it; everything else reads DecryptionKey.
    char* protectedDecryptionKey;
    bool UseDefaultState;
    char* DisplayMode;
    SettingsPointF ScrollPos;
    int PageNo;
    char* Zoom;
    int Rotation;
    int WindowState;
    SettingsRect WindowPos;
    bool ShowToc;
    int SidebarDx;
    bool DisplayR2L;
    int ReparseIdx;
    SmallArray<int>* TocState;

    // the saved key of an encrypted document, in plain text, in memory only
    char* DecryptionKey;
    // the plain key that protectedDecryptionKey holds, so that an unchanged
    // key is not protected again on every save
    char* protectedKeyPlain;
    // owned; null when no thumbnail is loaded
    RenderedBitmap* thumbnail;

    void SetFilePath(const char* path);
};

struct TabState {
    char* FilePath;
    char* DisplayMode;
    int PageNo;
    char* Zoom;
    int Rotation;
    SettingsPointF ScrollPos;
    bool ShowToc;
    SmallArray<int>* TocState;
};

// one frame window of the saved session
struct SessionData {
    SmallArray<TabState*>* TabStates;
    int TabIndex;
    int WindowState;
    SettingsRect WindowPos;
    int SidebarDx;
};

// the whole settings file
struct GlobalPrefs {
    bool CheckForUpdates;
    int CustomScreenDPI;
    char* DefaultDisplayMode;
    char* DefaultZoom;
    bool EnableTeXEnhancements;
    bool EscToExit;
    bool FullPathInTitle;
    char* InverseSearchCmdLine;
    bool LazyLoading;
    char* MainWindowBackground;
    ParsedColor mainWindowBackgroundParsed;
    bool NoHomeTab;
    bool HomePageSortByFrequentlyRead;
    bool ReloadModifiedDocuments;
    bool RememberOpenedFiles;
    bool RememberStatePerDocument;
    bool RestoreSession;
    bool ReuseInstance;
    bool ShowMenubar;
    bool ShowToolbar;
    bool ShowFavorites;
    bool ShowToc;
    bool ShowLinks;
    bool ShowStartPage;
    int SidebarDx;
    bool ScrollbarInSinglePage;
    bool SmoothScroll;
    bool FastScrollOverScrollbar;
    bool PreventSleepInFullscreen;
    int TabWidth;
    char* Theme;
    int TocDy;
    int ToolbarSize;
    char* TreeFontName;
    int TreeFontSize;
    int UIFontSize;
    int RenderQuality;
    bool UseSysColors;
    bool UseTabs;
    SmallArray<float>* ZoomLevels;
    float ZoomIncrement;
    struct FixedPageUI FixedPageUI;
    struct EBookUI EBookUI;
    struct ComicBookUI ComicBookUI;
    struct ChmUI ChmUI;
    struct Annotations Annotations;
    SmallArray<ExternalViewer*>* ExternalViewers;
    struct ForwardSearch ForwardSearch;
    struct PrinterDefaults PrinterDefaults;
    SmallArray<SelectionHandler*>* SelectionHandlers;
    SmallArray<Shortcut*>* Shortcuts;
    SmallArray<::Theme*>* Themes;
    // typed by the user into the file; never logged or sent anywhere
    SmallArray<char*>* DefaultPasswords;
    char* UiLanguage;
    char* VersionToSkip;
    int WindowState;
    SettingsRect WindowPos;
    SmallArray<FileState*>* FileStates;
    SmallArray<::SessionData*>* SessionData;
    SmallArray<char*>* ReopenOnce;
    FILETIME TimeOfLastUpdateCheck;
    int OpenCountWeek;

    // derived or kept in memory only
    FILETIME lastPrefUpdate;      // modification time of the file as last loaded or saved
    int defaultDisplayModeEnum;   // DefaultDisplayMode as a display mode value
    float defaultZoomFloat;       // DefaultZoom as a zoom value
    SmallArray<int>* zoomLevelsCmdIds; // owned; the zoom menu's commands
};

extern const StructInfo gGlobalPrefsInfo;
extern const StructInfo gFileStateInfo;
extern const StructInfo gFavoriteInfo;
extern const StructInfo gSessionDataInfo;
extern const StructInfo gTabStateInfo;
extern const StructInfo gThemesInfo;

// keys of a FileState written while RememberStatePerDocument is off
// (FilePath up to UseDefaultState)
constexpr u16 kFileStateKeysWithoutViewState = 7;

// missing keys take their defaults; null or empty text gives all defaults.
// A damaged text keeps what can be read of it, and a value its field cannot
// take gives the default; *report tells what was wrong.
GlobalPrefs* ParseGlobalPrefs(const char* text, SettingsReadReport* report = nullptr);
// the settings text (C heap), keeping the unknown keys of prevText
ByteSlice SerializeGlobalPrefs(GlobalPrefs* prefs, const char* prevText);
void DeleteGlobalPrefs(GlobalPrefs* prefs);
// the settings text for a crash report: no file history, session or passwords
ByteSlice SerializeGlobalPrefsForReport(const char* settingsText);

FileState* NewFileState(const char* path);
void DeleteFileState(FileState* fs);
void DeleteFileStates(SmallArray<FileState*>* states);

Favorite* NewFavorite(int pageNo, const char* name, const char* pageLabel);
void DeleteFavorite(Favorite* fav);

SessionData* NewSessionData();
void DeleteSessionData(SessionData* data);
void ResetSessionData(SmallArray<SessionData*>* sessionData);
TabState* NewTabState(FileState* fs);

ParsedColor* GetParsedColor(const char* text, ParsedColor& parsed);
COLORREF GetParsedCOLORREF(const char* text, ParsedColor& parsed, COLORREF fallback);

ThemeDefinitions* ParseThemes(const char* text);
void DeleteThemes(ThemeDefinitions* themes);
