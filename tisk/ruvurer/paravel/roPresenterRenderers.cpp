#include "roPresenterRenderers.h"

#include "cXMLRPC.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roPresenterRPCRenderer.h"
#include "roRPC_Decoder.h"
#include "roRenderManager.h"
#include "roSourcesPluginMethods.h"
#include "zBuffer.h"
#include "zThread.h"
#include "zTime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <time.h>

namespace {

constexpr uint32_t kGreyWord = 0x80000000u;
constexpr int kPort = 7272;

void sleep_ms(long ms) {
    struct timespec request {
        ms / 1000, (ms % 1000) * 1000000L
    }, remaining{};
    while (nanosleep(&request, &remaining) == -1 && errno == EINTR)
        request = remaining;
}

moMediaRecord video_record(int width, int height) {
    moMediaRecord record(static_cast<int>(kMoVideo));
    record.SetInt32(kMoWidth, width);
    record.SetInt32(kMoHeight, height);
    record.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgb ")));
    record.SetBytesPerRowBasedOnFormat();
    return record;
}

moMediaRecord sound_record(int rate, int channels) {
    moMediaRecord record(static_cast<int>(kMoAudio));
    record.SetInt32(z4CC("msmr"), rate);
    record.SetInt32(z4CC("mcha"), channels);
    record.SetInt32(z4CC("mbps"), 16);
    return record;
}

bool same_method(const zString& method, const char* name) {
    return method.Length() > 0 && strncasecmp(method.Str(), name, method.Length()) == 0;
}

void tag(roBuffer2* buffer, long long time) {
    buffer->SetInt32(z4CC("moSQ"), buffer->AsInt32(kMoWidth, 0));
    buffer->SetInt32(z4CC("moSH"), buffer->AsInt32(kMoHeight, 0));
    buffer->SetDirtiedTime(time);
}

} // namespace

// ---- decoding thread ----

roPresenterDecompressionThread::roPresenterDecompressionThread(roPresenterVideoRenderer& renderer)
    : fRenderer(renderer), fVideoRecord(new moMediaRecord(video_record(320, 240))),
      fSoundRecord(new moMediaRecord(sound_record(44100, 2))) {
    fRunning = true;
    fThread = zThread::Factory("decode presenter thread", this, 0, 4);
    if (!fThread) fRunning = false;
}

roPresenterDecompressionThread::~roPresenterDecompressionThread() {
    Shutdown();
    if (fSoundScratch) fSoundScratch->Release();
    delete fVideoRecord;
    delete fSoundRecord;
}

bool roPresenterDecompressionThread::DecodingEnabled() const {
    roRenderManager* manager = fManager.load();
    return manager ? manager->DecodingEnabled() || fDecoding : fDecoding.load();
}

void roPresenterDecompressionThread::SetDecodingEnabled(bool on) {
    fDecoding = on;
    if (roRenderManager* manager = fManager.load()) manager->SetDecodingEnabled(on);
}

int roPresenterDecompressionThread::Main(int, char const**) {
    // Running was set before the thread was made: setting it here would undo a shutdown that came
    // before the thread first ran, and the join would wait for ever.
    while (fRunning) {
        const long long start = zTime::MicroNow();
        DecodeVideo();
        const long long elapsed = (zTime::MicroNow() - start) / 1000;
        if (elapsed <= 32) sleep_ms(long(33 - elapsed));
    }
    return 0;
}

void roPresenterDecompressionThread::Shutdown() {
    fRunning = false;
    if (!fThread) return;
    fThread->WaitForExit();
    delete fThread;
    fThread = nullptr;
}

void roPresenterDecompressionThread::InitBuffers(int width, int height, int channels, int sampleRate) {
    *fVideoRecord = video_record(width, height);
    *fSoundRecord = sound_record(sampleRate, channels);
    roBuffer2* scratch = nullptr;
    if (fRenderer.Group().CreateBuffer(*fSoundRecord, sampleRate * 5, 0, &scratch) == 0 && scratch) {
        if (fSoundScratch) fSoundScratch->Release();
        fSoundScratch = scratch;
    }
    fRenderer.SetFrameDimsForGlass(width, height);
    fThumbnailPending = true;
}

void roPresenterDecompressionThread::GetFrameDims(int* width, int* height) {
    if (width) *width = fVideoRecord->Width();
    if (height) *height = fVideoRecord->Height();
}

