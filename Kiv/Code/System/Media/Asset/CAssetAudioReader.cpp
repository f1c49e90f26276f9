#include "Media/Asset/CAssetAudioReader.h"

#include "CByteArray.h"
#include "CList.h"
#include "CListEnumerator.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/Container/CContainer.h"
#include "Media/Filter/AudioConverters/CAudioFormatConverter.h"
#include "Media/Filter/AudioConverters/CSampleRateConverter.h"
#include "Media/Filter/AudioDecompressors/AacChannelLayout.h"
#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"
#include "Media/Filter/CComponentInventories.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Lpcm = FourCharCode("lpcm");
// Floating point in the host's byte order: what the rate converter works in.
constexpr uint32_t Float32 = FourCharCode("23lf");
constexpr uint32_t BlockMode = FourCharCode("smpl");
constexpr uint32_t FrameMode = FourCharCode("buff");

bool IsPcm(uint32_t format) {
    return AudioFormat::GetCanonicalFormat(format) == Lpcm;
}

// Rounded to the nearest, halves away from zero.
int64_t Round(double value) {
    return static_cast<int64_t>(std::llround(value));
}

template <typename T> void Drop(T*& filter) {
    if (filter != nullptr) {
        filter->End();
        filter->Release();
        filter = nullptr;
    }
}

// Writes the block (none: the end of the stream) and collects every block
// the filter has ready.
template <typename Filter> int Push(Filter* filter, CAudioSample* block, std::deque<CAudioSample*>& out) {
    int result = filter->WriteSample(block);
    if (result < 0) return result;
    for (;;) {
        CAudioSample* produced = nullptr;
        result = filter->ReadSample(produced);
        if (result < 0) return result;
        if (produced == nullptr) return 0;
        out.push_back(produced);
    }
}

// A new block of frames frames copied from the block's bytes at frame first.
int CopyFrames(CAudioSample* block, int first, int frames, int bytesPerFrame, CAudioSample*& out) {
    out = nullptr;
    RObject<CLockedDataReference> locked(block->GetLockedDataReference());
    const int64_t from = int64_t{first} * bytesPerFrame;
    const int64_t length = int64_t{frames} * bytesPerFrame;
    if (locked == nullptr || first < 0 || frames < 0 || locked->GetData() == nullptr ||
        from + length > locked->GetLength())
        return RESULT_UNEXPECTED;
    RObject<CByteArray> bytes(new CByteArray(locked->GetData() + from, static_cast<int>(length)));
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    out = new CAudioSample(frames, 1);
    out->SetTime(block->GetTime() + first);
    return out->SetDataReference(reference);
}

} // namespace

// A copy of a track description in which an AAC configuration carried as
// plain decoder bytes (as the MPEG-4 readers store it) is also given as the
// MPEG-4 audio extension the decoders read.
CAudioProperties* DescribeAudioSource(const CAudioProperties* track) {
    if (track == nullptr) return nullptr;
    auto* copy = new CAudioProperties(track);
    if (AudioFormat::GetCanonicalFormat(copy->GetFormat()) != FourCharCode("mp4a")) return copy;
    RObject<CMpeg4AudioProperties> present(copy->GetExtension<CMpeg4AudioProperties>());
    RObject<CDecoderBufferProperties> carried(copy->GetExtension<CDecoderBufferProperties>());
    if (present != nullptr || carried == nullptr) return copy;
    RObject<CByteArray> bytes(carried->GetDecoderBuffer());
    if (bytes == nullptr || bytes->length <= 0) return copy;
    RObject<CMpeg4AudioSpecificConfigData> config(new CMpeg4AudioSpecificConfigData());
    if (config->Read(bytes->GetData(), bytes->length) < 0) return copy;
    // The container declared no delay: its edit list already places the first real frame.
    config->SetDecodeDelay(0);
    RObject<CMpeg4AudioProperties> extension(new CMpeg4AudioProperties(config.ObjectPointer()));
    copy->AddExtension(extension);
    return copy;
}

