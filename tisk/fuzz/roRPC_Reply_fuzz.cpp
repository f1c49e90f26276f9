// Any bytes as a reply of the companion screen sender: the first line is the
// reply's content type, the rest its body. Every picture part found must lie
// inside the body, a cursor must hold its rows, the fields the renderer reads
// must read without harm, and the tiles must be placed inside the frame's
// picture.
#include "roRPC_Decoder.h"
#include "roRPC_Renderer.h"
#include "roRPC_Reply.h"

#include "moColourSpace.h"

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

// Fills each tile it is given, after checking that the tile's rows lie
// inside the picture being drawn.
class TileChecker : public roRPC_Decoder {
public:
    unsigned char* begin = nullptr;
    size_t size = 0;
    unsigned bytesPerPixel = 4;

    int DecodeJPEG(void* destination, unsigned width, unsigned height, unsigned rowBytes, unsigned,
                   const void* jpeg, unsigned length) override {
        if (!jpeg || width == 0 || height == 0) abort();
        (void)length;
        auto* first = static_cast<unsigned char*>(destination);
        const uint64_t extent = uint64_t(height - 1) * rowBytes + uint64_t(width) * bytesPerPixel;
        if (first < begin || uint64_t(first - begin) + extent > size) abort();
        for (unsigned y = 0; y < height; ++y)
            std::memset(first + size_t(y) * rowBytes, 0x5A, size_t(width) * bytesPerPixel);
        return 0;
    }
};

// The frame's picture as the renderer holds it, with the tiles drawn in.
void DrawTiles(const zRecord& fields, const std::vector<unsigned char>& body, const roRPC_Reply::Part* parts,
               int count, uint32_t colour) {
    const zRect frame = fields.AsRect("rect", zRect());
    const int64_t width = int64_t(frame.right) + 1 - frame.left,
                  height = int64_t(frame.bottom) + 1 - frame.top;
    if (width < 2 || height < 2 || width > roRPC_Renderer::kMaxSide || height > roRPC_Renderer::kMaxSide)
        return;
    roRPC_Reply::Picture picture;
    picture.width = int(width);
    picture.height = int(height);
    picture.colour = colour;
    picture.rowBytes = int(width * moColourSpace::BitsPerPixel(int(colour)) / 8);
    picture.pixels.resize(size_t(picture.rowBytes) * size_t(height));
    TileChecker decoder;
    decoder.begin = picture.pixels.data();
    decoder.size = picture.pixels.size();
    decoder.bytesPerPixel = unsigned(moColourSpace::BitsPerPixel(int(colour)) / 8);
    roRPC_Renderer::decode_image_list_to_buffer(decoder, &picture, frame, body.data(), unsigned(body.size()),
                                                parts, count);
}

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
    DrawTiles(fields, body, parts, count, z4CC("rgb "));

    if (count < 1) return 0;
    std::unique_ptr<roRPC_Reply::Picture> cursor(roRPC_Reply::Cursor(fields, body.data(), parts[0], 1));
    if (!cursor) return 0;
    if (cursor->width <= 0 || cursor->height <= 0 || int64_t(cursor->width) * 4 > cursor->rowBytes) abort();
    if (cursor->pixels.size() != size_t(cursor->rowBytes) * size_t(cursor->height)) abort();
    if (int64_t(cursor->pixels.size()) > roRPC_Reply::kMaxCursorBytes) abort();
    return 0;
}
