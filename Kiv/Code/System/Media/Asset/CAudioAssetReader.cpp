#include "Media/Asset/CAudioAssetReader.h"

#include "CByteArray.h"
#include "Console.h"
#include "Media/Asset/AudioFrames.h"
#include "Media/Asset/CAssetAudioComposition.h"
#include "Media/Asset/CAudioAssetMediaReader.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

// A sample of frames frames over a copy of the bytes.
CAudioSample* MakeSample(const unsigned char* bytes, int frames, int bytesPerFrame, int64_t time) {
    CAudioSample* sample = AudioFrames::Wrap(bytes, frames, bytesPerFrame);
    sample->SetTime(time);
    return sample;
}

} // namespace

CAudioAssetReader::CAudioAssetReader(const CAudioProperties* output)
    : CAssetReader(TypeId, nullptr, nullptr),
      mixer(output != nullptr ? new CAssetAudioMixer(output) : nullptr),
      outputProperties(output != nullptr ? new CAudioProperties(output) : nullptr) {
    timeScale = outputProperties != nullptr ? outputProperties->GetTimeScale() : 0;
}

CAudioAssetReader::~CAudioAssetReader() {
    ReleaseReference(currentSample);
    for (CAudioSample* block : trackBlocks)
        ReleaseReference(block);
    for (CAudioAssetMediaReader* track : tracks)
        track->Release();
    ReleaseReference(mixer);
    ReleaseReference(outputProperties);
}

int CAudioAssetReader::AddTrack(CAudioAssetMediaReader* mediaReader) {
    CAutoLock lock(this);
    if (mediaReader == nullptr || mixer == nullptr) return RESULT_NULL_POINTER;
    mediaReader->Begin();
    mediaReader->End();
    CAudioProperties* raw = nullptr;
    int result = mediaReader->GetProperties(raw);
    RObject<CAudioProperties> properties(raw);
    if (result < 0) return result;
    result = mixer->AddSource(properties);
    if (result < 0) return result;
    tracks.push_back(AddReference(mediaReader));
    return 0;
}

int CAudioAssetReader::GetTrackCount() {
    CAutoLock lock(this);
    return static_cast<int>(tracks.size());
}

int CAudioAssetReader::GetTrackProperties(int track, CAudioProperties*& out) {
    CAutoLock lock(this);
    out = nullptr;
    if (track < 0 || track >= static_cast<int>(tracks.size())) return RESULT_UNEXPECTED;
    const int result = tracks[static_cast<size_t>(track)]->GetProperties(out);
    return result < 0 ? result : (out == nullptr ? RESULT_UNEXPECTED : 0);
}

int CAudioAssetReader::GetTrackMediaProperties(int track, CAudioProperties*& out) {
    CAutoLock lock(this);
    out = nullptr;
    if (track < 0 || track >= static_cast<int>(tracks.size())) return RESULT_UNEXPECTED;
    const int result = tracks[static_cast<size_t>(track)]->GetInputProperties(out);
    return result < 0 ? result : (out == nullptr ? RESULT_UNEXPECTED : 0);
}

int CAudioAssetReader::GetTrackMediaReader(int track, CAudioAssetMediaReader*& out) {
    CAutoLock lock(this);
    out = nullptr;
    if (track < 0 || track >= static_cast<int>(tracks.size())) return RESULT_UNEXPECTED;
    out = AddReference(tracks[static_cast<size_t>(track)]);
    return 0;
}

int CAudioAssetReader::GetProperties(CAudioProperties*& out) {
    CAutoLock lock(this);
    out = AddReference(outputProperties);
    return out == nullptr ? RESULT_NULL_POINTER : 0;
}

int CAudioAssetReader::SetOutputChannelCount(int count) {
    CAutoLock lock(this);
    if (mixer == nullptr || outputProperties == nullptr) return RESULT_NULL_POINTER;
    int result = mixer->SetOutputChannelCount(count);
    if (result < 0) return result;
    const int bytes = outputProperties->GetBitsPerSample() / 8;
    result = outputProperties->SetChannels(count);
    if (result >= 0 && outputProperties->GetFramesPerPacket() == 1) {
        outputProperties->SetBytesPerFrame(bytes * count);
        outputProperties->SetBytesPerPacket(bytes * count);
    }
    return result < 0 ? result : 0;
}

int CAudioAssetReader::ClearAllMappings() {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->ClearAllMappings() : RESULT_NULL_POINTER;
}

