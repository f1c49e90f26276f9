#pragma once

#include "Media/Filter/VideoCompressors/CVideoCompressor.h"

#include <atomic>
#include <cstdint>

struct vtCompressionSession;

namespace Orvelle::Kiv {

class CVideoToolboxCompressor;

// Owns the system's compression session of one run.
class CVideoToolboxCompressorSoftwareAPI : public CObject {
public:
    explicit CVideoToolboxCompressorSoftwareAPI(CVideoToolboxCompressor* compressor);
    ~CVideoToolboxCompressorSoftwareAPI() override;

    // RESULT_ERROR without the system's encoder, for codec type 0 or a refused session.
    virtual int Begin(unsigned int codecType, int width, int height, CByteArray* decoderSpecificInfo);
    virtual int End();
    // RESULT_NULL_POINTER without session or sample; -19808 for a picture of
    // another size than the input's; RESULT_ERROR when the session refuses it.
    virtual int CompressFrame(CVideoSample* sample, int token);
    virtual int FlushFrames();

    bool UsesPixelTransfer() const { return pixelTransfer; }

private:
    CVideoToolboxCompressor* compressor; // not owned
    vtCompressionSession* session = nullptr;
    bool pixelTransfer = false;
};

// Codes uncompressed frames as ProRes in the system's compression session.
class CVideoToolboxCompressor : public CVideoCompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("vtbx");
    static constexpr const char* ComponentName = "VideoToolbox";
    static constexpr int RESULT_BAD_FRAME_SIZE = -19808;
    static constexpr int RESULT_CALLBACK_FAILED = -19809;

    CVideoToolboxCompressor();
    ~CVideoToolboxCompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreBegin() override;
    int CoreEnd() override;
    // Hands the frame to the session; -19809 once for each failed call-back since the last call.
    int CoreWriteSample(CVideoSample* sample) override;
    void Drain() override;
    void Flush() override;

    // The session's output call-back.
    void BufferReceived(int status, int token, const unsigned char* data, size_t length);
    // Whether 'BGRA' frames are converted to 32-bit ARGB before coding (older systems).
    bool UsesPixelTransfer() const { return binding != nullptr && binding->UsesPixelTransfer(); }

private:
    int Begin_Software();

    CVideoToolboxCompressorSoftwareAPI* binding = nullptr;
    std::atomic<int> errorCount{0};
};

} // namespace Orvelle::Kiv
