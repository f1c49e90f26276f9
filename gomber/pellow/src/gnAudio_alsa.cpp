#include "gnAudio_alsa.h"

#include "gnCircularBuffer.h"
#include "gnSpeakerCapture.h"

#include <cstdlib>

gnAudio* gnAudio::Factory() {
    return new gnAudio_alsa;
}

gnAudio_alsa::~gnAudio_alsa() {
    close_capture();
}

int gnAudio_alsa::Start() {
    if (fStartCount++ > 0) return fRing ? 0 : -1;
    fRingLock = std::make_unique<std::recursive_mutex>();
    std::recursive_mutex* lock = fRingLock.get();
    lock->lock();
    fReader = new gnSpeakerCapture(this);
    // The rate is stored before the reader's thread can deliver a block.
    if (!fReader->Initialize(fChannels, &fRate) || fRate <= 0) {
        delete fReader;
        fReader = nullptr;
        fRate = 0;
        lock->unlock();
        Stop();
        return -1;
    }
    // Two seconds of 32-bit samples; the ring raises it to a power of two.
    fRing = new gnCircularBuffer(uint32_t(double(fChannels) * fRate * 2 * 4));
    fRing->SetAllowOverwriting(false);
    fScratch = static_cast<unsigned char*>(std::malloc(fRing->BufferSizeInBytes()));
    lock->unlock();
    return 0;
}

void gnAudio_alsa::Stop() {
    if (fStartCount <= 0) return;
    if (--fStartCount == 0) close_capture();
}

void gnAudio_alsa::close_capture() {
    delete fReader; // stops its thread first
    fReader = nullptr;
    if (fRing) fRing->Release();
    fRing = nullptr;
    fRingLock.reset();
    std::free(fScratch);
    fScratch = nullptr;
    fStartCount = 0;
}

int gnAudio_alsa::Grab(const void** data, uint32_t* bytes, int* channels, int* rate, uint32_t* sampleType,
                       uint64_t* timeStamp) {
    if (!fRing || !fScratch || !fRingLock) return -1;
    std::lock_guard<std::recursive_mutex> hold(*fRingLock);
    const uint32_t available = fRing->TotalNumberOfBytesAvailable();
    fRing->ReadData(fScratch, available);
    if (data) *data = fScratch;
    if (bytes) *bytes = available;
    if (channels) *channels = fChannels;
    if (rate) *rate = int(fRate);
    if (sampleType) *sampleType = kTypeFloat32;
    if (timeStamp) *timeStamp = fLastStamp;
    return 0;
}

void gnAudio_alsa::ProcessAudioData(double, uint64_t timeStamp, const void* data, uint32_t bytes) {
    if (!data || !bytes || !fRingLock) return;
    std::lock_guard<std::recursive_mutex> hold(*fRingLock);
    if (fRing) fRing->WriteData(data, bytes);
    fLastStamp = timeStamp;
}