void roPresenterDecompressionThread::DecodeVideo() {
    if (!DecodingEnabled()) {
        sleep_ms(30);
        return;
    }
    if (fFirstRun) {
        fFirstRun = false;
        InitBuffers(320, 240, 2, 44100);
        fRenderer.SetOutputDims(320, 240);
    }
    const bool withSound = !fRenderer.MethodWithoutSound();
    roBuffer2* video = nullptr;
    if (fRenderer.Group().CreateBuffer(*fVideoRecord, 1, 0, &video) != 0 || !video) return;
    int width = 0, height = 0;
    long long stamp = 0;
    int result = fRenderer.RPCRenderTick(video, fSoundScratch, &width, &height, &stamp);
    if (withSound && stamp == 0) {
        video->Release();
        return;
    }
    if (result == -1 && (width != fVideoRecord->Width() || height != fVideoRecord->Height()) && width > 0 &&
        height > 0) {
        roRenderManager::InitBufferColor(kGreyWord, video);
        *fVideoRecord = video_record(width, height);
        if (!withSound) {
            video->Release();
            video = nullptr;
            if (fRenderer.Group().CreateBuffer(*fVideoRecord, 1, 0, &video) != 0 || !video) return;
            roRenderManager::InitBufferColor(kGreyWord, video);
            result = fRenderer.RPCRenderTick(video, fSoundScratch, &width, &height, &stamp);
            fRenderer.SetOutputDims(width, height);
            fRenderer.SetFrameDimsForGlass(width, height);
        }
    }
    if (result != 0 && result != -1) {
        video->Release();
        return;
    }
    bool handedOn = false;
    if (withSound) {
        const int size = fSoundScratch ? fSoundScratch->AsInt32("audioFrameSize", 0) : 0;
        if (size == 0 && width == 0 && height == 0) {
            video->Release();
            return;
        }
        const int channels = fSoundScratch->AsInt32("audioChannels", 0);
        const int rate = fSoundScratch->AsInt32("audioSampleRate", 0);
        const int frames = channels >= 1 ? size / (channels * 2) : 0;
        auto* frame = new roFrameInfo(stamp - (rate >= 1 ? (long long)frames * 1000000 / rate : 0));
        frame->SetVideoSampleBuffer(video);
        if (frames > 0) {
            roBuffer2* sound = nullptr;
            if (fRenderer.Group().CreateBuffer(*fSoundRecord, frames, 0, &sound) == 0 && sound) {
                const int bytes = std::min(size, sound->StorageSize());
                std::memcpy(sound->GetStorage(), fSoundScratch->GetStorage(), size_t(bytes));
                sound->SetInt32("audioFrameSize", bytes);
                frame->SetAudioSampleBuffer(sound);
            }
        }
        if (roRenderManager* manager = fManager.load()) {
            manager->AppendDecompressedFrame(frame);
        } else {
            delete frame;
        }
        handedOn = true;
    } else if (width > 0 && height > 0 && result == 0) {
        fRenderer.SetBuffer(video);
        handedOn = true;
    } else {
        video->Release();
    }
    if (handedOn) {
        roRenderManager* manager = fManager.load();
        if (fThumbnailPending.exchange(false) || (manager && manager->TakeThumbnailRequest()))
            fRenderer.UpdateThumbnail();
        fLastFrameTime = zTime::MicroNow();
    }
}

// ---- video renderer ----

roPresenterVideoRenderer::roPresenterVideoRenderer(roBufferGroup2& group, roSourcesPluginMethods* host,
                                                   const char* sourceID)
    : roPluginRenderer(group), fSourceID(sourceID ? sourceID : ""), fHost(host), fResponse(new zBuffer),
      fMethod(kMethodWithoutSound), fThread(nullptr) {
    if (fHost) fHost->AddRef();
    fThread = new roPresenterDecompressionThread(*this);
}

roPresenterVideoRenderer::~roPresenterVideoRenderer() {
    Shutdown();
    delete fThread;
    if (fHost) fHost->Release();
    delete fRPC;
    delete fDecoder;
    delete fClient;
    delete fResponse;
    if (fNewest) fNewest->Release();
    if (fLastShown) fLastShown->Release();
}

void roPresenterVideoRenderer::Shutdown() {
    if (fThread) fThread->Shutdown();
}

