// The constant menu definitions: the menu bar with its submenus and the
// canvas context menu. Texts are stored untranslated; the builder
// translates them.
#include "ui/menus/Menus.h"

// These tables describe each menu as an array of entries holding a title, a command id and an
// optional submenu. BuildMenuFromDef walks an array from top to bottom, follows the submenu
// pointers recursively and asks GetMenuCmdState which entries to remove or grey. The tables
// themselves never change, so anything that depends on the document or the settings is decided
// during the build. Some arrays and command ids also serve as anchors: the builder compares array
// addresses and looks for particular ids to place custom commands, external viewers and the file
// history. Moving or replacing such an entry therefore changes more than its own line.
#define SEP {kMenuSeparator, 0, nullptr}
// The loop in BuildMenuFromDef stops at the null title. An array without this last entry would be
// read past its end.
#define END {nullptr, 0, nullptr}

// Two entries fix the place of items added at build time: external viewers follow
// CmdOpenWithHtmlHelp, so another entry must come after it, and the file history goes in before
// CmdExit. AppendFileHistoryToMenu also removes viewer entries that would otherwise be greyed.
const MenuDef gFileMenu[] = {
    {"New &window", CmdNewWindow, nullptr},
    {"&Open...", CmdOpenFile, nullptr},
    {"&Close", CmdClose, nullptr},
    {"Show in &folder", CmdShowInFolder, nullptr},
    {"Open Next File In Folder", CmdOpenNextFileInFolder, nullptr},
    {"Open Previous File In Folder", CmdOpenPrevFileInFolder, nullptr},
    {"&Save As...", CmdSaveAs, nullptr},
    {"Save Annotations to existing PDF", CmdSaveAnnotations, nullptr},
    {"Re&name...", CmdRenameFile, nullptr},
    {"Delete", CmdDeleteFile, nullptr},
    {"&Print...", CmdPrint, nullptr},
    SEP,
    {"Open Directory in &Explorer", CmdOpenWithExplorer, nullptr},
    {"Open Directory in Directory &Opus", CmdOpenWithDirectoryOpus, nullptr},
    {"Open Directory in &Total Commander", CmdOpenWithTotalCommander, nullptr},
    {"Open Directory in &Double Commander", CmdOpenWithDoubleCommander, nullptr},
    {"Open in &Adobe Reader", CmdOpenWithAcrobat, nullptr},
    {"Open in &Foxit Reader", CmdOpenWithFoxIt, nullptr},
    {"Open &in PDF-XChange", CmdOpenWithPdfXchange, nullptr},
    {"Open in &Microsoft XPS-Viewer", CmdOpenWithXpsViewer, nullptr},
    {"Open in Microsoft &HTML Help", CmdOpenWithHtmlHelp, nullptr},
    {"Send by &E-mail...", CmdSendByEmail, nullptr},
    SEP,
    {"P&roperties", CmdProperties, nullptr},
    SEP,
    {"E&xit", CmdExit, nullptr},
    END,
};

// Used only as a submenu of gViewMenu, so it can stay static and needs no declaration in a header.
static const MenuDef gRenderQualityMenu[] = {
    // "(default)" marks the level of a settings file without RenderQuality
    {"Fast - quickest page turning", CmdRenderQualityFast, nullptr},
    {"Standard - smoother anti-aliasing (default)", CmdRenderQualityStandard, nullptr},
    {"Fine - smoothest text", CmdRenderQualityHigh, nullptr},
    END,
};

