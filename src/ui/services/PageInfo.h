// The page-information helper: a notification over the canvas that says
// which page is shown, of how many, at what zoom. It stays until toggled
// off and follows page changes, zoom changes and tab switches.
#pragma once

struct MainWindow;
class DocController;
class NotificationWnd;

// "Zoom: Fit Page", "Zoom: 250%" (temporary)
char* ZoomNotificationText(float zoomVirtual);
// "Page: 3 / 10 Zoom: 100%", or "Page: iii (3 / 10) ..." for a document
// with page labels; an invalid page means the current one (temporary)
char* PageInfoText(DocController* ctrl, int pageNo);
// Shows the helper for the current page, or removes a shown one. False
// without a document.
bool TogglePageInfoHelper(MainWindow* win);
// refills a shown helper for pageNo (invalid: the current page)
void RefreshPageInfoHelper(MainWindow* win, int pageNo);
