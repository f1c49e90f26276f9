#pragma once

class zRecord;
class zString;

// JSON text to and from the universal record. Objects become records whose
// scalar members are named text variables (the token's own text) and whose
// nested containers are child records tagged ('xTag') with the member's key;
// arrays become records with one child per element, scalars held in 'valu'.
class bJSON {
public:
    // Nesting deeper than this is refused.
    static constexpr int kMaxDepth = 256;
    // Keys are cut to this many bytes (at a character boundary).
    static constexpr unsigned kMaxKeyBytes = 255;
    // The longest string (or member's number) kept: a variable's lengths are
    // unsigned, and the largest of them stands for "up to the terminator".
    static constexpr unsigned kMaxTextBytes = 0xFFFFFFFE;

    // Parses UTF-8 JSON text whose first item is an object or an array; text
    // after its end is ignored (but must be UTF-8 too). False for no text,
    // text that is not JSON, invalid UTF-8, nesting deeper than kMaxDepth,
    // or a string (or a member's number) longer than kMaxTextBytes; the
    // record then keeps what was read before the failure.
    static bool RecordFromUTF8(zRecord& record, const char* text);
    // Appends the JSON form of the record to out; always true.
    static bool RecordToJSON(zString& out, const zRecord& record);
    // The text escaped for a JSON string literal (no quotes), pure ASCII.
    static const char* Encode(zString& out, const char* text);
    // The contents of a JSON string literal (no quotes), escapes resolved, as UTF-8.
    static const char* Decode(zString& out, const char* text);
};
