#pragma once

class zBoot;
class zBuffer;
class zRecord;
class zStream;
class zString;

// The declaration written in front of a whole document (no line break after it).
extern const char kXML_Header[];
// The boot entry of this module, code 'zxml'.
extern zBoot gzXML_Bootstrap;

// Records as XML text and back. One element is one record: its name is the
// text variable 'xTag', its attributes are the record's variables (named by
// the string-id registry), its child elements are child records. A run of
// character data is a text record: a child tagged "_xml_text" whose text
// variable 'xTxt' holds the characters.
//
// Options are a sum of bits: 1 attributes to and from variables, 2 character
// data as text records, 4 indentation when writing, 8 trimming of leading
// white space when parsing.
class zXML {
public:
    enum : int { kAttributes = 1, kText = 2, kIndent = 4, kTrim = 8 };

    static constexpr unsigned kTagID = 0x78546167;  // 'xTag', "_xml_tag"
    static constexpr unsigned kTextID = 0x78547874; // 'xTxt', "_xml_text"
    static constexpr int kBootCode = 0x7A786D6C;    // 'zxml'
    // Deepest element nesting a parse accepts: every walk over a record tree
    // recurses, so a hostile document must not build a tree that exhausts the stack.
    static constexpr int kMaxDepth = 1024;

    // Parsing: 0, or -1 on failure. The outermost element fills the record
    // (not cleared first); nested elements become appended child records.
    // What was added before an error stays. A null record parses and keeps nothing.
    static int ParseFile(int options, zRecord* record, const char* path);
    static int ParseStream(int options, zRecord* record, zStream& stream);
    // Only the text up to and including its last ">" is parsed; length -1
    // means zero-terminated.
    static int ParseBuffer(int options, zRecord* record, const char* text, int length = -1);
    static int BufferToRecord(zRecord* record, const zBuffer& buffer, int options);

    // Writing. `separator` follows each element when indenting. 0, or the
    // stream's failure; a text record written on its own answers the
    // encoder's result when it was left out.
    static int WriteStream(int options, const zRecord& record, zStream& stream, const char* separator = "\n",
                           int level = 0);
    // The file is emptied first; -1 when it cannot be opened.
    static int WriteFile(int options, const zRecord& record, const char* path, const char* separator = "\n",
                         int level = 0);
    // Replaces the buffer's content by the text (declaration first when
    // asked, a zero byte last when asked).
    static int RecordToBuffer(zBuffer& buffer, const zRecord& record, int options, bool zeroTerminate = false,
                              bool withHeader = false);
    // Both written with options 1 give the same bytes.
    static bool AreRecordsEqualUsingXMLBuffers(const zRecord& a, const zRecord& b);
    static void DEBUG_PrintAsXML(const zRecord& record);

    // The entity encoder. `length` holds the capacity of `out` on entry (out
    // may be null to measure) and the whole encoded length on return. 0; -16
    // when a control character was replaced by a blank (lineCount then holds
    // the line breaks passed before the last one); -1 when the text does not
    // fit in the capacity with its terminating zero.
    static int EncodeString(const char* text, char* out, int& length, int* lineCount = nullptr);
    // Encodes into the string, sized to fit; an empty result leaves it untouched.
    static int EncodeString(const char* text, zString* out, int* lineCount = nullptr);
    static int EncodeString(const zString& text, zString* out, int* lineCount = nullptr);
    // The HTML flavour: non-ASCII bytes become named or numeric entities.
    static int EncodeStringHTML(const char* text, char* out, int& length);

    // Tree edits and lookups.
    // The first record of the subtree (pre-order, the record itself first)
    // whose variable `id` reads exactly `name`.
    static zRecord* LocateTag(zRecord& record, unsigned id, const char* name);
    static const zRecord* LocateTag(const zRecord& record, unsigned id, const char* name);
    // The n-th child that is not a text record.
    static zRecord* GetChild(const zRecord& record, int n);
    // The text of the n-th text child; "" when there are fewer.
    static const char* GetText(const zRecord& record, int n);
    // Makes the record a text record; length < 0 means zero-terminated.
    static void SetText(zRecord& record, const char* text, int length = -1);
    static int AddTextChild(zRecord& record, const char* text, int length = -1);
    static void StripText(zRecord& record, bool recursive);
    static void StripTags(zRecord& record, bool recursive);
    static void StripNamedTags(zRecord& record, const char* name, bool recursive);
    static void RemoveEmptyRecords(zRecord& record, bool recursive);
    // Keeps the areas marked only_for_os="mac" (without the mark) and those
    // without a mark; drops every other marked area with its subtree.
    static void RemoveOSSpecificAreas(zRecord& record);

    static void boot_Startup();
    static void boot_Shutdown();
};
