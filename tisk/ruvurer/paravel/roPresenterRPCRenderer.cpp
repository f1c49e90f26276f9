#include "roPresenterRPCRenderer.h"

#include "cMultipartReader.h"
#include "cMultipartRecord.h"
#include "cXMLRPC.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roBuffer2.h"
#include "roImageOperations.h"
#include "roRPC_Decoder.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zURLString.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include <algorithm>
#include <cstdio>
#include <climits>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kRGB = z4CC("rgb ");
constexpr uint32_t kBGRA = z4CC("BGRA");
constexpr int kErrNoReply = -28;

// 'rgb ' pictures are native 0xAARRGGBB words, as the render engine uploads
// them and the image operations blend them: bytes B, G, R, A here.
uint32_t decoder_colour_space(uint32_t colourSpace) {
    return colourSpace == kRGB ? kBGRA : colourSpace;
}

// The reply's attributes: on the record itself, or on its "response" element.
const zRecord& reply_fields(const zRecord& reply) {
    if (reply.ExistsName("error")) return reply;
    if (const zRecord* element = zXML::LocateTag(reply, zXML::kTagID, "response")) return *element;
    return reply;
}

} // namespace

roPresenterRPCRenderer::roPresenterRPCRenderer(const char* url, int timeout, int, const char* method,
                                               int quality)
    : fURL(url ? url : ""), fTimeOut(timeout), fImageOps(roImageOperations::Factory()),
      fMethod(method ? method : ""), fQuality(quality), fCursorBuffer(new zBuffer) {}

roPresenterRPCRenderer::~roPresenterRPCRenderer() {
    for (RPCImageBuffer* picture : fBacking)
        delete picture;
    clear_cursors();
    delete fCursorBuffer;
    delete fImageOps;
}

void roPresenterRPCRenderer::clear_cursors() {
    for (RPCImageBuffer* cursor : fCursors)
        delete cursor;
    fCursors.clear();
}

void roPresenterRPCRenderer::determine_best_jpeg_colour_space() {
    if (fColourSpace == 0) fColourSpace = kRGB;
}

int roPresenterRPCRenderer::InitResources(uint32_t) {
    determine_best_jpeg_colour_space();
    return 0;
}

void roPresenterRPCRenderer::convert_url_host_to_numeric() {
    if (fHostResolved) return;
    zString host;
    if (zURLString::Get(fURL.Str(), nullptr, &host, nullptr, nullptr, nullptr, nullptr) != 0 ||
        host.Length() == 0)
        return;
    zString numeric;
    if (zSocket::DNSLookup(host.Str(), numeric) != 0 || numeric.Length() == 0) return;
    if (!(host == numeric)) fURL.ReplaceString(host.Str(), numeric.Str());
    fHostResolved = true;
}

int roPresenterRPCRenderer::BlockingRPC_CallWithBuffers(cXMLRPC* rpc, const zRecord& params, zRecord& reply,
                                                        zBuffer* response, RPCImageData* tiles,
                                                        int* tileCount, RPCAudioData* sounds, int* soundCount,
                                                        const char* method) {
    if (!rpc || !response) return -1;
    fBodyLength = 0;
    zRecord call;
    zXMLRPC builder(call);
    builder.SetMethod(method);
    builder.AppendStructParam(params);
    int result = rpc->Request_Begin(response, call, false);
    if (result == 0 && !rpc->Request_BlockForResponse()) result = -1;
    if (result == 0)
        result = BlockingRPC_HandleResponse(rpc, reply, response, tiles, tileCount, sounds, soundCount);
    rpc->Request_End();
    return result;
}

int roPresenterRPCRenderer::BlockingRPC_HandleResponse(cXMLRPC* rpc, zRecord& reply, zBuffer* response,
                                                       RPCImageData* tiles, int* tileCount,
                                                       RPCAudioData* sounds, int* soundCount) {
    unsigned status = 0;
    zString type;
    unsigned length = 0;
    int result = rpc->Response_StatusCode(&status);
    if (result != 0) return result;
    if (status != 200) return -1;
    if ((result = rpc->Response_ContentType(type)) != 0) return result;
    if ((result = rpc->Response_ContentLength(&length)) != 0) return result;
    // Only what arrived is read: a reply cut short is parsed as far as it goes.
    length = std::min({length, rpc->Request_ContentBytesRead(), response->GetSize()});
    fBodyLength = int(length);
    return ParseResponse(type.Str(), response->GetData(), length, reply, tiles, tileCount, sounds,
                         soundCount);
}

