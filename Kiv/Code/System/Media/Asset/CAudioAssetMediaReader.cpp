#include "Media/Asset/CAudioAssetMediaReader.h"

#include "CByteArray.h"
#include "CGenericQueue.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Asset/AudioFrames.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/Container/CContainer.h"
#include "Media/Filter/AudioCodecResults.h"
#include "Media/Filter/AudioConverters/CAudioFormatConverter.h"
#include "Media/Filter/AudioConverters/CSampleRateConverter.h"
#include "Media/Filter/AudioDecompressors/AacChannelLayout.h"
#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Float32 = FourCharCode("23lf");
constexpr uint32_t Signed16 = FourCharCode("sowt");
constexpr uint32_t Lpcm = FourCharCode("lpcm");

int64_t Nearest(double value) {
    return static_cast<int64_t>(std::llround(value));
}

template <typename T> int EndAndDrop(T*& filter) {
    if (filter == nullptr) return 0;
    const int result = filter->End();
    filter->Release();
    filter = nullptr;
    return result;
}

// Writes the sample (none: the end of the input) and collects every output.
template <typename Filter> int Push(Filter* filter, CAudioSample* sample, std::deque<CAudioSample*>& out) {
    int result = filter->WriteSample(sample);
    if (result < 0) return result;
    for (;;) {
        CAudioSample* produced = nullptr;
        result = filter->ReadSample(produced);
        if (result < 0) return result;
        if (produced == nullptr) return 0;
        out.push_back(produced);
    }
}

void ReleaseAll(std::deque<CAudioSample*>& samples) {
    for (CAudioSample* sample : samples)
        sample->Release();
    samples.clear();
}

// A new sample of frames frames copied from the sample at frame first.
int CopyFrames(CAudioSample* sample, int64_t first, int64_t frames, int bytesPerFrame, CAudioSample*& out) {
    out = nullptr;
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    const int64_t from = first * bytesPerFrame;
    const int64_t length = frames * bytesPerFrame;
    if (locked == nullptr || locked->GetData() == nullptr || first < 0 || frames < 0 || bytesPerFrame <= 0 ||
        from + length > locked->GetLength())
        return RESULT_UNEXPECTED;
    RObject<CByteArray> bytes(new CByteArray(locked->GetData() + from, static_cast<int>(length)));
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    out = new CAudioSample(static_cast<int>(frames), 1);
    out->SetTime(sample->GetTime() + first);
    out->SetHint(sample->GetHint());
    return out->SetDataReference(reference);
}

// The sample cut to the frames its trim leaves (a negative trim from the
// start, a positive one from the end); null when none are left. The time
// stays: an indexed packet's time is already that of its first shown frame.
int TrimSample(CAudioSample*& sample, const CAudioProperties* properties) {
    int head = 0;
    int tail = 0;
    sample->GetCompositionTrim(head, tail);
    if (head == 0 && tail == 0) return 0;
    const int64_t keep = int64_t{sample->GetDuration()} - head - tail;
    if (keep <= 0) {
        sample->Release();
        sample = nullptr;
        return 0;
    }
    CAudioSample* cut = nullptr;
    const int result = CopyFrames(sample, head, keep, properties->GetBytesPerFrame(), cut);
    if (cut != nullptr) cut->SetTime(sample->GetTime());
    sample->Release();
    sample = cut;
    return result;
}

} // namespace

CAudioAssetMediaReader::CAudioAssetMediaReader(CAssetCodecs* inventory, CIndexer* indexer, int audioIndex,
                                               uint32_t format, int sampleRate)
    : CAssetReader(TypeId, inventory, indexer), audioIndex(audioIndex),
      resamplerQueue(new CGenericQueue<CAudioSample>(32)) {
    inputProperties = indexer != nullptr ? indexer->GetAudioProperties(audioIndex) : nullptr;
    if (inputProperties == nullptr) return;
    outputProperties = new CAudioProperties(inputProperties);
    int bytes = 0;
    if (format == Float32) bytes = 4;
    if (format == Signed16) bytes = 2;
    if (bytes == 0) return;
    const int channels = outputProperties->GetChannels();
    outputProperties->SetFormat(format);
    outputProperties->SetSampleRate(sampleRate);
    outputProperties->SetBitsPerSample(8 * bytes);
    outputProperties->SetBytesPerFrame(channels * bytes);
    outputProperties->SetBytesPerPacket(channels * bytes);
    outputProperties->SetFramesPerPacket(1);
}

