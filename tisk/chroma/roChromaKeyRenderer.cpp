#include "roChromaKeyRenderer.h"

#include "ckParameters.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roChromaKeyAccessor.h"
#include "roEventKeys.h"
#include "roImageOperations.h"
#include "roRenderPlug.h"
#include "zList.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTable.h"

#include <cstring>

namespace {

constexpr int kRGBA = static_cast<int>(z4CC("RGBA"));


} // namespace

// ---- base ----

roChromaKeyRenderer::roChromaKeyRenderer()
    : m_kernel(ckChromaKey_cpu::Factory()), m_imageOps(roImageOperations::Factory()) {}

roChromaKeyRenderer::~roChromaKeyRenderer() {
    for (roChromaData* data : m_data) delete data;
    if (m_requestFrame) m_requestFrame->Concrete_Release();
    delete m_requestReply;
    delete m_imageOps;
    delete m_kernel;
}

roChromaData* roChromaKeyRenderer::NewChromaData() {
    return new roChromaData;
}

int roChromaKeyRenderer::Request_WantFrame(roChromaKeyFrame* frame, int observerID, const zRecord& reply) {
    if (!frame) return -1;
    std::lock_guard<std::mutex> hold(m_requestLock);
    if (m_requestFrame) return -1;
    m_requestObserver = observerID;
    delete m_requestReply;
    m_requestReply = new zRecord;
    m_requestReply->Copy(reply, true, true);
    m_requestHonoured = false;
    frame->Concrete_AddRef();
    // The frame last: the render thread acts only on a complete request.
    m_requestFrame = frame;
    return 0;
}

bool roChromaKeyRenderer::RequestPendingForID(int id) {
    std::lock_guard<std::mutex> hold(m_requestLock);
    return m_requestFrame && m_requestReply && m_requestObserver != 0 && m_requestFrame->fChromaID == id;
}

bool roChromaKeyRenderer::IsRGB(int colourSpace) {
    return colourSpace == kRGBA || colourSpace == static_cast<int>(z4CC("rgb ")) ||
           colourSpace == static_cast<int>(z4CC("rgba"));
}

int roChromaKeyRenderer::DataIDForInput(const ro_render_plug& input) {
    return input.record ? input.record->AsInt32(kRoChromaConfigID, 0) : 0;
}

bool roChromaKeyRenderer::ParamsFromRecord(const ro_render_settings& settings, int id, ckParameters& params) {
    if (!settings.theaterTable) return false;
    const zRecord* record = const_cast<const zTable*>(settings.theaterTable)->GetRecord(id);
    if (!record) return false;
    roChromaKeyAccessor accessor(record);
    accessor.ToCkParameters(params);
    return true;
}

roChromaData* roChromaKeyRenderer::ChromaDataForID(int id) {
    for (roChromaData* data : m_data)
        if (data->chromaID == id) return data;
    roChromaData* data = NewChromaData();
    data->chromaID = id;
    m_data.push_back(data);
    return data;
}

bool roChromaKeyRenderer::CheckForSkip(const roChromaData& data, const roBuffer& input,
                                       const roBuffer& output) const {
    return output.m_lastUser == RendererID() && data.input == &input && data.output == &output &&
           input.m_changeCount == data.inputCount && output.m_changeCount == data.outputCount &&
           input.m_changeCount != 0 && input.m_changeCount == output.m_sourceStamp;
}

void roChromaKeyRenderer::CheckForSkip_SetTimestamps(roChromaData& data, const roBuffer& input,
                                                     const roBuffer& output) {
    data.input = &input;
    data.inputCount = input.m_changeCount;
    data.output = &output;
    data.outputCount = output.m_changeCount;
}