int roPresenterRPCRenderer::ParseResponse(const char* contentType, const unsigned char* bytes,
                                          unsigned length, zRecord& reply, RPCImageData* tiles,
                                          int* tileCount, RPCAudioData* sounds, int* soundCount) {
    const char* body = reinterpret_cast<const char*>(bytes);
    int result = 0;
    const int maxTiles = tileCount ? *tileCount : 0;
    const int maxSounds = soundCount ? *soundCount : 0;
    if (tileCount) *tileCount = 0;
    if (soundCount) *soundCount = 0;

    const char* boundary = strcasestr(contentType ? contentType : "", "boundary=");
    if (!boundary) {
        if (length > 0 && (result = zXML::ParseBuffer(255, &reply, body, int(length))) != 0) return result;
        return 0;
    }
    boundary += 9;
    int boundaryLength = 0;
    while (boundary[boundaryLength] && boundary[boundaryLength] != ';' && boundary[boundaryLength] != ' ')
        ++boundaryLength;
    std::string mark(boundary, size_t(boundaryLength));
    if (mark.size() >= 2 && mark.front() == '"' && mark.back() == '"') mark = mark.substr(1, mark.size() - 2);

    zRecord headers;
    cMultipartReader reader(&headers);
    if ((result = reader.Parse_BodyOnly(body, int(length), mark.c_str(), int(mark.size()), 0)) != 0)
        return result;
    cMultipartRecord parts(&headers);
    const int sections = parts.SectionCount();
    if (sections < 1) return -1;
    cMultipartRecord::Section section;
    if (parts.GetSection(section, 0) != 0) return -1;
    const int xmlOffset = section.GetDataOffset(), xmlSize = section.GetDataSize();
    if (xmlOffset < 0 || xmlSize < 0 || int64_t(xmlOffset) + xmlSize > int64_t(length)) return -1;
    if (xmlSize > 0 && (result = zXML::ParseBuffer(255, &reply, body + xmlOffset, xmlSize)) != 0)
        return result;
    const zRecord& fields = reply_fields(reply);
    const zRect whole = fields.AsRect("rect", zRect());

    int nTiles = 0, nSounds = 0;
    for (int i = 1; i < sections; ++i) {
        if (parts.GetSection(section, i) != 0) continue;
        const int offset = section.GetDataOffset(), size = section.GetDataSize();
        // A section outside the body is no data of ours.
        if (offset < 0 || size < 0 || int64_t(offset) + size > int64_t(length)) continue;
        char key[40];
        if (section.HeaderByName("Audio-Content-ID", nullptr)) {
            if (nSounds >= maxSounds || !sounds) continue;
            RPCAudioData& sound = sounds[nSounds++];
            sound.offset = offset;
            sound.length = size;
            std::snprintf(key, sizeof key, "section_channels_%d", i);
            sound.channels = fields.AsInt32(key, 0);
            std::snprintf(key, sizeof key, "section_rate_%d", i);
            sound.sampleRate = fields.AsInt32(key, 0);
        } else {
            if (nTiles >= maxTiles || !tiles) continue;
            RPCImageData& tile = tiles[nTiles++];
            tile.offset = offset;
            tile.length = size;
            std::snprintf(key, sizeof key, "section_rect_%d", i);
            tile.rect = fields.AsRect(key, whole);
        }
    }
    if (tileCount) *tileCount = nTiles;
    if (soundCount) *soundCount = nSounds;
    return 0;
}

