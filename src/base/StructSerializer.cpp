// Every record is walked through its table: the table says where each value
// lives, how it is written and what its default is. Text in the records is
// UTF-8 from the C heap.
#include "base/StructSerializer.h"

#include "base/Colors.h"
#include "base/MurmurHash.h"
#include "base/SettingsText.h"
#include "base/Str.h"
#include "base/StrParse.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"

using StrList = SmallArray<char*>;
using RecordArray = SmallArray<void*>;

// For Struct, Array, Compact and DefaultsOnly fields, value holds the address of another table.
// The type must be checked before calling, since the same member holds a default for other types.
const StructInfo* GetSubstruct(const FieldInfo& field) {
    return (const StructInfo*)field.value;
}

// Valid for types whose default is kept as text: strings, colours, floats and lists, and for the
// text of a Comment. Bool and Int keep the default in value as a number, so this must not be used
// for them.
static const char* DefaultText(const FieldInfo& field) {
    return (const char*)field.value;
}

// Gives the address inside the record. Fields that are pointers are asked for as pointer types and
// dereferenced by the caller, while a sub-record lies within its parent, so its address is already
// the record to walk.
template <typename T>
static T* FieldPtr(const void* record, const FieldInfo& field) {
    return (T*)((u8*)record + field.offset);
}

// The names of a table are one run of zero-terminated strings in field order. Every field has its
// place in the run, a Comment with an empty name, so a loop must step the name for each field,
// also for those it skips.
static const char* NextFieldName(const char* name) {
    return name + str::Len(name) + 1;
}

static bool IsCompactable(const StructInfo* info) {
    if (info->fieldCount == 0) {
        return false;
    }
    for (u16 i = 0; i < info->fieldCount; i++) {
        // These types can be written as a single word, which lets several share a line. A string
        // could hold blanks and a list has several words, so the reader could not tell where the
        // next sub-field begins.
        SettingType t = info->fields[i].type;
        if (t != SettingType::Bool && t != SettingType::Color && t != SettingType::Float && t != SettingType::Int) {
            return false;
        }
    }
    return true;
}

// --- writing

static void AppendTabs(Str& out, int depth) {
    for (int i = 0; i < depth; i++) {
        out.AppendChar('\t');
    }
}

static void AppendValue(Str& out, const char* s) {
    if (NeedsEscaping(s)) {
        AppendEscapedStr(out, s);
    } else {
        out.Append(s);
    }
}

// numbers are formatted on the stack: a settings file holds thousands
static void AppendInt(Str& out, int n) {
    // The longest int, -2147483648, takes 11 characters and its zero.
    char buf[16];
    snprintf(buf, sizeof(buf), "%d", n);
    out.Append(buf);
}

static void AppendFloat(Str& out, float f) {
    char buf[48];
    snprintf(buf, sizeof(buf), "%g", (double)f);
    out.Append(buf);
}

static bool NeedsQuotesInList(const char* s) {
    // Without quotes an empty word would vanish between the blanks around it, and the list would
    // be read back one shorter.
    if (*s == 0) {
        return true;
    }
    for (const char* c = s; *c; c++) {
        if (*c == '"' || str::IsWhitespace(*c)) {
            return true;
        }
    }
    return false;
}

static void AppendListWord(Str& out, const char* s) {
    if (!NeedsQuotesInList(s)) {
        out.Append(s);
        return;
    }
    // Quotes inside the word are doubled, which ParseStringList undoes: say "hi" is written as
    // "say ""hi""".
    out.AppendChar('"');
    for (const char* c = s; *c; c++) {
        if (*c == '"') {
            out.AppendChar('"');
        }
        out.AppendChar(*c);
    }
    out.AppendChar('"');
}

static bool SerializeStringList(Str& out, const FieldInfo& field, const StrList* list) {
    // The words are joined first and the line is escaped as a whole. Reading goes the other way,
    // unescaping the line before it is cut into words, so the two steps must not be swapped on one
    // side only.
    Str line;
    size_t n = list ? list->len : 0;
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            line.AppendChar(' ');
        }
        AppendListWord(line, list->els[i] ? list->els[i] : "");
    }
    AppendValue(out, line.Get());
    // An empty list is still written when the table has a default. If its line were dropped,
    // reading the text into a new record would bring the default back instead of the empty list.
    return n > 0 || DefaultText(field) != nullptr;
}