int CAudioAssetReader::SetMapping(int track, int input, int output, float gain, float phase) {
    CAutoLock lock(this);
    if (mixer == nullptr) return RESULT_NULL_POINTER;
    if (track < 0 || track >= static_cast<int>(tracks.size())) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return mixer->SetMapping(track, input, output, gain, phase);
}

int CAudioAssetReader::GetMappingCount(int track) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->GetMappingCount(track) : 0;
}

int CAudioAssetReader::GetMapping(int track, int index, int& input, int& output, float& gain, float& phase) {
    CAutoLock lock(this);
    if (mixer == nullptr) return RESULT_NULL_POINTER;
    if (index < 0 || index >= mixer->GetMappingCount(track)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return mixer->GetMapping(track, index, input, output, gain, phase);
}

int CAudioAssetReader::RemoveMapping(int track, int index) {
    CAutoLock lock(this);
    if (mixer == nullptr) return RESULT_NULL_POINTER;
    if (index < 0 || index >= mixer->GetMappingCount(track)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return mixer->RemoveMapping(track, index);
}

int CAudioAssetReader::SetOutputGain(int channel, float gain) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->SetOutputGain(channel, gain) : RESULT_NULL_POINTER;
}

int CAudioAssetReader::GetOutputGain(int channel, float& gain) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->GetOutputGain(channel, gain) : RESULT_NULL_POINTER;
}

int CAudioAssetReader::SetMasterGain(float gain) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->SetMasterGain(gain) : RESULT_NULL_POINTER;
}

float CAudioAssetReader::GetMasterGain() {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->GetMasterGain() : 0.0f;
}

float CAudioAssetReader::LinearToDecibel(float linear) {
    return CAssetAudioMixer::LinearToDecibel(linear);
}

float CAudioAssetReader::DecibelToLinear(float decibel) {
    return CAssetAudioMixer::DecibelToLinear(decibel);
}

int CAudioAssetReader::Begin() {
    CAutoLock lock(this);
    int result = 0;
    if (outputProperties == nullptr || mixer == nullptr) {
        result = RESULT_NULL_POINTER;
    } else {
        for (CAudioAssetMediaReader* track : tracks) {
            CAudioProperties* raw = nullptr;
            result = track->GetProperties(raw);
            RObject<CAudioProperties> properties(raw);
            if (result < 0) break;
            if (properties->GetTimeScale() != outputProperties->GetTimeScale() ||
                properties->GetSampleRate() != outputProperties->GetSampleRate()) {
                result = RESULT_UNEXPECTED;
                break;
            }
            // A track that cannot begin reads what it has built.
            track->Begin();
        }
        if (result >= 0) result = mixer->Begin();
    }
    if (result < 0) Console::SystemLog(1, "CAudioAssetReader::Begin: failed with result %d\n", result);
    return result < 0 ? result : 0;
}

int CAudioAssetReader::End() {
    CAutoLock lock(this);
    int failure = 0;
    for (CAudioAssetMediaReader* track : tracks) {
        const int result = track->End();
        if (result < 0 && failure == 0) failure = result;
    }
    const int result = mixer != nullptr ? mixer->End() : RESULT_NULL_POINTER;
    if (result < 0 && failure == 0) failure = result;
    return failure;
}

int CAudioAssetReader::seekNoWait(int64_t time, int mode) {
    if (mixer == nullptr) return RESULT_UNEXPECTED;
    ReleaseReference(currentSample);
    currentSample = nullptr;
    consumedFrames = 0;
    int failure = 0;
    for (CAudioAssetMediaReader* track : tracks) {
        const int result = track->Seek(time, mode, 0);
        if (result < 0 && failure == 0) failure = result;
    }
    if (failure < 0) return failure;
    started = true;
    currentTime = time;
    assemblyTime = time;
    return 0;
}

int CAudioAssetReader::Seek(int64_t time, int mode, int timeoutMs) {
    CAutoLock lock(this);
    WaitForIndexer wait(timeoutMs);
    int result = seekNoWait(time, mode);
    while (result == RESULT_BEYOND_INDEXER_PROGRESS && wait.Wait())
        result = seekNoWait(time, mode);
    return result;
}

int64_t CAudioAssetReader::GetTime() {
    CAutoLock lock(this);
    return currentTime;
}

