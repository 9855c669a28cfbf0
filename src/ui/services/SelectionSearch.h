// Web searches and translations of the selected text: the address built
// from a template and opened within the link policies.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;

// the longest escaped selection put into an address, in bytes
constexpr size_t kMaxEscapedSelectionLen = 1499;

// "${selection}" and "${userlang}" of urlTemplate filled from win's current
// tab; false when there is no selection, a permission is missing or the
// policies refuse the address
bool LaunchBrowserWithSelection(MainWindow* win, const char* urlTemplate);

// The text percent-escaped as UTF-8 (everything but letters, digits and
// "-._~"), cut after the last whole character that fits maxLen bytes (a cut
// never splits an escape or a multi-byte character). Heap string; null for
// null text.
char* UrlEscapeSelection(const char* text, size_t maxLen = kMaxEscapedSelectionLen);

// How many bytes of escaped selection an address made from urlTemplate
// takes in each of its "${selection}" places, so that the whole address
// stays within what the shell (or a plug-in host) opens; at most
// kMaxEscapedSelectionLen, 0 when the template leaves no room or has no place.
size_t EscapedSelectionRoom(const char* urlTemplate, const char* lang);

// the web's code of a UI language ("kr" -> "ko", "cn" -> "zh-CN", ...);
// the code itself when it needs no change
const char* WebLangCode(const char* uiLang);
