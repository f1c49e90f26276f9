#pragma once

#include "zColor.h"
#include "zFloatPoint.h"
#include "zPoint.h"
#include "zRect.h"
#include "zSmallBlocks.h"

// One typed value of a record: a 32-bit id, a type code and the value. It
// converts to every other type and to and from text; the text forms are read
// back by the XML, XML-RPC and preference readers, so they are a file format.
class zVariable {
public:
    enum zVariableType : int {
        kUntyped = 0,
        kBool = 1,
        kInt8 = 2,
        kUInt8 = 3,
        kInt16 = 4,
        kUInt16 = 5,
        kInt32 = 6,
        kUInt32 = 7,
        kInt64 = 8,
        kUInt64 = 9,
        kFloat = 10,
        kDouble = 11,
        kText = 12,
        kRect = 13,
        kPoint = 14,
        kColor = 15,
        kFloatPoint = 16,
    };
    // Bit 7 of the type byte: the variable belongs to whoever registered it.
    static constexpr unsigned char kRegisteredMark = 0x80;
    // Texts of up to this many bytes live inside the variable.
    static constexpr unsigned kInlineText = 10;
    static constexpr unsigned kToTerminator = 0xFFFFFFFF;

    // Inline, as the destructor: readers make and free variables by the thousand.
    zVariable() { clear_storage(); }
    explicit zVariable(unsigned int id) : fId(id) { clear_storage(); }
    // The copy is never registered; text gets storage of its own.
    zVariable(const zVariable& other);
    ~zVariable() {
        if (fOnHeap) free_text();
    }
    ZSMALLBLOCKS_ALLOCATION
    // Keeps this variable's registered mark.
    zVariable& operator=(const zVariable& other);

    unsigned int ID() const { return fId; }
    void SetID(unsigned int id) { fId = id; }
    zVariableType Type() const { return zVariableType(fType & ~kRegisteredMark); }
    bool IsRegistered() const { return (fType & kRegisteredMark) != 0; }
    void SetRegistered(bool registered);
    // Untyped, value and text dropped; id and registered mark stay.
    void Clear();

    // Setters answer whether type, id or value changed.
    bool SetBool(unsigned int id, bool v);
    bool SetInt8(unsigned int id, char v);
    bool SetUInt8(unsigned int id, unsigned char v);
    bool SetInt16(unsigned int id, short v);
    bool SetUInt16(unsigned int id, unsigned short v);
    bool SetInt32(unsigned int id, int v);
    bool SetUInt32(unsigned int id, unsigned int v);
    bool SetInt64(unsigned int id, long long v);
    bool SetUInt64(unsigned int id, unsigned long long v);
    bool SetFloat(unsigned int id, float v);
    bool SetDouble(unsigned int id, double v);
    bool SetRect(unsigned int id, const zRect& v);
    bool SetPoint(unsigned int id, const zPoint& v);
    bool SetColor(unsigned int id, const zColor& v);
    bool SetFloatPoint(unsigned int id, const zFloatPoint& v);
    // A null text stores the empty text.
    bool SetCString(unsigned int id, const char* text);
    // The first n bytes of text (fewer when the text ends sooner).
    bool SetText(unsigned int id, const char* text, unsigned int n);
    // The n bytes at text as a text value, for readers that fill variables
    // by the thousand: no answer says whether anything changed, and a NUL
    // among the bytes ends the text as it is read.
    void assign_text(unsigned int id, const char* text, unsigned int n) {
        if (n <= kInlineText && !fOnHeap) {
            copy_short(fText.local, text, n);
            fText.local[n] = 0;
        } else {
            store_text(text, n);
        }
        fType = (fType & kRegisteredMark) | kText;
        fId = id;
        fCached = 0;
        __builtin_memset(&fValue, 0, sizeof fValue);
    }
    // Replaces the text storage only (type untouched); n = kToTerminator takes it all.
    void SetStringPtr(const char* text, unsigned int n);
    // The code's four characters; empty text when one of them is not printable.
    bool Set4CCCC(unsigned int id, unsigned int code);
    // Stores the text with the type it looks like: "12" int32, "1.5" float,
    // "3,4" point, "255,0,0" colour, "0,0,9,9" rect, "#RRGGBB[AA]" colour.
    bool SetAuto(unsigned int id, const char* text);

