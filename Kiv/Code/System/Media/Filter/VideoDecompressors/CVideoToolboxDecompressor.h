#pragma once

#include "CGenericQueue.h"
#include "CMinPriorityQueue.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"

#include <cstdint>
#include <vector>

struct pxBuffer;
struct vtDecompressionSession;
struct vtFormatDescription;

namespace Orvelle::Kiv {

// One frame in flight in the decompression session.
class CVideoToolboxSample : public CObject {
public:
    explicit CVideoToolboxSample(CVideoSample* input);
    ~CVideoToolboxSample() override;

    CVideoSample* input;       // one reference
    pxBuffer* image = nullptr; // retained once delivered
    bool done = false;
};

// Decodes the system's compressed formats (H.264, ProRes, DV, Motion JPEG,
// MPEG-1/2/4, H.263) in the system's decompression session and hands out the
// pictures, in presentation order, in the image buffers the session made.
class CVideoToolboxDecompressor : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("VTBX");
    static constexpr const char* ComponentName = "VideoToolbox";
    static constexpr int PendingCapacity = 32;
    static constexpr int ReorderDepth = 16;

    CVideoToolboxDecompressor();
    ~CVideoToolboxDecompressor() override;

    int Evaluate(const CVideoProperties* properties) const override;
    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CreateOutputProperties(unsigned int format, CVideoProperties*& out) const override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CoreWriteSample(CVideoSample* sample) override;
    void Drain() override;
    void Flush() override;
    bool IsBusy() const override;
    void WaitForOutput(int milliseconds) override;

    // The session's call-back, on the session's thread.
    void HandleCallback(CVideoToolboxSample* frame, int status, unsigned flags, pxBuffer* image, int64_t time,
                        int64_t duration);
    // One decoded frame (in decode order) into the reorder step.
    int BufferReceived(CVideoSample* input, pxBuffer* image);

private:
    int CreateDecompressionSession(unsigned int format);
    int InterleaveFields(CVideoSample* first, CVideoSample* second);
    int Reorder(CVideoSample* sample);
    int ToOutput(CVideoSample* sample);
    void DeliverDoneFrames();
    void ClearQueues();

    vtFormatDescription* formatDescription = nullptr;
    vtDecompressionSession* session = nullptr;
    CMinPriorityQueue<int64_t, CVideoSample>* reorderQueue;
    CGenericQueue<CVideoToolboxSample>* pendingQueue;
    bool calledBack = false; // a frame came back since the last wait; under pendingQueue's monitor
    CVideoSample* lastReceived = nullptr;
    CVideoSample* pendingField = nullptr;
};

} // namespace Orvelle::Kiv