int FillToPacketLength(CAudioSample*& block, int packetFrames, int bytesPerFrame) {
    if (block == nullptr) return RESULT_NULL_POINTER;
    const int frames = block->GetDuration();
    if (packetFrames <= frames) return 0;
    const int64_t used = int64_t{frames} * bytesPerFrame;
    const int64_t length = int64_t{packetFrames} * bytesPerFrame;
    if (bytesPerFrame <= 0 || length > 0x7FFFFFFF) return RESULT_UNEXPECTED;
    RObject<CLockedDataReference> locked(block->GetLockedDataReference());
    if (locked == nullptr || (used > 0 && (locked->GetData() == nullptr || locked->GetLength() < used)))
        return RESULT_UNEXPECTED;
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(length)));
    if (used > 0) memcpy(bytes->GetData(), locked->GetData(), static_cast<size_t>(used));
    memset(bytes->GetData() + used, 0, static_cast<size_t>(length - used));
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    auto* filled = new CAudioSample(packetFrames, 1);
    filled->SetTime(block->GetTime());
    filled->SetHint(block->GetHint());
    const int result = filled->SetDataReference(reference);
    block->Release();
    block = filled;
    return result;
}

int CAssetAudioReader::CalculateAudioBufferSize(int frames) {
    RObject<CAudioProperties> properties(GetProperties());
    if (properties == nullptr) return 0;
    return frames * properties->GetChannels() * (properties->GetBitsPerSample() / 8);
}

// --- the stored packets ---

CAssetAudioIndexer::CAssetAudioIndexer(CIndexer* indexer, int audioIndex, uint32_t type)
    : CAssetAudioReader(type), indexer(AddReference(indexer)),
      audioIndexer(indexer != nullptr ? indexer->GetAudioIndexer(audioIndex) : nullptr),
      audioIndex(audioIndex) {}

CAssetAudioIndexer::~CAssetAudioIndexer() {
    ReleaseReference(audioIndexer);
    ReleaseReference(indexer);
}

CValueList<unsigned int>* CAssetAudioIndexer::GetFormats() {
    auto* formats = new CValueList<unsigned int>();
    RObject<CAudioProperties> properties(CAssetAudioIndexer::GetProperties());
    if (properties != nullptr) formats->AddValue(properties->GetFormat());
    return formats;
}

int CAssetAudioIndexer::SetFormat(uint32_t) {
    return RESULT_NOT_SUPPORTED;
}

int CAssetAudioIndexer::Begin() {
    return indexer == nullptr || audioIndexer == nullptr ? RESULT_NULL_POINTER : 0;
}

int CAssetAudioIndexer::End() {
    return 0;
}

CAudioProperties* CAssetAudioIndexer::GetProperties() {
    return audioIndexer != nullptr ? audioIndexer->GetProperties() : nullptr;
}

bool CAssetAudioIndexer::GetIndexerCompleted() {
    return audioIndexer != nullptr && audioIndexer->IsComplete();
}

int64_t CAssetAudioIndexer::GetDuration() {
    return audioIndexer != nullptr ? audioIndexer->GetDuration() : 0;
}

int64_t CAssetAudioIndexer::GetTimeScale() {
    RObject<CAudioProperties> properties(GetProperties());
    return properties != nullptr ? properties->GetTimeScale() : 0;
}

int64_t CAssetAudioIndexer::GetTime() {
    CAutoLock lock(this);
    return currentTime;
}

int CAssetAudioIndexer::Seek(int64_t time, int) {
    CAutoLock lock(this);
    if (audioIndexer == nullptr) return RESULT_NULL_POINTER;
    CAudioSample* found = nullptr;
    int n = -1;
    const int result = audioIndexer->GetSampleAtTime(time, n, found);
    if (result < 0) return result;
    if (found == nullptr) return RESULT_NULL_POINTER;
    nextSample = n;
    const int64_t start = found->GetCompositionTime();
    pendingSkip = start < time ? static_cast<int32_t>(time - start) : 0;
    currentTime = found->GetTime();
    found->Release();
    return 0;
}

