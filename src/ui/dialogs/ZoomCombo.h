// The zoom combo boxes of the custom-zoom and Options dialogs: the list of
// zoom values, their names, and reading a chosen or typed zoom back.
#pragma once

#include "base/BaseUtil.h"
#include "base/SmallArray.h"

// "Fit Page", "Fit Width", "Fit Content", "-" for 0, else "250%"; temporary
const char* ZoomValueName(float zoom);
// the values a combo box lists for a document (or a CHM document), from
// zoomLevels (the settings' ZoomLevels) or the built-in lists
void BuildZoomList(SmallArray<float>& out, bool forChm, const SmallArray<float>* zoomLevels);
// fills the combo box and selects currZoom, or shows it as text when it is
// not listed; the values are kept for GetZoomFromComboBox
void SetupZoomComboBox(HWND hwndDlg, int idComboBox, bool forChm, float currZoom);
// the selected entry's zoom (the "-" entry keeps currZoom), else the typed
// text's zoom (ParseZoomText)
float GetZoomFromComboBox(HWND hwndDlg, int idComboBox, float currZoom);
// The leading number of a typed zoom ("150%" is 150) held to the zoom
// range; text without a leading number, or not a number, keeps currZoom.
float ParseZoomText(const char* s, float currZoom);
