#pragma once

#include "Media/Filter/VideoDecompressors/COrvelleH265DecoderApi.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CLockedDataReference;
class CVideoProperties;

// H.265 access units into planar 8-bit YUV pictures, in display order.
class CH265Decompressor : public CVideoDecompressor, public IOrvelleDecoderConsumer {
public:
    static constexpr uint32_t ComponentID = FourCharCode("O265");
    static constexpr const char* ComponentName = "Orvelle H.265";

    CH265Decompressor();
    ~CH265Decompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CreateOutputProperties(unsigned int format, CVideoProperties*& out) const override;
    void Flush() override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CoreWriteSample(CVideoSample* sample) override;
    void Drain() override;

    unsigned char* GetWorkingSampleData(int size) override;
    int GetVideoPropertiesProperty(const char* key, int length, unsigned char* value) override;
    int SetWorkingSample(int, int size, int, intptr_t cookie) override;
    int SetDecoderSpecificInfo(unsigned char* bytes, int length) override;
    int SetWorkingPlatformGraphicsSurface(void* platformSurface, CGraphicsSurface* surface,
                                          intptr_t cookie) override;

    // Borrowed, for inspection.
    COrvelleH265DecoderApi* GetApi() const { return api; }

private:
    void ReleaseWorking();

    COrvelleH265DecoderApi* api;
    CVideoSample* workingSample = nullptr;
    CLockedDataReference* workingLock = nullptr;
    RObject<CVideoProperties> surfaceProperties;
};

} // namespace Orvelle::Kiv
