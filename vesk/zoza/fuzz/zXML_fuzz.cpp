// Parses any bytes as XML; what parsed must write back as XML that parses
// again to the same text. Also runs the encoders and the path search on the
// bytes as a text.
#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXPath.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Depth(const zRecord& record) {
    int deepest = 0;
    for (const zRecord* child : record.ChildList()) {
        const int d = Depth(*child);
        if (d > deepest) deepest = d;
    }
    return deepest + 1;
}

// The writer turns every line break (CR LF, LF CR, CR, LF) into one LF.
std::string OneLineBreak(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            if ((p[1] == '\r' || p[1] == '\n') && p[1] != *p) ++p;
            out += '\n';
        } else {
            out += *p;
        }
    }
    return out;
}

// Tags, variable names and texts of the tree, in order.
std::string Shape(const zRecord& record) {
    std::string shape = "<";
    shape += record.AsCString(zXML::kTagID, "?");
    for (int i = 0; i < record.VariableCount(); ++i) {
        shape += ' ';
        const char* name = record.VariableName(static_cast<unsigned>(i));
        shape += name ? name : "?";
    }
    if (record.ExistsID(zXML::kTextID))
        shape += "|" + OneLineBreak(record.AsCString(zXML::kTextID, "")) + "|";
    shape += '>';
    for (const zRecord* child : record.ChildList())
        shape += Shape(*child);
    return shape + "/";
}

std::string Write(const zRecord& record, int options) {
    zBuffer buffer;
    if (zXML::RecordToBuffer(buffer, record, options, false, true) != 0) abort();
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

void CheckEncoders(const std::string& text, unsigned seed) {
    int measured = 0;
    zXML::EncodeString(text.c_str(), nullptr, measured);
    const int capacity = static_cast<int>(seed % (text.size() * 6 + 8));
    std::vector<char> out(static_cast<size_t>(capacity) + 1, '#');
    int length = capacity;
    const int result = zXML::EncodeString(text.c_str(), out.data(), length);
    if (length != measured) abort();
    if ((result == -1) != (measured >= capacity)) abort();
    if (out[static_cast<size_t>(capacity)] != '#') abort();
    length = capacity;
    zXML::EncodeStringHTML(text.c_str(), out.data(), length);
    if (out[static_cast<size_t>(capacity)] != '#') abort();
    zString encoded;
    zXML::EncodeString(text.c_str(), &encoded);
    if (measured > 0 && encoded.Length() != static_cast<unsigned>(measured)) abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    const int options = data[0] & 15;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);

    zRecord record;
    const int parsed = zXML::ParseBuffer(options, &record, text, length);

    const std::string asText(text, static_cast<size_t>(length));
    CheckEncoders(asText.c_str(), data[0] * 977u + static_cast<unsigned>(size));
    zXPath::Exact(record, asText.c_str());

    if (parsed != 0) return 0;
    if (Depth(record) > zXML::kMaxDepth) abort();

    // What was read is written as XML that reads back to the same tree. The
    // values' text may change form once (types are inferred from the text,
    // "-0." reads back as 0), so the values are not compared.
    for (int writeOptions : {3, 7, 1}) {
        const std::string first = Write(record, writeOptions);
        zRecord again;
        if (zXML::ParseBuffer(writeOptions & 3, &again, first.c_str(), static_cast<int>(first.size())) != 0)
            abort();
        if (writeOptions == 3 && Shape(again) != Shape(record)) abort();
    }

    zXML::RemoveOSSpecificAreas(record);
    zXML::StripText(record, true);
    zXML::RemoveEmptyRecords(record, true);
    zXML::StripTags(record, true);
    return 0;
}
