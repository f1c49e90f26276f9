#include "roRPC_Reply.h"

#include "cMultipartReader.h"
#include "cMultipartRecord.h"
#include "zRecord.h"
#include "zXML.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr uint32_t kCursorBGRA = z4CC("bgra");

// The reply's fields: on the record itself, or on its "response" element.
const zRecord& reply_fields(const zRecord& reply) {
    if (reply.ExistsName("error")) return reply;
    if (const zRecord* element = zXML::LocateTag(reply, zXML::kTagID, "response")) return *element;
    return reply;
}

} // namespace

int roRPC_Reply::Parse(const char* contentType, const unsigned char* bytes, unsigned length, zRecord& fields,
                       Part* parts, int* count) {
    const int maximum = count ? *count : 0;
    if (count) *count = 0;
    const char* body = reinterpret_cast<const char*>(bytes);
    int result = 0;
    zRecord parsed;
    const char* boundary = strcasestr(contentType ? contentType : "", "boundary=");
    if (!boundary) {
        if (length > 0 && (result = zXML::ParseBuffer(255, &parsed, body, int(length))) != 0) return result;
        fields.Copy(reply_fields(parsed), true, false);
        return 0;
    }
    boundary += 9;
    std::string mark(boundary, std::strcspn(boundary, "; \t"));
    if (mark.size() >= 2 && mark.front() == '"' && mark.back() == '"') mark = mark.substr(1, mark.size() - 2);
    if (mark.empty()) return -1;

    zRecord headers;
    cMultipartReader reader(&headers);
    if ((result = reader.Parse_BodyOnly(body, int(length), mark.c_str(), int(mark.size()), 0)) != 0)
        return result;
    cMultipartRecord sections(&headers);
    const int sectionCount = sections.SectionCount();
    if (sectionCount < 1) return -1;
    cMultipartRecord::Section section;
    if (sections.GetSection(section, 0) != 0) return -1;
    const int xmlOffset = section.GetDataOffset(), xmlSize = section.GetDataSize();
    if (xmlOffset < 0 || xmlSize < 0 || int64_t(xmlOffset) + xmlSize > int64_t(length)) return -1;
    if (xmlSize > 0 && (result = zXML::ParseBuffer(255, &parsed, body + xmlOffset, xmlSize)) != 0)
        return result;
    fields.Copy(reply_fields(parsed), true, false);
    const zRect whole = fields.AsRect("rect", zRect());
    const int n = std::min(maximum, sectionCount - 1);
    for (int i = 1; i <= n; ++i) {
        if (sections.GetSection(section, i) != 0) return -1;
        const int offset = section.GetDataOffset(), size = section.GetDataSize();
        if (offset < 0 || size < 0 || int64_t(offset) + size > int64_t(length)) return -1;
        char key[32];
        std::snprintf(key, sizeof key, "section_rect_%d", i);
        parts[i - 1].offset = uint32_t(offset);
        parts[i - 1].length = uint32_t(size);
        parts[i - 1].rect = fields.AsRect(key, whole);
    }
    if (count) *count = std::max(n, 0);
    return 0;
}

roRPC_Reply::Picture* roRPC_Reply::Cursor(const zRecord& fields, const unsigned char* body, const Part& shape,
                                          int mouseID) {
    const int width = fields.AsInt32("width", 0), height = fields.AsInt32("height", 0);
    const int rowBytes = fields.AsInt32("rowbytes", 0);
    const uint32_t colour = uint32_t(fields.AsInt32("colorspace", 0));
    if (width <= 0 || height <= 0 || rowBytes <= 0) return nullptr;
    // Every row must hold its pixels, and no sender has a cursor this large.
    if (int64_t(width) * 4 > rowBytes || int64_t(rowBytes) * height > kMaxCursorBytes) return nullptr;
    auto* cursor = new Picture;
    cursor->width = width;
    cursor->height = height;
    cursor->rowBytes = rowBytes;
    cursor->colour = colour;
    cursor->mouseID = mouseID;
    cursor->pixels.assign(size_t(rowBytes) * size_t(height), 0);
    const size_t bytes = std::min<size_t>(shape.length, cursor->pixels.size());
    const unsigned char* source = body + shape.offset;
    if (colour == kCursorBGRA) {
        std::memcpy(cursor->pixels.data(), source, bytes);
    } else {
        unsigned char* out = cursor->pixels.data();
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            out[i] = source[i + 3];
            out[i + 1] = source[i + 2];
            out[i + 2] = source[i + 1];
            out[i + 3] = source[i];
        }
    }
    return cursor;
}
