// Switching the user-interface language at run time.
#pragma once

// UiLanguage of the settings takes code and its translations are loaded;
// nothing for null
void SetCurrentLanguage(const char* code);
// SetCurrentLanguage, then every window laid out for the language's
// direction and its texts (menus, toolbar, panes, tabs, home page) shown in
// the new language, and the settings saved; false (nothing done) for null
// or the current language
bool ChangeLanguage(const char* code);
// every window laid out for the current language's direction and its texts
// shown anew (after the language changed under them: a settings reload)
void RelabelWindowsForLanguage();