CAudioAssetMediaReader::~CAudioAssetMediaReader() {
    dropDecoded();
    ReleaseReference(currentSample);
    EndAndDrop(formatConverter);
    EndAndDrop(rateConverter);
    EndAndDrop(decompressor);
    resamplerQueue->Release();
    ReleaseReference(convertedProperties);
    ReleaseReference(decodedProperties);
    ReleaseReference(outputProperties);
    ReleaseReference(inputProperties);
}

void CAudioAssetMediaReader::dropDecoded() {
    ReleaseAll(decoded);
}

void CAudioAssetMediaReader::stampRated(CAudioSample* sample) {
    if (rateOutputTime < 0) rateOutputTime = 0;
    sample->SetTime(mediaTimeFromOutputTime(rateOutputTime));
    rateOutputTime += sample->GetDuration();
}

int CAudioAssetMediaReader::newDecompressor() {
    dropDecoded();
    EndAndDrop(decompressor);
    RObject<CAudioProperties> source(DescribeAudioSource(inputProperties));
    int result = codecInventory->GetAudioDecompressorForProperties(source, decompressor);
    if (result < 0 || decompressor == nullptr) return result < 0 ? result : 0;
    result = decompressor->SetInputProperties(source);
    if (result < 0) return result;
    RObject<CValueList<unsigned int>> offered(decompressor->GetOutputFormats());
    unsigned int chosen = 0;
    if (offered != nullptr && offered->GetCount() > 0) offered->GetValue(0, chosen);
    if (offered != nullptr && offered->ContainsValue(outputProperties->GetFormat()))
        chosen = outputProperties->GetFormat();
    if (chosen != 0) result = decompressor->SetOutputFormat(chosen);
    if (result >= 0) result = decompressor->Begin();
    return result < 0 ? result : 0;
}

int CAudioAssetMediaReader::Begin() {
    if (inputProperties == nullptr || outputProperties == nullptr || indexer == nullptr ||
        codecInventory == nullptr)
        return RESULT_NULL_POINTER;
    timeScale = outputProperties->GetTimeScale();
    inputTimeScale = inputProperties->GetTimeScale();
    framesToSkip = 0;
    primingFrames = 0;
    ReleaseReference(decodedProperties);
    decodedProperties = nullptr;
    ReleaseReference(convertedProperties);
    convertedProperties = nullptr;
    if (passThru) {
        dropDecoded();
        EndAndDrop(decompressor);
        EndAndDrop(formatConverter);
        EndAndDrop(rateConverter);
        decodedProperties = AddReference(inputProperties);
        convertedProperties = AddReference(inputProperties);
        return 0;
    }
    int64_t priming = inputProperties->GetDecodeDelay();
    int result = newDecompressor();
    if (result < 0) return result;
    if (decompressor != nullptr) {
        const CAudioProperties* out = decompressor->GetOutputProperties();
        if (out != nullptr) decodedProperties = new CAudioProperties(out);
    } else {
        decodedProperties = AddReference(inputProperties);
    }
    if (decodedProperties == nullptr) return RESULT_NULL_POINTER;
    int32_t carried = 0;
    if (decodedProperties->GetProperty(AudioPrimingProperty, 4, reinterpret_cast<unsigned char*>(&carried)) ==
        4)
        priming += carried;
    primingFrames = static_cast<int32_t>(std::clamp<int64_t>(priming, 0, INT32_MAX));

    const int channels = decodedProperties->GetChannels();
    result = outputProperties->SetChannels(channels);
    if (result < 0) return result;
    if (outputProperties->GetFramesPerPacket() == 1 && outputProperties->GetBitsPerSample() > 0) {
        const int bytes = outputProperties->GetBitsPerSample() / 8;
        outputProperties->SetBytesPerFrame(channels * bytes);
        outputProperties->SetBytesPerPacket(channels * bytes);
    }
    bool inputLabelled = false;
    if (inputProperties->GetChannels() == channels)
        for (int c = 0; c < channels; c++) {
            int label = 0;
            if (inputProperties->GetChannelLabel(c, label) >= 0 && label > 0) inputLabelled = true;
        }
    const CAudioProperties* labels = inputLabelled ? inputProperties : decodedProperties;
    for (int c = 0; c < channels; c++) {
        int label = 0;
        result = labels->GetChannelLabel(c, label);
        if (result < 0) return result;
        if (label == -1) continue;
        result = outputProperties->SetChannelLabel(c, label);
        if (result < 0) return result;
    }
    return buildConverters();
}

