#include "Media/Mpeg4/CMpeg4SampleTable.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4SampleTables.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <vector>

namespace Orvelle::Kiv {

namespace {

template <typename T> void Replace(T*& slot, T* box) {
    ReleaseReference(slot);
    slot = box;
}

} // namespace

CMpeg4SampleTable::CMpeg4SampleTable(CMpeg4Media* media)
    : CMpeg4Box(FourCharCode("stbl")), media(media), descriptions(new CMpeg4SampleDescriptions(media)),
      timeToSample(new CMpeg4TimeToSample()), compositionOffset(new CMpeg4CompositionOffset()),
      syncSample(new CMpeg4SyncSample()), sampleSize(new CMpeg4SampleSize()),
      sampleToChunk(new CMpeg4SampleToChunk()), chunkOffset(new CMpeg4ChunkOffset()) {}

CMpeg4SampleTable::CMpeg4SampleTable(CMpeg4Media* media, int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("stbl")), media(media) {}

CMpeg4SampleTable::~CMpeg4SampleTable() {
    ReleaseReference(descriptions);
    ReleaseReference(timeToSample);
    ReleaseReference(compositionOffset);
    ReleaseReference(syncSample);
    ReleaseReference(partialSyncSample);
    ReleaseReference(dependencies);
    ReleaseReference(sampleSize);
    ReleaseReference(sampleToChunk);
    ReleaseReference(chunkOffset);
}

uint32_t CMpeg4SampleTable::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    CMpeg4Box* parts[] = {descriptions, timeToSample, compositionOffset, syncSample,
                          dependencies, sampleSize,   sampleToChunk,     chunkOffset};
    for (CMpeg4Box* part : parts) {
        if (part != nullptr) total += part->GetSize();
    }
    return total;
}

int CMpeg4SampleTable::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    while (reader->GetPosition() < GetNextPosition()) {
        int64_t at = 0;
        uint32_t childSize = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &at, &childSize, &type)) < 0) return result;
        CMpeg4Box* child = nullptr;
        switch (type) {
        case FourCharCode("co64"):
        case FourCharCode("stco"):
            Replace(chunkOffset, new CMpeg4ChunkOffset(at, childSize, type));
            child = chunkOffset;
            break;
        case FourCharCode("ctts"):
            Replace(compositionOffset, new CMpeg4CompositionOffset(at, childSize));
            child = compositionOffset;
            break;
        case FourCharCode("sdtp"):
            Replace(dependencies, new CMpeg4SampleDependencyType(at, childSize));
            child = dependencies;
            break;
        case FourCharCode("stps"):
            Replace(partialSyncSample, new CMpeg4PartialSyncSample(at, childSize));
            child = partialSyncSample;
            break;
        case FourCharCode("stsc"):
            Replace(sampleToChunk, new CMpeg4SampleToChunk(at, childSize));
            child = sampleToChunk;
            break;
        case FourCharCode("stsd"):
            Replace(descriptions, new CMpeg4SampleDescriptions(media, at, childSize));
            child = descriptions;
            break;
        case FourCharCode("stss"):
            Replace(syncSample, new CMpeg4SyncSample(at, childSize));
            child = syncSample;
            break;
        case FourCharCode("stsz"):
            Replace(sampleSize, new CMpeg4SampleSize(at, childSize));
            child = sampleSize;
            break;
        case FourCharCode("stts"):
            Replace(timeToSample, new CMpeg4TimeToSample(at, childSize));
            child = timeToSample;
            break;
        default:
            break;
        }
        result = child != nullptr ? child->Read(reader) : CMpeg4SkipBox::Skip(at, childSize, type, reader);
        if (result < 0) return result;
    }
    ResetOffsetCursor();
    return CheckEnd(reader, "CMpeg4SampleTable");
}

int CMpeg4SampleTable::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    // ctts, stss and sdtp write nothing while they are not needed.
    CMpeg4Box* parts[] = {descriptions, timeToSample, compositionOffset, syncSample,
                          dependencies, sampleSize,   sampleToChunk,     chunkOffset};
    for (CMpeg4Box* part : parts) {
        if (part != nullptr && (result = part->Write(writer)) < 0) return result;
    }
    return result;
}

void CMpeg4SampleTable::ResetOffsetCursor() {
    offsetCursorSample = -1;
    offsetCursorChunk = 0;
    offsetCursorOffset = -1;
}