template <typename T>
static bool SerializeNumberList(Str& out, const FieldInfo& field, const SmallArray<T>* list) {
    size_t n = list ? list->len : 0;
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            out.AppendChar(' ');
        }
        if constexpr (std::is_same_v<T, float>) {
            AppendFloat(out, list->els[i]);
        } else {
            AppendInt(out, list->els[i]);
        }
    }
    return n > 0 || DefaultText(field) != nullptr;
}

static bool SerializeField(Str& out, const void* record, const FieldInfo& field);

static bool SerializeCompact(Str& out, const void* record, const FieldInfo& field) {
    const StructInfo* sub = GetSubstruct(field);
    ReportIf(!IsCompactable(GetSubstruct(field)));
    const void* subRecord = FieldPtr<void>(record, field);
    // The words carry no names: DeserializeCompact hands them out by position. The order of the
    // sub-fields in the table is thus part of the text format, and a new sub-field belongs at the
    // end.
    for (u16 i = 0; i < sub->fieldCount; i++) {
        if (i > 0) {
            out.AppendChar(' ');
        }
        SerializeField(out, subRecord, sub->fields[i]);
    }
    return true;
}

// false: the line is dropped
static bool SerializeField(Str& out, const void* record, const FieldInfo& field) {
    switch (field.type) {
        case SettingType::Compact:
            return SerializeCompact(out, record, field);
        case SettingType::Bool:
            out.Append(*FieldPtr<bool>(record, field) ? "true" : "false");
            return true;
        case SettingType::Int:
            AppendInt(out, *FieldPtr<int>(record, field));
            return true;
        case SettingType::Float:
            AppendFloat(out, *FieldPtr<float>(record, field));
            return true;
        case SettingType::Color:
        case SettingType::String: {
            const char* s = *FieldPtr<char*>(record, field);
            // A null text drops its line. That is reported when the table has a default, because a
            // later read into a new record would then give the default and not null.
            if (!s) {
                ReportIf(field.value);
                return false;
            }
            AppendValue(out, s);
            return true;
        }
        case SettingType::ColorArray:
        case SettingType::StringArray:
            return SerializeStringList(out, field, *FieldPtr<StrList*>(record, field));
        case SettingType::FloatArray:
            return SerializeNumberList(out, field, *FieldPtr<SmallArray<float>*>(record, field));
        case SettingType::IntArray:
            return SerializeNumberList(out, field, *FieldPtr<SmallArray<int>*>(record, field));
        default:
            ReportIf(true);
            return false;
    }
}

static void RemoveEntryAt(SettingsNode* node, int idx) {
    // The child is deleted while idx still names this entry; after RemoveAt another entry may have
    // moved into its place.
    delete node->entries.els[idx].child;
    node->entries.RemoveAt((size_t)idx);
}

// what the previous text had for a field is replaced by what was just written
static void RemoveWrittenEntries(SettingsNode* prev, const char* name, SettingType type) {
    if (type == SettingType::DefaultsOnly) {
        return;
    }
    bool isBlock = type == SettingType::Struct || type == SettingType::Array;
    // Each search starts at 0 again because a removal shifts the entries. For an array all blocks
    // of the name have to go: DeserializeArray reads every one of them, so a block left here would
    // be written again and add its elements to the list.
    for (int idx = prev->FindEntry(name, 0, isBlock); idx >= 0; idx = prev->FindEntry(name, 0, isBlock)) {
        RemoveEntryAt(prev, idx);
        if (type != SettingType::Array) {
            return;
        }
    }
}

static bool IsBadFieldName(const char* fieldName) {
    // Names are written unescaped, so one holding a character of the syntax would be read back as
    // something else. ReportIf hands the condition back, and the caller leaves the field out.
    return ReportIf(str::FindChar(fieldName, '=') || str::FindChar(fieldName, ':') ||
                    str::FindChar(fieldName, '[') || str::FindChar(fieldName, ']') || NeedsEscaping(fieldName));
}

static u16 FieldCountFor(const StructInfo* info, const FieldCountLimit* limit) {
    // Tables are compared by address, so the limit acts wherever this table occurs in the tree and
    // on no other. The smaller count wins: a limit of 20 on a table of 12 fields gives 12, a limit
    // of 5 gives 5.
    if (limit && limit->info == info) {
        return std::min(limit->fieldCount, info->fieldCount);
    }
    return info->fieldCount;
}

struct SerializeContext {
    Str& out;
    const FieldCountLimit* limit;
};

static void SerializeStructRec(SerializeContext& ctx, const StructInfo* info, const void* record, SettingsNode* prev,
                               int depth);