int CAudioAssetMediaReader::End() {
    int failure = 0;
    for (int result : {decompressor != nullptr ? decompressor->End() : 0,
                       rateConverter != nullptr ? rateConverter->End() : 0,
                       formatConverter != nullptr ? formatConverter->End() : 0})
        if (result < 0 && failure == 0) failure = result;
    return failure;
}

int CAudioAssetMediaReader::buildConverters() {
    int result = EndAndDrop(formatConverter);
    if (result < 0) return result;
    if (decodedProperties == nullptr || outputProperties == nullptr) return RESULT_NULL_POINTER;
    ReleaseReference(convertedProperties);
    convertedProperties = nullptr;
    if (decodedProperties->GetFormat() == outputProperties->GetFormat()) {
        convertedProperties = new CAudioProperties(decodedProperties);
    } else {
        formatConverter = new CAudioFormatConverter();
        result = formatConverter->SetInputProperties(decodedProperties);
        if (result >= 0) result = formatConverter->SetOutputFormat(outputProperties->GetFormat());
        if (result >= 0) result = formatConverter->Begin();
        if (result < 0) return result;
        const CAudioProperties* out = formatConverter->GetOutputProperties();
        if (out != nullptr) convertedProperties = new CAudioProperties(out);
    }
    if (convertedProperties == nullptr) return RESULT_NULL_POINTER;
    result = EndAndDrop(rateConverter);
    resamplerQueue->Clear();
    rateOutputTime = -1;
    if (result < 0) return result;
    if (outputProperties->GetSampleRate() == convertedProperties->GetSampleRate()) return 0;
    rateConverter = new CSampleRateConverter();
    const int32_t rate = outputProperties->GetSampleRate();
    result = rateConverter->SetProperty("sample_rate", 4, reinterpret_cast<const unsigned char*>(&rate));
    if (result >= 0) result = rateConverter->SetInputProperties(convertedProperties);
    if (result >= 0) result = rateConverter->SetOutputFormat(convertedProperties->GetFormat());
    if (result >= 0) result = rateConverter->Begin();
    return result < 0 ? result : 0;
}

int64_t CAudioAssetMediaReader::outputTimeFromMediaTime(int64_t t) const {
    if (timeScale == 0 || inputTimeScale == 0) return 0;
    return Nearest(static_cast<double>(timeScale) *
                   (static_cast<double>(t - primingFrames) / static_cast<double>(inputTimeScale)));
}

double CAudioAssetMediaReader::outputSecondsFromMediaTime(int64_t t) const {
    if (timeScale == 0 || inputTimeScale == 0) return 0.0;
    return static_cast<double>(t - primingFrames) / static_cast<double>(inputTimeScale);
}

