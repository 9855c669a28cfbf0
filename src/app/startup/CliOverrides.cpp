// The settings the command line overrides for one run. The loaded settings
// take the override values, so every reader sees them; the values from the
// file are kept beside them and put back while the file is written, so a
// run started with -inverse-search or -bgcolor does not change the saved
// settings for later runs.
#include "app/startup/Flags.h"

#include "base/Colors.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "core/SettingsFile.h"
#include "core/SettingsStructs.h"

namespace {

enum class FieldKind { Bool, Int, Str };

// one overridden field of GlobalPrefs, addressed by its offset
struct Override {
    size_t offset;
    FieldKind kind;
    // for colour texts: the offset of its ParsedColor cache, else 0
    size_t parsedOffset;
    // the value the file had; a C-heap copy for texts
    int fileInt;
    char* fileStr;
    // what the override set (texts as a copy, for comparison)
    int overrideInt;
    char* overrideStr;
    // while the file is written: the field holds the file value
    bool swapped;
};

SmallArray<Override> gOverrides;

void* FieldPtr(GlobalPrefs* prefs, size_t offset) {
    return (char*)prefs + offset;
}

int ReadInt(GlobalPrefs* prefs, const Override& o) {
    void* p = FieldPtr(prefs, o.offset);
    return o.kind == FieldKind::Bool ? (int)*(bool*)p : *(int*)p;
}

void WriteInt(GlobalPrefs* prefs, const Override& o, int v) {
    void* p = FieldPtr(prefs, o.offset);
    if (o.kind == FieldKind::Bool) {
        *(bool*)p = v != 0;
    } else {
        *(int*)p = v;
    }
}

char** StrField(GlobalPrefs* prefs, const Override& o) {
    return (char**)FieldPtr(prefs, o.offset);
}

void FreeOverride(Override& o) {
    str::FreePtr(&o.fileStr);
    str::FreePtr(&o.overrideStr);
}

// the entry of a field, made on its first override (which keeps the file value)
Override* OverrideFor(GlobalPrefs* prefs, size_t offset, FieldKind kind, size_t parsedOffset) {
    for (Override& o : gOverrides) {
        if (o.offset == offset) {
            return &o;
        }
    }
    Override o{offset, kind, parsedOffset, 0, nullptr, 0, nullptr, false};
    if (kind == FieldKind::Str) {
        o.fileStr = str::Dup(*StrField(prefs, o));
    } else {
        o.fileInt = ReadInt(prefs, o);
    }
    gOverrides.Append(o);
    return &gOverrides.els[gOverrides.len - 1];
}

void OverrideInt(GlobalPrefs* prefs, size_t offset, FieldKind kind, int v) {
    Override* o = OverrideFor(prefs, offset, kind, 0);
    o->overrideInt = v;
    WriteInt(prefs, *o, v);
}

void OverrideStr(GlobalPrefs* prefs, size_t offset, const char* v, size_t parsedOffset = 0) {
    Override* o = OverrideFor(prefs, offset, FieldKind::Str, parsedOffset);
    str::ReplaceWithCopy(&o->overrideStr, v);
    str::ReplaceWithCopy(StrField(prefs, *o), v);
    if (parsedOffset) {
        *(ParsedColor*)FieldPtr(prefs, parsedOffset) = ParsedColor{};
    }
}

void OverrideColor(GlobalPrefs* prefs, size_t offset, size_t parsedOffset, const char* text) {
    COLORREF col = 0;
    if (!ParseColor(&col, text)) {
        logf("ApplyCliOverridesToPrefs: '%s' is not a colour\n", text ? text : "");
        return;
    }
    OverrideStr(prefs, offset, SerializeColorTemp(col), parsedOffset);
}

#define PREF(field) offsetof(GlobalPrefs, field)

void OverrideTeX(GlobalPrefs* prefs) {
    OverrideInt(prefs, PREF(EnableTeXEnhancements), FieldKind::Bool, 1);
}

// the option text, given with '-' or '/', names the override
bool IsOption(const char* arg, const char* name) {
    return arg && (arg[0] == '-' || arg[0] == '/') && str::EqIIgnoreWhitespace(arg + 1, name);
}

bool IsTrueText(const char* s) {
    return str::EqI(s, "true") || str::Eq(s, "1");
}

// applies the override at args[i]; the number of values it took
int ApplyPrefArg(GlobalPrefs* prefs, const StrVec& args, int i) {
    const char* opt = args.At(i);
    const char* v = i + 1 < args.Size() ? args.At(i + 1) : nullptr;
    if (IsOption(opt, "esc-to-exit")) {
        OverrideInt(prefs, PREF(EscToExit), FieldKind::Bool, 1);
        return 0;
    }
    if (!v) {
        return 0;
    }
    if (IsOption(opt, "set-color-range")) {
        const char* w = i + 2 < args.Size() ? args.At(i + 2) : nullptr;
        OverrideColor(prefs, PREF(FixedPageUI.TextColor), PREF(FixedPageUI.textColorParsed), v);
        OverrideColor(prefs, PREF(FixedPageUI.BackgroundColor), PREF(FixedPageUI.backgroundColorParsed), w);
        return 2;
    }
    if (IsOption(opt, "bgcolor") || IsOption(opt, "bg-color")) {
        OverrideColor(prefs, PREF(MainWindowBackground), PREF(mainWindowBackgroundParsed), v);
    } else if (IsOption(opt, "fwdsearch-offset")) {
        OverrideInt(prefs, PREF(ForwardSearch.HighlightOffset), FieldKind::Int, atoi(v));
        OverrideTeX(prefs);
    } else if (IsOption(opt, "fwdsearch-width")) {
        OverrideInt(prefs, PREF(ForwardSearch.HighlightWidth), FieldKind::Int, atoi(v));
        OverrideTeX(prefs);
    } else if (IsOption(opt, "fwdsearch-color")) {
        OverrideColor(prefs, PREF(ForwardSearch.HighlightColor), PREF(ForwardSearch.highlightColorParsed), v);
        OverrideTeX(prefs);
    } else if (IsOption(opt, "fwdsearch-permanent")) {
        OverrideInt(prefs, PREF(ForwardSearch.HighlightPermanent), FieldKind::Bool, atoi(v) != 0);
        OverrideTeX(prefs);
    } else if (IsOption(opt, "manga-mode")) {
        OverrideInt(prefs, PREF(ComicBookUI.CbxMangaMode), FieldKind::Bool, IsTrueText(v));
    }
    return 1;
}

void ForgetOverrides() {
    for (Override& o : gOverrides) {
        FreeOverride(o);
    }
    gOverrides.Reset();
}

} // namespace