void roPresenterVideoRenderer::SetMethod(const char* method) {
    std::lock_guard<std::mutex> hold(fMethodLock);
    fMethod = method ? method : "";
}

zString roPresenterVideoRenderer::Method() {
    std::lock_guard<std::mutex> hold(fMethodLock);
    return fMethod;
}

bool roPresenterVideoRenderer::MethodWithoutSound() {
    std::lock_guard<std::mutex> hold(fMethodLock);
    return same_method(fMethod, kMethodWithoutSound) && fMethod.Length() == std::strlen(kMethodWithoutSound);
}

void roPresenterVideoRenderer::SetDecodingEnabled(bool on) {
    fThread->SetDecodingEnabled(on);
}

void roPresenterVideoRenderer::SetOutputDims(int width, int height) {
    std::lock_guard<std::mutex> hold(fFrameLock);
    m_outputWidth = width;
    m_outputHeight = height;
}

bool roPresenterVideoRenderer::CreateRPCRenderer(const char* address, const char* method) {
    if (!address || !*address || fClient) return fClient != nullptr;
    // An address that names its port keeps it; otherwise the sender's own.
    zString url("http://");
    url += address;
    const char* colon = std::strrchr(address, ':');
    if (!colon || std::strchr(address, ':') != colon) {
        url += ":";
        url += std::to_string(kPort).c_str();
    }
    url += "/RPC2";
    fClient = new roPresenterRPCRenderer(url.Str(), 10, 30, method, 1);
    fClient->InitResources(0);
    fDecoder = roRPC_Decoder::Factory();
    return true;
}

int roPresenterVideoRenderer::RPCRenderTick(roBuffer2* video, roBuffer2* sound, int* width, int* height,
                                            long long* timeStamp) {
    if (!fClient) return -1;
    if (!fRPC) {
        fClient->convert_url_host_to_numeric();
        fRPC = new cXMLRPC(fClient->URL(), fClient->TimeOut());
        fDecoder->InitializeOnThread();
    }
    if (!fTicking) return -1;
    const zString method = Method();
    return fClient->RPC_Tick(fRPC, fResponse, fDecoder, video, sound, width, height, 0, 0, timeStamp,
                             method.Str());
}

void roPresenterVideoRenderer::SetBuffer(roBuffer2* buffer) {
    std::lock_guard<std::mutex> hold(fFrameLock);
    if (fNewest) fNewest->Release();
    fNewest = buffer;
}

void roPresenterVideoRenderer::ReinitRenderFirstCueArrived() {
    fFirstCueSeen = false;
    fThumbnailRequested = false;
}

void roPresenterVideoRenderer::SetRenderManagerRef(roRenderManager* manager) {
    const bool first = manager && manager != fManager;
    fManager = manager;
    fThread->SetRenderManagerRef(manager);
    if (!first) return;
    roBuffer2* last = nullptr;
    if (Group().CreateBuffer(video_record(320, 240), 1, 0, &last) == 0 && last) {
        manager->SetLastPicture(last);
        last->Release();
    }
    roBuffer2* working = nullptr;
    if (Group().CreateBuffer(video_record(m_outputWidth, m_outputHeight), 1, 0, &working) == 0 && working) {
        roRenderManager::InitBufferColor(0, working);
        manager->SetVideoWorkingBuffer(working);
        working->Release();
    }
    manager->SetBufferGroup(&Group());
}

void roPresenterVideoRenderer::SetFrameDimsForGlass(int width, int height) {
    if (fGlassDims) fGlassDims(width, height);
}

void roPresenterVideoRenderer::UpdateThumbnail() {
    if (fHost) fHost->RequestThumbnailUpdate(fSourceID.Str());
}

void roPresenterVideoRenderer::GetFrameDims(int* width, int* height) {
    fThread->GetFrameDims(width, height);
}

roBuffer2* roPresenterVideoRenderer::hand_out(roBuffer2* kept) {
    // The render engine may still read a picture of an earlier cue (its tags
    // too) on its own threads: only a picture nobody else holds is tagged again.
    if (kept->RefCount() == 1) {
        kept->AddRef();
        return kept;
    }
    roBuffer2* copy = nullptr;
    if (Group().CreateBuffer(*kept, 1, 0, &copy) != 0 || !copy) return nullptr;
    std::memcpy(copy->GetStorage(), kept->GetStorage(),
                size_t(std::min(copy->StorageSize(), kept->StorageSize())));
    return copy;
}

