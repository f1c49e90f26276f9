#pragma once

#include "CList.h"
#include "CObject.h"

#include <cstdint>

struct uhPicture;

namespace Orvelle::Kiv {

class CGraphicsSurface;

// Receives the pictures of the H.265 decoder binding.
class IOrvelleDecoderConsumer {
public:
    virtual ~IOrvelleDecoderConsumer() = default;
    // Room for one picture of size bytes, or null when there is none.
    virtual unsigned char* GetWorkingSampleData(int size) = 0;
    virtual int GetVideoPropertiesProperty(const char* key, int length, unsigned char* value) = 0;
    // Completes the picture written into the working buffer.
    virtual int SetWorkingSample(int, int size, int, intptr_t cookie) = 0;
    virtual int SetDecoderSpecificInfo(unsigned char* bytes, int length) = 0;
    // A picture that already lies on a graphics surface.
    virtual int SetWorkingPlatformGraphicsSurface(void* platformSurface, CGraphicsSurface* surface,
                                                  intptr_t cookie) = 0;
};

// The binding to the H.265 decoder: NAL units in with a context per picture,
// decoded pictures out to the consumer in display order.
class COrvelleH265DecoderApi : public CObject {
public:
    // What travels with the NAL units of one input sample.
    class CH265DecoderContext : public CObject {
    public:
        CH265DecoderContext(COrvelleH265DecoderApi* api, intptr_t cookie, CGraphicsSurface* surface);
        ~CH265DecoderContext() override;

        COrvelleH265DecoderApi* GetApi() const { return api; }
        intptr_t GetCookie() const { return cookie; }
        // Borrowed; may be null.
        CGraphicsSurface* GetSurface() const { return surface; }

    private:
        COrvelleH265DecoderApi* api;
        intptr_t cookie;
        CGraphicsSurface* surface;
    };

    static COrvelleH265DecoderApi* Create(IOrvelleDecoderConsumer* consumer);
    ~COrvelleH265DecoderApi() override;

    // Creates the decoder on the first call; later calls only keep the values.
    int Initialize(uint32_t format, int width, int height, int64_t frameDuration, void* platform);
    int DecodeHeader(const unsigned char* bytes, int length);
    int DecodeNalUnit(unsigned char type, const unsigned char* bytes, int length, intptr_t cookie,
                      CGraphicsSurface* surface, void* platform);
    // Delivers every buffered picture, then forgets the contexts.
    int Flush();
    int End();
    int GetSampleSize() const { return width * height * 3 / 2; }
    bool IsGPUDecoder() const { return gpu; }
    bool HasDecoder() const { return decoder != nullptr; }
    // Contexts handed to the decoder whose picture has not come back.
    int GetPendingContextCount() const { return contexts->GetCount(); }

    // The bytes of a picture as the consumer gets it: 8-bit planes Y, Cb, Cr
    // one after another, 10-bit words narrowed; 0 for another depth.
    static int PackedSize(const uhPicture& picture);
    // Writes PackedSize(picture) bytes to target.
    static void PackPicture(const uhPicture& picture, unsigned char* target);

private:
    struct EntryTable;

    explicit COrvelleH265DecoderApi(IOrvelleDecoderConsumer* consumer);
    void Finish();
    static void DecodeCallback(const uhPicture& picture, void* context, void* platformSurface);

    CList<CH265DecoderContext>* contexts;
    IOrvelleDecoderConsumer* consumer;
    uint32_t format = 0;
    void* decoder = nullptr;
    int width = 0;
    int height = 0;
    int64_t frameDuration = 0;
    bool decoded = false;
    bool gpu = false;
    EntryTable* entries;
};

} // namespace Orvelle::Kiv
