// The receiver's client of a companion sender's snapshot service: asks for
// the regions that changed, patches their JPEG tiles into a full-size picture
// of its own, and hands the picture, the pointer, the sound and the sender's
// time stamp to the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "zRect.h"
#include "zString.h"

class cXMLRPC;
class roBuffer2;
class roImageOperations;
class roRPC_Decoder;
class zBuffer;
class zRecord;

struct RPCImageBuffer {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    uint32_t colourSpace = 0;
    int lastUse = 0;
    uint32_t pointerID = 0;
};

struct RPCImageData {
    int32_t offset = 0;
    int32_t length = 0;
    zRect rect;
};

struct RPCAudioData {
    int32_t offset = 0;
    int32_t length = 0;
    int32_t channels = 0;
    int32_t sampleRate = 0;
};

class roPresenterRPCRenderer {
public:
    static constexpr int kMaxTiles = 128;
    static constexpr int kMaxSounds = 1;
    static constexpr int kPort = 7272;

    roPresenterRPCRenderer(const char* url, int timeout = 10, int unused = 30, const char* method = nullptr,
                           int quality = 1);
    ~roPresenterRPCRenderer();

    int InitResources(uint32_t colourSpace);
    void convert_url_host_to_numeric();

    int RPC_Tick(cXMLRPC* rpc, zBuffer* response, roRPC_Decoder* decoder, roBuffer2* video, roBuffer2* sound,
                 int* width, int* height, long long, long long, long long* timeStamp, const char* method);

    int BlockingRPC_CallWithBuffers(cXMLRPC* rpc, const zRecord& params, zRecord& reply, zBuffer* response,
                                    RPCImageData* tiles, int* tileCount, RPCAudioData* sounds,
                                    int* soundCount, const char* method);
    int BlockingRPC_HandleResponse(cXMLRPC* rpc, zRecord& reply, zBuffer* response, RPCImageData* tiles,
                                   int* tileCount, RPCAudioData* sounds, int* soundCount);

    // A reply's body of that content type: its XML into reply, and up to
    // *tileCount pictures and *soundCount sounds of its later sections, each
    // inside the body. 0, or the failure's code.
    static int ParseResponse(const char* contentType, const unsigned char* body, unsigned length,
                             zRecord& reply, RPCImageData* tiles, int* tileCount, RPCAudioData* sounds,
                             int* soundCount);
    // The cursor of a "SnapshotMouse" reply's fields and its first picture
    // part (a new picture for the caller), or null when they describe none.
    static RPCImageBuffer* CursorFromReply(const zRecord& fields, const unsigned char* body,
                                           const RPCImageData& part, uint32_t pointerID);
    RPCImageBuffer* get_backing_image_buffer(const zRecord& media);
    int decode_image_list_to_buffer(roRPC_Decoder* decoder, unsigned char* pixels, int rowBytes,
                                    int pictureWidth, int pictureHeight, const zRect& frame,
                                    const unsigned char* body, int bodySize, const RPCImageData* tiles,
                                    int count);
    RPCImageBuffer* find_or_request_mouse_data(cXMLRPC* rpc, uint32_t pointerID);
    void draw_mouse_into_buffer(const RPCImageBuffer& cursor, int x, int y, unsigned char* pixels,
                                int rowBytes, int frameWidth, int frameHeight);

    const char* URL() const { return fURL.Str(); }
    int TimeOut() const { return fTimeOut; }
    uint32_t ColourSpace() const { return fColourSpace; }
    int SequenceID() const { return fSequenceID; }
    uint32_t Instance() const { return fInstance; }
    void SetQuality(int quality) { fQuality = quality; }
    size_t CursorCount() const { return fCursors.size(); }
    size_t BackingCount() const { return fBacking.size(); }

    roPresenterRPCRenderer(const roPresenterRPCRenderer&) = delete;
    roPresenterRPCRenderer& operator=(const roPresenterRPCRenderer&) = delete;

private:
    void determine_best_jpeg_colour_space();
    void clear_cursors();

    uint32_t fColourSpace = 0;
    zString fURL;
    int fTimeOut = 10;
    roImageOperations* fImageOps = nullptr;
    int fSequenceID = 0;
    zString fMethod;
    int fQuality = 1;
    int fUseCounter = 0;
    std::vector<RPCImageBuffer*> fBacking;
    zBuffer* fCursorBuffer = nullptr;
    std::vector<RPCImageBuffer*> fCursors;
    uint32_t fInstance = 0;
    bool fHostResolved = false;
    int fMaxWidth = 2048;
    int fMaxHeight = 2048;
    int fBodyLength = 0; // bytes of the last reply that arrived
};
