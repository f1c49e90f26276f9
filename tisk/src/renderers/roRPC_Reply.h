#pragma once

#include "zRect.h"

#include <cstdint>
#include <vector>

class zRecord;

// The companion screen sender's replies as its receiving renderer reads
// them: a bare XML body, or a multipart body whose first section holds the
// XML and whose later sections hold pictures. Only bytes, no connection.
class roRPC_Reply {
public:
    // A cursor picture larger than this is no cursor of any screen.
    static constexpr long long kMaxCursorBytes = 16 << 20;

    // One picture part of a reply: where it lies in the body and where it belongs.
    struct Part {
        uint32_t offset = 0;
        uint32_t length = 0;
        zRect rect;
    };
    // One picture held by the renderer: a backing picture or a cursor.
    struct Picture {
        std::vector<unsigned char> pixels;
        int width = 0;
        int height = 0;
        int rowBytes = 0;
        uint32_t colour = 0;
        int lastUse = 0;
        int mouseID = 0;
    };

    // The body's fields (of its "response" element when there is one) and up
    // to *count picture parts, each inside the body, placed at its
    // "section_rect_<n>" or else at the whole "rect". 0, or the failure's code.
    static int Parse(const char* contentType, const unsigned char* body, unsigned length, zRecord& fields,
                     Part* parts, int* count);
    // The cursor of a "SnapshotMouse" reply's fields and its first picture
    // part (a new picture for the caller), or null when they describe none.
    static Picture* Cursor(const zRecord& fields, const unsigned char* body, const Part& shape, int mouseID);
};
