// Plugin mode: the viewer embedded as a child window of a host program that
// passed its window (and the document's address) with -plugin.
#pragma once

struct Flags;
struct GlobalPrefs;

// False unless the host window exists and a file is given. Narrows the
// policies and the settings for an embedded viewer and takes page and
// destination from the address's "#" part.
bool SetupPluginMode(Flags& flags, GlobalPrefs* prefs);
// "#page=3&nameddest=x" of a plugin address into the flags
void ParsePluginUrlFragment(const char* url, Flags& flags);
