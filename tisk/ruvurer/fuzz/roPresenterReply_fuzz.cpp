// Any bytes as a reply of the companion screen sender to the presenter
// renderer: the first line is the reply's content type, the rest its body.
// Every picture and sound part found must lie inside the body, a cursor must
// hold its rows, and the tiles must be placed inside the frame's picture.
#include "roPresenterRPCRenderer.h"
#include "roRPC_Decoder.h"

#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fills each tile it is given, after checking that the tile's rows lie
// inside the picture being drawn.
class TileChecker : public roRPC_Decoder {
public:
    unsigned char* begin = nullptr;
    size_t size = 0;
    unsigned bytesPerPixel = 4;

    int DecodeJPEG(void* destination, unsigned width, unsigned height, unsigned rowBytes, unsigned,
                   const void* jpeg, unsigned length) override {
        if (!jpeg || length == 0 || width == 0 || height == 0) abort();
        auto* first = static_cast<unsigned char*>(destination);
        const uint64_t extent = uint64_t(height - 1) * rowBytes + uint64_t(width) * bytesPerPixel;
        if (first < begin || uint64_t(first - begin) + extent > size) abort();
        for (unsigned y = 0; y < height; ++y)
            std::memset(first + size_t(y) * rowBytes, 0x5A, size_t(width) * bytesPerPixel);
        return 0;
    }
};

roPresenterRPCRenderer* gRenderer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    gRenderer = new roPresenterRPCRenderer("http://127.0.0.1:9/");
    gRenderer->InitResources(0);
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

    zRecord reply;
    RPCImageData tiles[roPresenterRPCRenderer::kMaxTiles];
    RPCAudioData sounds[roPresenterRPCRenderer::kMaxSounds];
    int tileCount = roPresenterRPCRenderer::kMaxTiles, soundCount = roPresenterRPCRenderer::kMaxSounds;
    if (roPresenterRPCRenderer::ParseResponse(type.c_str(), body.data(), length, reply, tiles, &tileCount,
                                              sounds, &soundCount) != 0)
        return 0;
    if (tileCount < 0 || tileCount > roPresenterRPCRenderer::kMaxTiles || soundCount < 0 ||
        soundCount > roPresenterRPCRenderer::kMaxSounds)
        abort();
    for (int i = 0; i < tileCount; ++i)
        if (tiles[i].offset < 0 || tiles[i].length < 0 || int64_t(tiles[i].offset) + tiles[i].length > length)
            abort();
    for (int i = 0; i < soundCount; ++i)
        if (sounds[i].offset < 0 || sounds[i].length < 0 ||
            int64_t(sounds[i].offset) + sounds[i].length > length)
            abort();

    const zRecord* fields = &reply;
    if (!reply.ExistsName("error"))
        if (const zRecord* element = zXML::LocateTag(reply, zXML::kTagID, "response")) fields = element;

    if (tileCount > 0) {
        std::unique_ptr<RPCImageBuffer> cursor(
            roPresenterRPCRenderer::CursorFromReply(*fields, body.data(), tiles[0], 1));
        if (cursor &&
            (cursor->width <= 0 || cursor->height <= 0 || int64_t(cursor->width) * 4 > cursor->rowBytes ||
             cursor->pixels.size() != size_t(cursor->rowBytes) * size_t(cursor->height)))
            abort();
    }

    // The frame's picture as the renderer keeps it, with the tiles drawn in.
    const zRect frame = fields->AsRect("rect", zRect());
    const int64_t width = int64_t(frame.right) - frame.left + 1,
                  height = int64_t(frame.bottom) - frame.top + 1;
    if (width < 1 || height < 1 || width > 2048 || height > 2048) return 0;
    zRecord media;
    media.SetInt32(kMoWidth, int(width));
    media.SetInt32(kMoHeight, int(height));
    RPCImageBuffer* picture = gRenderer->get_backing_image_buffer(media);
    TileChecker decoder;
    decoder.begin = picture->pixels.data();
    decoder.size = picture->pixels.size();
    decoder.bytesPerPixel = unsigned(moColourSpace::BitsPerPixel(int(gRenderer->ColourSpace())) / 8);
    gRenderer->decode_image_list_to_buffer(&decoder, picture->pixels.data(), picture->rowBytes,
                                           picture->width, picture->height, frame, body.data(), int(length),
                                           tiles, tileCount);
    return 0;
}
