#pragma once

#include "ckChromaKey.h"
#include "roRenderer.h"
#include "roRendererFactory.h"
#include "xCUnknown.h"
#include "zBuffer.h"

#include <atomic>
#include <mutex>
#include <vector>

class roImageOperations;
struct ckParameters;

// A copy of a keyed layer's source frame, asked for by the chroma page of the
// shot editor. The requester sets the chroma id; the renderer fills the rest.
class roChromaKeyFrame : public xCUnknown {
public:
    int fChromaID = 0;
    zBuffer fImage;
    int fWidth = 0;
    int fHeight = 0;
    int fRowBytes = 0;
    int fEncoding = 0;
};

// "roXIChromaKey": what a chroma-key renderer offers besides rendering.
class roXIChromaKey : public xIUnknown {
public:
    // Asks for a copy of the next source frame of the frame's chroma id; the
    // reply record is posted to the observer once it is filled. -1 while an
    // earlier request is pending.
    virtual int RequestFrame(roChromaKeyFrame* frame, int observerID, const zRecord& reply) = 0;
};

// What a chroma-key renderer keeps per chroma configuration.
struct roChromaData {
    virtual ~roChromaData() = default;
    ckLookup lookup;
    int chromaID = 0;
    int timestamp = 0; // of the parameters the lookup was filled from
    int cachedEncoding = 0;
    long long cachedEncodingWidth = -1;
    const roBuffer* input = nullptr;
    int inputCount = 0;
    const roBuffer* output = nullptr;
    int outputCount = 0;
};

// The shared part of the chroma-key filter renderers: one input frame keyed
// into one premultiplied ARGB output, with a key table per chroma id.
class roChromaKeyRenderer : public roRenderer, public roXIChromaKey {
public:
    static constexpr int kErrNoChromaID = -29;
    // The render settings flag that keeps the automatic set-up from running.
    static constexpr int kFlagNoAutoConfigure = 0x100;

    roChromaKeyRenderer();
    ~roChromaKeyRenderer() override;

    int Request_WantFrame(roChromaKeyFrame* frame, int observerID, const zRecord& reply);
    bool RequestPendingForID(int id);
    static int DataIDForInput(const ro_render_plug& input);
    // The colour spaces keyed as ARGB words.
    static bool IsRGB(int colourSpace);
    static bool ParamsFromRecord(const ro_render_settings& settings, int id, ckParameters& params);
    roChromaData* ChromaDataForID(int id);
    bool CheckForSkip(const roChromaData& data, const roBuffer& input, const roBuffer& output) const;
    void CheckForSkip_SetTimestamps(roChromaData& data, const roBuffer& input, const roBuffer& output);
    // Copies the pixels into the pending frame; true when a request was honoured.
    bool Request_Honor(const void* pixels, int width, int height, int rowBytes, int encoding);
    void Request_Reply();

    int ChromaDataCount() const { return static_cast<int>(m_data.size()); }
    const std::vector<roChromaData*>& AllChromaData() const { return m_data; }

protected:
    virtual roChromaData* NewChromaData();
    // Fills or refreshes the lookup as the render's flags ask; the frame feeds the automatic set-up.
    void RefreshLookup(roChromaData& data, ckParameters& params, int flags, long long width, long long height,
                       const void* pixels, long long rowBytes, int encoding);
    static bool IsStale(const roChromaData& data, const ckParameters& params);

    ckChromaKey_Abstract* m_kernel;
    roImageOperations* m_imageOps;

private:
    std::vector<roChromaData*> m_data;
    std::mutex m_requestLock;
    roChromaKeyFrame* m_requestFrame = nullptr;
    int m_requestObserver = 0;
    zRecord* m_requestReply = nullptr;
    bool m_requestHonoured = false;
};

// The chroma key on frames in memory, with the scalar kernel.
class roCPUChromaKeyRenderer : public roChromaKeyRenderer {
public:
    long long Timescale() override { return 1; }
    long long Duration() override { return 1; }
    void Sleep() override {}
    void Wake() override {}
    roRenderer* Duplicate() override;
    bool CanOutputFormat(const moMediaRecord& format) override;
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    int OutputFormat(moMediaRecord& out, int index) override;
    int ClassID() override;
    int BufferFlags() override { return 0; }
    bool DescribeReference(zRecord&, bool) override { return true; }
    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    int RequestFrame(roChromaKeyFrame* frame, int observerID, const zRecord& reply) override {
        return Request_WantFrame(frame, observerID, reply);
    }
};

// The mold of the CPU chroma key: one "chroma key" filter description.
class roCPUChromaKeyRendererFactoryMaker : public roXIFactoryMold, public xCUnknown {
public:
    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) override;
    void InitDescriptions() override { m_described = false; }
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

    // The description every chroma-key mold gives.
    static void Describe(zRecord& out);
    static bool IsChromaKeyFilter(const zRecord& description);

private:
    bool m_described = false;
};