int64_t CMpeg4SampleTable::GetSampleCount() const {
    return sampleSize != nullptr ? sampleSize->GetSampleCount() : 0;
}

uint32_t CMpeg4SampleTable::GetSampleDuration() {
    return timeToSample != nullptr ? timeToSample->GetSampleDuration() : 0;
}

uint32_t CMpeg4SampleTable::GetSampleDuration(int64_t n) {
    return timeToSample != nullptr ? timeToSample->GetSampleDuration(n) : 0;
}

int64_t CMpeg4SampleTable::GetSampleTime(int64_t n) {
    return timeToSample != nullptr ? timeToSample->GetSampleTime(n) : -1;
}

int32_t CMpeg4SampleTable::GetSampleDisplayOffset(int64_t n) {
    return compositionOffset != nullptr ? compositionOffset->GetDisplayOffset(n) : 0;
}

bool CMpeg4SampleTable::GetSyncSample(int64_t n) {
    bool listed = syncSample != nullptr && syncSample->Exists();
    if (!listed && partialSyncSample == nullptr) return true;
    return (listed && syncSample->GetSyncSample(n)) ||
           (partialSyncSample != nullptr && partialSyncSample->GetSyncSample(n));
}

uint8_t CMpeg4SampleTable::GetSampleDependencyFlags(int64_t n) {
    bool listed = syncSample != nullptr && syncSample->Exists();
    if (!listed && partialSyncSample == nullptr) return 0x20;
    uint8_t flags = dependencies != nullptr ? dependencies->GetFlags(n) : 0;
    if (GetSyncSample(n)) flags |= 0x20;
    return flags;
}

int CMpeg4SampleTable::GetSampleDescriptionCount() const {
    return descriptions != nullptr ? descriptions->GetSampleDescriptionCount() : 0;
}

CMpeg4SampleDescription* CMpeg4SampleTable::GetSampleDescription(int index) const {
    return descriptions != nullptr ? descriptions->GetSampleDescription(index) : nullptr;
}

int CMpeg4SampleTable::AddSampleDescription(CMpeg4SampleDescription* description) {
    if (descriptions == nullptr) descriptions = new CMpeg4SampleDescriptions(media);
    return descriptions->AddSampleDescription(description);
}

uint32_t CMpeg4SampleTable::GetSoundSampleSize(int64_t n) {
    // Only the older QuickTime layout, in which each stsz entry is one audio frame.
    if (media == nullptr || media->GetMediaType() != FourCharCode("soun")) return 0;
    if (sampleSize == nullptr || sampleSize->GetConstantSize() == 0) return 0;
    if (timeToSample == nullptr || timeToSample->GetSampleDuration(n) != 1) return 0;
    uint32_t index = sampleToChunk != nullptr ? sampleToChunk->GetSampleDescriptionIndex(n) : 0;
    CMpeg4SampleDescription* entry = GetSampleDescription(static_cast<int>(index) - 1);
    if (entry == nullptr) return 0;
    uint32_t bytes = 0;
    if (entry->GetMediaType() == FourCharCode("soun")) {
        auto* sound = static_cast<CMpeg4SoundDescription*>(entry);
        switch (sound->GetDataFormat()) {
        case FourCharCode("in32"):
        case FourCharCode("23ni"):
        case FourCharCode("fl32"):
            bytes = 4;
            break;
        case FourCharCode("alaw"):
        case FourCharCode("ulaw"):
        case FourCharCode("int8"):
        case FourCharCode("raw "):
            bytes = 1;
            break;
        case FourCharCode("fl64"):
            bytes = 8;
            break;
        case FourCharCode("in24"):
        case FourCharCode("42ni"):
            bytes = 3;
            break;
        case FourCharCode("twos"):
        case FourCharCode("sowt"):
            bytes = sound->GetVersion() == 0 && sound->GetBitsPerSample() == 8    ? 1
                    : sound->GetVersion() == 0 && sound->GetBitsPerSample() == 24 ? 3
                                                                                  : 2;
            break;
        default:
            break;
        }
        if (sound->GetVersion() == 1 && sound->GetSamplesPerPacket() == 1 &&
            !(sound->GetBytesPerPacket() < sound->GetBytesPerSample() && bytes != 0)) {
            bytes = sound->GetBytesPerPacket();
        }
        bytes *= sound->GetChannels();
    }
    entry->Release();
    return bytes;
}