int CAssetAudioIndexer::ReadSampleAndData(CAudioSample*& block) {
    block = nullptr;
    if (indexer == nullptr || audioIndexer == nullptr) return RESULT_NULL_POINTER;
    CAudioSample* entry = nullptr;
    int result = audioIndexer->GetSample(nextSample, entry);
    if (result < 0) return result;
    nextSample++;
    if (entry == nullptr) return RESULT_NULL_POINTER;
    block = new CAudioSample(entry);
    entry->Release();
    RObject<CContainerReader> reader(indexer->GetContainerReader());
    result = reader != nullptr ? reader->ReadAudioData(audioIndex, block) : RESULT_NULL_POINTER;
    if (result < 0) {
        block->Release();
        block = nullptr;
    }
    return result;
}

int CAssetAudioIndexer::ReadSample(CAudioSample*& block) {
    CAutoLock lock(this);
    const int result = ReadSampleAndData(block);
    if (result < 0) return result;
    // On to where the next packet is shown: a packet decoded but not shown
    // (before an edit) takes no time, a trimmed one only what it shows.
    currentTime = block->GetTime() + block->GetCompositionDuration();
    if (pendingSkip > 0) {
        block->SetCompositionTrim(pendingSkip, 0);
        pendingSkip = 0;
    }
    return 0;
}

int CAssetAudioIndexer::ReadSamples(unsigned char*, int, int, int*) {
    return RESULT_ERROR;
}

int CAssetAudioIndexer::ReadSamples(CAudioSample*& block, int) {
    block = nullptr;
    return RESULT_ERROR;
}

// --- decoded PCM ---

CAssetAudioDecompressor::CAssetAudioDecompressor(CIndexer* indexer, int audioIndex)
    : CAssetAudioIndexer(indexer, audioIndex, TypeId) {
    RObject<CAudioProperties> track(audioIndexer != nullptr ? audioIndexer->GetProperties() : nullptr);
    sourceDescription = DescribeAudioSource(track.ObjectPointer());
    outputDescription = new CAudioProperties(sourceDescription);
    outputDescription->SetFormat(Float32);
    ConfigurePcm();
    decodedDescription = AddReference(sourceDescription);
    decodeDelay =
        sourceDescription != nullptr ? static_cast<int32_t>(sourceDescription->GetDecodeDelay()) : 0;
}

CAssetAudioDecompressor::~CAssetAudioDecompressor() {
    DropBlocks();
    Drop(finalConverter);
    Drop(rateConverter);
    Drop(preConverter);
    Drop(decompressor);
    ReleaseReference(decodedDescription);
    ReleaseReference(outputDescription);
    ReleaseReference(sourceDescription);
}

void CAssetAudioDecompressor::DropBlocks() {
    ReleaseReference(pendingBlock);
    pendingBlock = nullptr;
    framesConsumed = 0;
    for (CAudioSample* block : ready)
        block->Release();
    ready.clear();
}

CValueList<unsigned int>* CAssetAudioDecompressor::GetFormats() {
    auto* formats = new CValueList<unsigned int>();
    formats->AddValue(Lpcm);
    return formats;
}

int CAssetAudioDecompressor::ConfigurePcm() {
    const int bytes = CAudioProperties::GetBytesPerSample(outputDescription->GetFormat());
    const int channels = outputDescription->GetChannels();
    int result = outputDescription->SetBitsPerSample(8 * bytes);
    if (result >= 0) result = outputDescription->SetBytesPerFrame(bytes * channels);
    if (result >= 0) result = outputDescription->SetFramesPerPacket(1);
    if (result >= 0) result = outputDescription->SetBytesPerPacket(bytes * channels);
    return result < 0 ? result : 0;
}

