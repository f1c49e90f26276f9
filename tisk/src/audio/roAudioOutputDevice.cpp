#include "roAudioOutputDevice.h"

#include "moMediaIDs.h"
#include "roAudioFeedbackDetector.h"
#include "roAudioMixer.h"
#include "roAudioOutputInterface.h"
#include "zIDGenerator.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <algorithm>
#include <cstring>

roAudioOutputDevice::roAudioOutputDevice(roAudioOutputInterface* output, int blockCount, int capacityFrames,
                                         int bytesPerFrame, roAudioMixer* mixer)
    : m_output(output), m_bytesPerFrame(static_cast<uint32_t>(std::max(bytesPerFrame, 0))),
      m_blockCount(static_cast<uint32_t>(std::max(blockCount, 0))),
      m_capacity(static_cast<uint32_t>(std::max(capacityFrames, 0))),
      m_mixer(mixer ? mixer : new roAudioMixer), m_cookie(zIDGenerator::Generate('A')) {
    const unsigned long long bytes = static_cast<unsigned long long>(m_capacity) * m_bytesPerFrame;
    if (bytes > 0 && bytes < 0x7FFFFFFF && allocate_system_memory(static_cast<int>(bytes)))
        std::memset(m_storage.Data(), 0, static_cast<size_t>(bytes));
    m_preRoll = m_output ? static_cast<int32_t>(m_output->LatencyInSamples()) : 0;
}

roAudioOutputDevice::~roAudioOutputDevice() {
    m_storage.Free();
    m_mixer->Release();
    delete m_detector;
}

int roAudioOutputDevice::Initalize() {
    return 0;
}

int roAudioOutputDevice::block_frames() const {
    // Never more than the memory holds, whatever the format says.
    return std::clamp(SampleCount(), 0, static_cast<int>(m_capacity));
}

unsigned char* roAudioOutputDevice::Lock() {
    ++m_lockCount;
    m_dirty = true;
    return m_storage.Data();
}

void roAudioOutputDevice::Unlock() {
    --m_lockCount;
}

void roAudioOutputDevice::Clear() {
    if (!m_storage.Data() || !m_dirty) return;
    std::memset(m_storage.Data(), 0, static_cast<size_t>(block_frames()) * m_bytesPerFrame);
    m_dirty = false;
}

unsigned roAudioOutputDevice::AllocatedSize() {
    return m_bytesPerFrame * m_capacity * m_blockCount;
}

int roAudioOutputDevice::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIVolume")) return m_mixer->QueryInterface(name, out);
    if (CompareInterfaceName(name, "roXIAudioLevels"))
        return GetInterface(static_cast<roXIAudioLevels*>(this), out);
    if (CompareInterfaceName(name, "roXIFeedbackDetection"))
        return GetInterface(static_cast<roXIFeedbackDetection*>(this), out);
    return roOutputDevice::Concrete_QueryInterface(name, out);
}

int roAudioOutputDevice::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int roAudioOutputDevice::AddRef() {
    return Concrete_AddRef();
}

int roAudioOutputDevice::Release() {
    return Concrete_Release();
}

bool roAudioOutputDevice::GetPreferredOutputFormat(moMediaRecord& format, int index) {
    if (index > 0) return false;
    format = *this;
    return true;
}

roRenderer* roAudioOutputDevice::DefaultMixerRenderer() {
    return m_mixer;
}

void roAudioOutputDevice::Start() {
    ++m_startCount;
}

void roAudioOutputDevice::Stop() {
    if (m_startCount <= 0) return;
    if (--m_startCount == 0) {
        if (m_output) m_output->StopPlayback();
        m_playbackStarted = false;
    }
}

void roAudioOutputDevice::Show() {
    m_shown = true;
    if (m_output && m_output->CookieAtFront() != m_cookie) {
        m_output->BringToFront(m_cookie);
        int expected = 0;
        m_resync.compare_exchange_strong(expected, 1);
    }
}

void roAudioOutputDevice::Hide() {
    if (m_output) m_output->HideOutput(m_cookie);
    m_shown = false;
}