int64_t CAudioAssetMediaReader::mediaTimeFromOutputTime(int64_t u) const {
    if (inputTimeScale == 0 || timeScale == 0) return 0;
    return Nearest(static_cast<double>(inputTimeScale) *
                   (static_cast<double>(u) / static_cast<double>(timeScale))) +
           primingFrames;
}

int CAudioAssetMediaReader::GetProperties(CAudioProperties*& out) const {
    out = AddReference(outputProperties);
    return out == nullptr ? RESULT_NULL_POINTER : 0;
}

int CAudioAssetMediaReader::GetInputProperties(CAudioProperties*& out) const {
    out = AddReference(inputProperties);
    return out == nullptr ? RESULT_NULL_POINTER : 0;
}

int64_t CAudioAssetMediaReader::GetIndexedDuration() {
    if (indexer == nullptr) return 0;
    RObject<CAudioIndexer> media(indexer->GetAudioIndexer(audioIndex));
    return media != nullptr ? media->GetDuration() : RESULT_INDEX_OUT_OF_RANGE;
}

int64_t CAudioAssetMediaReader::GetIndexedBitrate() {
    if (indexer == nullptr) return 0;
    RObject<CAudioIndexer> media(indexer->GetAudioIndexer(audioIndex));
    return media != nullptr ? media->GetBitRate() : RESULT_INDEX_OUT_OF_RANGE;
}