RPCImageBuffer* roPresenterRPCRenderer::get_backing_image_buffer(const zRecord& media) {
    const int width = media.AsInt32(kMoWidth, 0), height = media.AsInt32(kMoHeight, 0);
    ++fUseCounter;
    for (RPCImageBuffer* picture : fBacking)
        if (picture->width == width && picture->height == height) {
            picture->lastUse = fUseCounter;
            return picture;
        }
    auto* picture = new RPCImageBuffer;
    picture->width = width;
    picture->height = height;
    picture->colourSpace = fColourSpace;
    picture->rowBytes = width * moColourSpace::BitsPerPixel(int(fColourSpace)) / 8;
    picture->pixels.assign(size_t(picture->rowBytes) * size_t(height), 0);
    picture->lastUse = fUseCounter;
    fBacking.push_back(picture);
    return picture;
}

int roPresenterRPCRenderer::decode_image_list_to_buffer(roRPC_Decoder* decoder, unsigned char* pixels,
                                                        int rowBytes, int pictureWidth, int pictureHeight,
                                                        const zRect& frame, const unsigned char* body,
                                                        int bodySize, const RPCImageData* tiles, int count) {
    if (!pixels || !decoder) return -1;
    // In 64 bits: a sender's rectangles may lie anywhere an int reaches.
    const int64_t width = int64_t(frame.right) - frame.left + 1,
                  height = int64_t(frame.bottom) - frame.top + 1;
    if (width < 1 || height < 1 || width > fMaxWidth || height > fMaxHeight || width > pictureWidth ||
        height > pictureHeight)
        return -1;
    const int bytesPerPixel = moColourSpace::BitsPerPixel(int(fColourSpace)) / 8;
    for (int i = 0; i < count; ++i) {
        const zRect& tile = tiles[i].rect;
        const int64_t left = int64_t(tile.left) - frame.left, right = int64_t(tile.right) - frame.left;
        const int64_t top = int64_t(tile.top) - frame.top, bottom = int64_t(tile.bottom) - frame.top;
        if (left < 0 || top < 0 || right > width - 1 || bottom > height - 1 || right < left || bottom < top)
            continue;
        if (tiles[i].offset < 0 || tiles[i].length <= 0 ||
            int64_t(tiles[i].offset) + tiles[i].length > bodySize)
            continue;
        // The sender's JPEGs hold their rows bottom-up and the decoder
        // reverses them: the picture comes out top row first.
        unsigned char* destination =
            pixels + size_t(top) * size_t(rowBytes) + size_t(left) * size_t(bytesPerPixel);
        const int result = decoder->DecodeJPEG(
            destination, unsigned(right - left + 1), unsigned(bottom - top + 1), unsigned(rowBytes),
            decoder_colour_space(fColourSpace), body + tiles[i].offset, unsigned(tiles[i].length));
        if (result != 0) return result;
    }
    return 0;
}

RPCImageBuffer* roPresenterRPCRenderer::CursorFromReply(const zRecord& fields, const unsigned char* body,
                                                        const RPCImageData& part, uint32_t pointerID) {
    const int width = fields.AsInt32("width", 0), height = fields.AsInt32("height", 0);
    const int rowBytes = fields.AsInt32("rowbytes", 0);
    const uint32_t colourSpace = fields.AsUInt32("colorspace", 0);
    if (width <= 0 || height <= 0 || rowBytes <= 0) return nullptr;
    // The pixels must be there, and each row must hold the width in words.
    if (int64_t(rowBytes) * height > part.length || rowBytes < int64_t(width) * 4) return nullptr;
    auto* cursor = new RPCImageBuffer;
    cursor->width = width;
    cursor->height = height;
    cursor->rowBytes = rowBytes;
    cursor->colourSpace = colourSpace;
    cursor->pointerID = pointerID;
    cursor->pixels.resize(size_t(rowBytes) * size_t(height));
    const unsigned char* source = body + part.offset;
    const int words = rowBytes / 4;
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = source + size_t(height - 1 - y) * size_t(rowBytes);
        unsigned char* out = cursor->pixels.data() + size_t(y) * size_t(rowBytes);
        for (int x = 0; x < words; ++x, in += 4, out += 4) {
            if (colourSpace == kBGRA) {
                std::memcpy(out, in, 4);
            } else {
                out[0] = in[3];
                out[1] = in[2];
                out[2] = in[1];
                out[3] = in[0];
            }
        }
    }
    return cursor;
}