static void SerializeArray(SerializeContext& ctx, const FieldInfo& field, const char* name, const void* record,
                           int depth) {
    Str& out = ctx.out;
    AppendTabs(out, depth);
    out.Append(name);
    out.Append(" [\r\n");
    const RecordArray* array = *FieldPtr<RecordArray*>(record, field);
    // A null or empty array is still written as a block with nothing in it. Reading takes that as
    // an empty list, while a missing block means the text says nothing about the field.
    size_t n = array ? array->len : 0;
    for (size_t i = 0; i < n; i++) {
        AppendTabs(out, depth + 1);
        out.Append("[\r\n");
        // Elements get no previous node, as nothing ties an element to one of the earlier text.
        // Keys that the table does not know are therefore kept in structs but not in array
        // elements.
        SerializeStructRec(ctx, GetSubstruct(field), array->els[i], nullptr, depth + 2);
        AppendTabs(out, depth + 1);
        out.Append("]\r\n");
    }
    AppendTabs(out, depth);
    out.Append("]\r\n");
}

static void SerializeStructRec(SerializeContext& ctx, const StructInfo* info, const void* record, SettingsNode* prev,
                               int depth) {
    Str& out = ctx.out;
    const char* name = info->fieldNames;
    u16 count = FieldCountFor(info, ctx.limit);
    // The name is stepped in the loop header so that the continue below cannot leave it one field
    // behind. Fields beyond the limit are not visited; what the previous text had for them stays
    // in prev and is written with the other leftovers at the end.
    for (u16 i = 0; i < count; i++, name = NextFieldName(name)) {
        const FieldInfo& field = info->fields[i];
        if (field.type != SettingType::Comment && IsBadFieldName(name)) {
            continue;
        }
        switch (field.type) {
            case SettingType::Struct: {
                AppendTabs(out, depth);
                out.Append(name);
                out.Append(" [\r\n");
                SettingsNode* prevChild = prev ? prev->GetChild(name) : nullptr;
                // The recursion writes the unknown keys of the previous block inside the new one.
                // Only after that may the block be removed from prev, which happens below.
                SerializeStructRec(ctx, GetSubstruct(field), FieldPtr<void>(record, field), prevChild, depth + 1);
                AppendTabs(out, depth);
                out.Append("]\r\n");
                break;
            }
            case SettingType::Array:
                SerializeArray(ctx, field, name, record, depth);
                break;
            case SettingType::Comment:
                if (field.value) {
                    AppendTabs(out, depth);
                    out.Append("# ");
                    out.Append(DefaultText(field));
                }
                out.Append("\r\n");
                break;
            case SettingType::DefaultsOnly:
                break;
            default: {
                // Whether the field has a line is known only after SerializeField has run, when
                // tabs and name are already out. Cutting back to this position removes the whole
                // started line.
                size_t lineStart = out.Size();
                AppendTabs(out, depth);
                out.Append(name);
                out.Append(" = ");
                if (SerializeField(out, record, field)) {
                    out.Append("\r\n");
                } else {
                    out.RemoveAt(lineStart, out.Size() - lineStart);
                }
                break;
            }
        }
        // Also done for a field whose line was dropped. Otherwise its old value would count as an
        // unknown key and return with the leftovers, so a string could not be cleared.
        if (prev) {
            RemoveWrittenEntries(prev, name, field.type);
        }
    }
    if (prev) {
        // what is left of the previous text: keys no table field replaced
        AppendSettingsNode(out, prev, depth, "\t", "\r\n");
    }
}

// --- what the tables tell the parser of a damaged text
//
// A level is the StructInfo of a record, or that of an array's elements
// tagged in its lowest bit for the block that holds them.

static const void* ArrayLevel(const StructInfo* elementInfo) {
    // The lowest bit is free for the tag because a StructInfo is aligned to more than one byte. A
    // tagged pointer must go through ElementsOfArrayLevel before it is used.
    return (const void*)((uintptr_t)elementInfo | 1);
}

static const StructInfo* ElementsOfArrayLevel(const void* level) {
    return ((uintptr_t)level & 1) ? (const StructInfo*)((uintptr_t)level & ~(uintptr_t)1) : nullptr;
}

// the field of info named key (ignoring case), or null; comments have no name
static const FieldInfo* FindField(const StructInfo* info, const char* key) {
    const char* name = info->fieldNames;
    for (u16 i = 0; i < info->fieldCount; i++, name = NextFieldName(name)) {
        if (*name && KeyFirstCharsMayMatch(name, key) && str::EqI(name, key)) {
            return &info->fields[i];
        }
    }
    return nullptr;
}

