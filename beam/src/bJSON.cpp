#include "bJSON.h"

#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace {

constexpr unsigned kValu = z4CC("valu");

const char kHex[] = "0123456789ABCDEF";

void append_u_escape(std::string& out, unsigned unit) {
    out += "\\u";
    out += kHex[(unit >> 12) & 15];
    out += kHex[(unit >> 8) & 15];
    out += kHex[(unit >> 4) & 15];
    out += kHex[unit & 15];
}

// Printable ASCII that stands for itself in a JSON string.
bool plain(unsigned char c) {
    return c >= 0x20 && c <= 0x7E && c != '"' && c != '/' && c != '\\';
}

// plain() of every byte, read once per character while encoding.
struct PlainTable {
    bool byte[256];
    PlainTable() {
        for (int c = 0; c < 256; ++c)
            byte[c] = plain(static_cast<unsigned char>(c));
    }
};
const PlainTable kPlain;

void encode_into(std::string& out, const char* text, size_t n) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < n) {
        // A run of characters that need no escape goes in whole.
        size_t run = i;
        while (run < n && kPlain.byte[p[run]])
            ++run;
        if (run > i) {
            out.append(text + i, run - i);
            i = run;
            if (i == n) break;
        }
        const unsigned char c = p[i];
        switch (c) {
        case 0x08:
            out += "\\b";
            ++i;
            continue;
        case 0x09:
            out += "\\t";
            ++i;
            continue;
        case 0x0A:
            out += "\\n";
            ++i;
            continue;
        case 0x0C:
            out += "\\f";
            ++i;
            continue;
        case 0x0D:
            out += "\\r";
            ++i;
            continue;
        case '"':
            out += "\\\"";
            ++i;
            continue;
        case '/':
            out += "\\/";
            ++i;
            continue;
        case '\\':
            out += "\\\\";
            ++i;
            continue;
        default:
            break;
        }
        if (c >= 0x20 && c <= 0x7E) {
            out += char(c);
            ++i;
            continue;
        }
        // Control bytes, 0x7F, stray continuation bytes and the lead bytes
        // that begin no sequence stand for their own value.
        size_t len = 0;
        unsigned cp = 0;
        if (c >= 0xC0 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF7) {
            len = 4;
            cp = c & 0x07;
        }
        if (len == 0) {
            append_u_escape(out, c);
            ++i;
            continue;
        }
        bool whole = i + len <= n;
        for (size_t k = 1; whole && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                whole = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!whole) {
            // Cut short (or broken): a question mark, only the lead byte taken.
            append_u_escape(out, '?');
            ++i;
            continue;
        }
        if (cp > 0xFFFF) {
            const unsigned v = cp - 0x10000;
            append_u_escape(out, 0xD800 + ((v >> 10) & 0x3FF));
            append_u_escape(out, 0xDC00 + (v & 0x3FF));
        } else {
            append_u_escape(out, cp);
        }
        i += len;
    }
}

void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of "\uXXXX" at p (p at the backslash; 6 bytes available):
// the leading hexadecimal digits of the four, '?' when there is none.
unsigned u_escape_value(const char* p) {
    unsigned v = 0;
    int digits = 0;
    for (int k = 2; k < 6; ++k) {
        const int h = hex_value(p[k]);
        if (h < 0) break;
        v = (v << 4) | unsigned(h);
        ++digits;
    }
    return digits ? v : unsigned('?');
}

void decode_into(std::string& out, const char* text, size_t n) {
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= n) { // a lone backslash at the end
            out += '?';
            ++i;
            continue;
        }
        const char e = text[i + 1];
        switch (e) {
        case '"':
        case '/':
        case '\\':
            out += e;
            i += 2;
            continue;
        case 'b':
            out += '\b';
            i += 2;
            continue;
        case 'f':
            out += '\f';
            i += 2;
            continue;
        case 'n':
            out += '\n';
            i += 2;
            continue;
        case 'r':
            out += '\r';
            i += 2;
            continue;
        case 't':
            out += '\t';
            i += 2;
            continue;
        case 'u':
            break;
        default:
            out += '?';
            i += 2;
            continue;
        }
        if (i + 6 > n) { // an escape cut short by the end
            out += '?';
            i = n;
            continue;
        }
        unsigned cp = u_escape_value(text + i);
        i += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= n && text[i] == '\\' && text[i + 1] == 'u') {
            const unsigned low = u_escape_value(text + i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
        }
        put_utf8(out, cp);
    }
}

bool fits_int32(const char* s, int& out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    if (errno || !end || *end || v < INT_MIN || v > INT_MAX) return false;
    out = int(v);
    return true;
}

// Builds the record from the library's events.
class RecordBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RecordBuilder> {
public:
    explicit RecordBuilder(zRecord& root) : fRoot(root) {}