RPCImageBuffer* roPresenterRPCRenderer::find_or_request_mouse_data(cXMLRPC* rpc, uint32_t pointerID) {
    for (RPCImageBuffer* cursor : fCursors)
        if (cursor->pointerID == pointerID) return cursor;
    zRecord params, reply;
    params.SetInt32("mouse_id", int(pointerID));
    RPCImageData parts[3];
    int count = 3, sounds = 0;
    if (BlockingRPC_CallWithBuffers(rpc, params, reply, fCursorBuffer, parts, &count, nullptr, &sounds,
                                    "SnapshotMouse") != 0 ||
        count < 1)
        return nullptr;
    RPCImageBuffer* cursor =
        CursorFromReply(reply_fields(reply), fCursorBuffer->GetData(), parts[0], pointerID);
    if (!cursor) return nullptr;
    fCursors.push_back(cursor);
    return cursor;
}

void roPresenterRPCRenderer::draw_mouse_into_buffer(const RPCImageBuffer& cursor, int x, int y,
                                                    unsigned char* pixels, int rowBytes, int frameWidth,
                                                    int frameHeight) {
    if (!pixels || x < 0 || y < 0 || cursor.width + x >= frameWidth || y >= frameHeight) return;
    const zRect source(0, 0, cursor.width - 1, cursor.height - 1);
    // The picture is bottom-up: the cursor's top row goes to row y, its
    // bottom row below it, kept inside the frame.
    int bottom = y - (cursor.height - 1);
    if (bottom < 0) bottom = 0;
    const int rows = y - bottom + 1;
    const zRect src(0, cursor.height - rows, cursor.width - 1, cursor.height - 1);
    const zRect placed(x, bottom, x + cursor.width - 1, y);
    (void)source;
    if (moColourSpace::BitsPerPixel(int(fColourSpace)) == 16)
        fImageOps->SimpleBlit_ARGB_on_YUV422(cursor.pixels.data(), cursor.rowBytes, cursor.width, rows, src,
                                             pixels, rowBytes, frameWidth, frameHeight, placed);
    else
        fImageOps->SimpleBlit(cursor.pixels.data(), cursor.rowBytes, cursor.width, cursor.height, src, pixels,
                              rowBytes, frameWidth, frameHeight, placed);
}

