#include "roMacAudioBufferGroup.h"

#include "coreaudio/caHardware.h"
#include "moMediaIDs.h"
#include "moRTBuffer.h"
#include "roAudioOutputDevice.h"
#include "roSSE2AudioMixer.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zOS.h"
#include "zTrace.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kRate = 44100.0;

int io_proc(caDeviceID, const caTimeStamp*, const caBufferList*, const caTimeStamp*, caBufferList* output,
            const caTimeStamp* outputTime, void* client) {
    static_cast<roMacAudioBufferGroup*>(client)->HALOutput(outputTime, output);
    return 0;
}

} // namespace

roMacAudioBufferGroup::roMacAudioBufferGroup() : m_lock(zCritical::Factory(0)) {}

roMacAudioBufferGroup::~roMacAudioBufferGroup() {
    if (m_device != 0) {
        caDeviceStop(m_device, io_proc);
        if (m_ioProcInstalled) caDeviceRemoveIOProc(m_device, io_proc);
    }
    delete m_ring;
    delete m_lock;
}

int roMacAudioBufferGroup::Initalize() {
    return initalize_hal();
}

int roMacAudioBufferGroup::initalize_hal() {
    if (!m_ring) m_ring = new moRTBuffer;
    caDeviceID device = 0;
    uint32_t size = sizeof device;
    if (caHardwareGetProperty(caPropertyDefaultOutputDevice, &size, &device) != 0 || device == 0) {
        // Without a sound card the programme audio is still mixed for the
        // outputs: the group runs at its own rate and nobody plays the ring.
        if (m_sampleRate == 0.0) {
            m_bytesPerFrame = 8;
            m_sampleRate = kRate;
            m_samplesPerTick = m_sampleRate / 30.0;
            m_framesPerTick = static_cast<int>(m_sampleRate) / 30;
            m_latency = 3 * static_cast<int64_t>(m_framesPerTick);
            m_ring->Initalize(4096 * 80);
        }
        return kErrNoDevice;
    }
    m_device = device;
    if (caDeviceAddIOProc(m_device, io_proc, this) != 0) return kErrNoIOProc;
    m_ioProcInstalled = true;
    m_bytesPerFrame = 8;

    const uint32_t wanted = 1024;
    caDeviceSetProperty(m_device, caPropertyBufferFrameSize, sizeof wanted, &wanted);
    uint32_t bufferBytes = 0;
    size = sizeof bufferBytes;
    if (caDeviceGetProperty(m_device, caPropertyBufferSize, &size, &bufferBytes) != 0 || bufferBytes == 0)
        bufferBytes = 4096;

    double rate = 0.0;
    size = sizeof rate;
    if (caDeviceGetProperty(m_device, caPropertyNominalSampleRate, &size, &rate) == 0) {
        m_sampleRate = rate;
        if (rate != kRate) {
            m_sampleRate = kRate;
            caDeviceSetProperty(m_device, caPropertyNominalSampleRate, sizeof kRate, &kRate);
        }
    }
    m_samplesPerTick = m_sampleRate / 30.0;
    m_framesPerTick = static_cast<int>(m_sampleRate) / 30;
    m_latency = 3 * static_cast<int64_t>(m_framesPerTick);
    return m_ring->Initalize(bufferBytes * 80);
}

int roMacAudioBufferGroup::CreateOutputDevice(xIUnknown*, const moMediaRecord& format, int,
                                              roOutputDevice** out) {
    if (!out) return -22;
    *out = nullptr;
    if (m_sampleRate != kRate) {
        zTrace::Default()->TraceNote(
            "roMacAudioBufferGroup::CreateOutputDevice() -- unknown sample rate %g\n", m_sampleRate);
        return kErrSampleRate;
    }
    roAudioMixer* mixer =
        (zOS::GetVectorUnitCaps() & zOS::kVectorSSE2) ? new roSSE2AudioMixer : new roAudioMixer;
    const int rate = static_cast<int>(m_sampleRate);
    auto* device = new roAudioOutputDevice(this, 10, rate, 8, mixer);
    device->SetInt32(kMoType, static_cast<int>(kMoAudio));
    device->SetInt32(kMoSampleRate, rate);
    device->SetInt32(kMoChannels, 2);
    device->SetInt32(kMoBitsPerSample, 32);
    device->SetSampleCount(rate / 30);
    device->SetFloat(kMoFPS, format.AsFloat(kMoFPS, 0.0f));
    if (const int error = device->Initalize()) {
        device->Release();
        return error;
    }
    *out = device;
    return 0;
}