static bool IsBlockField(const FieldInfo& field) {
    return field.type == SettingType::Struct || field.type == SettingType::Array;
}

static bool SchemaHasEntry(const void* level, const char* key, bool isBlock) {
    // Directly inside an array block only anonymous blocks are known entries. The array test has
    // to come first, since a tagged level must not be read as a StructInfo.
    if (ElementsOfArrayLevel(level)) {
        return isBlock && !*key;
    }
    const FieldInfo* field = FindField((const StructInfo*)level, key);
    if (!field || field->type == SettingType::Comment || field->type == SettingType::DefaultsOnly) {
        return false;
    }
    // The kind has to match as well as the name: a key that names a Struct but is written as a
    // plain value is not an entry of the table.
    return IsBlockField(*field) == isBlock;
}

static const void* SchemaBlockLevel(const void* level, const char* key) {
    // Levels alternate on the way down: a record leads to the tagged level of its array, and an
    // anonymous block there leads to the plain table of the element.
    if (const StructInfo* elementInfo = ElementsOfArrayLevel(level)) {
        return *key ? nullptr : elementInfo;
    }
    const FieldInfo* field = FindField((const StructInfo*)level, key);
    if (!field || !IsBlockField(*field)) {
        return nullptr;
    }
    return field->type == SettingType::Array ? ArrayLevel(GetSubstruct(*field)) : GetSubstruct(*field);
}

static SettingsSchema SchemaOf(const StructInfo* info) {
    return SettingsSchema{info, SchemaBlockLevel, SchemaHasEntry};
}

ByteSlice SerializeStruct(const StructInfo* info, const void* record, const char* prevText,
                          const FieldCountLimit* limit) {
    // room for about as much as the previous text held
    Str out(prevText ? str::Len(prevText) + 1024 : 0);
    // The UTF-8 byte order mark, which goes before anything else in the result.
    out.Append("\xEF\xBB\xBF");
    // a damaged previous text keeps what it is read as
    SettingsSchema schema = SchemaOf(info);
    SettingsNode* prev = ParseSettingsText(prevText, &schema);
    SerializeContext ctx{out, limit};
    // Consumes prev while writing: entries that a table field replaces are removed from the tree,
    // and the rest is copied into the output. The tree is of no further use after this call and is
    // deleted.
    SerializeStructRec(ctx, info, record, prev, 0);
    delete prev;
    return out.StealAsByteSlice();
}

// --- reading

void ParseStringList(StrList* list, const char* text) {
    // Cuts at blanks outside quotes: a "b c" "x""y" gives the three words a, b c and x"y. A quote
    // that is never closed runs to the end of the text. The text must not be null; the words
    // belong to the list and are freed by FreeStringList.
    const char* s = text;
    for (;;) {
        while (str::IsWhitespace(*s)) {
            s++;
        }
        if (!*s) {
            return;
        }
        Str word;
        if (*s == '"') {
            s++;
            for (; *s; s++) {
                if (*s == '"') {
                    if (s[1] != '"') {
                        s++;
                        break;
                    }
                    s++; // two double quotes stand for one
                }
                word.AppendChar(*s);
            }
        } else {
            const char* end = s;
            while (*end && !str::IsWhitespace(*end)) {
                end++;
            }
            word.Append(s, (size_t)(end - s));
            s = end;
        }
        list->Append(word.StealData());
    }
}

// --- what a field takes

static const char* SkipWord(const char* s) {
    while (*s && !str::IsWhitespace(*s)) {
        s++;
    }
    return s;
}

static const char* SkipSpace(const char* s) {
    while (str::IsWhitespace(*s)) {
        s++;
    }
    return s;
}

static bool IsWordEnd(char c) {
    return c == 0 || str::IsWhitespace(c);
}

// an optional '-' and digits, up to the end of the word
static bool IsIntWord(const char* s) {
    // Takes "-12" but neither "12px" nor a lone "-". Text after a blank is not looked at, which
    // lets FieldTakes use this inside a line of several values.
    if (*s == '-') {
        s++;
    }
    if (!str::IsDigit(*s)) {
        return false;
    }
    while (str::IsDigit(*s)) {
        s++;
    }
    return IsWordEnd(*s);
}

static bool IsFloatWord(const char* s) {
    float f = 0;
    const char* end = str::Parse(s, "%f", &f);
    // The number has to end where the word ends; a number followed directly by other characters is
    // refused instead of being cut short.
    return end && IsWordEnd(*end);
}

