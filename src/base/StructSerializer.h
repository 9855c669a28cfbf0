// Plain records described by constant tables (one StructInfo per record
// type, one FieldInfo per field) and the one serialiser that writes them as
// settings text, fills them from it, builds them with their defaults and
// frees what they own. Writing keeps the keys of the previous text that the
// tables do not know, so settings of other versions survive a save.
#pragma once

#include "base/ByteSlice.h"
#include "base/SettingsText.h"
#include "base/SmallArray.h"
#include "base/StrVec.h"

// What a field holds in its record, and what its FieldInfo::value means.
enum class SettingType : u32 {
    Struct = 0,       // sub-record inline; value: its StructInfo*
    Array = 1,        // SmallArray<Record*>*; value: the element's StructInfo*
    Compact = 2,      // sub-record inline, written on one line; its fields are Bool, Color, Float or Int
    Bool = 3,         // bool; value: 0 or 1
    Color = 4,        // char* followed by a ParsedColor; value: default text or null
    Float = 5,        // float; value: default as a text ("0")
    Int = 6,          // int; value: the default
    String = 7,       // char* (UTF-8); value: default text or null
    ColorArray = 8,   // SmallArray<char*>*; value: default list text or null
    FloatArray = 9,   // SmallArray<float>*; value: default list text or null
    IntArray = 10,    // SmallArray<int>*; value: default list text or null
    StringArray = 11, // SmallArray<char*>*; value: default list text or null
    Comment = 12,     // no storage; value: the comment text, null for an empty line
    DefaultsOnly = 13 // sub-record inline that is never read or written, only defaulted
};

// offset of a comment entry, which has no storage
constexpr size_t kNoFieldOffset = (size_t)-1;

struct FieldInfo {
    size_t offset;
    SettingType type;
    intptr_t value;
};

struct StructInfo {
    u16 size;
    u16 fieldCount;
    const FieldInfo* fields;
    // the field names one after the other, each ended by a zero; "" for a comment
    const char* fieldNames;
};

// Writes only the first fieldCount fields of every record described by info.
// Passed per call so that concurrent writers never see a changed table.
struct FieldCountLimit {
    const StructInfo* info;
    u16 fieldCount;
};

const StructInfo* GetSubstruct(const FieldInfo& field);

// The whole settings text (UTF-8 with a byte-order mark, CRLF lines, one tab
// of indentation per level) in C-heap memory the caller frees. prevText,
// when given, supplies the unknown keys to keep.
ByteSlice SerializeStruct(const StructInfo* info, const void* record, const char* prevText,
                          const FieldCountLimit* limit = nullptr);
// What reading a text into a record found wrong with it.
struct SettingsReadReport {
    SettingsTextDamage text;
    // each value its field cannot take, whose default is used instead: the
    // key with the blocks it is in ("FixedPageUI.WindowMargin"), then the
    // value as written
    StrVec invalidValues;
};

// Fills record from text. A null record is allocated (C heap) and every
// field missing from the text gets its default; with a given record only the
// keys in the text change. DeserializeStruct(info, nullptr, nullptr) makes a
// record of defaults. Never fails: a value its field cannot take (a number
// that is none, "ture" for a flag, a colour that is none) gives the
// default, and *report (when given) names it. A damaged text is read by
// what the tables know (see ParseSettingsText). The elements of one array
// are read from every block of its name (two "Shortcuts" blocks give the
// shortcuts of both); an element written twice the same is read once.
void* DeserializeStruct(const StructInfo* info, const char* text, void* record, SettingsReadReport* report = nullptr);
// The text as it stands, without placing misplaced entries (see
// ParseSettingsTextAsWritten), with the schema of info: delete it.
SettingsNode* ParseStructTextAsWritten(const StructInfo* info, const char* text);

// frees what the record owns, then the record; null is ignored
void FreeStruct(const StructInfo* info, void* record);
// frees only what the record owns (for inline sub-records)
void FreeStructFields(const StructInfo* info, void* record);
// FreeStruct for every element, then the array
void FreeStructArray(const StructInfo* elementInfo, SmallArray<void*>* array);
// frees each text, then the list
void FreeStringList(SmallArray<char*>* list);
// blank-separated words appended as C-heap copies; a word in double quotes
// may hold blanks, and two double quotes inside it stand for one
void ParseStringList(SmallArray<char*>* list, const char* text);

// typed forms for callers that know their record type
template <typename T>
T* DeserializeStructT(const StructInfo* info, const char* text, T* record = nullptr,
                      SettingsReadReport* report = nullptr) {
    return (T*)DeserializeStruct(info, text, record, report);
}

template <typename T>
void FreeStructArray(const StructInfo* elementInfo, SmallArray<T*>* array) {
    FreeStructArray(elementInfo, (SmallArray<void*>*)array);
}