// An ampersand marks the access key of the letter after it. The keys in this menu are all
// different, and a new entry should keep them so, since a shared key no longer picks an item
// directly.
static const MenuDef gViewMenu[] = {
    {"Command Palette", CmdCommandPalette, nullptr},
    {"&Single Page", CmdSinglePageView, nullptr},
    {"&Facing", CmdFacingView, nullptr},
    {"&Book View", CmdBookView, nullptr},
    {"Show &Pages Continuously", CmdToggleContinuousView, nullptr},
    {"Man&ga Mode", CmdToggleMangaMode, nullptr},
    SEP,
    {"Rotate &Left", CmdRotateLeft, nullptr},
    {"Rotate &Right", CmdRotateRight, nullptr},
    SEP,
    {"Pr&esentation", CmdTogglePresentationMode, nullptr},
    {"F&ullscreen", CmdToggleFullscreen, nullptr},
    SEP,
    {"Show Thumbnails", CmdToggleThumbs, nullptr},
    {"Show Book&marks", CmdToggleBookmarks, nullptr},
    {"Show &Toolbar", CmdToggleToolbar, nullptr},
    {"Show Scr&ollbars", CmdToggleScrollbars, nullptr},
    SEP,
    {"Render Quality", 0, gRenderQualityMenu},
    END,
};

// CmdFindFirst has its own group at the end. If the entries of a group are all removed,
// MenuCleanSeparators drops the separator left over.
static const MenuDef gGoToMenu[] = {
    {"&Next Page", CmdGoToNextPage, nullptr},
    {"&Previous Page", CmdGoToPrevPage, nullptr},
    {"&First Page", CmdGoToFirstPage, nullptr},
    {"&Last Page", CmdGoToLastPage, nullptr},
    {"Pa&ge...", CmdGoToPage, nullptr},
    SEP,
    {"&Back", CmdNavigateBack, nullptr},
    {"F&orward", CmdNavigateForward, nullptr},
    SEP,
    {"Fin&d...", CmdFindFirst, nullptr},
    END,
};

// The percent titles are shown as written, without translation. A new level needs an entry here, a
// row in gZoomRows and an id between CmdZoom6400 and CmdZoom8_33. Actual Size and 100% are
// separate commands that both map to a zoom of 100.
const MenuDef gZoomMenu[] = {
    {"Fit &Page", CmdZoomFitPage, nullptr},
    {"&Actual Size", CmdZoomActualSize, nullptr},
    {"Fit &Width", CmdZoomFitWidth, nullptr},
    {"Fit &Content", CmdZoomFitContent, nullptr},
    {"Custom &Zoom...", CmdZoomCustom, nullptr},
    SEP,
    {"6400%", CmdZoom6400, nullptr},
    {"3200%", CmdZoom3200, nullptr},
    {"1600%", CmdZoom1600, nullptr},
    {"800%", CmdZoom800, nullptr},
    {"400%", CmdZoom400, nullptr},
    {"200%", CmdZoom200, nullptr},
    {"150%", CmdZoom150, nullptr},
    {"125%", CmdZoom125, nullptr},
    {"100%", CmdZoom100, nullptr},
    {"50%", CmdZoom50, nullptr},
    {"25%", CmdZoom25, nullptr},
    {"12.5%", CmdZoom12_5, nullptr},
    {"8.33%", CmdZoom8_33, nullptr},
    END,
};

// The same first five entries as gZoomMenu without the fixed levels. When BuildMenuFromDef builds
// it, the separator at the end is removed, as nothing follows it.
const MenuDef gZoomMenuShort[] = {
    {"Fit &Page", CmdZoomFitPage, nullptr},
    {"&Actual Size", CmdZoomActualSize, nullptr},
    {"Fit &Width", CmdZoomFitWidth, nullptr},
    {"Fit &Content", CmdZoomFitContent, nullptr},
    {"Custom &Zoom...", CmdZoomCustom, nullptr},
    SEP,
    END,
};