bool roChromaKeyRenderer::Request_Honor(const void* pixels, int width, int height, int rowBytes, int encoding) {
    std::lock_guard<std::mutex> hold(m_requestLock);
    if (!m_requestFrame || !pixels || width <= 0 || height <= 0 || rowBytes <= 0) return false;
    const unsigned size = static_cast<unsigned>(height) * static_cast<unsigned>(rowBytes);
    roChromaKeyFrame& frame = *m_requestFrame;
    if (frame.fImage.GetSize() != size && frame.fImage.ResizeTo(size, 0) != 0) return false;
    std::memcpy(frame.fImage.GetData(), pixels, size);
    frame.fWidth = width;
    frame.fHeight = height;
    frame.fRowBytes = rowBytes;
    frame.fEncoding = encoding;
    m_requestFrame->Concrete_Release();
    m_requestFrame = nullptr;
    m_requestHonoured = true;
    return true;
}

void roChromaKeyRenderer::Request_Reply() {
    zRecord* reply = nullptr;
    int observer = 0;
    {
        std::lock_guard<std::mutex> hold(m_requestLock);
        if (!m_requestHonoured) return;
        reply = m_requestReply;
        observer = m_requestObserver;
        m_requestReply = nullptr;
        m_requestObserver = 0;
        m_requestHonoured = false;
    }
    if (reply) zObserverHandler::PostNotification(observer, reply, 0);
}

bool roChromaKeyRenderer::IsStale(const roChromaData& data, const ckParameters& params) {
    // A table never filled counts as stale too: a configuration whose record
    // carries no timestamp yet would otherwise key with an empty table.
    return !data.lookup.filled || data.timestamp < params.timestamp;
}

void roChromaKeyRenderer::RefreshLookup(roChromaData& data, ckParameters& params, int flags, long long width,
                                        long long height, const void* pixels, long long rowBytes, int encoding) {
    const bool stale = IsStale(data, params);
    if (!(flags & kFlagNoAutoConfigure)) {
        if (!stale) return;
        ckChromaKey::Param_AutoConfigure(params, width, height, pixels, rowBytes, encoding);
        ckChromaKey::Lookup_Fill(params, data.lookup);
        data.timestamp = params.timestamp;
    } else if (stale && !data.lookup.filled) {
        ckChromaKey::Lookup_Fill(params, data.lookup);
    }
}

// ---- CPU renderer ----

roRenderer* roCPUChromaKeyRenderer::Duplicate() {
    AddRef();
    return this;
}

bool roCPUChromaKeyRenderer::CanOutputFormat(const moMediaRecord& format) {
    return static_cast<unsigned>(format.MediaType()) == kMoVideo && format.ColourSpace() == kRGBA;
}

int roCPUChromaKeyRenderer::OutputFormat(moMediaRecord& out, int) {
    out.SetInt32(z4CC("type"), static_cast<int>(kMoVideo));
    out.SetInt32(kMoColourSpace, kRGBA);
    return 0;
}

int roCPUChromaKeyRenderer::ClassID() {
    return static_cast<int>(z4CC("RchK"));
}

int roCPUChromaKeyRenderer::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIChromaKey")) return GetInterface(static_cast<roXIChromaKey*>(this), out);
    if (out) *out = nullptr;
    return -1;
}

