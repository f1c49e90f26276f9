#pragma once

#include "CGenericQueue.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"

#include <cstdint>
#include <vector>

struct mcStream;
struct mcFrameDescriptor;

namespace Orvelle::Kiv {

// Owns one H.264 stream object of the codec framework.
class CMainConceptH264DecoderApi : public CObject {
public:
    // Null when the framework is absent or gives no stream object.
    static CMainConceptH264DecoderApi* Create();
    ~CMainConceptH264DecoderApi() override;

    // Forgets held pictures and state; the framework's status.
    int Reset();
    // The picture layout of the output format ('UYVY', 'YV12', 'YV16', 'v210').
    void Initialize(unsigned int format, int width, int height);
    // Fetches the ready picture into buffer, whose first plane has rowBytes per row.
    int GetPic(unsigned char* buffer, int rowBytes);
    size_t CopyBytes(const unsigned char* bytes, size_t count);
    unsigned AuxInfo(unsigned offset, unsigned id, void* data, size_t size);
    unsigned int GetFormat() const { return format; }
    const mcFrameDescriptor& GetDescriptor() const { return *descriptor; }

    // Takes the stream object; Create makes it.
    explicit CMainConceptH264DecoderApi(mcStream* stream);

private:
    mcStream* stream;
    mcFrameDescriptor* descriptor;
    unsigned int format = 0;
};

// Owns one MPEG-4 Part 2 video stream object of the codec framework.
class CMainConceptMpeg4Part2DecoderApi : public CObject {
public:
    static CMainConceptMpeg4Part2DecoderApi* Create();
    ~CMainConceptMpeg4Part2DecoderApi() override;

    void Initialize(unsigned int format, int width, int height);
    int GetPic(unsigned char* buffer);
    int GetSampleSize() const;
    size_t CopyBytes(const unsigned char* bytes, size_t count);
    unsigned AuxInfo(unsigned offset, unsigned id, void* data, size_t size);

    explicit CMainConceptMpeg4Part2DecoderApi(mcStream* stream);

private:
    mcStream* stream;
    mcFrameDescriptor* descriptor;
    unsigned int format = 0;
};

// H.264 ('avc1', 'h264') through the codec framework, in the caller's thread.
class CMainConceptH264Decompressor : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("MC64");
    static constexpr const char* ComponentName = "Main Concept H.264";

    ~CMainConceptH264Decompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CreateOutputProperties(unsigned int format, CVideoProperties*& out) const override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CoreWriteSample(CVideoSample* sample) override;
    void Drain() override;
    void Flush() override;

    // 0 with a picture delivered, 1 without one, or negative.
    int CheckOutput();
    CMainConceptH264DecoderApi* GetBinding() const { return binding; }

private:
    CMainConceptH264DecoderApi* binding = nullptr;
    bool parameterSets = true;
};

// MPEG-4 Part 2 video ('mp4v') through the codec framework, into 'YV12'.
class CMainConceptMpeg4Part2Decompressor : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("MCM4");
    static constexpr const char* ComponentName = "Main Concept MPEG-4 Part 2";

    CMainConceptMpeg4Part2Decompressor();
    ~CMainConceptMpeg4Part2Decompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CreateOutputProperties(unsigned int format, CVideoProperties*& out) const override;
    int CoreBegin() override;
    int CoreEnd() override { return RESULT_OK; }

    using CVideoDecompressor::Decompress;
    // Bit 31 of pending is set while more pictures wait.
    int Decompress(CVideoSample* input, CVideoSample*& output, int& pending) override;
    int CheckOutput();

private:
    CMainConceptMpeg4Part2DecoderApi* binding = nullptr;
    CGenericQueue<CVideoSample>* pictures;
};

// The width and height an MPEG-4 visual configuration (VOS / VOL headers) gives; false without them.
bool ReadMpeg4VisualSize(const std::vector<uint8_t>& configuration, int& width, int& height);

} // namespace Orvelle::Kiv