    bool Null() { return scalar_token("null"); }
    bool Bool(bool b) { return scalar_token(b ? "true" : "false"); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        // The reader hands over its own terminated copy of the number's text.
        const char* text = s;
        std::string copy;
        if (s[n] != '\0') {
            copy.assign(s, n);
            text = copy.c_str();
        }
        Frame& f = fStack.back();
        if (f.object) {
            f.record->SetText(fKeyID, text, n);
            return true;
        }
        zRecord* child = new zRecord();
        if (std::memchr(text, '.', n) || std::memchr(text, 'e', n) || std::memchr(text, 'E', n)) {
            child->SetFloat(kValu, std::strtof(text, nullptr));
        } else {
            int v32 = 0;
            if (fits_int32(text, v32)) {
                child->SetInt32(kValu, v32);
            } else {
                // Too big for 32 bits: a wider type, never a wrapped value.
                errno = 0;
                const long long v64 = std::strtoll(text, nullptr, 10);
                if (errno == 0)
                    child->SetInt64(kValu, v64);
                else
                    child->SetDouble(kValu, std::strtod(text, nullptr));
            }
        }
        f.record->AddChild(child);
        return true;
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        Frame& f = fStack.back();
        if (f.object) {
            f.record->SetText(fKeyID, s, n);
        } else {
            zRecord* child = new zRecord();
            child->SetText(kValu, s, n);
            f.record->AddChild(child);
        }
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        size_t take = n;
        if (take > bJSON::kMaxKeyBytes) {
            take = bJSON::kMaxKeyBytes;
            while (take > 0 && (static_cast<unsigned char>(s[take]) & 0xC0) == 0x80)
                --take;
        }
        fKey.assign(s, take);
        fKeyID = key_id();
        return true;
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    struct Frame {
        zRecord* record;
        bool object;
    };

    bool scalar_token(const char* token) {
        Frame& f = fStack.back();
        if (f.object) {
            f.record->SetCString(fKeyID, token);
        } else {
            zRecord* child = new zRecord();
            child->SetCString(kValu, token);
            f.record->AddChild(child);
        }
        return true;
    }
    bool open(bool object) {
        if (fStack.empty()) {
            fStack.push_back({&fRoot, object});
            return true;
        }
        if (int(fStack.size()) >= bJSON::kMaxDepth) return false;
        zRecord* child = new zRecord();
        if (fStack.back().object) child->SetCString(zRecord::kXMLTagID, fKey.c_str());
        fStack.back().record->AddChild(child);
        fStack.push_back({child, object});
        return true;
    }
    bool close() {
        fStack.pop_back();
        return true;
    }

    // The id of the current key. A document repeats its few keys many times:
    // each name is asked of the registry once per document.
    unsigned key_id() {
        const auto known = fKeyIDs.find(fKey);
        if (known != fKeyIDs.end()) return known->second;
        const unsigned id = static_cast<unsigned>(zStringID::ID(fKey.c_str()));
        fKeyIDs.emplace(fKey, id);
        return id;
    }

    zRecord& fRoot;
    std::vector<Frame> fStack;
    std::string fKey;
    unsigned fKeyID = 0;
    std::unordered_map<std::string, unsigned> fKeyIDs;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut short. The library's own check can read past the end of a
// text that stops inside a sequence, so it never sees such a text.
bool valid_utf8(const unsigned char* p) {
    const size_t n = std::strlen(reinterpret_cast<const char*>(p));
    size_t i = 0;
    while (i < n) {
        // Eight bytes of ASCII at a time.
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned cp, min;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + len > n) return false; // cut short by the end
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x07;
}

// A JSON integer: digits, no leading zero.
bool all_digits(const char* s) {
    if (!*s || (s[0] == '0' && s[1])) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

void write_quoted(std::string& out, const char* text) {
    out += '"';
    encode_into(out, text, std::strlen(text));
    out += '"';
}

int non_tag_variables(const zRecord& r) {
    int n = 0;
    for (int i = 0; i < r.VariableCount(); ++i)
        if (r.VariableID(unsigned(i)) != zRecord::kXMLTagID) ++n;
    return n;
}

// The names of variable ids met while one document is written: a document
// repeats its few names many times, so each is asked of the registry once.
class NameCache {
public:
    const char* name(unsigned id) {
        if (id == fLastID && fLastName) return fLastName;
        const auto known = fNames.find(id);
        const char* name;
        if (known != fNames.end()) {
            name = known->second;
        } else {
            const char* registered = zStringID::Default()->StringForID(static_cast<int>(id), nullptr);
            name = registered ? registered : "";
            fNames.emplace(id, name);
        }
        fLastID = id;
        fLastName = name;
        return name;
    }

private:
    std::unordered_map<unsigned, const char*> fNames;
    unsigned fLastID = 0;
    const char* fLastName = nullptr;
};

// own: the record's variables other than its tag, counted by the caller.
void write_record(std::string& out, const zRecord& r, int own, NameCache& names);

// An array element held as the child's only variable 'valu'.
bool write_value_child(std::string& out, const zRecord& child) {
    if (child.VariableCount() != 1 || child.HasChildren()) return false;
    // The one variable, looked up once for its id, type and value.
    const zVariable* variable = child.registered_var_by_idx(0);
    if (!variable || variable->ID() != kValu) return false;
    char buffer[64];
    const char* text = variable->AsCString("", &buffer);
    switch (variable->Type()) {
    case zVariable::kBool:
        out += variable->AsBool(false) ? "true" : "false";
        break;
    case zVariable::kText:
    case zVariable::kUntyped:
    case zVariable::kRect:
    case zVariable::kPoint:
    case zVariable::kColor:
    case zVariable::kFloatPoint:
        write_quoted(out, text);
        break;
    default: {
        // Integers and floating-point values stand bare unless they are not finite.
        const bool number = *text && std::strpbrk(text, "naifNAIF") == nullptr;
        if (number)
            out += text;
        else
            write_quoted(out, text);
    }
    }
    return true;
}

void write_record(std::string& out, const zRecord& r, int own, NameCache& names) {
    const char* tag = r.AsCString(zRecord::kXMLTagID, nullptr);
    const bool array =
        own == 0 && (!r.HasChildren() || !r.Child(0)->ExistsID(zRecord::kXMLTagID));
    if (tag) {
        write_quoted(out, tag);
        out += ':';
    }
    out += array ? '[' : '{';
    bool first = true;
    const int count = r.VariableCount();
    for (int i = 0; i < count; ++i) {
        // The n-th variable itself, looked up once for its id, name and value.
        const zVariable* variable = r.registered_var_by_idx(unsigned(i));
        if (!variable) continue;
        const unsigned id = variable->ID();
        if (id == zRecord::kXMLTagID) continue;
        if (!first) out += ',';
        first = false;
        write_quoted(out, names.name(id));
        out += ':';
        char buffer[64];
        const char* value = variable->AsCString("", &buffer);
        // Only a text that starts with t or f can spell a flag.
        const char lead = static_cast<char>(*value | 0x20);
        if (all_digits(value))
            out += value;
        else if (lead == 't' && zString::strcasecmp(value, "true") == 0)
            out += "true";
        else if (lead == 'f' && zString::strcasecmp(value, "false") == 0)
            out += "false";
        else
            write_quoted(out, value);
    }
    for (const zList<zRecord*>::Entry* e = r.ChildList().Head(); e; e = e->Next()) {
        // The records of a tree lie apart in memory: the next one is asked for
        // while this one is written.
        if (const zList<zRecord*>::Entry* next = e->Next()) {
            __builtin_prefetch(next->Value());
            __builtin_prefetch(next->Next());
        }
        const zRecord* child = e->Value();
        const int childOwn = non_tag_variables(*child);
        if (!child->HasChildren() && childOwn == 0) continue;
        if (!first) out += ',';
        first = false;
        if (!array || !write_value_child(out, *child)) write_record(out, *child, childOwn, names);
    }
    out += array ? ']' : '}';
}

} // namespace

bool bJSON::RecordFromUTF8(zRecord& record, const char* text) {
    if (!text) return false;
    record.MakeEmpty();
    const char* p = text;
    while (is_json_space(*p))
        ++p;
    if (*p != '{' && *p != '[') return false;
    if (!valid_utf8(reinterpret_cast<const unsigned char*>(p))) return false;
    RecordBuilder builder(record);
    rapidjson::Reader reader;
    rapidjson::StringStream stream(p);
    // The whole text was checked as strict UTF-8 above: the reader copies the bytes of a
    // string as they are rather than checking every sequence again.
    constexpr unsigned kFlags = rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseIterativeFlag;
    return !reader.Parse<kFlags>(stream, builder).IsError();
}

bool bJSON::RecordToJSON(zString& out, const zRecord& record) {
    // The thread's text keeps its room from one document to the next, up to a bound: a
    // document of megabytes is not grown again, page by new page, every time.
    constexpr size_t kKeptRoom = size_t(8) << 20;
    thread_local std::string text;
    text.clear();
    NameCache names;
    write_record(text, record, non_tag_variables(record), names);
    out.AddToEnd(text.data(), unsigned(text.size()));
    if (text.capacity() > kKeptRoom) std::string().swap(text);
    return true;
}

const char* bJSON::Encode(zString& out, const char* text) {
    std::string result;
    if (text) encode_into(result, text, std::strlen(text));
    out = zString(result.data(), unsigned(result.size()));
    return out.Str();
}

const char* bJSON::Decode(zString& out, const char* text) {
    std::string result;
    if (text) decode_into(result, text, std::strlen(text));
    out = zString(result.data(), unsigned(result.size()));
    return out.Str();
}