bool roAudioOutputDevice::IsHidden() {
    return m_shown;
}

void roAudioOutputDevice::BeginUse(const mo_time_rec& tick) {
    if (ticks_to_skip(tick) > 0) {
        int expected = 0;
        m_resync.compare_exchange_strong(expected, 1);
    }
    roOutputDevice::BeginUse(tick);
}

void roAudioOutputDevice::Present() {
    const int frames = block_frames();
    int expected = 1;
    const bool resync = m_resync.compare_exchange_strong(expected, 0);
    if (resync) {
        std::lock_guard<std::mutex> hold(m_detectorLock);
        if (m_detector) m_detector->Reset();
    }

    uint32_t status = 0;
    if (m_shown && m_output)
        status = m_output->PresentPlayback(m_cookie, m_playbackPosition, m_storage.Data(),
                                           &m_playbackPosition, resync);
    if (m_preRoll > 0) m_preRoll -= frames;

    bool howling = false;
    {
        std::lock_guard<std::mutex> hold(m_detectorLock);
        howling = m_detector && m_bytesPerFrame == 8 && frames == roAudioFeedbackDetector::kBlockFrames &&
                  m_detector->Detect(reinterpret_cast<const float*>(m_storage.Data()), frames);
    }
    const int observer = m_observer.load();
    if (howling && observer != 0) {
        zRecord* message = new zRecord;
        message->SetInt32(zRecord::kWhatID, static_cast<int>(z4CC("fdBk")));
        zObserverHandler::PostNotification(observer, message, 0);
    }

    if (status == 0 && !(m_levelFlags & kNoLevels)) {
        if ((m_levelFlags & kLevelsEverySecondBlock) && m_lastMeasured == m_playbackPosition) {
            m_lastMeasured = -1;
        } else {
            m_mixer->CalculateAudioPeak(m_storage.Data(), frames, static_cast<int>(m_bytesPerFrame * 4),
                                        &m_left, &m_right);
            m_lastMeasured = m_playbackPosition + frames;
        }
    }

    // A latency that is no whole number of blocks still starts playback.
    if (!m_playbackStarted && m_startCount > 0 && m_preRoll <= 0 && m_output) {
        m_output->StartPlayback();
        m_playbackStarted = true;
    }
}

int roAudioOutputDevice::TransformReadableOutput(const moMediaRecord& format) {
    m_readable16 = BitsPerSample() == 32 && format.BitsPerSample() == 16 && Channels() == 2 &&
                   format.Channels() == 2 && SampleRate() == format.SampleRate();
    return 0;
}

int roAudioOutputDevice::ReadOutput(void* destination, int capacity, int* outBytes) {
    if (!m_mixer) return 0;
    if (!destination || !m_storage.Data()) return kErrNoDestination;
    const int frames = block_frames();
    if (m_readable16) {
        if (capacity < frames * 4) return -22;
        m_mixer->ConvertFloatStereoToInt16Stereo(reinterpret_cast<const float*>(m_storage.Data()),
                                                 static_cast<short*>(destination), frames);
        if (outBytes) *outBytes = frames * 4;
    } else {
        const int bytes = frames * static_cast<int>(m_bytesPerFrame);
        if (capacity < bytes) return -22;
        std::memcpy(destination, m_storage.Data(), static_cast<size_t>(bytes));
        if (outBytes) *outBytes = bytes;
    }
    return 0;
}

void roAudioOutputDevice::GetPeakAudio(float* left, float* right, int) {
    if (left) *left = m_left;
    if (right) *right = m_right;
}

void roAudioOutputDevice::SetAudioLevelFlags(uint32_t flags) {
    m_levelFlags = flags;
}

void roAudioOutputDevice::SetFeedbackDetection(bool on) {
    std::lock_guard<std::mutex> hold(m_detectorLock);
    if (on && !m_detector) {
        m_detector = new roAudioFeedbackDetector;
        m_detector->Reset();
    } else if (!on) {
        delete m_detector;
        m_detector = nullptr;
    }
}

void roAudioOutputDevice::AddFeedbackDetectionObserver(int observerID) {
    m_observer = observerID;
}