int CAudioAssetReader::getNextSample(CAudioSample*& out) {
    ReleaseReference(out);
    out = nullptr;
    if (outputProperties == nullptr || mixer == nullptr) return RESULT_NULL_POINTER;
    if (tracks.empty()) return RESULT_BEYOND_END_OF_SAMPLES;
    int longest = 0;
    int last = 0;
    for (size_t i = 0; i < tracks.size(); i++) {
        CAudioProperties* raw = nullptr;
        int result = tracks[i]->GetProperties(raw);
        RObject<CAudioProperties> properties(raw);
        if (result < 0 || properties == nullptr) return RESULT_UNEXPECTED;
        const int bytesPerFrame = properties->GetBytesPerPacket();
        if (bytesPerFrame <= 0) return RESULT_UNEXPECTED;
        const int length = FramesPerOutputSample * bytesPerFrame;
        if (trackBlocks.size() < tracks.size()) trackBlocks.resize(tracks.size(), nullptr);
        CAudioSample*& block = trackBlocks[i];
        if (block != nullptr && block->GetReferenceCount() != 1) {
            // Still held downstream: that holder keeps it, this track gets a new one.
            block->Release();
            block = nullptr;
        }
        RObject<CLockedDataReference> locked(block != nullptr ? block->GetLockedDataReference() : nullptr);
        if (block == nullptr || locked == nullptr || locked->GetData() == nullptr ||
            locked->GetLength() != length) {
            locked = nullptr;
            ReleaseReference(block);
            block = nullptr;
            RObject<CByteArray> bytes(new CByteArray(length));
            RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
            block = new CAudioSample(FramesPerOutputSample, 1);
            block->SetDataReference(reference);
            locked = block->GetLockedDataReference();
            if (locked == nullptr || locked->GetData() == nullptr || locked->GetLength() != length)
                return RESULT_OUT_OF_MEMORY;
        }
        block->SetTime(assemblyTime);
        int got = 0;
        result = tracks[i]->GetNextAudioSamples(locked->GetData(), length, FramesPerOutputSample, &got, 0);
        // Silence after what the track gave, also where it wrote nothing.
        const int written = std::clamp(got, 0, FramesPerOutputSample) * bytesPerFrame;
        memset(locked->GetData() + written, 0, static_cast<size_t>(length - written));
        if (result == RESULT_BEYOND_INDEXER_PROGRESS) return result;
        if (got < FramesPerOutputSample)
            Console::SystemLog(
                2,
                "CAudioAssetReader::getNextSample: Insufficient audio data provided by media "
                "reader. %d bytes of zeroed data appended to buffer to fulfill request. (Error: "
                "%d)\n",
                (FramesPerOutputSample - got) * bytesPerFrame, result);
        longest = std::max(longest, got);
        last = result;
        // The mixer locks a block's data under its own lock: the block is unlocked before
        // it goes there, so the two locks are always taken in that order.
        locked = nullptr;
        result = mixer->SetSample(static_cast<int>(i), block);
        if (result < 0) return result;
    }
    // No track had a frame left: the end, also when mixing.
    if (longest == 0)
        return last < 0 && last != RESULT_BEYOND_END_OF_SAMPLES ? last : RESULT_BEYOND_END_OF_SAMPLES;
    CAudioSample* mixed = nullptr;
    int result = mixer->Mix(mixed);
    RObject<CAudioSample> held(mixed);
    if (result < 0) return result;
    if (mixed == nullptr) return RESULT_NULL_POINTER;
    // The last sample holds only the frames the longest track still had.
    const int frames = std::min(longest, mixed->GetDuration());
    const int bytesPerFrame = outputProperties->GetBytesPerPacket();
    RObject<CLockedDataReference> locked(mixed->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr || bytesPerFrame <= 0 ||
        int64_t{frames} * bytesPerFrame > locked->GetLength())
        return RESULT_UNEXPECTED;
    if (frames == mixed->GetDuration()) {
        // A whole block is handed on without a copy.
        mixed->SetTime(assemblyTime);
        out = AddReference(mixed);
    } else {
        out = MakeSample(locked->GetData(), frames, bytesPerFrame, assemblyTime);
    }
    assemblyTime += frames;
    return 0;
}

int CAudioAssetReader::GetNextAudioAssetSample(CAudioAssetSample*& out) {
    CAutoLock lock(this);
    ReleaseReference(out);
    out = nullptr;
    if (!started) {
        const int result = seekNoWait(0, 0);
        if (result < 0) return result;
    }
    if (outputProperties == nullptr) return RESULT_NULL_POINTER;
    if (passThru) {
        if (tracks.size() != 1) return RESULT_ERROR;
        return tracks.front()->GetNextAudioAssetSample(out);
    }
    CAudioSample* sample = nullptr;
    const int result = getNextSample(sample);
    RObject<CAudioSample> held(sample);
    if (sample == nullptr) return result < 0 ? result : RESULT_NULL_POINTER;
    if (timeScale <= 0) return RESULT_UNEXPECTED;
    out = new CAudioAssetSample();
    out->SetAudioSample(static_cast<double>(sample->GetTime()) / static_cast<double>(timeScale), sample,
                        outputProperties->GetFormat());
    currentTime = sample->GetTime() + sample->GetDuration();
    return result;
}