static bool IsBoolWord(const char* s) {
    for (const char* word : {"true", "yes", "false", "no"}) {
        size_t n = str::Len(word);
        // A match of n characters proves that s is at least that long, so s[n] can be read. The
        // word end test keeps a longer word such as "trueish" from passing as "true".
        if (str::EqNI(s, word, n) && IsWordEnd(s[n])) {
            return true;
        }
    }
    return IsIntWord(s);
}

static bool IsColorText(const char* s) {
    if (str::IsWhitespaceOnly(s)) {
        return true; // the colour of the theme
    }
    ParsedColor parsed;
    parsed.Parse(s);
    return parsed.parsedOk;
}

// every blank-separated word passes isWord
static bool AreAllWords(const char* s, bool (*isWord)(const char*)) {
    // A text of blanks alone passes, and ReadNumberList then makes an empty list of it.
    for (s = SkipSpace(s); *s; s = SkipSpace(SkipWord(s))) {
        if (!isWord(s)) {
            return false;
        }
    }
    return true;
}

static bool IsOneWord(const char* s, bool (*isWord)(const char*)) {
    s = SkipSpace(s);
    return isWord(s) && !*SkipSpace(SkipWord(s));
}

// Whether field can take text as it stands. What it cannot take gives its
// default, never a number made of part of it.
static bool FieldTakes(const FieldInfo& field, const char* text) {
    switch (field.type) {
        case SettingType::Compact: {
            const StructInfo* sub = GetSubstruct(field);
            const char* s = SkipSpace(text);
            // One bad word refuses the whole line. Fewer words than sub-fields are accepted, since
            // the missing ones take defaults, but more are not: with two Int sub-fields "5" is
            // taken and "5 6 7" is refused.
            for (u16 i = 0; i < sub->fieldCount && *s; i++, s = SkipSpace(SkipWord(s))) {
                if (!FieldTakes(sub->fields[i], s)) {
                    return false;
                }
            }
            return !*s;
        }
        case SettingType::Bool:
            return IsBoolWord(SkipSpace(text));
        case SettingType::Int:
            return IsIntWord(SkipSpace(text));
        case SettingType::Float:
            return IsFloatWord(SkipSpace(text));
        case SettingType::Color: {
            // a colour inside a Compact line is one word
            const char* s = SkipSpace(text);
            // The word is copied because IsColorText needs a text that ends with it, while s runs
            // on into the values that follow.
            return IsColorText(str::DupTemp(s, (size_t)(SkipWord(s) - s)));
        }
        case SettingType::FloatArray:
            return AreAllWords(text, IsFloatWord);
        case SettingType::IntArray:
            return AreAllWords(text, IsIntWord);
        default:
            return true;
    }
}

// A plain field's whole value: one word for a number. A flag is read by
// its first word ("true extra" is true).
static bool PlainFieldTakes(const FieldInfo& field, const char* text) {
    switch (field.type) {
        case SettingType::Int:
            // FieldTakes looks at the first word alone, as the rest of a Compact line belongs to
            // other sub-fields. Here the value is the field's own, so "12 34" is refused for an
            // Int.
            return IsOneWord(text, IsIntWord);
        case SettingType::Float:
            return IsOneWord(text, IsFloatWord);
        case SettingType::Color:
            return IsColorText(text);
        default:
            return FieldTakes(field, text);
    }
}

// --- reading

static bool ReadBool(const char* s) {
    for (const char* word : {"true", "yes"}) {
        size_t n = str::Len(word);
        if (str::EqNI(s, word, n) && IsWordEnd(s[n])) {
            return true;
        }
    }
    // "false" and "no" have no branch of their own and count on ParseInt giving 0 for them. Other
    // numbers than 0 are true.
    return str::ParseInt(s) != 0;
}

// A float that does not parse takes the field's default, never a stale value.
static void ReadFloat(float* dst, const FieldInfo& field, const char* text) {
    if (text && str::Parse(text, "%f", dst)) {
        return;
    }
    *dst = 0;
    str::Parse(DefaultText(field), "%f", dst);
}

template <typename T>
static void ReadNumberList(void* record, const FieldInfo& field, const char* text) {
    SmallArray<T>** listPtr = FieldPtr<SmallArray<T>*>(record, field);
    // The old list is deleted and replaced, so the field holds a list afterwards even when there
    // is nothing to put in it. An empty text gives an empty list; just a null text falls back to
    // the default.
    delete *listPtr;
    SmallArray<T>* list = new SmallArray<T>();
    *listPtr = list;
    const char* s = text ? text : DefaultText(field);
    if (!s) {
        return;
    }
    for (s = SkipSpace(s); *s; s = SkipSpace(SkipWord(s))) {
        T el = 0;
        if constexpr (std::is_same_v<T, float>) {
            str::Parse(s, "%f", &el);
        } else {
            el = str::ParseInt(s);
        }
        list->Append(el);
    }
}