void ApplyCliOverridesToPrefs(const Flags& flags, GlobalPrefs* prefs) {
    // a new settings record: the file values are those it was loaded with
    ForgetOverrides();
    if (!prefs) {
        return;
    }
    if (flags.inverseSearchCmdLine) {
        OverrideStr(prefs, PREF(InverseSearchCmdLine), flags.inverseSearchCmdLine);
        OverrideTeX(prefs);
    }
    if (flags.invertColors) {
        OverrideInt(prefs, PREF(FixedPageUI.InvertColors), FieldKind::Bool, 1);
    }
    const StrVec& args = flags.globalPrefArgs;
    for (int i = 0; i < args.Size(); i++) {
        i += ApplyPrefArg(prefs, args, i);
    }
}

void PutFileValuesBeforeSave(GlobalPrefs* prefs) {
    for (size_t i = 0; i < gOverrides.len;) {
        Override& o = gOverrides.els[i];
        bool unchanged = o.kind == FieldKind::Str ? str::Eq(*StrField(prefs, o), o.overrideStr)
                                                  : ReadInt(prefs, o) == o.overrideInt;
        if (!unchanged) {
            // changed during the run (options dialog): that value is saved
            FreeOverride(o);
            gOverrides.RemoveAt(i);
            continue;
        }
        if (o.kind == FieldKind::Str) {
            std::swap(*StrField(prefs, o), o.fileStr);
        } else {
            WriteInt(prefs, o, o.fileInt);
        }
        o.swapped = true;
        i++;
    }
}

static void ReapplyCliOverrides(GlobalPrefs* prefs) {
    if (gCli) {
        ApplyCliOverridesToPrefs(*gCli, prefs);
    }
}

void InstallCliOverrideHooks() {
    gRunOverrideHooks.putFileValues = PutFileValuesBeforeSave;
    gRunOverrideHooks.putOverrides = PutOverridesAfterSave;
    gRunOverrideHooks.reapply = ReapplyCliOverrides;
}

void PutOverridesAfterSave(GlobalPrefs* prefs) {
    for (Override& o : gOverrides) {
        if (!o.swapped) {
            continue;
        }
        if (o.kind == FieldKind::Str) {
            std::swap(*StrField(prefs, o), o.fileStr);
        } else {
            WriteInt(prefs, o, o.overrideInt);
        }
        o.swapped = false;
    }
}