int64_t roMacAudioBufferGroup::LatencyInSamples() {
    return 3 * static_cast<int64_t>(m_framesPerTick);
}

void roMacAudioBufferGroup::QueryStartingSamplePosition(int64_t* position) {
    zAutoCritical hold(m_lock);
    if (position) *position = m_latency + static_cast<int64_t>(m_halPosition);
}

uint32_t roMacAudioBufferGroup::CookieAtFront() {
    zAutoCritical hold(m_lock);
    return m_frontCookie;
}

void roMacAudioBufferGroup::BringToFront(uint32_t cookie) {
    zAutoCritical hold(m_lock);
    m_frontCookie = cookie;
}

void roMacAudioBufferGroup::HideOutput(uint32_t cookie) {
    zAutoCritical hold(m_lock);
    if (m_frontCookie == cookie) m_frontCookie = 0;
}

void roMacAudioBufferGroup::StartPlayback() {
    zAutoCritical hold(m_lock);
    if (m_playbackCount++ == 0 && m_device != 0) caDeviceStart(m_device, io_proc);
}

void roMacAudioBufferGroup::StopPlayback() {}

uint32_t roMacAudioBufferGroup::PresentPlayback(uint32_t cookie, int64_t position, const void* samples,
                                                int64_t* next, bool resync) {
    if (!m_ring) return static_cast<uint32_t>(kErrNoRing);
    {
        zAutoCritical hold(m_lock);
        if (cookie != m_frontCookie) return 0;
        bool newStart;
        if (m_reset) {
            m_reset = false;
            m_lastWrittenEnd = 0;
            position = 0;
            newStart = true;
        } else {
            newStart = position == 0;
        }
        const bool started = m_playbackCount > 0;
        if ((!started && newStart) || (started && (newStart || resync)))
            QueryStartingSamplePosition(&position);
        if (position < m_lastWrittenEnd) {
            if (next) *next = 0;
            return 0;
        }
    }
    const unsigned bytes = static_cast<unsigned>(m_framesPerTick) * m_bytesPerFrame;
    m_ring->WriteToBuffer(samples, bytes, 0, 0, static_cast<double>(position), m_samplesPerTick,
                          m_bytesPerFrame);
    zAutoCritical hold(m_lock);
    m_lastWrittenEnd = position + m_framesPerTick;
    if (next) *next = m_lastWrittenEnd;
    return 0;
}

void roMacAudioBufferGroup::HALOutput(const caTimeStamp* outputTime, caBufferList* output) {
    if (!output || output->count == 0 || !m_ring || !outputTime) return;
    caBuffer& buffer = output->buffers[0];
    if (!buffer.data) return;
    const double t = static_cast<double>(outputTime->hostTime) * 4.41e-5;
    bool silence = false;
    double position;
    {
        zAutoCritical hold(m_lock);
        if (m_startTime < 0.0) m_startTime = t;
        // Whole samples: host times in nanoseconds do not land on them exactly, and the
        // ring would otherwise read a frame early now and then.
        position = std::nearbyint(t - m_startTime);
        if (m_halPosition > position) {
            // The device's time ran backwards: start again from here.
            m_ring->Reset();
            m_startTime = t;
            m_reset = true;
            position = 0.0;
            silence = true;
        }
        m_halPosition = position;
    }
    if (silence) {
        std::memset(buffer.data, 0, buffer.byteSize);
        return;
    }
    m_ring->ReadFromBuffer(buffer.data, buffer.byteSize, 0, position, buffer.byteSize / 8.0, m_bytesPerFrame);
}
