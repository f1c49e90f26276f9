#include "SourceSDKVideoRenderer.h"

#include "HVPSourceSDKBuffers.h"
#include "SDKCore.h"
#include "SourceSDKFrames.h"
#include "SourceSDKGPUSourceHelper.h"
#include "SourceSDKLibrary.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roBufferedFrameInfo.h"
#include "roProcessingBufferingManager.h"
#include "roSourcesPluginMethods.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zTime.h"

namespace {

constexpr const char* kLabel = "roSourceSDKVideoRenderer";
constexpr unsigned kStartFormat = z4CC("rgb3");
constexpr int kStartWidth = 640;
constexpr int kStartHeight = 480;
constexpr int kStartStride = 2560;

} // namespace

SourceSDKVideoRenderer* SourceSDKVideoRenderer::Factory(roSourcesPluginMethods* methods, ePurse* purse,
                                                        roBufferGroup2& group, roProcessingBufferingManager* manager,
                                                        SDKParameterValidValues* values, SourceSDKLibrary* library,
                                                        const char* deviceId, const char* sourceId) {
    return new SourceSDKVideoRenderer(methods, purse, group, manager, values, library, deviceId, sourceId);
}

SourceSDKVideoRenderer::SourceSDKVideoRenderer(roSourcesPluginMethods* methods, ePurse* purse, roBufferGroup2& group,
                                               roProcessingBufferingManager* manager, SDKParameterValidValues* values,
                                               SourceSDKLibrary* library, const char* deviceId, const char* sourceId)
    : roPluginRenderer(group), m_pixelFormat(kStartFormat), m_colourSpace(z4CC("rgb ")),
      m_deviceID(deviceId ? deviceId : ""), m_sourceID(sourceId ? sourceId : ""), m_manager(manager),
      m_values(values), m_library(library), m_methods(methods), m_purse(purse), m_lineStride(kStartStride),
      m_pixelAspect(1.0f), m_directLock(zCritical::Factory(1)) {
    SourceSDKLibrary::GetUid(m_deviceID.Str(), m_sourceID.Str(), m_uniqueID);
    m_outputWidth = kStartWidth;
    m_outputHeight = kStartHeight;
    if (m_methods) m_methods->AddRef();
    if (m_manager) {
        m_manager->AddRef();
        m_manager->SetVideoRenderer(this);
    }
    StartVideo();
}

SourceSDKVideoRenderer::~SourceSDKVideoRenderer() {
    SDKCore::LogMsg(kLabel, "~SourceSDKVideoRenderer", "Uninit Callback, Releasing Manager");
    StopVideo();
    {
        zAutoCritical hold(m_lock);
        if (m_manager) {
            m_manager->SetVideoRenderer(nullptr);
            m_manager->Release();
            m_manager = nullptr;
        }
        empty_direct_queue();
        if (m_held) m_held->Release();
        m_held = nullptr;
        delete m_gpu;
        m_gpu = nullptr;
    }
    if (m_methods) m_methods->Release();
    delete m_directLock;
}

void SourceSDKVideoRenderer::StartVideo() {
    if (m_registered || !m_library) return;
    SDKCore::LogMsg(kLabel, "StartVideo", "Adding Video Callback\n");
    m_library->RegisterVideoDataArrivedCallback(m_deviceID.Str(), m_sourceID.Str(), &RecieveVideoData, this);
    m_registered = true;
}

void SourceSDKVideoRenderer::StopVideo() {
    if (!m_registered) return;
    // Unregistered first, so no frame arrives while the state goes.
    if (m_library) m_library->RegisterVideoDataArrivedCallback(m_deviceID.Str(), m_sourceID.Str(), nullptr, nullptr);
    zAutoCritical hold(m_lock);
    empty_direct_queue();
    if (m_held) m_held->Release();
    m_held = nullptr;
    delete m_gpu;
    m_gpu = nullptr;
    m_outputWidth = kStartWidth;
    m_outputHeight = kStartHeight;
    m_lineStride = kStartStride;
    m_pixelAspect = 1.0f;
    m_pixelFormat = kStartFormat;
    m_colourSpace = z4CC("rgb ");
    m_registered = false;
}

void SourceSDKVideoRenderer::StateChanged(int code) {
    if (code == m_lastState) return;
    if (code != static_cast<int>(z4CC("ksav")) && code != static_cast<int>(z4CC("kunn"))) return;
    m_lastState = code;
    if (m_manager) m_manager->CloseSourceDevice();
}