static void DeserializeField(const FieldInfo& field, void* record, const char* text);

// the blank-separated values of one line, one per sub-field; missing ones take defaults
static void DeserializeCompact(const FieldInfo& field, void* record, const char* text) {
    const StructInfo* sub = GetSubstruct(field);
    ReportIf(!IsCompactable(GetSubstruct(field)));
    void* subRecord = FieldPtr<void>(record, field);
    for (u16 i = 0; i < sub->fieldCount; i++) {
        // Once the line is used up, text turns null and stays null, and the remaining sub-fields
        // get their defaults. With Int sub-fields defaulting to 1 and 2, the line "5" gives 5 and
        // 2.
        if (text) {
            text = SkipSpace(text);
            if (!*text) {
                text = nullptr;
            }
        }
        DeserializeField(sub->fields[i], subRecord, text);
        if (text) {
            text = SkipWord(text);
        }
    }
}

// text null: the field's default
static void DeserializeField(const FieldInfo& field, void* record, const char* text) {
    // Pointer fields are released before they are replaced, so they must be null or own what they
    // point to. That is why new records start zeroed. The value is expected to have passed
    // PlainFieldTakes already.
    switch (field.type) {
        case SettingType::Compact:
            DeserializeCompact(field, record, text);
            break;
        case SettingType::Bool:
            *FieldPtr<bool>(record, field) = text ? ReadBool(text) : field.value != 0;
            break;
        case SettingType::Int:
            *FieldPtr<int>(record, field) = text ? str::ParseInt(text) : (int)field.value;
            break;
        case SettingType::Float:
            ReadFloat(FieldPtr<float>(record, field), field, text);
            break;
        case SettingType::Color:
        case SettingType::String: {
            char** dst = FieldPtr<char*>(record, field);
            str::Free(*dst);
            *dst = text ? UnescapeStr(text) : str::Dup(DefaultText(field));
            break;
        }
        case SettingType::ColorArray:
        case SettingType::StringArray: {
            StrList** dst = FieldPtr<StrList*>(record, field);
            FreeStringList(*dst);
            *dst = new StrList();
            if (text) {
                // Undoes the escaping of the whole line before it is cut into words, the reverse
                // of SerializeStringList. The default of the table is plain text and is cut as it
                // stands.
                char* unescaped = UnescapeStr(text);
                ParseStringList(*dst, unescaped);
                str::Free(unescaped);
            } else if (DefaultText(field)) {
                ParseStringList(*dst, DefaultText(field));
            }
            break;
        }
        case SettingType::FloatArray:
            ReadNumberList<float>(record, field, text);
            break;
        case SettingType::IntArray:
            ReadNumberList<int>(record, field, text);
            break;
        default:
            ReportIf(true);
            break;
    }
}

// where a record is read from, for naming the values it cannot take
struct ReadContext {
    SettingsReadReport* report = nullptr;
    // the blocks the record is in, "FixedPageUI." or "" at the top
    const char* keyPrefix = "";
};

static void* DeserializeStructRec(const ReadContext& ctx, const StructInfo* info, const SettingsNode* node,
                                  void* record, bool fillDefaults);

// the same entries with the same keys and values, in the same order
static bool SameSettingsNode(const SettingsNode* a, const SettingsNode* b) {
    if (a->entries.len != b->entries.len) {
        return false;
    }
    for (size_t i = 0; i < a->entries.len; i++) {
        const SettingsEntry& x = a->entries.els[i];
        const SettingsEntry& y = b->entries.els[i];
        // The two negations compare whether both have a child, not the addresses of the children.
        if (!str::Eq(x.key, y.key) || !str::Eq(x.value, y.value) || !x.child != !y.child) {
            return false;
        }
        if (x.child && !SameSettingsNode(x.child, y.child)) {
            return false;
        }
    }
    return true;
}

static u32 SettingsNodeHash(const SettingsNode* node) {
    u32 h = 0;
    for (const SettingsEntry& e : node->entries) {
        // Order counts, as each step multiplies what came before. A missing value or child enters
        // as a fixed number. Whatever SameSettingsNode treats as equal must hash equally here, or
        // MarkRepeatedNodes would never compare the two.
        h = h * 1000003u ^ MurmurHash2(e.key, str::Len(e.key));
        h = h * 1000003u ^ (e.value ? MurmurHash2(e.value, str::Len(e.value)) : 1u);
        h = h * 1000003u ^ (e.child ? SettingsNodeHash(e.child) : 2u);
    }
    return h;
}