int CAudioAssetReader::fillNoWait(unsigned char* buffer, int bytes, int frames, int& delivered) {
    if (outputProperties == nullptr) return RESULT_NULL_POINTER;
    const int p = outputProperties->GetBytesPerPacket();
    int result = 0;
    if (currentSample != nullptr && consumedFrames >= currentSample->GetDuration()) {
        currentSample->Release();
        currentSample = nullptr;
    }
    if (currentSample == nullptr) {
        consumedFrames = 0;
        result = getNextSample(currentSample);
        if (result < 0) return result;
    }
    const int start = delivered;
    int wanted = frames - delivered;
    while (wanted > 0 && currentSample != nullptr) {
        const int n = std::min(wanted, currentSample->GetDuration() - consumedFrames);
        if (!AudioFrames::Copy(currentSample, consumedFrames, n, p, buffer, bytes, delivered))
            return RESULT_UNEXPECTED;
        consumedFrames += n;
        delivered += n;
        wanted -= n;
        if (consumedFrames >= currentSample->GetDuration()) {
            currentSample->Release();
            currentSample = nullptr;
            consumedFrames = 0;
            if (wanted > 0) {
                result = getNextSample(currentSample);
                if (result == RESULT_BEYOND_INDEXER_PROGRESS && delivered > start) {
                    // What this call delivered becomes the current sample again.
                    currentSample = MakeSample(buffer + int64_t{start} * p, delivered - start, p,
                                               assemblyTime - (delivered - start));
                    delivered = start;
                    return result;
                }
                if (result < 0) break;
            }
        }
    }
    return result;
}

int CAudioAssetReader::GetNextAudioSamples(unsigned char* buffer, int bytes, int frames, int* delivered,
                                           int timeoutMs) {
    CAutoLock lock(this);
    if (delivered != nullptr) *delivered = 0;
    if (outputProperties == nullptr) return RESULT_NULL_POINTER;
    const int p = outputProperties->GetBytesPerPacket();
    if (frames < 0 || buffer == nullptr || int64_t{frames} * p > bytes) return RESULT_UNEXPECTED;
    if (!started) {
        const int result = Seek(0, 0, timeoutMs);
        if (result < 0) return result;
    }
    return AudioFrames::ReadWaitingForIndexer(
        timeoutMs, buffer, frames, p, currentTime, delivered,
        [&](int& got) { return fillNoWait(buffer, bytes, frames, got); },
        [&](int64_t time) { return seekNoWait(time, 0); });
}

int CAudioAssetReader::GetAudioSamplesForTime(int64_t time, unsigned char* buffer, int bytes, int frames,
                                              int* delivered, int timeoutMs) {
    CAutoLock lock(this);
    if (delivered != nullptr) *delivered = 0;
    if (passThru) return RESULT_ERROR;
    if (!started || currentTime != time) {
        const int result = Seek(time, 0, timeoutMs);
        if (result < 0) return result;
        if (currentTime != time) {
            if (buffer != nullptr && bytes > 0) memset(buffer, 0, static_cast<size_t>(bytes));
            return RESULT_ERROR;
        }
    }
    return GetNextAudioSamples(buffer, bytes, frames, delivered, timeoutMs);
}

int CAudioAssetReader::CalculateAudioBufferSize(int frames) {
    CAutoLock lock(this);
    if (outputProperties == nullptr) return 0;
    return frames * outputProperties->GetChannels() * (outputProperties->GetBitsPerSample() / 8);
}

int64_t CAudioAssetReader::GetMediaDuration() {
    CAutoLock lock(this);
    int64_t longest = 0;
    for (CAudioAssetMediaReader* track : tracks) {
        CAudioProperties* raw = nullptr;
        track->GetInputProperties(raw);
        RObject<CAudioProperties> input(raw);
        if (input == nullptr || input->GetTimeScale() == 0) break;
        const double seconds =
            static_cast<double>(track->GetDuration()) / static_cast<double>(input->GetTimeScale());
        longest = std::max<int64_t>(longest, std::llround(seconds * static_cast<double>(timeScale)));
    }
    return longest;
}

} // namespace Orvelle::Kiv
