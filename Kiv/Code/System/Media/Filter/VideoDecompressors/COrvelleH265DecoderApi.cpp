#include "Media/Filter/VideoDecompressors/COrvelleH265DecoderApi.h"
#include "Media/Filter/VideoDecompressors/PictureRows.h"

#include "Media/CGraphicsSurface.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "codecs/uhHevc.h"

#include <climits>
#include <cstring>

namespace Orvelle::Kiv {

struct COrvelleH265DecoderApi::EntryTable {
    void (*setPictureCallBack)(void*, uhPictureCallback);
    void* (*initDecoder)(int, int, bool, bool, bool);
    void (*destroyDecoder)(void*);
    int (*decodeFrame)(void*, const uint8_t*, int, void*, void*);
    int (*flushFrame)(void*);
};

COrvelleH265DecoderApi::CH265DecoderContext::CH265DecoderContext(COrvelleH265DecoderApi* api, intptr_t cookie,
                                                                 CGraphicsSurface* surface)
    : CObject(FourCharCode("h5cx")), api(api), cookie(cookie), surface(AddReference(surface)) {}

COrvelleH265DecoderApi::CH265DecoderContext::~CH265DecoderContext() {
    ReleaseReference(surface);
}

COrvelleH265DecoderApi::COrvelleH265DecoderApi(IOrvelleDecoderConsumer* consumer)
    : CObject(FourCharCode("o265")), contexts(new CList<CH265DecoderContext>()), consumer(consumer),
      entries(new EntryTable{uhSetPictureCallBack, uhInitDecoder, uhDestroyDecoder, uhDecodeFrame,
                             uhFlushFrame}) {}

COrvelleH265DecoderApi* COrvelleH265DecoderApi::Create(IOrvelleDecoderConsumer* consumer) {
    return new COrvelleH265DecoderApi(consumer);
}

COrvelleH265DecoderApi::~COrvelleH265DecoderApi() {
    if (decoder != nullptr) entries->destroyDecoder(decoder);
    delete entries;
    contexts->Release();
}

int COrvelleH265DecoderApi::Initialize(uint32_t inputFormat, int pictureWidth, int pictureHeight,
                                       int64_t duration, void*) {
    format = inputFormat;
    width = pictureWidth;
    height = pictureHeight;
    frameDuration = duration;
    if (decoder == nullptr) {
        // Two frames decoded in parallel.
        decoder = entries->initDecoder(2, 0, true, true, gpu);
        if (decoder == nullptr) return RESULT_NOT_SUPPORTED;
        entries->setPictureCallBack(decoder, DecodeCallback);
    }
    return RESULT_OK;
}

int COrvelleH265DecoderApi::DecodeHeader(const unsigned char* bytes, int length) {
    if (decoder != nullptr && bytes != nullptr)
        entries->decodeFrame(decoder, bytes, length, nullptr, nullptr);
    return RESULT_OK;
}

int COrvelleH265DecoderApi::DecodeNalUnit(unsigned char type, const unsigned char* bytes, int length,
                                          intptr_t cookie, CGraphicsSurface* surface, void* platform) {
    if (decoder == nullptr || bytes == nullptr) return RESULT_OK;
    if (type == 32 || type == 33 || type == 34 || type == 39 || type == 40) {
        entries->decodeFrame(decoder, bytes, length, nullptr, nullptr);
    } else {
        RObject<CH265DecoderContext> context(new CH265DecoderContext(this, cookie, surface));
        {
            CObject::CAutoLock hold(contexts);
            contexts->Add(context.ObjectPointer());
        }
        entries->decodeFrame(decoder, bytes, length, context.ObjectPointer(), platform);
    }
    decoded = true;
    return RESULT_OK;
}

void COrvelleH265DecoderApi::Finish() {
    if (decoder != nullptr && decoded) entries->flushFrame(decoder);
    CObject::CAutoLock hold(contexts);
    contexts->Clear();
}

int COrvelleH265DecoderApi::Flush() {
    const int entered = Enter();
    if (entered < 0) return entered;
    Finish();
    Exit();
    return entered;
}

int COrvelleH265DecoderApi::End() {
    Finish();
    return RESULT_OK;
}

int COrvelleH265DecoderApi::PackedSize(const uhPicture& picture) {
    if (picture.bitDepth != 8 && picture.bitDepth != 10) return 0;
    if (picture.width <= 0 || picture.height <= 0 || picture.chromaWidth <= 0 || picture.chromaHeight <= 0)
        return 0;
    const int64_t size =
        int64_t(picture.width) * picture.height + 2 * int64_t(picture.chromaWidth) * picture.chromaHeight;
    return size <= INT32_MAX ? int(size) : 0;
}

void COrvelleH265DecoderApi::PackPicture(const uhPicture& picture, unsigned char* target) {
    const int widths[3] = {picture.width, picture.chromaWidth, picture.chromaWidth};
    const int heights[3] = {picture.height, picture.chromaHeight, picture.chromaHeight};
    for (int plane = 0; plane < 3; ++plane) {
        const uint8_t* row = picture.planes[plane];
        const size_t samples = size_t(widths[plane]) * size_t(heights[plane]);
        if (picture.bitDepth == 8 && picture.strides[plane] == widths[plane]) {
            // Rows without a gap between them go in one block.
            PictureRows::StreamCopy(target, row, samples);
            target += samples;
            continue;
        }
        for (int y = 0; y < heights[plane]; ++y, row += picture.strides[plane], target += widths[plane]) {
            if (picture.bitDepth == 10)
                PictureRows::NarrowTenBit(reinterpret_cast<const uint16_t*>(row), target, widths[plane]);
            else
                std::memcpy(target, row, size_t(widths[plane]));
        }
    }
}

void COrvelleH265DecoderApi::DecodeCallback(const uhPicture& picture, void* opaque, void* platformSurface) {
    auto* context = static_cast<CH265DecoderContext*>(opaque);
    if (context == nullptr) return;
    RObject<CH265DecoderContext> hold(AddReference(context));
    COrvelleH265DecoderApi* api = context->GetApi();
    {
        CObject::CAutoLock guard(api->contexts);
        for (int i = 0; i < api->contexts->GetCount(); ++i) {
            RObject<CH265DecoderContext> listed(api->contexts->Get(i));
            if (listed.ObjectPointer() == context) {
                api->contexts->Remove(i);
                break;
            }
        }
    }
    if (platformSurface != nullptr && api->gpu) {
        api->consumer->SetWorkingPlatformGraphicsSurface(platformSurface, context->GetSurface(),
                                                         context->GetCookie());
        return;
    }
    // Only 8-bit samples and 10-bit words are described; a picture of another
    // depth is not written.
    const int delivered = PackedSize(picture);
    if (delivered <= 0) return;
    // The planes go from the decoder's picture straight into the sample.
    unsigned char* target = api->consumer->GetWorkingSampleData(delivered);
    if (target == nullptr) return;
    PackPicture(picture, target);
    api->consumer->SetWorkingSample(0, delivered, 0, context->GetCookie());
}

} // namespace Orvelle::Kiv
