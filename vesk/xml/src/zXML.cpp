#include "zXML.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zFileStream.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"
#include "zZoza.h"

#include <expat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char kXML_Header[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

zBoot gzXML_Bootstrap(zXML::boot_Startup, zXML::boot_Shutdown, zXML::kBootCode);

namespace {

const char kTextTag[] = "_xml_text";
const char kTagName[] = "_xml_tag";
const char kTextAttribute[] = "text";
const char kDefaultTag[] = "xml_tag";

bool IsTextRecord(const zRecord& record) {
    return record.ExistsID(zXML::kTextID);
}

// ---------------------------------------------------------------------------
// Parsing

struct ParseState {
    int options = 0;
    int depth = 0;
    zRecord* root = nullptr;
    std::vector<zRecord*> stack;
    XML_Parser parser = nullptr;
    // The parser hands a run of character data over in pieces, split at line
    // breaks, entity references and wherever the input was cut for reading.
    // The run is gathered here and stored once when markup ends it, so a long
    // run costs linear time and its text does not depend on where it was split.
    zRecord* textParent = nullptr;
    std::string pending;
    bool refused = false;
    // Attribute names repeat from element to element: the id of each is
    // looked up in the shared name table once per parse and kept here.
    struct NameSlot {
        std::string name;
        unsigned id = 0;
        bool used = false;
    };
    NameSlot names[64];
};

unsigned NameID(ParseState& state, const char* name) {
    const size_t length = std::strlen(name);
    const size_t slot = (length * 31 + static_cast<unsigned char>(name[0]) +
                         static_cast<unsigned char>(name[length ? length - 1 : 0]) * 7) & 63;
    ParseState::NameSlot& entry = state.names[slot];
    if (entry.used && entry.name.size() == length && std::memcmp(entry.name.data(), name, length) == 0)
        return entry.id;
    entry.name.assign(name, length);
    entry.id = static_cast<unsigned>(zStringID::ID(name));
    entry.used = true;
    return entry.id;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Trimming drops the white space that begins the run and every line break
// with the white space after it: the indentation of a document's source.
// Entity references and read boundaries inside the run change nothing.
void TrimRun(std::string& text) {
    size_t kept = 0;
    bool skipping = true;
    for (const char c : text) {
        if (c == '\n') skipping = true;
        if (skipping && IsBlank(c)) continue;
        skipping = false;
        text[kept++] = c;
    }
    text.resize(kept);
}

void FlushText(ParseState& state) {
    zRecord* parent = state.textParent;
    if (!parent) return;
    state.textParent = nullptr;
    if (state.options & zXML::kTrim) TrimRun(state.pending);
    if (state.pending.empty()) return;
    zRecord* last = parent->ChildList().Last();
    if (last && IsTextRecord(*last)) {
        // The record's last child is text already (it was there before the
        // parse): the run continues it.
        char buffer[64];
        state.pending.insert(0, last->AsCString(zXML::kTextID, "", &buffer));
    } else {
        last = new zRecord;
        last->SetCString(zXML::kTagID, kTextTag);
        parent->AddChild(last);
    }
    last->SetText(zXML::kTextID, state.pending.data(), static_cast<unsigned>(state.pending.size()));
    state.pending.clear();
}

void Refuse(ParseState& state) {
    state.refused = true;
    XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    ParseState& state = *static_cast<ParseState*>(data);
    if (state.refused) return;
    FlushText(state);
    if (state.depth >= zXML::kMaxDepth) {
        Refuse(state);
        return;
    }
    ++state.depth;
    zRecord* record;
    if (state.stack.empty()) {
        if (!state.root) return;
        record = state.root;
    } else {
        record = new zRecord;
        state.stack.back()->AddChild(record);
    }
    state.stack.push_back(record);
    record->SetCString(zXML::kTagID, name);
    if (state.options & zXML::kAttributes) {
        for (const XML_Char** a = attributes; a[0] && a[1]; a += 2) {
            // The element's own name and text are not attributes: taken as
            // such they would rename the element or make it text.
            const char first = a[0][0];
            if (first == '_' && (std::strcmp(a[0], kTagName) == 0 || std::strcmp(a[0], kTextTag) == 0)) continue;
            // A "text" attribute is words to show (a title's line, a label): taken for a
            // number, "007" would come back as "7" and "6.0" as "6".
            const unsigned id = NameID(state, a[0]);
            if (first == 't' && std::strcmp(a[0], kTextAttribute) == 0)
                record->SetCString(id, a[1]);
            else
                record->SetAuto(id, a[1]);
        }
    }
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
    ParseState& state = *static_cast<ParseState*>(data);
    // The parser may still report the end of the element it was stopped in.
    if (state.refused) return;
    FlushText(state);
    if (!state.stack.empty()) state.stack.pop_back();
    --state.depth;
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    ParseState& state = *static_cast<ParseState*>(data);
    if (state.refused || !(state.options & zXML::kText) || length <= 0) return;
    zRecord* current = state.stack.empty() ? state.root : state.stack.back();
    if (!current) return;
    state.textParent = current;
    state.pending.append(text, static_cast<size_t>(length));
}

// Entity declarations are refused: only the predefined and character
// entities are expanded, so a document cannot make itself grow on parsing.
void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
    Refuse(*static_cast<ParseState*>(data));
}

// Owns one parser for one parse call.
class Parser {
public:
    Parser(int options, zRecord* record) : fParser(XML_ParserCreate(nullptr)) {
        fState.options = options;
        fState.root = record;
        fState.parser = fParser;
        if (!fParser) return;
        XML_SetUserData(fParser, &fState);
        XML_SetElementHandler(fParser, OnStart, OnEnd);
        XML_SetCharacterDataHandler(fParser, OnText);
        XML_SetEntityDeclHandler(fParser, OnEntityDecl);
    }
    ~Parser() {
        if (fParser) XML_ParserFree(fParser);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // 0, or -1 when the parser reported an error.
    int Feed(const char* data, size_t length, bool final) {
        if (!fParser) return -1;
        // The parser counts in int: hand over huge pieces in parts.
        while (length > static_cast<size_t>(INT_MAX / 2)) {
            if (XML_Parse(fParser, data, INT_MAX / 2, XML_FALSE) != XML_STATUS_OK) return Fail();
            data += INT_MAX / 2;
            length -= INT_MAX / 2;
        }
        if (XML_Parse(fParser, data, static_cast<int>(length), final ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            return Fail();
        if (final) FlushText(fState);
        return 0;
    }

    int Fail() {
        FlushText(fState);
        return -1;
    }

    static int StreamPiece(void* context, const char* data, unsigned count, bool end) {
        return static_cast<Parser*>(context)->Feed(data, count, end);
    }

private:
    XML_Parser fParser;
    ParseState fState;
};

// ---------------------------------------------------------------------------
// Writing

// Gathers the output and hands it to the stream in large pieces.
class Writer {
public:
    Writer(zStream& stream, const char* separator)
        : fStream(stream), fSeparator(separator ? separator : ""), fScratch(512) {}

    void Put(const char* text, size_t length) {
        fOut.append(text, length);
        if (fOut.size() >= kFlushAt) Flush();
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Tabs(int level) {
        for (int i = 0; i < level; ++i)
            fOut += '\t';
    }
    void Separator() { Put(fSeparator); }

    // The first failure of the stream, or 0.
    int Flush() {
        if (!fOut.empty()) {
            const int result = fStream.Write(fOut.data(), static_cast<unsigned>(fOut.size()));
            if (result != 0 && fFailure == 0) fFailure = result;
            fOut.clear();
        }
        return fFailure;
    }

    // Encodes into the scratch buffer, growing it once when the text does not
    // fit; the encoder's result.
    int Encode(const char* text, int& length) {
        length = static_cast<int>(fScratch.size());
        int result = zXML::EncodeString(text, fScratch.data(), length);
        if (result == -1) {
            if (length > INT_MAX - 512) return -1;
            fScratch.resize(static_cast<size_t>(length) + 512);
            length = static_cast<int>(fScratch.size());
            result = zXML::EncodeString(text, fScratch.data(), length);
        }
        return result;
    }
    const char* Scratch() const { return fScratch.data(); }

private:
    static constexpr size_t kFlushAt = 16384;

    zStream& fStream;
    const char* fSeparator;
    std::string fOut;
    std::vector<char> fScratch;
    int fFailure = 0;
};

// Mixed content is written without indentation inside it.
int EffectiveOptions(int options, const zRecord& record) {
    if ((options & (zXML::kText | zXML::kIndent)) != (zXML::kText | zXML::kIndent)) return options;
    for (const zRecord* child : record.ChildList())
        if (IsTextRecord(*child)) return options & ~zXML::kIndent;
    return options;
}

// The id's four characters as an attribute name, or null when they do not
// make one (a letter or '_' first, then letters, digits, '.', '-' or '_').
const char* FourCharacterName(unsigned id, char (&out)[5]) {
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!letter && (i == 0 || !other)) return nullptr;
        out[i] = c;
    }
    out[4] = '\0';
    return out;
}

// Writes one record with its caller's options; answers the encoder's result
// for a text record.
int WriteRecord(Writer& out, const zRecord& record, int options, int level) {
    const int own = EffectiveOptions(options, record);
    char buffer[64];
    if (IsTextRecord(record)) {
        if (!(own & zXML::kText)) return 0;
        int length = 0;
        const int result = out.Encode(record.AsCString(zXML::kTextID, "", &buffer), length);
        if (result != 0) return result;
        if (own & zXML::kIndent) out.Tabs(level);
        out.Put(out.Scratch(), static_cast<size_t>(length));
        return 0;
    }

    char tagBuffer[64];
    const char* tag = record.AsCString(zXML::kTagID, kDefaultTag, &tagBuffer);
    const size_t tagLength = std::strlen(tag);
    if (options & zXML::kIndent) out.Tabs(level);
    out.Put("<", 1);
    out.Put(tag, tagLength);

    if (own & zXML::kAttributes) {
        zStringID* names = zStringID::Default();
        const int count = record.VariableCount();
        for (int i = 0; i < count; ++i) {
            const zVariable* variable = record.registered_var_by_idx(static_cast<unsigned>(i));
            if (!variable || variable->ID() == zXML::kTagID || variable->Type() == zVariable::kUntyped)
                continue;
            // A variable without a registered name is written by its four
            // characters when they make an attribute name; otherwise it could
            // only be written without a name, which no parser reads back.
            char code[5];
            const char* attribute = names->StringForID(static_cast<int>(variable->ID()), nullptr);
            if (!attribute || !*attribute) attribute = FourCharacterName(variable->ID(), code);
            if (!attribute) continue;
            int length = 0;
            if (out.Encode(variable->AsCString("", &buffer), length) != 0) continue;
            out.Put(" ", 1);
            out.Put(attribute);
            out.Put("=\"", 2);
            out.Put(out.Scratch(), static_cast<size_t>(length));
            out.Put("\"", 1);
        }
    }

    if (record.HasChildren()) {
        out.Put(">", 1);
        if (own & zXML::kIndent) out.Separator();
        for (const zRecord* child : record.ChildList())
            WriteRecord(out, *child, own, level + 1);
        if (own & zXML::kIndent) out.Tabs(level);
        out.Put("</", 2);
        out.Put(tag, tagLength);
        out.Put(">", 1);
    } else {
        out.Put(" />", 3);
    }
    if (options & zXML::kIndent) out.Separator();
    return 0;
}

// ---------------------------------------------------------------------------
// Encoders

// Output with the capacity rules shared by both encoders: a piece is stored
// only when it and the terminating zero fit, so nothing is ever written past
// the capacity and the stored text has no gaps.
class EncodedText {
public:
    EncodedText(char* out, int capacity) : fOut(out), fCapacity(capacity > 0 ? size_t(capacity) : 0) {}

    bool Put(const char* text, size_t length) {
        const bool stored = fOut && fLength + length < fCapacity;
        if (stored) {
            std::memcpy(fOut + fLength, text, length);
            fStored = fLength + length;
        }
        fLength += length;
        return stored;
    }
    bool Put(char c) { return Put(&c, 1); }
    void Entity(const char* name) {
        char entity[16];
        const int n = std::snprintf(entity, sizeof entity, "&%s;", name);
        Put(entity, static_cast<size_t>(n));
    }
    void Numeric(unsigned value) {
        char entity[16];
        const int n = std::snprintf(entity, sizeof entity, "&#%u;", value);
        Put(entity, static_cast<size_t>(n));
    }

    // The terminating zero, the length and whether the text fitted.
    bool Finish(int& length) {
        if (fOut && fCapacity > 0) fOut[fStored] = 0;
        length = fLength > size_t(INT_MAX) ? INT_MAX : static_cast<int>(fLength);
        return fLength < fCapacity;
    }

private:
    char* fOut;
    size_t fCapacity;
    size_t fLength = 0;
    size_t fStored = 0;
};

const char* PredefinedEntity(unsigned char c) {
    switch (c) {
    case '&':
        return "amp";
    case '<':
        return "lt";
    case '>':
        return "gt";
    case '"':
        return "quot";
    case '\'':
        return "apos";
    default:
        return nullptr;
    }
}

// Consumes a line break at p (CR LF, LF CR, CR or LF); answers the bytes it took, 0 when none.
int LineBreak(const unsigned char* p) {
    if (*p == '\r') return p[1] == '\n' ? 2 : 1;
    if (*p == '\n') return p[1] == '\r' ? 2 : 1;
    return 0;
}

const char* LatinEntity(unsigned char second) {
    switch (second) {
    case 0x84:
        return "Auml";
    case 0x87:
        return "Ccedil";
    case 0x88:
        return "Egrave";
    case 0x89:
        return "Eacute";
    case 0x96:
        return "Ouml";
    case 0x9C:
        return "Uuml";
    case 0x9F:
        return "szlig";
    case 0xA0:
        return "agrave";
    case 0xA1:
        return "aacute";
    case 0xA2:
        return "acirc";
    case 0xA4:
        return "auml";
    case 0xA7:
        return "ccedil";
    case 0xA8:
        return "egrave";
    case 0xA9:
        return "eacute";
    case 0xAA:
        return "ecirc";
    case 0xAB:
        return "euml";
    case 0xAC:
        return "igrave";
    case 0xAD:
        return "iacute";
    case 0xAE:
        return "icirc";
    case 0xAF:
        return "iuml";
    case 0xB1:
        return "ntilde";
    case 0xB2:
        return "ograve";
    case 0xB3:
        return "oacute";
    case 0xB4:
        return "ocirc";
    case 0xB6:
        return "ouml";
    case 0xB9:
        return "ugrave";
    case 0xBA:
        return "uacute";
    case 0xBB:
        return "ucirc";
    case 0xBC:
        return "uuml";
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Tree edits

template <class Record> Record* Locate(Record& record, unsigned id, const char* name) {
    char buffer[64];
    const char* value = record.AsCString(id, nullptr, &buffer);
    if (value && std::strcmp(value, name) == 0) return &record;
    for (zRecord* child : record.ChildList())
        if (Record* hit = Locate<Record>(*child, id, name)) return hit;
    return nullptr;
}

bool TagIs(const zRecord& record, const char* name) {
    char buffer[64];
    const char* tag = record.AsCString(zXML::kTagID, nullptr, &buffer);
    return tag && std::strcmp(tag, name) == 0;
}

// The children as they are now, so the walk may remove some of them.
std::vector<zRecord*> Children(const zRecord& record) {
    std::vector<zRecord*> children;
    for (zRecord* child : record.ChildList())
        children.push_back(child);
    return children;
}

// Removes and deletes the children the predicate selects; visits the others.
template <class Drop, class Visit> void Prune(zRecord& record, Drop drop, Visit visit) {
    const std::vector<zRecord*> children = Children(record);
    for (zRecord* child : children) {
        if (drop(*child)) {
            delete record.RemoveChildPtr(child);
        } else {
            visit(*child);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Parsing

int zXML::ParseFile(int options, zRecord* record, const char* path) {
    zFileStream file(path, zStream::kRead | zStream::kSeek);
    if (file.Open() != 0) return -1;
    return ParseStream(options, record, file);
}

int zXML::ParseStream(int options, zRecord* record, zStream& stream) {
    Parser parser(options, record);
    return stream.FastRead(&parser, Parser::StreamPiece) == 0 ? 0 : -1;
}

int zXML::ParseBuffer(int options, zRecord* record, const char* text, int length) {
    if (!text) return -1;
    size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (length == 0 || size == 0) return -1;
    // Whatever follows the last ">" (a terminator, padding) is not parsed.
    const void* last = memrchr(text, '>', size);
    if (!last) return -1;
    size = static_cast<size_t>(static_cast<const char*>(last) - text) + 1;
    Parser parser(options, record);
    return parser.Feed(text, size, true);
}

int zXML::BufferToRecord(zRecord* record, const zBuffer& buffer, int options) {
    // The stream only reads, but takes the buffer as it takes any buffer.
    zBufferStream stream(const_cast<zBuffer&>(buffer), 4096);
    return ParseStream(options, record, stream);
}

// ---------------------------------------------------------------------------
// Writing

int zXML::WriteStream(int options, const zRecord& record, zStream& stream, const char* separator, int level) {
    Writer out(stream, separator);
    const int result = WriteRecord(out, record, EffectiveOptions(options, record), level);
    const int written = out.Flush();
    return result != 0 ? result : written;
}

int zXML::WriteFile(int options, const zRecord& record, const char* path, const char* separator, int level) {
    zFileStream file(path, zStream::kWrite);
    if (file.Open() != 0) return -1;
    const int result = WriteStream(options, record, file, separator, level);
    // Buffered bytes reach the disk only on closing: a full disk shows here.
    const int closed = file.Close();
    return result != 0 ? result : closed;
}

int zXML::RecordToBuffer(zBuffer& buffer, const zRecord& record, int options, bool zeroTerminate,
                         bool withHeader) {
    zBufferStream stream(buffer, 4096);
    stream.Truncate();
    if (withHeader && stream.Write(kXML_Header, sizeof kXML_Header - 1) != 0) return -1;
    if (WriteStream(options, record, stream, "\n", 0) != 0) return -1;
    if (zeroTerminate && stream.Write("", 1) != 0) return -1;
    return stream.ResizeBufferToFit() == 0 ? 0 : -1;
}

bool zXML::AreRecordsEqualUsingXMLBuffers(const zRecord& a, const zRecord& b) {
    zBuffer first;
    zBuffer second;
    if (RecordToBuffer(first, a, kAttributes) != 0 || RecordToBuffer(second, b, kAttributes) != 0)
        return false;
    return first.GetSize() == second.GetSize() &&
           (first.GetSize() == 0 || std::memcmp(first.GetData(), second.GetData(), first.GetSize()) == 0);
}

void zXML::DEBUG_PrintAsXML(const zRecord& record) {
    zMemoryStream stream(4096);
    WriteStream(kAttributes | kText, record, stream);
    stream.DEBUG_Print();
}

// ---------------------------------------------------------------------------
// Encoders

int zXML::EncodeString(const char* text, char* out, int& length, int* lineCount) {
    EncodedText encoded(out, length);
    int result = 0;
    int lines = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        const unsigned char c = *p;
        if (const char* entity = PredefinedEntity(c)) {
            encoded.Entity(entity);
            ++p;
        } else if (const int taken = LineBreak(p)) {
            encoded.Put('\n');
            ++lines;
            p += taken;
        } else if (c < 0x20 && c != '\t') {
            // XML cannot carry it: a blank stands in, and the caller learns of it.
            const bool stored = encoded.Put(' ');
            if (out && stored) {
                result = -16;
                if (lineCount) *lineCount = lines;
            }
            ++p;
        } else {
            encoded.Put(static_cast<char>(c));
            ++p;
        }
    }
    return encoded.Finish(length) ? result : -1;
}

int zXML::EncodeString(const char* text, zString* out, int* lineCount) {
    if (!out) return -1;
    int length = 0;
    EncodeString(text, nullptr, length);
    if (length == 0) return 0;
    if (length == INT_MAX) return -1;
    char* storage = out->Preallocate(length);
    if (!storage) return -1;
    int capacity = length + 1;
    return EncodeString(text, storage, capacity, lineCount);
}

int zXML::EncodeString(const zString& text, zString* out, int* lineCount) {
    // The text may be the output string itself.
    if (out == &text) {
        const zString copy(text);
        return EncodeString(copy.Str(), out, lineCount);
    }
    return EncodeString(text.Str(), out, lineCount);
}

int zXML::EncodeStringHTML(const char* text, char* out, int& length) {
    EncodedText encoded(out, length);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        const unsigned char c = *p;
        if (const char* entity = PredefinedEntity(c)) {
            encoded.Entity(entity);
            ++p;
        } else if (const int taken = LineBreak(p)) {
            encoded.Put('\n');
            p += taken;
        } else if (c >= 0x20 && c <= 0x7E) {
            encoded.Put(static_cast<char>(c));
            ++p;
        } else if ((c == 0xC2 || c == 0xC3) && p[1] != 0) {
            const unsigned char second = p[1];
            if (c == 0xC2) {
                encoded.Entity(second == 0xA1 ? "iexcl" : second == 0xBF ? "iquest" : "???");
            } else if (const char* name = LatinEntity(second)) {
                encoded.Entity(name);
            } else {
                encoded.Numeric(second | 0xC0u);
            }
            p += 2;
        } else {
            // Any other byte, a lead byte at the very end of the text included.
            encoded.Numeric(c);
            ++p;
        }
    }
    return encoded.Finish(length) ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Tree edits

zRecord* zXML::LocateTag(zRecord& record, unsigned id, const char* name) {
    return name ? Locate<zRecord>(record, id, name) : nullptr;
}

const zRecord* zXML::LocateTag(const zRecord& record, unsigned id, const char* name) {
    return name ? Locate<const zRecord>(record, id, name) : nullptr;
}

zRecord* zXML::GetChild(const zRecord& record, int n) {
    if (n < 0) return nullptr;
    for (zRecord* child : record.ChildList()) {
        if (IsTextRecord(*child)) continue;
        if (n-- == 0) return child;
    }
    return nullptr;
}

const char* zXML::GetText(const zRecord& record, int n) {
    if (n < 0) return "";
    for (const zRecord* child : record.ChildList()) {
        if (!TagIs(*child, kTextTag)) continue;
        if (n-- == 0) return child->AsCString(kTextID, "");
    }
    return "";
}

void zXML::SetText(zRecord& record, const char* text, int length) {
    record.SetCString(kTagID, kTextTag);
    if (length < 0)
        record.SetCString(kTextID, text);
    else
        record.SetText(kTextID, text ? text : "", static_cast<unsigned>(length));
}

int zXML::AddTextChild(zRecord& record, const char* text, int length) {
    zRecord* child = new zRecord;
    SetText(*child, text, length);
    const int result = record.AddChild(child);
    if (child->Parent() != &record) delete child;
    return result;
}

void zXML::StripText(zRecord& record, bool recursive) {
    Prune(
        record, [](const zRecord& child) { return TagIs(child, kTextTag); },
        [recursive](zRecord& child) {
            if (recursive) StripText(child, true);
        });
}

void zXML::StripTags(zRecord& record, bool recursive) {
    record.RemoveID(kTagID);
    record.RemoveID(kTextID);
    if (!recursive) return;
    for (zRecord* child : record.ChildList())
        StripTags(*child, true);
}

void zXML::StripNamedTags(zRecord& record, const char* name, bool recursive) {
    if (!name) return;
    if (TagIs(record, name)) record.RemoveID(kTagID);
    if (!recursive) return;
    for (zRecord* child : record.ChildList())
        StripNamedTags(*child, name, true);
}

void zXML::RemoveEmptyRecords(zRecord& record, bool recursive) {
    Prune(
        record, [](const zRecord& child) { return child.IsEmpty(); },
        [recursive](zRecord& child) {
            if (recursive) RemoveEmptyRecords(child, true);
        });
}

void zXML::RemoveOSSpecificAreas(zRecord& record) {
    const unsigned marker = static_cast<unsigned>(zStringID::ID("only_for_os"));
    for (zRecord* child : Children(record)) {
        char buffer[64];
        const char* system = child->AsCString(marker, nullptr, &buffer);
        if (!system) {
            RemoveOSSpecificAreas(*child);
        } else if (std::strcmp(system, "mac") == 0) {
            child->RemoveID(marker);
            RemoveOSSpecificAreas(*child);
        } else {
            delete record.RemoveChildPtr(child);
        }
    }
}

// ---------------------------------------------------------------------------
// Boot

void zXML::boot_Startup() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    zStringID::Default()->Add(static_cast<int>(kTextID), kTextTag, false);
}

void zXML::boot_Shutdown() {}
