// Any bytes as a reply of the companion screen sender: the first line is the
// reply's content type, the rest its body. Every picture part found must lie
// inside the body, a cursor must hold its rows, and the fields the renderer
// reads must read without harm.
#include "roRPC_Reply.h"

#include "zBoot.h"
#include "zRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxTiles = 128;

// Every field the renderer reads from a frame's reply.
void ReadFrameFields(const zRecord& fields) {
    const zRect frame = fields.AsRect("rect", zRect());
    const zPoint mouse = fields.AsPoint("mouse_location", zPoint());
    volatile int64_t sink = int64_t(frame.right) - frame.left + frame.bottom - frame.top + mouse.x + mouse.y;
    sink = sink + fields.AsInt32("next_sequence_id", 0) + fields.AsUInt32("instance", 0) +
           fields.AsInt32("mouse_id", 0) + fields.AsInt32("error", -28) + fields.AsBool("muted", false);
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    if (!newline) return 0;
    const std::string type(reinterpret_cast<const char*>(data), size_t(newline - data));
    // The body in a block of its own, so that a read past it is seen.
    const std::vector<unsigned char> body(newline + 1, data + size);
    const unsigned length = unsigned(body.size());

    zRecord fields;
    roRPC_Reply::Part parts[kMaxTiles];
    int count = kMaxTiles;
    const int result = roRPC_Reply::Parse(type.c_str(), body.data(), length, fields, parts, &count);
    if (result != 0) {
        if (count != 0) abort();
        return 0;
    }
    if (count < 0 || count > kMaxTiles) abort();
    for (int i = 0; i < count; ++i)
        if (uint64_t(parts[i].offset) + parts[i].length > length) abort();
    ReadFrameFields(fields);

    if (count < 1) return 0;
    std::unique_ptr<roRPC_Reply::Picture> cursor(roRPC_Reply::Cursor(fields, body.data(), parts[0], 1));
    if (!cursor) return 0;
    if (cursor->width <= 0 || cursor->height <= 0 || int64_t(cursor->width) * 4 > cursor->rowBytes) abort();
    if (cursor->pixels.size() != size_t(cursor->rowBytes) * size_t(cursor->height)) abort();
    if (int64_t(cursor->pixels.size()) > roRPC_Reply::kMaxCursorBytes) abort();
    return 0;
}