int roCPUChromaKeyRenderer::Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
                                   ro_render_settings& settings) {
    if (inCount != 1 || outCount != 1 || !inputs || !outputs || !inputs[0].buffer || !outputs[0].buffer) return -1;
    ckParameters params;
    ckChromaKey::Param_Defaults(params);
    const int id = DataIDForInput(inputs[0]);
    if (id == 0) return kErrNoChromaID;
    ParamsFromRecord(settings, id, params);
    roChromaData& data = *ChromaDataForID(id);
    roBuffer& in = *inputs[0].buffer;
    roBuffer& out = *outputs[0].buffer;
    if (!IsStale(data, params) && CheckForSkip(data, in, out) && !RequestPendingForID(id)) return 0;

    int inWidth = 0, inHeight = 0, inSpace = 0, inRowBytes = 0;
    int outWidth = 0, outHeight = 0, outSpace = 0, outRowBytes = 0;
    const unsigned char* source = LockImagePlugForReading(inputs[0], &inWidth, &inHeight, &inSpace, &inRowBytes);
    unsigned char* destination = LockImagePlug(outputs[0], &outWidth, &outHeight, &outSpace, &outRowBytes);
    outRowBytes = out.BytesPerRow();
    const bool rgb = IsRGB(inSpace);
    if (!source || !destination || !(rgb || inSpace == static_cast<int>(z4CC("2vuy"))) || outSpace != kRGBA ||
        inWidth != outWidth || inHeight != outHeight || inWidth <= 0 || inHeight <= 0 ||
        inRowBytes < inWidth * (rgb ? 4 : 2) || outRowBytes < outWidth * 4) {
        UnlockImagePlugForReading(inputs[0]);
        UnlockImagePlug(outputs[0]);
        return -1;
    }
    if (rgb) {
        params.autoEncoding = false;
        params.sourceEncoding = kCkEncodingARGB;
    }
    if (params.active) {
        RefreshLookup(data, params, settings.renderFlags, inWidth, inHeight, source, inRowBytes,
                      params.sourceEncoding);
        if (params.sourceEncodingWidth != outWidth) {
            if (data.cachedEncodingWidth == outWidth) {
                params.sourceEncoding = data.cachedEncoding;
            } else {
                params.sourceEncoding =
                    ckChromaKey::DetectEncoding(params.sourceEncoding, inWidth, inHeight, source, inRowBytes);
                data.cachedEncoding = params.sourceEncoding;
                data.cachedEncodingWidth = outWidth;
            }
            params.sourceEncodingWidth = outWidth;
        }
        if ((settings.renderFlags & kFlagNoAutoConfigure) && params.sourceEncoding == kCkEncoding411)
            params.sourceEncoding = kCkEncoding422;
        m_kernel->Process(params, data.lookup, inWidth, inHeight, source, inRowBytes, destination, outRowBytes);
    } else if (params.sourceEncoding == kCkEncodingARGB) {
        m_imageOps->CopyBuffer(source, inRowBytes, inWidth, inHeight, 4, destination, outRowBytes, false);
    } else {
        m_imageOps->ConvertYUV422ToRGB32(source, inWidth, inHeight, inRowBytes, destination, outRowBytes);
    }
    const bool honoured = RequestPendingForID(id) &&
                          Request_Honor(source, inWidth, inHeight, inRowBytes, params.sourceEncoding);
    UnlockImagePlugForReading(inputs[0]);
    UnlockImagePlug(outputs[0]);
    CheckForSkip_SetTimestamps(data, in, out);
    out.Commit();
    out.SetSampleNumber(1);
    out.set_last_used_by_id(RendererID());
    if (honoured) Request_Reply();
    return 0;
}

// ---- mold ----

void roCPUChromaKeyRendererFactoryMaker::Describe(zRecord& out) {
    out.SetCString("name", "chroma key");
    out.SetCString("url", "CHROMA_KEY_URL_KEY");
    out.SetCString("class", "chroma_key");
    out.SetCString(z4CC("runi"), "chroma key");
    out.SetCString(z4CC("type"), "filter");
}

bool roCPUChromaKeyRendererFactoryMaker::IsChromaKeyFilter(const zRecord& description) {
    const char* type = description.AsCString(z4CC("type"), nullptr);
    const char* kind = description.AsCString("class", nullptr);
    return type && kind && std::strcmp(type, "filter") == 0 && std::strcmp(kind, "chroma_key") == 0;
}

int roCPUChromaKeyRendererFactoryMaker::GetNextDescription(zRecord& out) {
    if (m_described) return -1;
    Describe(out);
    m_described = true;
    return 0;
}

int roCPUChromaKeyRendererFactoryMaker::CreateRenderer(const zRecord& description, zList<roRenderer*>& out,
                                                       roBufferGroup*, zMetricsXI*, zRecord& result, bool* handled,
                                                       zRecord*) {
    if (!IsChromaKeyFilter(description)) return -1;
    out.Append(new roCPUChromaKeyRenderer);
    if (handled) *handled = true;
    result.SetInt32(z4CC("mvid"), 1);
    return 0;
}