void SourceSDKVideoRenderer::RecieveVideoData(void* renderer, HVP_VideoBuffer* frame) {
    if (renderer && frame) static_cast<SourceSDKVideoRenderer*>(renderer)->RecieveVideo(*frame);
}

bool SourceSDKVideoRenderer::is_gpu_format() const {
    return SourceSDKFrames::PixelFormatPath(m_pixelFormat, nullptr, nullptr) == SourceSDKFrames::kGPU;
}

bool SourceSDKVideoRenderer::updated_format(const HVP_VideoBuffer& frame) {
    if (frame.pixelFormat == m_pixelFormat && frame.width == m_outputWidth && frame.height == m_outputHeight &&
        frame.lineStride == m_lineStride && frame.pixelAspectRatio == m_pixelAspect)
        return false;
    SDKCore::LogMsg(kLabel, "UpdatedFormat", "Format changed.  Old=%d %dx%d New=%d %dx%d\n",
                    static_cast<int>(m_pixelFormat), m_outputWidth, m_outputHeight,
                    static_cast<int>(frame.pixelFormat), frame.width, frame.height);
    m_pixelFormat = frame.pixelFormat;
    m_outputWidth = frame.width;
    m_outputHeight = frame.height;
    m_lineStride = frame.lineStride;
    m_pixelAspect = frame.pixelAspectRatio;
    uint32_t colourSpace = 0;
    const SourceSDKFrames::PixelPath path = SourceSDKFrames::PixelFormatPath(frame.pixelFormat, nullptr, &colourSpace);
    m_colourSpace = path == SourceSDKFrames::kCopied ? colourSpace : 0xFFFFFFFFu;
    if (path != SourceSDKFrames::kGPU) return true;
    // Each helper serves one size and format.
    if (m_held) m_held->Release();
    m_held = nullptr;
    delete m_gpu;
    m_gpu = SourceSDKGPUSourceHelper::Factory();
    return m_gpu->Initialize(frame) == 0 && m_gpu->GetWorkingBuffer(&m_held) == 0;
}

void SourceSDKVideoRenderer::RecieveVideo(const HVP_VideoBuffer& frame) {
    const long long arrival = zTime::MicroNow();
    zAutoCritical hold(m_lock);
    if (!m_manager && !m_registered) return;
    const SourceSDKFrames::PixelPath path = SourceSDKFrames::PixelFormatPath(frame.pixelFormat, nullptr, nullptr);
    // A layout the host cannot take has no pixel size: the frame goes before it changes anything.
    if (path == SourceSDKFrames::kUnknownFormat) {
        SDKCore::LogErr(kLabel, "RecieveVideo", "Unknown pixel format %08X, frame dropped.\n", frame.pixelFormat);
        return;
    }
    const bool changed = updated_format(frame);
    if ((changed || !(frame.flags & HVP_BufferFlagContinues)) && m_manager) {
        SDKCore::LogMsg(kLabel, "RecieveVideo",
                        "Data arrived with new format.  Calling CloseSourceDevice on BufferingManager.\n");
        m_manager->CloseSourceDevice();
    }
    if (path == SourceSDKFrames::kGPU) {
        if (!m_gpu) return;
        m_gpu->UpdateWorkingBufferFromSource(frame);
        roBuffer2* working = nullptr;
        if (m_gpu->GetWorkingBuffer(&working) == 0 && working) {
            working->SetPixelAspectCorrectedDimensions(frame.width, frame.height, frame.pixelAspectRatio);
            working->Release();
        }
        return;
    }
    roBuffer2* buffer = nullptr;
    if (CreateVideoBufferForFrame(&buffer) != 0 || !buffer) {
        SDKCore::LogErr(kLabel, "RecieveVideo", "CreateVideoBufferForFrame failed.\n");
        return;
    }
    if (SourceSDKFrames::CopyVideoFrame(frame, *buffer) != 0) {
        // A record whose stride or data cannot hold the picture it names.
        SDKCore::LogErr(kLabel, "RecieveVideo", "Frame %dx%d stride %d does not fit, dropped.\n", frame.width,
                        frame.height, frame.lineStride);
        buffer->Release();
        return;
    }
    buffer->SetPixelAspectCorrectedDimensions(frame.width, frame.height, frame.pixelAspectRatio);
    auto* info = new roBufferedFrameInfo(buffer, true);
    info->m_sourceTimeStamp = frame.timestamp;
    if (m_manager && m_manager->GetMillisecondsToBuffer() != 0) {
        m_manager->AppendDecompressedVideoFrame(info, arrival);
        return;
    }
    zAutoCritical direct(m_directLock);
    while (m_direct.size() > 1) {
        delete m_direct.back();
        m_direct.pop_back();
    }
    m_direct.push_front(info);
}