// Custom selection handlers are inserted just before CmdTranslateSelectionWithGoogle, which puts
// them between the copy command and the built-in services. The builder does this for this array
// only, so the same id in gCanvasSelectionMenu does not trigger it.
const MenuDef gSelectionMenu[] = {
    {"&Copy To Clipboard", CmdCopySelection, nullptr},
    {"&Translate With Google", CmdTranslateSelectionWithGoogle, nullptr},
    {"Translate with &DeepL", CmdTranslateSelectionWithDeepL, nullptr},
    {"&Search With Google", CmdSearchSelectionWithGoogle, nullptr},
    {"Search With &Bing", CmdSearchSelectionWithBing, nullptr},
    {"Search with &Wikipedia", CmdSearchSelectionWithWikipedia, nullptr},
    {"Search with &Google Scholar", CmdSearchSelectionWithGoogleScholar, nullptr},
    {"Select &All", CmdSelectAll, nullptr},
    END,
};

const MenuDef gFavoritesMenu[] = {
    {"Add to favorites", CmdFavoriteAdd, nullptr},
    {"Remove from favorites", CmdFavoriteDel, nullptr},
    {"Show Favorites", CmdFavoriteToggle, nullptr},
    END,
};

// filled at build time with the theme commands
const MenuDef gThemeMenu[] = {
    END,
};

// The Theme entry has command id 0 because it only opens a submenu. gThemeMenu has no entries of
// its own; BuildMenuFromDef recognizes its address and adds the custom commands made for
// CmdSetTheme.
static const MenuDef gSettingsMenu[] = {
    {"Change Language", CmdChangeLanguage, nullptr},
    {"&Options...", CmdOptions, nullptr},
    {"&Advanced Options...", CmdAdvancedOptions, nullptr},
    {"&Theme", 0, gThemeMenu},
    END,
};

static const MenuDef gHelpMenu[] = {
    {"&Manual", CmdHelpOpenManual, nullptr},
    {"&Keyboard Shortcuts", CmdHelpOpenKeyboardShortcuts, nullptr},
    {"Manual On Website", CmdHelpOpenManualOnWebsite, nullptr},
    {"Visit &Website", CmdHelpVisitWebsite, nullptr},
    {"Check for &Updates", CmdCheckUpdate, nullptr},
    SEP,
    {"&About", CmdHelpAbout, nullptr},
    END,
};

// The order here is the order on the menu bar. The array comes after its submenus because the
// static ones are not declared any earlier. Entries have id 0, so GetMenuCmdState can tell them
// apart only by the submenu pointer it also receives.
const MenuDef gMenuBar[] = {
    {"&File", 0, gFileMenu},
    {"&View", 0, gViewMenu},
    {"&Go To", 0, gGoToMenu},
    {"&Zoom", 0, gZoomMenu},
    {"S&election", 0, gSelectionMenu},
    {"F&avorites", 0, gFavoritesMenu},
    {"&Settings", 0, gSettingsMenu},
    {"&Help", 0, gHelpMenu},
    END,
};

// BuildMenuFromDef leaves out the whole submenu when its state says nothing is selected, and finds
// it by the address of this array.
const MenuDef gCreateAnnotFromSelectionMenu[] = {
    {"&Highlight", CmdCreateAnnotHighlight, nullptr},
    {"&Underline", CmdCreateAnnotUnderline, nullptr},
    {"&Strike Out", CmdCreateAnnotStrikeOut, nullptr},
    {"S&quiggly", CmdCreateAnnotSquiggly, nullptr},
    END,
};

// Unlike in gSelectionMenu, custom selection handlers come first here and are greyed without a
// selection. Copying is not listed because gCanvasContextMenu offers it one level up.
const MenuDef gCanvasSelectionMenu[] = {
    {"&Translate With Google", CmdTranslateSelectionWithGoogle, nullptr},
    {"Translate with &DeepL", CmdTranslateSelectionWithDeepL, nullptr},
    {"Search With &Google", CmdSearchSelectionWithGoogle, nullptr},
    {"Search With &Bing", CmdSearchSelectionWithBing, nullptr},
    {"Search with &Wikipedia", CmdSearchSelectionWithWikipedia, nullptr},
    {"Search with &Google Scholar", CmdSearchSelectionWithGoogleScholar, nullptr},
    {"Select &All", CmdSelectAll, nullptr},
    END,
};