int roPresenterRPCRenderer::RPC_Tick(cXMLRPC* rpc, zBuffer* response, roRPC_Decoder* decoder,
                                     roBuffer2* video, roBuffer2* sound, int* width, int* height, long long,
                                     long long, long long* timeStamp, const char* method) {
    static const char* const kQualities[] = {"low", "normal", "high"};
    if (sound) sound->SetInt32("audioFrameSize", 0);
    zRecord params, reply;
    params.SetCString("quality", fQuality >= 0 && fQuality <= 2 ? kQualities[fQuality] : "normal");
    const int asked = fSequenceID;
    params.SetInt32("sequence_id", asked);
    const char* name = method && *method ? method : fMethod.Str();

    RPCImageData tiles[kMaxTiles];
    RPCAudioData sounds[kMaxSounds];
    int tileCount = kMaxTiles, soundCount = kMaxSounds;
    if (BlockingRPC_CallWithBuffers(rpc, params, reply, response, tiles, &tileCount, sounds, &soundCount,
                                    name) != 0)
        return 0;
    const zRecord& fields = reply_fields(reply);
    if (fields.AsInt32("error", kErrNoReply) != 0) return 0;

    if (timeStamp) *timeStamp = fields.AsInt64(soundCount > 0 ? "audiotimestamp" : "timestamp", 0);
    const zRect frame = fields.AsRect("rect", zRect());
    fSequenceID = fields.AsInt32("next_sequence_id", 0);
    const bool hasMouse = fields.ExistsName("mouse_location");
    const zPoint mouse = fields.AsPoint("mouse_location", zPoint());
    const uint32_t mouseID = fields.AsUInt32("mouse_id", 0);
    const bool muted = fields.AsBool("muted", false);
    const uint32_t instance = fields.AsUInt32("instance", 0);
    if (instance != 0 && instance != fInstance) {
        fInstance = instance;
        clear_cursors();
    }

    // A rectangle no int can measure is no frame: it reads as empty.
    const int64_t wideWidth = int64_t(frame.right) - frame.left + 1,
                  wideHeight = int64_t(frame.bottom) - frame.top + 1;
    const int frameWidth = wideWidth > 0 && wideWidth <= INT_MAX ? int(wideWidth) : 0;
    const int frameHeight = wideHeight > 0 && wideHeight <= INT_MAX ? int(wideHeight) : 0;
    if (width) *width = frameWidth;
    if (height) *height = frameHeight;
    const unsigned char* body = response->GetData();
    const int bodySize = fBodyLength;

    auto hand_over_sound = [&] {
        if (!sound || soundCount != 1 || sounds[0].length <= 0 || !sound->GetStorage()) return;
        const int bytes = std::min(sounds[0].length, sound->StorageSize());
        std::memcpy(sound->GetStorage(), body + sounds[0].offset, size_t(bytes));
        sound->SetInt32("audioFrameSize", bytes);
        sound->SetInt32("audioChannels", sounds[0].channels);
        sound->SetInt32("audioSampleRate", sounds[0].sampleRate);
    };

    if (video && (video->AsInt32(kMoWidth, 0) != frameWidth || video->AsInt32(kMoHeight, 0) != frameHeight)) {
        // The tiles of this reply are not drawn: the next call asks again from
        // where this one did, or a screen that stays still would never come.
        fSequenceID = asked;
        hand_over_sound();
        return -1;
    }
    if (frameWidth < 1 || frameHeight < 1 || frameWidth > fMaxWidth || frameHeight > fMaxHeight) {
        hand_over_sound();
        return 0;
    }
    zRecord media;
    media.SetInt32(z4CC("type"), int(kMoVideo));
    media.SetInt32(kMoWidth, frameWidth);
    media.SetInt32(kMoHeight, frameHeight);
    media.SetInt32(kMoColourSpace, int(fColourSpace));
    media.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(frameWidth, int(fColourSpace), false));
    RPCImageBuffer* picture = get_backing_image_buffer(media);
    decode_image_list_to_buffer(decoder, picture->pixels.data(), picture->rowBytes, picture->width,
                                picture->height, frame, body, bodySize, tiles, tileCount);
    hand_over_sound();

    if (video && video->GetStorage()) {
        unsigned char* destination = video->GetStorage();
        const int destinationRowBytes = video->AsInt32(kMoBytesPerRow, 0);
        const int bytesPerPixel = moColourSpace::BitsPerPixel(int(fColourSpace)) / 8;
        if (int64_t(destinationRowBytes) * frameHeight > video->StorageSize() ||
            destinationRowBytes < frameWidth * bytesPerPixel)
            return 0;
        if (muted) {
            std::memset(destination, 127, size_t(frameHeight) * size_t(destinationRowBytes));
            return 0;
        }
        // Turned over: the video buffer is bottom-up, as the pointer's place is.
        // The whole picture goes in, not only this tick's tiles: the caller's
        // buffer is a new one every tick (the plug-in buffer group keeps no
        // pool) and is handed on, so it never holds an earlier frame.
        fImageOps->CopyBuffer(picture->pixels.data(), picture->rowBytes, frameWidth, frameHeight,
                              bytesPerPixel, destination, destinationRowBytes, true);
        if (hasMouse && mouseID > 0 && mouse.x >= frame.left && mouse.x <= frame.right &&
            mouse.y >= frame.top && mouse.y <= frame.bottom) {
            RPCImageBuffer* cursor = find_or_request_mouse_data(rpc, mouseID);
            if (cursor && int64_t(mouse.x) + cursor->width - 1 <= frame.right &&
                int64_t(mouse.y) + cursor->height - 1 <= frame.bottom)
                draw_mouse_into_buffer(*cursor, mouse.x - frame.left, frame.bottom - mouse.y, destination,
                                       destinationRowBytes, frameWidth, frameHeight);
        }
    }
    return 0;
}