uint32_t CMpeg4SampleTable::GetSampleSize(int64_t n) {
    if (sampleSize == nullptr) return 0;
    uint32_t frame = GetSoundSampleSize(n);
    if (frame != 0) return frame;
    return sampleSize->GetSampleSize(n);
}

int64_t CMpeg4SampleTable::GetSampleOffset(int64_t n) {
    if (n < 0 || sampleToChunk == nullptr) return 0;
    if (n < offsetCursorSample) ResetOffsetCursor();
    int64_t first = 0;
    uint32_t chunk = sampleToChunk->GetChunkIndex(n, &first);
    if (chunk == 0) return 0;
    if (chunk != offsetCursorChunk || offsetCursorSample < 0) {
        offsetCursorSample = first;
        offsetCursorChunk = chunk;
        uint64_t offset = chunkOffset != nullptr ? chunkOffset->GetChunkOffset(chunk) : 0;
        offsetCursorOffset = static_cast<int64_t>(offset);
        if (offset == 0) return 0;
    }
    int64_t answer = offsetCursorOffset;
    uint32_t frame = GetSoundSampleSize(n);
    if (frame != 0) {
        answer += static_cast<int64_t>(frame) * (n - offsetCursorSample);
    } else if (sampleSize != nullptr) {
        if (sampleSize->GetConstantSize() != 0) {
            answer += static_cast<int64_t>(sampleSize->GetConstantSize()) *
                      (std::min<int64_t>(n, sampleSize->GetSampleCount()) -
                       std::min<int64_t>(offsetCursorSample, sampleSize->GetSampleCount()));
        } else {
            for (int64_t i = offsetCursorSample; i < n; i++)
                answer += sampleSize->GetSampleSize(i);
        }
    }
    offsetCursorSample = n;
    offsetCursorOffset = answer;
    return answer;
}

uint32_t CMpeg4SampleTable::GetSampleDescriptionIndex(int64_t n) {
    if (sampleToChunk == nullptr || n >= GetSampleCount()) return 0;
    return sampleToChunk->GetSampleDescriptionIndex(n);
}

int64_t CMpeg4SampleTable::GetNextDiscontiguousSample(int64_t n) {
    return sampleToChunk != nullptr ? sampleToChunk->GetNextDiscontiguousSample(n) : 0;
}

int64_t CMpeg4SampleTable::GetSampleRunEnd(int64_t n) {
    if (n < 0 || n >= GetSampleCount()) return n + 1;
    // Packets of varying size (compressed sound) are never joined: each
    // comes back with its own bytes and duration.
    if (sampleSize == nullptr || sampleSize->GetConstantSize() == 0 || timeToSample == nullptr) return n + 1;
    const int64_t end = std::min(GetNextDiscontiguousSample(n), timeToSample->GetDurationRunEnd(n));
    return std::max(end, n + 1);
}

int64_t CMpeg4SampleTable::GetSampleForTime(int64_t t) {
    return timeToSample != nullptr ? timeToSample->GetSampleForTime(t) : -1;
}

int64_t CMpeg4SampleTable::GetSampleForDisplayTime(int64_t t) {
    int64_t base = GetSampleForTime(t);
    int64_t count = GetSampleCount();
    auto shows = [&](int64_t sample) {
        if (sample < 0 || sample >= count) return false;
        int64_t start = GetSampleTime(sample) + GetSampleDisplayOffset(sample);
        return start <= t && t < start + GetSampleDuration(sample);
    };
    for (int64_t k = 0; k < 16; k++) {
        if (shows(base + k)) return base + k;
        if (shows(base - k)) return base - k;
    }
    return base;
}

int64_t CMpeg4SampleTable::GetDuration() const {
    return timeToSample != nullptr ? timeToSample->GetDuration() : 0;
}