int CAssetAudioDecompressor::SetFormat(uint32_t code) {
    CAutoLock lock(this);
    if (!IsPcm(code)) return RESULT_NOT_SUPPORTED;
    requestedFormat = code;
    outputDescription->SetFormat(code);
    int result = ConfigurePcm();
    if (result >= 0) result = RebuildDecompressor();
    if (result >= 0) result = RebuildConverters();
    return result < 0 ? result : 0;
}

int CAssetAudioDecompressor::SetSampleRate(int rate) {
    CAutoLock lock(this);
    int result = outputDescription->SetSampleRate(rate);
    if (result >= 0) result = ConfigurePcm();
    if (result >= 0) result = RebuildDecompressor();
    if (result >= 0) result = RebuildConverters();
    return result < 0 ? result : 0;
}

int CAssetAudioDecompressor::RebuildDecompressor() {
    DropBlocks();
    if (decompressor != nullptr) {
        const int result = decompressor->End();
        decompressor->Release();
        decompressor = nullptr;
        if (result < 0) return result;
    }
    if (sourceDescription == nullptr) return RESULT_NULL_POINTER;
    ReleaseReference(decodedDescription);
    decodedDescription = nullptr;
    int priming = 0;
    if (IsPcm(sourceDescription->GetFormat())) {
        decodedDescription = AddReference(sourceDescription);
    } else {
        RObject<CAudioProperties> copy(new CAudioProperties(sourceDescription));
        RObject<CList<CAudioDecompressor>> valid(CAudioDecompressorInventory::GetValidComponents(copy));
        if (valid == nullptr || valid->GetCount() == 0) return RESULT_ERROR;
        CAudioDecompressor* chosen = valid->Get(0);
        if (chosen == nullptr) return RESULT_ERROR;
        decompressor = chosen;
        int result = decompressor->SetInputProperties(copy);
        if (result < 0) return result;
        RObject<CValueList<unsigned int>> offered(decompressor->GetOutputFormats());
        if (offered == nullptr || offered->GetCount() == 0) return RESULT_INDEX_OUT_OF_RANGE;
        unsigned int format = 0;
        offered->GetValue(0, format);
        if (outputDescription->GetSampleRate() != sourceDescription->GetSampleRate() &&
            offered->ContainsValue(Float32))
            format = Float32;
        else if (offered->ContainsValue(requestedFormat))
            format = requestedFormat;
        result = decompressor->SetOutputFormat(format);
        if (result >= 0) result = decompressor->Begin();
        if (result < 0) return result;
        const CAudioProperties* decoded = decompressor->GetOutputProperties();
        if (decoded == nullptr) return RESULT_NULL_POINTER;
        if (!IsPcm(decoded->GetFormat())) return RESULT_NOT_SUPPORTED;
        decodedDescription = new CAudioProperties(decoded);
        result = outputDescription->SetChannels(decoded->GetChannels());
        for (int c = 0; result >= 0 && c < decoded->GetChannels(); c++) {
            int label = 0;
            decoded->GetChannelLabel(c, label);
            result = outputDescription->SetChannelLabel(c, label);
        }
        if (result >= 0) result = ConfigurePcm();
        if (result < 0) return result;
        int32_t carried = 0;
        if (decodedDescription->GetProperty(AudioPrimingProperty, 4,
                                            reinterpret_cast<unsigned char*>(&carried)) == 4)
            priming = carried;
    }
    decodeDelay = std::max(0, static_cast<int32_t>(sourceDescription->GetDecodeDelay()) + priming);
    return 0;
}