roBuffer2* roPresenterVideoRenderer::new_frame(int width, int height, bool paint) {
    roBuffer2* buffer = nullptr;
    if (Group().CreateBuffer(video_record(width, height), 1, 0, &buffer) != 0) return nullptr;
    if (buffer && paint) roRenderManager::InitBufferColor(kGreyWord, buffer);
    return buffer;
}

int roPresenterVideoRenderer::Cue(roBuffer2** out, const ro_renderer_params& params) {
    if (!out) return -1;
    std::lock_guard<std::mutex> hold(fFrameLock);
    const long long now = params.time;
    roBuffer2* handed = nullptr;
    if (!fClient) {
        handed = new_frame(m_outputWidth, m_outputHeight, true);
        if (!handed) return -1;
        tag(handed, now);
        *out = handed;
        return 0;
    }
    if (MethodWithoutSound()) {
        if (!fFirstCueSeen) {
            fFirstCueSeen = true;
            if (fManager) fManager->SetVideoStarted(true);
        }
        if (fManager) fManager->SetLastVideoCueTime(now);
        fThread->SetDecodingEnabled(true);
        if (fNewest) {
            handed = hand_out(fNewest);
        } else {
            handed = new_frame(m_outputWidth, m_outputHeight, true);
        }
    } else if (fManager) {
        if (!fFirstCueSeen) {
            fFirstCueSeen = true;
            fFirstCueTime = now;
            fManager->SetLastVideoCueTime(now);
            fManager->ManageConsumeDecoderRunning();
        }
        if (fManager->AudioOffset() != 0 && !fThumbnailRequested) {
            fThumbnailRequested = true;
            fManager->SetVideoStarted(true);
            UpdateThumbnail();
            fManager->SetLastVideoCueTime(now);
        }
        if (!fManager->VideoStarted()) {
            if (fCuesWithoutVideo++ >= 10 && fManager->Ready()) {
                fManager->SetVideoStarted(true);
                UpdateThumbnail();
                fCuesWithoutVideo = 0;
                fManager->SetLastVideoCueTime(now);
            }
        }
        roBuffer2* frame = new_frame(m_outputWidth, m_outputHeight, false);
        if (frame && fManager->BaseTime() != 0 &&
            fManager->GetVideoSample3(now - fManager->BaseTime(), frame)) {
            if (fLastShown) fLastShown->Release();
            fLastShown = frame;
            frame->AddRef();
            handed = frame;
        } else if (fLastShown) {
            if (frame) frame->Release();
            handed = hand_out(fLastShown);
        } else {
            handed = frame;
            if (handed && fManager->BaseTime() == 0) roRenderManager::InitBufferColor(kGreyWord, handed);
        }
    } else {
        handed = new_frame(m_outputWidth, m_outputHeight, true);
    }
    if (!handed) return -1;
    tag(handed, now);
    handed->SetBufferIsUpsideDown(true);
    *out = handed;
    return 0;
}

// ---- audio renderer ----

namespace {
std::atomic<long long> gPreviousAudioCue{0}; // one for the whole plug-in
}

void roPresenterAudioRenderer::SetRenderManagerRef(roRenderManager* manager) {
    fManager = manager;
    if (!manager) return;
    roBuffer2* working = nullptr;
    if (Group().CreateBuffer(sound_record(44100, 2), 1470, 0, &working) == 0 && working) {
        manager->SetAudioWorkingBuffer(working);
        working->Release();
    }
}

int roPresenterAudioRenderer::Cue(roBuffer2** out, const ro_renderer_params& params) {
    if (!out) return -1;
    roBuffer2* buffer = nullptr;
    if (Group().CreateBuffer(sound_record(44100, 2), 1470, 0, &buffer) != 0 || !buffer) return -1;
    const long long now = params.time;
    bool filled = false;
    if (fManager && fManager->BaseTime() != 0 && fManager->AudioAnchored()) {
        filled = fManager->GetAudioSamplesChunk3(now - fManager->BaseTime(), buffer);
        if (fCuesServed++ < 10 || now < gPreviousAudioCue.load()) filled = false;
    }
    if (!filled && buffer->GetStorage()) std::memset(buffer->GetStorage(), 0, size_t(buffer->StorageSize()));
    buffer->SetDirtiedTime(now);
    gPreviousAudioCue = now;
    *out = buffer;
    return 0;
}
