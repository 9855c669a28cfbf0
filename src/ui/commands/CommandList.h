// The named commands of the viewer in identifier order: name and the
// English description the command palette shows. One list feeds both the
// CmdId enumeration and the name/description table, so they cannot drift.
// The first entry gets kFirstNamedCmdId; each next one the following id.
#pragma once

// clang-format off
#define TESSARY_COMMANDS(V) \
    V(CmdOpenFile, "Open File...") \
    V(CmdClose, "Close Document") \
    V(CmdCloseCurrentDocument, "Close Current Document") \
    V(CmdCloseOtherTabs, "Close Other Tabs") \
    V(CmdCloseTabsToTheRight, "Close Tabs To The Right") \
    V(CmdCloseTabsToTheLeft, "Close Tabs To The Left") \
    V(CmdCloseAllTabs, "Close All Tabs") \
    V(CmdSaveAs, "Save File As...") \
    V(CmdPrint, "Print Document...") \
    V(CmdShowInFolder, "Show File In Folder...") \
    V(CmdRenameFile, "Rename File...") \
    V(CmdDeleteFile, "Delete File") \
    V(CmdExit, "Exit Application") \
    V(CmdReloadDocument, "Reload Document") \
    V(CmdCreateShortcutToFile, "Create .lnk Shortcut") \
    V(CmdSendByEmail, "Send Document By Email...") \
    V(CmdProperties, "Show Document Properties...") \
    V(CmdSinglePageView, "Single Page View") \
    V(CmdFacingView, "Facing View") \
    V(CmdBookView, "Book View") \
    V(CmdToggleContinuousView, "Toggle Continuous View") \
    V(CmdToggleMangaMode, "Toggle Manga Mode") \
    V(CmdRotateLeft, "Rotate Left") \
    V(CmdRotateRight, "Rotate Right") \
    V(CmdToggleBookmarks, "Toggle Bookmarks") \
    V(CmdToggleTableOfContents, "Toggle Table Of Contents") \
    V(CmdToggleFullscreen, "Toggle Fullscreen") \
    V(CmdPresentationWhiteBackground, "Presentation White Background") \
    V(CmdPresentationBlackBackground, "Presentation Black Background") \
    V(CmdTogglePresentationMode, "View: Presentation Mode") \
    V(CmdToggleToolbar, "Toggle Toolbar") \
    V(CmdToggleScrollbars, "Toggle Scrollbars") \
    V(CmdToggleMenuBar, "Toggle Menu Bar") \
    V(CmdCopySelection, "Copy Selection") \
    V(CmdTranslateSelectionWithGoogle, "Translate Selection With Google") \
    V(CmdTranslateSelectionWithDeepL, "Translate Selection With DeepL") \
    V(CmdSearchSelectionWithGoogle, "Search Selection With Google") \
    V(CmdSearchSelectionWithBing, "Search Selection With Bing") \
    V(CmdSearchSelectionWithWikipedia, "Search Selection With Wikipedia") \
    V(CmdSearchSelectionWithGoogleScholar, "Search Selection With Google Scholar") \
    V(CmdSelectAll, "Select All") \
    V(CmdNewWindow, "Open New Tessary Window") \
    V(CmdDuplicateInNewWindow, "Open Current Document In New Window") \
    V(CmdDuplicateInNewTab, "Open Current Document In New Tab") \
    V(CmdCopyImage, "Copy Image") \
    V(CmdCopyLinkTarget, "Copy Link Target") \
    V(CmdCopyComment, "Copy Comment") \
    V(CmdCopyFilePath, "Copy File Path") \
    V(CmdScrollUp, "Scroll Up") \
    V(CmdScrollDown, "Scroll Down") \
    V(CmdScrollLeft, "Scroll Left") \
    V(CmdScrollRight, "Scroll Right") \
    V(CmdScrollLeftPage, "Scroll Left By Page") \
    V(CmdScrollRightPage, "Scroll Right By Page") \
    V(CmdScrollUpPage, "Scroll Up By Page") \
    V(CmdScrollDownPage, "Scroll Down By Page") \
    V(CmdScrollDownHalfPage, "Scroll Down By Half Page") \
    V(CmdScrollUpHalfPage, "Scroll Up By Half Page") \
    V(CmdGoToNextPage, "Next Page") \
    V(CmdGoToPrevPage, "Previous Page") \
    V(CmdGoToFirstPage, "First Page") \
    V(CmdGoToLastPage, "Last Page") \
    V(CmdGoToPage, "Go to Page...") \
    V(CmdFindFirst, "Find") \
    V(CmdFindNext, "Find Next") \
    V(CmdFindPrev, "Find Previous") \
    V(CmdFindNextSel, "Find Next Selection") \
    V(CmdFindPrevSel, "Find Previous Selection") \
    V(CmdFindToggleMatchCase, "Find: Toggle Match Case") \
    V(CmdSaveAnnotations, "Save Annotations to existing PDF") \
    V(CmdSaveAnnotationsNewFile, "Save Annotations to a new PDF") \
    V(CmdEditAnnotations, "Edit Annotations") \
    V(CmdDeleteAnnotation, "Delete Annotation") \
    V(CmdZoomFitPage, "Zoom: Fit Page") \
    V(CmdZoomActualSize, "Zoom: Actual Size") \
    V(CmdZoomFitWidth, "Zoom: Fit Width") \
    V(CmdZoom6400, "Zoom: 6400%") \
    V(CmdZoom3200, "Zoom: 3200%") \
    V(CmdZoom1600, "Zoom: 1600%") \
    V(CmdZoom800, "Zoom: 800%") \
    V(CmdZoom400, "Zoom: 400%") \
    V(CmdZoom200, "Zoom: 200%") \
    V(CmdZoom150, "Zoom: 150%") \
    V(CmdZoom125, "Zoom: 125%") \
    V(CmdZoom100, "Zoom: 100%") \
    V(CmdZoom50, "Zoom: 50%") \
    V(CmdZoom25, "Zoom: 25%") \
    V(CmdZoom12_5, "Zoom: 12.5%") \
    V(CmdZoom8_33, "Zoom: 8.33%") \
    V(CmdZoomFitContent, "Zoom: Fit Content") \
    V(CmdZoomCustom, "Zoom: Custom...") \
    V(CmdZoomIn, "Zoom In") \
    V(CmdZoomOut, "Zoom Out") \
    V(CmdZoomFitWidthAndContinuous, "Zoom: Fit Width And Continuous") \
    V(CmdZoomFitPageAndSinglePage, "Zoom: Fit Page and Single Page") \
    V(CmdContributeTranslation, "Contribute Translation") \
    V(CmdOpenWithKnownExternalViewerFirst, "don't use") \
    V(CmdOpenWithExplorer, "Open Directory In Explorer") \
    V(CmdOpenWithDirectoryOpus, "Open Directory In Directory Opus") \
    V(CmdOpenWithTotalCommander, "Open Directory In Total Commander") \
    V(CmdOpenWithDoubleCommander, "Open Directory In Double Commander") \
    V(CmdOpenWithAcrobat, "Open in Adobe Acrobat") \
    V(CmdOpenWithFoxIt, "Open in Foxit Reader") \
    V(CmdOpenWithFoxItPhantom, "Open in Foxit PhantomPDF") \
    V(CmdOpenWithPdfXchange, "Open in PDF-XChange") \
    V(CmdOpenWithXpsViewer, "Open in Microsoft Xps Viewer") \
    V(CmdOpenWithHtmlHelp, "Open in Microsoft HTML Help") \
    V(CmdOpenWithPdfDjvuBookmarker, "Open With Pdf&Djvu Bookmarker") \
    V(CmdOpenWithKnownExternalViewerLast, "don't use") \
    V(CmdOpenSelectedDocument, "Open Selected Document") \
    V(CmdPinSelectedDocument, "Pin Selected Document") \
    V(CmdForgetSelectedDocument, "Remove Selected Document From History") \
    V(CmdExpandAll, "Expand All") \
    V(CmdCollapseAll, "Collapse All") \
    V(CmdSaveEmbeddedFile, "Save Embedded File...") \
    V(CmdOpenEmbeddedPDF, "Open Embedded PDF") \
    V(CmdSaveAttachment, "Save Attachment...") \
    V(CmdOpenAttachment, "Open Attachment") \
    V(CmdOptions, "Options...") \
    V(CmdAdvancedOptions, "Advanced Options...") \
    V(CmdAdvancedSettings, "Advanced Settings...") \
    V(CmdChangeLanguage, "Change Language...") \
    V(CmdCheckUpdate, "Check For Updates") \
    V(CmdHelpOpenManual, "Help: Manual") \
    V(CmdHelpOpenManualOnWebsite, "Help: Manual On Website") \
    V(CmdHelpOpenKeyboardShortcuts, "Help: Keyboard Shortcuts") \
    V(CmdHelpVisitWebsite, "Help: Tessary Website") \
    V(CmdHelpAbout, "Help: About Tessary") \
    V(CmdMoveFrameFocus, "Move Frame Focus") \
    V(CmdFavoriteAdd, "Add Favorite") \
    V(CmdFavoriteDel, "Delete Favorite") \
    V(CmdFavoriteToggle, "Toggle Favorites") \
    V(CmdToggleLinks, "Toggle Show Links") \
    V(CmdToggleShowAnnotations, "Toggle Show Annotations") \
    V(CmdShowAnnotations, "Show Annotations") \
    V(CmdHideAnnotations, "Hide Annotations") \
    V(CmdCreateAnnotText, "Create Text Annotation") \
    V(CmdCreateAnnotLink, "Create Link Annotation") \
    V(CmdCreateAnnotFreeText, "Create Free Text Annotation") \
    V(CmdCreateAnnotLine, "Create Line Annotation") \
    V(CmdCreateAnnotSquare, "Create Square Annotation") \
    V(CmdCreateAnnotCircle, "Create Circle Annotation") \
    V(CmdCreateAnnotPolygon, "Create Polygon Annotation") \
    V(CmdCreateAnnotPolyLine, "Create Poly Line Annotation") \
    V(CmdCreateAnnotHighlight, "Create Highlight Annotation") \
    V(CmdCreateAnnotUnderline, "Create Underline Annotation") \
    V(CmdCreateAnnotSquiggly, "Create Squiggly Annotation") \
    V(CmdCreateAnnotStrikeOut, "Create Strike Out Annotation") \
    V(CmdCreateAnnotRedact, "Create Redact Annotation") \
    V(CmdCreateAnnotStamp, "Create Stamp Annotation") \
    V(CmdCreateAnnotCaret, "Create Caret Annotation") \
    V(CmdCreateAnnotInk, "Create Ink Annotation") \
    V(CmdCreateAnnotPopup, "Create Popup Annotation") \
    V(CmdCreateAnnotFileAttachment, "Create File Attachment Annotation") \
    V(CmdInvertColors, "Invert Colors") \
    V(CmdTogglePageInfo, "Toggle Page Info") \
    V(CmdToggleZoom, "Toggle Zoom") \
    V(CmdNavigateBack, "Navigate Back") \
    V(CmdNavigateForward, "Navigate Forward") \
    V(CmdToggleCursorPosition, "Toggle Cursor Position") \
    V(CmdOpenNextFileInFolder, "Open Next File In Folder") \
    V(CmdOpenPrevFileInFolder, "Open Previous File In Folder") \
    V(CmdCommandPalette, "Command Palette") \
    V(CmdShowLog, "Show Logs") \
    V(CmdClearHistory, "Clear History") \
    V(CmdReopenLastClosedFile, "Reopen Last Closed") \
    V(CmdNextTab, "Next Tab") \
    V(CmdPrevTab, "Previous Tab") \
    V(CmdNextTabSmart, "Smart Next Tab") \
    V(CmdPrevTabSmart, "Smart Previous Tab") \
    V(CmdMoveTabLeft, "Move Tab Left") \
    V(CmdMoveTabRight, "Move Tab Right") \
    V(CmdSelectNextTheme, "Select next theme") \
    V(CmdToggleFrequentlyRead, "Toggle Frequently Read") \
    V(CmdInvokeInverseSearch, "Invoke Inverse Search") \
    V(CmdExec, "Execute a program") \
    V(CmdViewWithExternalViewer, "View With Custom External Viewer") \
    V(CmdSelectionHandler, "Launch a browser or run command with selection") \
    V(CmdSetTheme, "Set theme") \
    V(CmdToggleInverseSearch, "Toggle Inverse Search") \
    V(CmdDebugCorruptMemory, "Debug: Corrupt Memory") \
    V(CmdDebugCrashMe, "Debug: Crash Me") \
    V(CmdDebugDownloadSymbols, "Debug: Download Symbols") \
    V(CmdDebugTestApp, "Debug: Test App") \
    V(CmdDebugShowNotif, "Debug: Show Notification") \
    V(CmdDebugStartStressTest, "Debug: Start Stress Test") \
    V(CmdDebugTogglePredictiveRender, "Debug: Toggle Predictive Rendering") \
    V(CmdDebugToggleRtl, "Debug: Toggle Rtl") \
    V(CmdRenderQualityFast, "Render quality: fast") \
    V(CmdRenderQualityStandard, "Render quality: standard") \
    V(CmdRenderQualityHigh, "Render quality: high") \
    V(CmdToggleThumbs, "Show Thumbnails") \
    V(CmdShowAllTabs, "Show All Tabs") \
    V(CmdNone, "Do nothing")
// clang-format on