// repeated[i]: nodes[i] is the same as a node before it. Compared within
// runs of one hash, so that a flood of elements costs no square of them.
static void MarkRepeatedNodes(const SmallArray<const SettingsNode*>& nodes, SmallArray<bool>& repeated) {
    struct Hashed {
        u32 hash;
        size_t idx;
    };
    SmallArray<Hashed> byHash;
    for (size_t i = 0; i < nodes.len; i++) {
        byHash.Append({SettingsNodeHash(nodes.els[i]), i});
        repeated.Append(false);
    }
    // Sorting by index within one hash puts the earliest node first, so that one is kept. For
    // nodes A, B, A with hashes 5, 3, 5 the order is 1, 0, 2: node 2 meets node 0 in the same run
    // and is marked.
    std::sort(byHash.els, byHash.els + byHash.len, [](const Hashed& a, const Hashed& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.idx < b.idx;
    });
    // within a run of one hash, each node against the distinct ones before it
    SmallArray<size_t> distinct;
    for (size_t i = 0; i < byHash.len; i++) {
        if (i == 0 || byHash.els[i - 1].hash != byHash.els[i].hash) {
            distinct.Reset();
        }
        size_t idx = byHash.els[i].idx;
        for (size_t d : distinct) {
            // An equal hash is not enough, since different nodes can share one; the full
            // comparison decides.
            if (SameSettingsNode(nodes.els[d], nodes.els[idx])) {
                repeated[idx] = true;
                break;
            }
        }
        if (!repeated[idx]) {
            distinct.Append(idx);
        }
    }
}

// An array is written as one named block of anonymous blocks; one named
// block per element is read too. Every block of the name gives elements (a
// second block of a list, written by hand or by two writers, adds to it),
// and an element the same as one read before is read once.
static void DeserializeArray(const ReadContext& ctx, const FieldInfo& field, const char* name,
                             const SettingsNode* node, void* record, bool fillDefaults) {
    RecordArray** dst = FieldPtr<RecordArray*>(record, field);
    const SettingsNode* named = node ? node->GetChild(name) : nullptr;
    // A text without the block leaves an existing array alone when only the given values are to be
    // read. A null array still goes on and becomes an empty one.
    if (!named && !fillDefaults && *dst) {
        return;
    }
    SmallArray<const SettingsNode*> elements;
    size_t pos = 0;
    while (const SettingsNode* block = node ? node->GetChild(name, &pos) : nullptr) {
        // Tells the two notations apart. A block with anonymous children holds elements, and an
        // empty block holds none; a block with just named entries is itself one element.
        if (block->entries.len == 0 || block->GetChild("")) {
            size_t elPos = 0;
            while (const SettingsNode* el = block->GetChild("", &elPos)) {
                elements.Append(el);
            }
        } else {
            elements.Append(block);
        }
    }
    SmallArray<bool> repeated;
    MarkRepeatedNodes(elements, repeated);
    RecordArray* array = new RecordArray();
    const StructInfo* elementInfo = GetSubstruct(field);
    // The prefix has no element number, so values refused in different elements of one array are
    // reported under the same key.
    ReadContext elementCtx{ctx.report, str::JoinTemp(ctx.keyPrefix, name, ".")};
    for (size_t i = 0; i < elements.len; i++) {
        if (!repeated[i]) {
            // An element is a new record and takes defaults for what its block leaves out, even
            // when the surrounding record is only being updated.
            array->Append(DeserializeStructRec(elementCtx, elementInfo, elements.els[i], nullptr, true));
        }
    }
    // The old elements are freed after the new array is complete, and then the pointer is
    // replaced.
    FreeStructArray(elementInfo, *dst);
    *dst = array;
}