int CAssetAudioDecompressor::RebuildConverters() {
    Drop(preConverter);
    Drop(rateConverter);
    DropBlocks();
    flushed = false;
    const CAudioProperties* current = decodedDescription;
    if (current == nullptr) return RESULT_NULL_POINTER;
    int result = 0;
    if (current->GetSampleRate() != outputDescription->GetSampleRate()) {
        if (current->GetFormat() != Float32) {
            preConverter = new CAudioFormatConverter();
            result = preConverter->SetInputProperties(current);
            if (result >= 0) result = preConverter->SetOutputFormat(Float32);
            if (result >= 0) result = preConverter->Begin();
            if (result < 0) return result;
            current = preConverter->GetOutputProperties();
            if (current == nullptr) return RESULT_NULL_POINTER;
        }
        rateConverter = new CSampleRateConverter();
        const int32_t rate = outputDescription->GetSampleRate();
        result = rateConverter->SetProperty("sample_rate", 4, reinterpret_cast<const unsigned char*>(&rate));
        if (result >= 0) result = rateConverter->SetInputProperties(current);
        if (result >= 0) result = rateConverter->SetOutputFormat(current->GetFormat());
        if (result >= 0) result = rateConverter->Begin();
        if (result < 0) return result;
        current = rateConverter->GetOutputProperties();
        if (current == nullptr) return RESULT_NULL_POINTER;
    }
    Drop(finalConverter);
    if (current->GetFormat() != outputDescription->GetFormat()) {
        finalConverter = new CAudioFormatConverter();
        result = finalConverter->SetInputProperties(current);
        if (result >= 0) result = finalConverter->SetOutputFormat(outputDescription->GetFormat());
        if (result >= 0) result = finalConverter->Begin();
        if (result < 0) return result;
    }
    return 0;
}

int CAssetAudioDecompressor::BuildLabels() {
    if (decodedDescription == nullptr) return RESULT_NULL_POINTER;
    for (int c = 0; c < decodedDescription->GetChannels(); c++) {
        int label = 0;
        decodedDescription->GetChannelLabel(c, label);
        if (label <= 0 && sourceDescription != nullptr) sourceDescription->GetChannelLabel(c, label);
        if (label != -1) {
            const int result = outputDescription->SetChannelLabel(c, label);
            if (result < 0) return result;
        }
    }
    return 0;
}

int CAssetAudioDecompressor::Begin() {
    CAutoLock lock(this);
    int result = CAssetAudioIndexer::Begin();
    if (result < 0) return result;
    if (decompressor == nullptr && preConverter == nullptr && rateConverter == nullptr &&
        finalConverter == nullptr && decodedDescription != nullptr &&
        decodedDescription->GetFormat() != outputDescription->GetFormat()) {
        // Neither the format nor the rate was set: the output is 'fl32' at the track's rate.
        result = RebuildDecompressor();
        if (result >= 0) result = RebuildConverters();
        if (result < 0) return result;
    }
    result = BuildLabels();
    if (result < 0) return result;
    pendingSkip = 0;
    return 0;
}

int CAssetAudioDecompressor::End() {
    CAutoLock lock(this);
    int failure = 0;
    for (CAudioFilter* filter :
         {static_cast<CAudioFilter*>(preConverter), static_cast<CAudioFilter*>(rateConverter),
          static_cast<CAudioFilter*>(finalConverter), static_cast<CAudioFilter*>(decompressor)}) {
        if (filter == nullptr) continue;
        const int result = filter->End();
        if (result < 0 && failure == 0) failure = result;
    }
    return failure < 0 ? failure : 0;
}

CAudioProperties* CAssetAudioDecompressor::GetProperties() {
    return AddReference(outputDescription);
}

int64_t CAssetAudioDecompressor::GetDuration() {
    const int64_t end = CAssetAudioIndexer::GetDuration();
    const int64_t outScale = outputDescription->GetTimeScale();
    const int64_t mediaScale = sourceDescription != nullptr ? sourceDescription->GetTimeScale() : 0;
    if (outScale == 0 || mediaScale == 0) return 0;
    if (outScale == mediaScale) return end;
    return Round(static_cast<double>(outScale) * static_cast<double>(end) / static_cast<double>(mediaScale));
}

int64_t CAssetAudioDecompressor::GetTime() {
    CAutoLock lock(this);
    return currentTime;
}

int64_t CAssetAudioDecompressor::MediaTimeFromOutputTime(int64_t t) const {
    const int64_t outScale = outputDescription->GetTimeScale();
    const int64_t mediaScale = sourceDescription != nullptr ? sourceDescription->GetTimeScale() : 0;
    if (outScale == 0) return 0;
    if (outScale == mediaScale) return t + decodeDelay;
    return Round(static_cast<double>(mediaScale) * (static_cast<double>(t) / static_cast<double>(outScale))) +
           decodeDelay;
}