// These annotations are placed at a point instead of on selected text, so the submenu is left out
// when pageUnderPoint is 0 or less, meaning there is no page to put them on.
const MenuDef gCreateAnnotUnderCursorMenu[] = {
    {"&Text", CmdCreateAnnotText, nullptr},
    {"&Free Text", CmdCreateAnnotFreeText, nullptr},
    {"&Stamp", CmdCreateAnnotStamp, nullptr},
    {"&Caret", CmdCreateAnnotCaret, nullptr},
    {"Line", CmdCreateAnnotLine, nullptr},
    {"Square", CmdCreateAnnotSquare, nullptr},
    {"Circle", CmdCreateAnnotCircle, nullptr},
    END,
};

// Titles belong to the entry, not to the command: CmdToggleFullscreen reads as an exit here and as
// Fullscreen in gViewMenu. The lone separator disappears if everything on one side of it is
// removed.
const MenuDef gCanvasContextMenu[] = {
    {"&Copy Selection", CmdCopySelection, nullptr},
    {"Create Annotation From Selection", 0, gCreateAnnotFromSelectionMenu},
    {"S&election", 0, gCanvasSelectionMenu},
    {"Copy &Link Address", CmdCopyLinkTarget, nullptr},
    {"Copy Co&mment", CmdCopyComment, nullptr},
    {"Copy &Image", CmdCopyImage, nullptr},
    {"Add to favorites", CmdFavoriteAdd, nullptr},
    {"Remove from favorites", CmdFavoriteDel, nullptr},
    {"Show &Favorites", CmdFavoriteToggle, nullptr},
    {"Show &Bookmarks", CmdToggleBookmarks, nullptr},
    {"Show &Toolbar", CmdToggleToolbar, nullptr},
    {"Show &Scrollbars", CmdToggleScrollbars, nullptr},
    SEP,
    {"Edit Annotations", CmdEditAnnotations, nullptr},
    {"Create Annotation &Under Cursor", 0, gCreateAnnotUnderCursorMenu},
    {"Delete Annotation", CmdDeleteAnnotation, nullptr},
    {"Save Annotations to existing PDF", CmdSaveAnnotations, nullptr},
    {"E&xit Fullscreen", CmdToggleFullscreen, nullptr},
    END,
};

// the menu of a document tab: every choice acts on the clicked tab
const MenuDef gTabContextMenu[] = {
    {"Properties...", CmdProperties, nullptr},
    {"Show in folder", CmdShowInFolder, nullptr},
    {"Copy File Path", CmdCopyFilePath, nullptr},
    {"Open In New Window", CmdDuplicateInNewWindow, nullptr},
    SEP,
    {"Close", CmdClose, nullptr},
    {"Close Other Tabs", CmdCloseOtherTabs, nullptr},
    {"Close Tabs To The Right", CmdCloseTabsToTheRight, nullptr},
    {"Close Tabs To The Left", CmdCloseTabsToTheLeft, nullptr},
    {"Close All Tabs", CmdCloseAllTabs, nullptr},
    END,
};

// the menu of an outline item; the entries that do not apply to the item
// are removed before it shows
const MenuDef gTocContextMenu[] = {
    {"Expand All", CmdExpandAll, nullptr},
    {"Collapse All", CmdCollapseAll, nullptr},
    SEP,
    {"Open Embedded PDF", CmdOpenEmbeddedPDF, nullptr},
    {"Save Embedded File...", CmdSaveEmbeddedFile, nullptr},
    {"Open Attachment", CmdOpenAttachment, nullptr},
    {"Save Attachment...", CmdSaveAttachment, nullptr},
    {"Add to favorites", CmdFavoriteAdd, nullptr},
    {"Remove from favorites", CmdFavoriteDel, nullptr},
    END,
};

// the menu of a favorites row: a file's row removes all its favorites
const MenuDef gFavTreeContextMenu[] = {
    {"Remove from favorites", CmdFavoriteDel, nullptr},
    END,
};