int CMpeg4SampleTable::SetSampleCount(int64_t n) {
    if (n < 0 || n >= GetSampleCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (timeToSample != nullptr) timeToSample->RemoveSamples(n);
    if (compositionOffset != nullptr && compositionOffset->GetEntryCount() > 0) {
        int result = compositionOffset->RemoveSamples(n);
        if (result < 0) return result;
    }
    if (syncSample != nullptr) syncSample->RemoveSamples(n);
    if (dependencies != nullptr) dependencies->RemoveSamples(n);
    sampleSize->SetSampleCount(static_cast<uint32_t>(n));
    if (sampleToChunk != nullptr) {
        sampleToChunk->RemoveSamples(n);
        uint32_t chunk = sampleToChunk->GetChunkIndex(n, nullptr);
        if (chunk > 1 && chunkOffset != nullptr) chunkOffset->SetChunkCount(chunk - 1);
    }
    ResetOffsetCursor();
    return 0;
}

int CMpeg4SampleTable::SetDuration(int64_t t) {
    int64_t sample = GetSampleForTime(t);
    if (sample > 0) {
        SetSampleCount(sample + 1);
    } else if (sample == 0) {
        if (GetSampleCount() > 1) SetSampleCount(1);
        if (timeToSample != nullptr) timeToSample->SetSingleSample(static_cast<uint32_t>(t));
    }
    return 0;
}

uint32_t CMpeg4SampleTable::GetAverageBitRate(uint32_t timeScale) {
    int64_t duration = GetDuration();
    if (sampleSize == nullptr || duration <= 0) return 0;
    return static_cast<uint32_t>(8 * sampleSize->GetSampleSize() * timeScale /
                                 static_cast<uint64_t>(duration));
}

uint32_t CMpeg4SampleTable::GetMaximumBitRate(uint32_t timeScale) {
    if (sampleSize != nullptr && sampleSize->GetConstantSize() != 0) return GetAverageBitRate(timeScale);
    if (timeToSample == nullptr) return 0;
    int64_t count = timeToSample->GetSampleCount();
    if (count <= 0) return 0;
    std::vector<uint32_t> durations;
    std::vector<uint32_t> sizes;
    durations.reserve(static_cast<size_t>(count));
    sizes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < timeToSample->GetEntryCount(); i++) {
        const CMpeg4TimeToSample::Entry& entry = timeToSample->GetEntry(i);
        durations.insert(durations.end(), entry.count, entry.delta);
    }
    for (int64_t i = 0; i < count; i++)
        sizes.push_back(sampleSize != nullptr ? sampleSize->GetSampleSize(i) : 0);
    // Two pointers: the window from start grows to one second and the end
    // never moves back as the start advances.
    uint64_t best = 0;
    uint64_t ticks = 0;
    uint64_t bytes = 0;
    size_t end = 0;
    for (size_t start = 0; start < durations.size(); start++) {
        while (end < durations.size() && ticks < timeScale) {
            ticks += durations[end];
            bytes += sizes[end];
            end++;
        }
        if (ticks >= timeScale) best = std::max(best, bytes);
        ticks -= durations[start];
        bytes -= sizes[start];
    }
    return static_cast<uint32_t>(8 * best);
}

int CMpeg4SampleTable::AddSampleDependencyTable() {
    if (dependencies == nullptr) dependencies = new CMpeg4SampleDependencyType();
    return 0;
}

int CMpeg4SampleTable::AddSampleReferences(uint32_t count, uint64_t offset, uint32_t size, uint32_t duration,
                                           int32_t composition, uint8_t flags, uint32_t descriptionIndex) {
    // A table read from a file may lack any of these.
    if (timeToSample == nullptr || compositionOffset == nullptr || syncSample == nullptr ||
        sampleSize == nullptr || chunkOffset == nullptr || sampleToChunk == nullptr) {
        return RESULT_UNEXPECTED;
    }
    int result = timeToSample->AddSamples(count, duration);
    if (result < 0) return result;
    if ((result = compositionOffset->AddSamples(count, composition)) < 0) return result;
    if ((result = syncSample->AddSamples(count, (flags & 0x20) != 0)) < 0) return result;
    if (dependencies != nullptr && (result = dependencies->AddSamples(count, flags)) < 0) return result;
    if ((result = sampleSize->AddSamples(count, size)) < 0) return result;
    uint32_t chunk = 0;
    if ((result = chunkOffset->AddSamples(count, offset, size, &chunk)) < 0) return result;
    ResetOffsetCursor();
    return sampleToChunk->AddSamples(count, chunk, descriptionIndex);
}

int32_t CMpeg4SampleTable::AdjustCompositionOffsets() {
    return compositionOffset != nullptr ? compositionOffset->Adjust() : 0;
}

} // namespace Orvelle::Kiv