int64_t CAudioAssetMediaReader::GetDuration() {
    if (indexer == nullptr || inputProperties == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioIndexer> media(indexer->GetAudioIndexer(audioIndex));
    if (media == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    const int64_t indexed = media->GetDuration();
    const int64_t stored = inputProperties->GetDuration();
    return GetIndexerCompleted() || indexed > stored ? indexed : stored;
}

int CAudioAssetMediaReader::CalculateAudioBufferSize(int frames) const {
    if (outputProperties == nullptr) return 0;
    return frames * (outputProperties->GetBitsPerSample() / 8) * outputProperties->GetChannels();
}

int CAudioAssetMediaReader::readNextSample(CAudioSample*& out) {
    ReleaseReference(out);
    out = nullptr;
    if (indexer == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioIndexer> media(indexer->GetAudioIndexer(audioIndex));
    if (media == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CAudioSample* entry = nullptr;
    int result = media->GetSample(nextPacket, entry);
    if (result < 0) return result;
    if (entry == nullptr) return RESULT_NULL_POINTER;
    nextPacket++;
    out = new CAudioSample(entry);
    entry->Release();
    RObject<CContainerReader> reader(indexer->GetContainerReader());
    result = reader != nullptr ? reader->ReadAudioData(audioIndex, out) : RESULT_NULL_POINTER;
    if (result < 0) {
        out->Release();
        out = nullptr;
    }
    return result;
}

int CAudioAssetMediaReader::readAndDecompressNextSample(CAudioSample*& out) {
    ReleaseReference(out);
    out = nullptr;
    while (decoded.empty()) {
        CAudioSample* packet = nullptr;
        int result = readNextSample(packet);
        if (result < 0) return result;
        if (decompressor == nullptr) {
            out = packet;
            return 0;
        }
        RObject<CAudioSample> held(packet);
        std::deque<CAudioSample*> outputs;
        result = Push(decompressor, packet, outputs);
        if (result == RESULT_FILTER_NO_DECODED_PACKET) result = 0;
        if (result < 0) {
            ReleaseAll(outputs);
            Console::SystemLog(
                1, "CAudioAssetMediaReader::readAndDecompressNextSample: decompressor failed %d (%s)\n",
                result, StringConstantForResult(result));
            return result;
        }
        int head = 0;
        int tail = 0;
        packet->GetCompositionTrim(head, tail);
        // A packet decoded only to feed the decoder (before an edit) shows nothing.
        const bool hidden = packet->GetHint() < 0;
        // The last packet, padded by its encoder, gives only the frames it
        // covers; one the container lengthens is filled out with silence.
        const bool sameClock =
            decodedProperties != nullptr && decodedProperties->GetSampleRate() == inputTimeScale;
        if (!hidden && outputs.size() == 1 && sameClock &&
            outputs.front()->GetDuration() < packet->GetDuration()) {
            result = FillToPacketLength(outputs.front(), packet->GetDuration(),
                                        decodedProperties->GetBytesPerFrame());
            if (result < 0) {
                ReleaseAll(outputs);
                return result;
            }
        }
        if (outputs.size() == 1 && sameClock && head == 0 && tail == 0 && packet->GetTrim() == 0 &&
            outputs.front()->GetDuration() > packet->GetDuration())
            tail = outputs.front()->GetDuration() - packet->GetDuration();
        const int trim = head > 0 ? -head : tail;
        for (CAudioSample* sample : outputs) {
            if (hidden || sample->GetDuration() < head + tail) {
                sample->Release();
                continue;
            }
            sample->SetTrim(trim);
            decoded.push_back(sample);
        }
    }
    out = decoded.front();
    decoded.pop_front();
    return 0;
}

int CAudioAssetMediaReader::getNextSample(CAudioSample*& out) {
    ReleaseReference(out);
    out = nullptr;
    if (decodedProperties == nullptr || outputProperties == nullptr) return RESULT_NULL_POINTER;
    if (!started) {
        const int result = seekNoWait(0, 0);
        if (result < 0) return result;
    }
    for (;;) {
        out = resamplerQueue->Dequeue();
        if (out != nullptr) return 0;
        CAudioSample* sample = nullptr;
        int result = readAndDecompressNextSample(sample);
        if (result == RESULT_BEYOND_END_OF_SAMPLES) {
            if (rateConverter == nullptr) return result;
            std::deque<CAudioSample*> rest;
            const int flushed = Push(rateConverter, static_cast<CAudioSample*>(nullptr), rest);
            for (CAudioSample* more : rest)
                stampRated(more);
            if (rest.empty()) return flushed < 0 ? flushed : RESULT_BEYOND_END_OF_SAMPLES;
            out = rest.front();
            rest.pop_front();
            // The queue holds a reference of its own: ours goes either way.
            for (CAudioSample* more : rest) {
                resamplerQueue->Enqueue(more);
                more->Release();
            }
            return flushed;
        }
        if (result < 0) {
            ReleaseReference(sample);
            return result;
        }
        if (sample == nullptr) return RESULT_NULL_POINTER;
        result = TrimSample(sample, decodedProperties);
        if (result < 0) {
            ReleaseReference(sample);
            return result;
        }
        if (sample == nullptr) continue;
        if (formatConverter != nullptr) {
            RObject<CAudioSample> input(sample);
            std::deque<CAudioSample*> converted;
            result = Push(formatConverter, sample, converted);
            int64_t frames = 0;
            for (CAudioSample* part : converted)
                frames += part->GetDuration();
            if (result < 0) {
                ReleaseAll(converted);
                return result;
            }
            if (converted.empty()) return RESULT_NULL_POINTER;
            if (converted.size() != 1 || frames != sample->GetDuration()) {
                ReleaseAll(converted);
                return RESULT_UNEXPECTED;
            }
            sample = converted.front();
            sample->SetTime(input->GetTime());
        }
        if (rateConverter != nullptr) {
            RObject<CAudioSample> input(sample);
            if (rateOutputTime < 0) rateOutputTime = outputTimeFromMediaTime(sample->GetTime());
            std::deque<CAudioSample*> rated;
            result = Push(rateConverter, sample, rated);
            if (result < 0) {
                ReleaseAll(rated);
                return result;
            }
            if (rated.empty()) continue;
            for (CAudioSample* more : rated)
                stampRated(more);
            sample = rated.front();
            rated.pop_front();
            while (!rated.empty()) {
                CAudioSample* more = rated.front();
                rated.pop_front();
                result = resamplerQueue->Enqueue(more);
                more->Release();
                if (result < 0) {
                    ReleaseAll(rated);
                    sample->Release();
                    return result;
                }
            }
        }
        out = sample;
        return 0;
    }
}

int CAudioAssetMediaReader::seekNoWait(int64_t time, int mode) {
    if (indexer == nullptr) return RESULT_UNEXPECTED;
    RObject<CAudioIndexer> media(indexer->GetAudioIndexer(audioIndex));
    if (media == nullptr) return RESULT_NULL_POINTER;
    int result = 0;
    if (!started) {
        if (time != 0) {
            result = seekNoWait(0, mode);
            if (result < 0) return result;
        }
        started = true;
    }
    // A fresh decoder at every seek: the pre-roll packets settle it, and
    // nothing of the old position is carried over.
    framesToSkip = 0;
    if (!passThru) {
        result = newDecompressor();
        if (result < 0) return result;
        result = buildConverters();
        if (result < 0) return result;
    }
    dropDecoded();
    int64_t target = passThru ? time : mediaTimeFromOutputTime(time);
    if (passThru && timeScale != 0 && inputTimeScale != 0 && timeScale != inputTimeScale)
        target = Nearest(static_cast<double>(inputTimeScale) * static_cast<double>(time) /
                         static_cast<double>(timeScale));
    CAudioSample* found = nullptr;
    int n = -1;
    result = media->GetSampleAtTime(target, n, found);
    if (result < 0) return result;
    if (found == nullptr) return RESULT_NULL_POINTER;
    // Decoding starts two packets early, and before the packets an edit
    // passes over when they come just before those.
    const int first = (mode & SeekWithoutPreRoll) == 0 ? media->GetDecodeStart(n, 2) : n;
    if (first != n) {
        found->Release();
        found = nullptr;
        n = first;
        result = media->GetSample(n, found);
        if (result < 0) return result;
        if (found == nullptr) return RESULT_NULL_POINTER;
    }
    ReleaseReference(currentSample);
    currentSample = nullptr;
    consumedFrames = 0;
    nextPacket = n;
    // The time of the packet's first shown frame, after any head trim.
    const int64_t start = found->GetCompositionTime();
    found->Release();
    currentTime = passThru ? start : outputTimeFromMediaTime(start);
    if (time < currentTime) return RESULT_UNEXPECTED;
    framesToSkip = static_cast<int32_t>(std::min<int64_t>(time - currentTime, INT32_MAX));
    return 0;
}

int CAudioAssetMediaReader::Seek(int64_t time, int mode, int timeoutMs) {
    WaitForIndexer wait(timeoutMs);
    int result = seekNoWait(time, mode);
    while (result == RESULT_BEYOND_INDEXER_PROGRESS && wait.Wait())
        result = seekNoWait(time, mode);
    currentTime = time;
    return result;
}

int CAudioAssetMediaReader::GetNextAudioAssetSample(CAudioAssetSample*& out) {
    ReleaseReference(out);
    out = nullptr;
    if (outputProperties == nullptr) return RESULT_NULL_POINTER;
    CAudioSample* sample = nullptr;
    int result = 0;
    uint32_t format = 0;
    if (passThru) {
        result = readNextSample(sample);
        format = inputProperties->GetFormat();
    } else {
        result = getNextSample(sample);
        format = outputProperties->GetFormat();
    }
    if (sample == nullptr) return result < 0 ? result : RESULT_NULL_POINTER;
    RObject<CAudioSample> held(sample);
    // Samples carry media time: the output time line starts at the first real frame.
    const double seconds = outputSecondsFromMediaTime(sample->GetTime());
    sample->SetTime(outputTimeFromMediaTime(sample->GetTime()));
    out = new CAudioAssetSample();
    out->SetAudioSample(seconds, sample, format);
    return result;
}

int CAudioAssetMediaReader::fillNoWait(unsigned char* buffer, int bytes, int frames, int& delivered) {
    if (outputProperties == nullptr) return RESULT_NULL_POINTER;
    // Stored packets keep their own frame size.
    const int p = (passThru ? inputProperties : outputProperties)->GetBytesPerPacket();
    if (frames < 0 || int64_t{frames} * p > bytes || (buffer == nullptr && frames > 0))
        return RESULT_UNEXPECTED;
    int result = 0;
    if (currentSample != nullptr && consumedFrames >= currentSample->GetDuration()) {
        currentSample->Release();
        currentSample = nullptr;
    }
    if (currentSample == nullptr) {
        consumedFrames = 0;
        result = passThru ? readNextSample(currentSample) : getNextSample(currentSample);
        if (result < 0) return result;
    }
    int wanted = frames;
    const int start = delivered;
    while (wanted > 0 && currentSample != nullptr) {
        int n = std::min(wanted, currentSample->GetDuration() - consumedFrames);
        const int skipped = std::min(n, framesToSkip);
        framesToSkip -= skipped;
        consumedFrames += skipped;
        n -= skipped;
        if (n > 0) {
            if (!AudioFrames::Copy(currentSample, consumedFrames, n, p, buffer, bytes, delivered))
                return RESULT_UNEXPECTED;
            consumedFrames += n;
            delivered += n;
            wanted -= n;
        }
        if (consumedFrames >= currentSample->GetDuration()) {
            currentSample->Release();
            currentSample = nullptr;
            consumedFrames = 0;
            if (wanted > 0) {
                result = passThru ? readNextSample(currentSample) : getNextSample(currentSample);
                if (result == RESULT_BEYOND_INDEXER_PROGRESS && delivered > start) {
                    // What this call delivered becomes the current sample again.
                    currentSample = AudioFrames::Wrap(buffer + int64_t{start} * p, delivered - start, p);
                    delivered = start;
                    return result;
                }
                if (result < 0) break;
            }
        }
    }
    return result;
}

int CAudioAssetMediaReader::GetNextAudioSamples(unsigned char* buffer, int bytes, int frames, int* delivered,
                                                int timeoutMs) {
    if (delivered != nullptr) *delivered = 0;
    if (outputProperties == nullptr) return RESULT_NULL_POINTER;
    if (passThru && AudioFormat::GetCategoricalFormat(inputProperties->GetFormat()) != Lpcm)
        return RESULT_FORMAT_ERROR;
    // Stored packets keep their own frame size.
    const int p = (passThru ? inputProperties : outputProperties)->GetBytesPerPacket();
    if (frames < 0 || int64_t{frames} * p > bytes) return RESULT_UNEXPECTED;
    if (!started && !passThru) {
        const int result = Seek(0, 0, timeoutMs);
        if (result < 0) return result;
    }
    return AudioFrames::ReadWaitingForIndexer(
        timeoutMs, buffer, frames, p, currentTime, delivered,
        [&](int& got) { return fillNoWait(buffer, bytes, frames, got); },
        [&](int64_t time) { return seekNoWait(time, 0); });
}

int CAudioAssetMediaReader::GetAudioSamplesForTime(int64_t time, unsigned char* buffer, int bytes, int frames,
                                                   int* delivered, int timeoutMs) {
    if (delivered != nullptr) *delivered = 0;
    if (passThru && (inputProperties == nullptr ||
                     AudioFormat::GetCategoricalFormat(inputProperties->GetFormat()) != Lpcm))
        return RESULT_FORMAT_ERROR;
    if (!started || time != currentTime) {
        const int result = Seek(time, 0, timeoutMs);
        if (result < 0) return result;
        if (currentTime != time) {
            if (buffer != nullptr && bytes > 0) memset(buffer, 0, static_cast<size_t>(bytes));
            return RESULT_ERROR;
        }
    }
    return GetNextAudioSamples(buffer, bytes, frames, delivered, timeoutMs);
}

} // namespace Orvelle::Kiv