    // Getters never fail: what cannot be converted answers the default.
    bool AsBool(bool def) const;
    char AsInt8(char def) const;
    unsigned char AsUInt8(unsigned char def) const;
    short AsInt16(short def) const;
    unsigned short AsUInt16(unsigned short def) const;
    int AsInt32_full(int def) const;
    unsigned int AsUInt32_full(unsigned int def) const;
    long long AsInt64_full(long long def) const;
    unsigned long long AsUInt64_full(unsigned long long def) const;
    float AsFloat_full(float def) const;
    double AsDouble(double def) const;
    zRect AsRect(const zRect& def) const;
    zPoint AsPoint(const zPoint& def) const;
    zColor AsColor(const zColor& def) const;
    zFloatPoint AsFloatPoint(const zFloatPoint& def) const;
    unsigned int As4CCCC(unsigned int def) const;
    // Read straight from the value when the type matches.
    int AsInt32(int def) const { return Type() == kInt32 ? fValue.i32 : AsInt32_full(def); }
    unsigned int AsUInt32(unsigned int def) const {
        return Type() == kUInt32 ? fValue.u32 : AsUInt32_full(def);
    }
    long long AsInt64(long long def) const { return Type() == kInt64 ? fValue.i64 : AsInt64_full(def); }
    unsigned long long AsUInt64(unsigned long long def) const {
        return Type() == kUInt64 ? fValue.u64 : AsUInt64_full(def);
    }
    float AsFloat(float def) const { return Type() == kFloat ? fValue.f : AsFloat_full(def); }

    // Text form. Text variables answer their own storage; untyped ones the
    // default. Other types are formatted into *buffer when given, else into the
    // variable's own storage (valid until the variable changes).
    const char* AsCString(const char* def, char (*buffer)[64]) const;

    // This becomes a variable of the given type with the source's id and
    // value converted; a type code outside 1..16 clears it (id 0 too).
    void full_copy(zVariableType type, const zVariable& source);
    void Convert(zVariableType type);
    // Negative, 0 or positive; the other variable is read as this one's type.
    int Compare(const zVariable& other) const;

    // The process-wide lock that guards filling the text cache.
    static void Startup();
    static void Shutdown();

private:
    union Value {
        bool b;
        signed char i8;
        unsigned char u8;
        short i16;
        unsigned short u16;
        int i32;
        unsigned int u32;
        long long i64;
        unsigned long long u64;
        float f;
        double d;
        int rect[4];
        int point[2];
        unsigned char color[4];
        float fpoint[2];
        unsigned char raw[16];
    };
    union TextStorage {
        char local[kInlineText + 1];
        char* heap;
    };

    // At most kInlineText bytes, in a few word moves whose loads all come
    // before their stores.
    static void copy_short(char* to, const char* from, unsigned int n) {
        // Two overlapping words cover at most sixteen bytes.
        static_assert(kInlineText <= 16);
        if (n >= 8) {
            unsigned long long head, tail;
            __builtin_memcpy(&head, from, 8);
            __builtin_memcpy(&tail, from + n - 8, 8);
            __builtin_memcpy(to, &head, 8);
            __builtin_memcpy(to + n - 8, &tail, 8);
        } else if (n >= 4) {
            unsigned int head, tail;
            __builtin_memcpy(&head, from, 4);
            __builtin_memcpy(&tail, from + n - 4, 4);
            __builtin_memcpy(to, &head, 4);
            __builtin_memcpy(to + n - 4, &tail, 4);
        } else if (n > 0) {
            const char first = from[0], middle = from[n / 2], last = from[n - 1];
            to[0] = first;
            to[n / 2] = middle;
            to[n - 1] = last;
        }
    }
    void clear_storage() {
        __builtin_memset(&fValue, 0, sizeof fValue);
        fText.local[0] = 0;
    }
    // Type and id for a new value; frees owned text, clears the cache flag and the value.
    void begin_set(unsigned int id, zVariableType type);
    void free_text() const;
    const char* text() const { return fOnHeap ? fText.heap : fText.local; }
    // Copies n bytes into the text storage; text may lie inside that storage.
    void store_text(const char* text, unsigned int n) const;
    bool set_text(unsigned int id, const char* text, unsigned int n);
    // Formats a non-text value; answers the length, 0 when there is no form.
    int format(char* out) const;
    // The value of an integer type widened by its own signedness.
    long long integer_value() const;
    bool is_integer() const { return Type() >= kInt8 && Type() <= kUInt64; }

    unsigned int fId = 0;
    unsigned char fType = kUntyped;
    // The text form of a non-text value in the heap already holds the current value.
    mutable unsigned char fCached = 0;
    // 0 for inline text, else how the text off the variable is held.
    mutable unsigned char fOnHeap = 0;
    mutable TextStorage fText;
    Value fValue;
};