int64_t CAssetAudioDecompressor::OutputTimeFromMediaTime(int64_t m) const {
    const int64_t outScale = outputDescription->GetTimeScale();
    const int64_t mediaScale = sourceDescription != nullptr ? sourceDescription->GetTimeScale() : 0;
    if (mediaScale == 0) return 0;
    if (outScale == mediaScale) return m - decodeDelay;
    return Round(static_cast<double>(outScale) *
                 (static_cast<double>(m - decodeDelay) / static_cast<double>(mediaScale)));
}

int CAssetAudioDecompressor::Seek(int64_t t, int flags) {
    CAutoLock lock(this);
    if (audioIndexer == nullptr) return RESULT_NULL_POINTER;
    if (t < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    sought = true;
    // A fresh decoder and converters: nothing of the old position is carried over.
    int result =
        decompressor != nullptr || !IsPcm(sourceDescription->GetFormat()) ? RebuildDecompressor() : 0;
    if (result < 0) return result;
    result = RebuildConverters();
    if (result < 0) return result;
    int64_t m = MediaTimeFromOutputTime(t);
    CAudioSample* found = nullptr;
    int n = -1;
    result = audioIndexer->GetSampleAtTime(m, n, found);
    if (result < 0) return result;
    if (found == nullptr) return RESULT_NULL_POINTER;
    found->Release();
    found = nullptr;
    // Decoding starts two packets early, and before the packets an edit
    // passes over (the encoder's priming, a cut's head) when they come just
    // before those, so an edit's first frames come out warm.
    int first = n;
    if ((flags & SeekWithoutPreRoll) == 0) first = audioIndexer->GetDecodeStart(n, 2);
    result = audioIndexer->GetSample(first, found);
    if (result < 0) return result;
    if (found == nullptr) return RESULT_NULL_POINTER;
    nextSample = first;
    const int64_t s = OutputTimeFromMediaTime(found->GetCompositionTime());
    found->Release();
    pendingSkip = s < t ? static_cast<int32_t>(t - s) : 0;
    currentTime = t;
    readMode = 0;
    return 0;
}

int CAssetAudioDecompressor::TrimSample(CAudioSample*& block, const CAudioProperties* description) {
    if (block == nullptr || description == nullptr) return RESULT_NULL_POINTER;
    int start = 0;
    int end = 0;
    block->GetCompositionTrim(start, end);
    if (start == 0 && end == 0) return 0;
    const int duration = block->GetDuration();
    const int keep = duration - start - end;
    CAudioSample* cut = nullptr;
    const int result = CopyFrames(block, start, keep < 0 ? 0 : keep, description->GetBytesPerFrame(), cut);
    block->Release();
    block = cut;
    return result;
}

int CAssetAudioDecompressor::Convert(CAudioSample* block) {
    std::deque<CAudioSample*> stage;
    if (block != nullptr) stage.push_back(AddReference(block));
    auto run = [&](CAudioConverter* filter, bool end) {
        if (filter == nullptr) return 0;
        std::deque<CAudioSample*> next;
        int result = 0;
        for (CAudioSample* in : stage) {
            if (result >= 0) result = Push(filter, in, next);
            in->Release();
        }
        stage.clear();
        if (result >= 0 && end) result = Push(filter, static_cast<CAudioSample*>(nullptr), next);
        stage.swap(next);
        return result;
    };
    const bool end = block == nullptr;
    int result = run(preConverter, false);
    if (result >= 0) result = run(rateConverter, end);
    if (result >= 0) result = run(finalConverter, false);
    for (CAudioSample* out : stage) {
        if (result >= 0 && out->GetDuration() > 0)
            ready.push_back(out);
        else
            out->Release();
    }
    return result;
}

int CAssetAudioDecompressor::Produce() {
    while (ready.empty()) {
        if (flushed) return RESULT_BEYOND_END_OF_SAMPLES;
        CAudioSample* packet = nullptr;
        int result = ReadSampleAndData(packet);
        if (result == RESULT_BEYOND_END_OF_SAMPLES) {
            // The end: whatever the decoder and the rate converter still hold.
            std::deque<CAudioSample*> rest;
            if (decompressor != nullptr)
                result = Push(decompressor, static_cast<CAudioSample*>(nullptr), rest);
            else
                result = 0;
            for (CAudioSample* block : rest) {
                if (result >= 0) result = TrimSample(block, decodedDescription);
                if (result >= 0 && block != nullptr) result = Convert(block);
                ReleaseReference(block);
            }
            if (result >= 0) result = Convert(nullptr);
            flushed = true;
            if (result < 0) return result;
            continue;
        }
        if (result < 0) return result;
        RObject<CAudioSample> held(packet);
        // A packet that is decoded but not shown (priming, or before an edit)
        // feeds the decoder and yields nothing.
        const bool hidden = packet->GetHint() < 0;
        std::deque<CAudioSample*> decoded;
        if (decompressor != nullptr) {
            result = Push(decompressor, packet, decoded);
            if (result < 0) {
                Console::SystemLog(
                    1,
                    "CAssetAudioDecompressor::readAndDecompressNextSample: decompressor failed %d "
                    "(%s)\n",
                    result, StringConstantForResult(result));
                for (CAudioSample* block : decoded)
                    block->Release();
                return result;
            }
        } else {
            decoded.push_back(AddReference(packet));
        }
        // A packet the container shortens (the last one, padded by its
        // encoder) gives only the frames it covers; one it lengthens is
        // filled out with silence.
        const bool sameClock = decodedDescription->GetSampleRate() == sourceDescription->GetTimeScale();
        for (CAudioSample* block : decoded) {
            if (!hidden && result >= 0) {
                if (block != packet) {
                    const int extra = block->GetDuration() - packet->GetDuration();
                    if (decoded.size() == 1 && sameClock && extra < 0)
                        result = FillToPacketLength(block, packet->GetDuration(),
                                                    decodedDescription->GetBytesPerFrame());
                    block->SetTrim(packet->GetTrim());
                    if (decoded.size() == 1 && sameClock && packet->GetTrim() == 0 && extra > 0)
                        block->SetCompositionTrim(0, extra);
                }
                if (result >= 0) result = TrimSample(block, decodedDescription);
                if (result >= 0 && block != nullptr) result = Convert(block);
            }
            ReleaseReference(block);
        }
        if (result < 0) return result;
    }
    return 0;
}

int CAssetAudioDecompressor::PerformReadSample(CAudioSample*& block) {
    ReleaseReference(block);
    block = nullptr;
    if (decodedDescription == nullptr || outputDescription == nullptr) return RESULT_NULL_POINTER;
    if (!sought) {
        const int result = Seek(0, 0);
        if (result < 0) return result;
    }
    const int result = Produce();
    if (result < 0) return result;
    block = ready.front();
    ready.pop_front();
    return 0;
}

int CAssetAudioDecompressor::ReadSample(CAudioSample*& block) {
    CAutoLock lock(this);
    block = nullptr;
    if (readMode != 0 && readMode != BlockMode) return RESULT_UNEXPECTED;
    readMode = BlockMode;
    int result = PerformReadSample(block);
    if (result < 0) return result;
    // The frames before a seek position are not handed out.
    while (pendingSkip > 0 && block != nullptr) {
        const int duration = block->GetDuration();
        if (pendingSkip < duration) {
            CAudioSample* cut = nullptr;
            result = CopyFrames(block, pendingSkip, duration - pendingSkip,
                                outputDescription->GetBytesPerFrame(), cut);
            block->Release();
            block = cut;
            pendingSkip = 0;
            if (result < 0) break;
        } else {
            pendingSkip -= duration;
            result = PerformReadSample(block);
            if (result < 0) break;
        }
    }
    if (result < 0) {
        ReleaseReference(block);
        block = nullptr;
        return result;
    }
    block->SetTime(currentTime);
    currentTime += block->GetDuration();
    return 0;
}

int CAssetAudioDecompressor::ReadSamples(unsigned char* bytes, int capacity, int frames, int* framesRead) {
    CAutoLock lock(this);
    if (framesRead != nullptr) *framesRead = 0;
    if (readMode != 0 && readMode != FrameMode) return RESULT_UNEXPECTED;
    readMode = FrameMode;
    if (outputDescription == nullptr || audioIndexer == nullptr) return RESULT_NULL_POINTER;
    if (frames < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (!audioIndexer->IsComplete() && currentTime + frames > GetDuration())
        return RESULT_BEYOND_INDEXER_PROGRESS;
    const int p = outputDescription->GetBytesPerPacket();
    if (int64_t{frames} * p > capacity) return RESULT_UNEXPECTED;
    if (pendingBlock != nullptr && framesConsumed >= pendingBlock->GetDuration()) {
        pendingBlock->Release();
        pendingBlock = nullptr;
    }
    if (pendingBlock == nullptr) {
        framesConsumed = 0;
        const int result = PerformReadSample(pendingBlock);
        if (result < 0) return result;
    }
    int got = 0;
    int remaining = frames;
    unsigned char* to = bytes;
    int room = capacity;
    while (pendingBlock != nullptr && remaining > 0) {
        const int duration = pendingBlock->GetDuration();
        const int a = std::min(remaining, duration - framesConsumed);
        int passed = a;
        int copied = 0;
        if (a > pendingSkip) {
            passed = pendingSkip;
            pendingSkip = 0;
            copied = a - passed;
        } else {
            pendingSkip -= a;
        }
        framesConsumed += passed;
        if (to != nullptr && copied > 0) {
            RObject<CLockedDataReference> locked(pendingBlock->GetLockedDataReference());
            const int64_t from = int64_t{framesConsumed} * p;
            const int64_t length = int64_t{copied} * p;
            if (locked == nullptr || locked->GetData() == nullptr || from + length > locked->GetLength() ||
                length > room)
                return RESULT_UNEXPECTED;
            memcpy(to, locked->GetData() + from, static_cast<size_t>(length));
            to += length;
            room -= static_cast<int>(length);
        }
        got += copied;
        remaining -= copied;
        framesConsumed += copied;
        if (framesConsumed >= pendingBlock->GetDuration()) {
            pendingBlock->Release();
            pendingBlock = nullptr;
            framesConsumed = 0;
            if (remaining > 0 && PerformReadSample(pendingBlock) < 0) break;
        }
    }
    currentTime += got;
    const int64_t silence = int64_t{frames - got} * p;
    if (silence > room) return RESULT_UNEXPECTED;
    if (to != nullptr && silence > 0) memset(to, 0, static_cast<size_t>(silence));
    if (framesRead != nullptr) *framesRead = got;
    return 0;
}

int CAssetAudioDecompressor::ReadSamples(CAudioSample*& block, int frames) {
    CAutoLock lock(this);
    ReleaseReference(block);
    block = nullptr;
    const int64_t time = currentTime;
    const int64_t wide = int64_t{frames} * outputDescription->GetBytesPerFrame();
    if (frames < 0 || wide > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int length = static_cast<int>(wide);
    RObject<CByteArray> bytes(new CByteArray(length));
    int got = 0;
    const int result = ReadSamples(bytes->GetData(), length, frames, &got);
    if (result < 0) return result;
    // Only the real frames: the silence a frame read adds after the end of
    // the track would carry a composition past the track's length.
    RObject<CBufferDataReference> reference(
        new CBufferDataReference(bytes, got * outputDescription->GetBytesPerFrame()));
    block = new CAudioSample(got, 1);
    block->SetTime(time);
    return block->SetDataReference(reference);
}

} // namespace Orvelle::Kiv