static void* DeserializeStructRec(const ReadContext& ctx, const StructInfo* info, const SettingsNode* node,
                                  void* record, bool fillDefaults) {
    if (!record) {
        // The zeroes are needed: DeserializeField frees the old pointers of a field before it sets
        // new ones.
        record = calloc(1, info->size);
        if (!record) {
            return nullptr;
        }
    }
    const char* name = info->fieldNames;
    for (u16 i = 0; i < info->fieldCount; i++, name = NextFieldName(name)) {
        const FieldInfo& field = info->fields[i];
        switch (field.type) {
            case SettingType::Struct: {
                const SettingsNode* child = node ? node->GetChild(name) : nullptr;
                // Without a child there is no value that could be refused, so the prefix is not
                // needed and is not built. The sub-record is walked all the same, to set its
                // defaults when they are wanted.
                ReadContext sub{ctx.report, child ? str::JoinTemp(ctx.keyPrefix, name, ".") : ""};
                DeserializeStructRec(sub, GetSubstruct(field), child, FieldPtr<void>(record, field), fillDefaults);
                break;
            }
            case SettingType::DefaultsOnly:
                // The null node keeps the text out: these fields are set from the table, whatever
                // the text holds under their names.
                DeserializeStructRec(ctx, GetSubstruct(field), nullptr, FieldPtr<void>(record, field), fillDefaults);
                break;
            case SettingType::Array:
                DeserializeArray(ctx, field, name, node, record, fillDefaults);
                break;
            case SettingType::Comment:
                break;
            default: {
                const char* value = node ? node->GetValue(name) : nullptr;
                // A refused value sets the default even without fillDefaults, while a missing one
                // then leaves the field unchanged. The report gets two strings per refusal, the
                // key and the raw text: Width = 12px in block Main adds "Main.Width" and "12px".
                if (value && !PlainFieldTakes(field, value)) {
                    if (ctx.report) {
                        ctx.report->invalidValues.Append(str::JoinTemp(ctx.keyPrefix, name, nullptr));
                        ctx.report->invalidValues.Append(value);
                    }
                    DeserializeField(field, record, nullptr);
                } else if (value || fillDefaults) {
                    DeserializeField(field, record, value);
                }
                break;
            }
        }
    }
    return record;
}

void* DeserializeStruct(const StructInfo* info, const char* text, void* record, SettingsReadReport* report) {
    SettingsSchema schema = SchemaOf(info);
    SettingsNode* tree = ParseSettingsText(text, &schema, report ? &report->text : nullptr);
    ReadContext ctx{report, ""};
    // Without a record a new one is made, with defaults for what the text lacks; it is released
    // with FreeStruct. A given record is updated, and plain fields the text does not name keep
    // their values.
    void* res = DeserializeStructRec(ctx, info, tree, record, record == nullptr);
    delete tree;
    return res;
}

SettingsNode* ParseStructTextAsWritten(const StructInfo* info, const char* text) {
    SettingsSchema schema = SchemaOf(info);
    return ParseSettingsTextAsWritten(text, &schema);
}

// --- freeing

void FreeStringList(StrList* list) {
    if (!list) {
        return;
    }
    for (char* s : *list) {
        str::Free(s);
    }
    delete list;
}

void FreeStructArray(const StructInfo* elementInfo, RecordArray* array) {
    if (!array) {
        return;
    }
    for (void* el : *array) {
        FreeStruct(elementInfo, el);
    }
    delete array;
}

// Frees what the fields own but not the record, because sub-records lie inside their parent and
// have no allocation of their own. The pointers are not set to null, so the record must not be
// read into or freed again afterwards.
void FreeStructFields(const StructInfo* info, void* record) {
    for (u16 i = 0; i < info->fieldCount; i++) {
        const FieldInfo& field = info->fields[i];
        switch (field.type) {
            case SettingType::Struct:
            case SettingType::DefaultsOnly:
                FreeStructFields(GetSubstruct(field), FieldPtr<void>(record, field));
                break;
            case SettingType::Array:
                // Array elements, unlike sub-records, were allocated one by one, so
                // FreeStructArray releases each with FreeStruct.
                FreeStructArray(GetSubstruct(field), *FieldPtr<RecordArray*>(record, field));
                break;
            case SettingType::Color:
            case SettingType::String:
                str::Free(*FieldPtr<char*>(record, field));
                break;
            case SettingType::ColorArray:
            case SettingType::StringArray:
                FreeStringList(*FieldPtr<StrList*>(record, field));
                break;
            case SettingType::FloatArray:
                delete *FieldPtr<SmallArray<float>*>(record, field);
                break;
            case SettingType::IntArray:
                delete *FieldPtr<SmallArray<int>*>(record, field);
                break;
            default:
                break;
        }
    }
}

void FreeStruct(const StructInfo* info, void* record) {
    if (!record) {
        return;
    }
    FreeStructFields(info, record);
    // Matches the calloc in DeserializeStructRec. Only a record allocated on its own may come
    // here, never the address of a sub-record.
    free(record);
}