roBuffer2* SourceSDKVideoRenderer::get_video_buffer() {
    zAutoCritical direct(m_directLock);
    if (m_direct.empty()) return nullptr;
    roBufferedFrameInfo* newest = m_direct.front();
    m_direct.pop_front();
    empty_direct_queue();
    roBuffer2* buffer = newest->GetSampleBuffer();
    if (buffer) buffer->AddRef();
    delete newest;
    return buffer;
}

void SourceSDKVideoRenderer::empty_direct_queue() {
    zAutoCritical direct(m_directLock);
    for (roBufferedFrameInfo* info : m_direct)
        delete info;
    m_direct.clear();
}

unsigned SourceSDKVideoRenderer::DirectQueueSize() {
    zAutoCritical direct(m_directLock);
    return static_cast<unsigned>(m_direct.size());
}

int SourceSDKVideoRenderer::Cue(roBuffer2** out, const ro_renderer_params& params) {
    zAutoCritical hold(m_lock);
    if (!m_manager) return -1;
    const bool gpu = is_gpu_format() && m_held;
    roBuffer2* candidate = nullptr;
    bool fresh = false;
    if (gpu) {
        candidate = m_held;
        candidate->SetBool(kMoLiveSequence, true);
    } else if (m_manager->GetMillisecondsToBuffer() == 0) {
        candidate = get_video_buffer();
        fresh = candidate != nullptr;
        if (!candidate) roBufferingManager::CreateBlankBuffer(&candidate, this);
    } else {
        m_manager->TraceDrift(params.time, false);
        roBufferedFrameInfo* frame = nullptr;
        long long presentation = 0, system = 0;
        m_manager->GetVideoForRender(params.time, &candidate, &presentation, &system, &frame);
        fresh = frame && frame->m_ownsBuffer;
    }
    if (candidate) {
        int width = candidate->GetDisplayWidth(), height = candidate->GetDisplayHeight();
        if (width == 0 || height == 0) {
            width = candidate->Width();
            height = candidate->Height();
        }
        candidate->SetDisplayWidth(width);
        candidate->SetDisplayHeight(height);
        candidate->SetDirtiedTime(params.time);
    }
    roBuffer2* given = candidate;
    if (gpu) {
        m_held->AddRef();
        given = m_held;
    } else if (fresh) {
        if (m_held) m_held->Release();
        m_held = candidate;
        m_held->AddRef();
    } else if (m_held) {
        if (candidate) candidate->Release();
        m_held->AddRef();
        given = m_held;
    }
    if (out)
        *out = given;
    else if (given)
        given->Release();
    if (m_thumbnailRequested) {
        if (m_methods) m_methods->RequestThumbnailUpdate(m_uniqueID.Str());
        m_thumbnailRequested = false;
    }
    return 0;
}

bool SourceSDKVideoRenderer::BufferingRenderHasInterface(const char* name) {
    return xCUnknown::CompareInterfaceName(name, "roSourceSDKBufferingVideoRenderer");
}

void SourceSDKVideoRenderer::RequestThumbnailUpdate() {
    m_thumbnailRequested = true;
}

void SourceSDKVideoRenderer::GetDimensions(int& width, int& height) {
    width = m_outputWidth;
    height = m_outputHeight;
}

int SourceSDKVideoRenderer::CreateVideoBufferForFrame(roBuffer2** out) {
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, m_outputWidth);
    format.SetInt32(kMoHeight, m_outputHeight);
    format.SetInt32(kMoColourSpace, static_cast<int>(m_colourSpace));
    return BufferGroup().CreateBuffer(format, 1, 0, out);
}

int SourceSDKVideoRenderer::CreateVideoBuffer(const moMediaRecord& format, int count, int flags, roBuffer2** out) {
    return BufferGroup().CreateBuffer(format, count, flags, out);
}

int SourceSDKVideoRenderer::Concrete_QueryInterface(const char* name, void** out) {
    if (xCUnknown::CompareInterfaceName(name, "roXISourceSDKPlugs")) {
        if (out) {
            *out = static_cast<roXISourceSDKPlugs*>(this);
            AddRef();
        }
        return 0;
    }
    if (out) *out = nullptr;
    return -1;
}

bool SourceSDKVideoRenderer::WantShotEvents() {
    return m_library && m_library->SupportsShotEvents();
}
