#include "Media/Mpeg4/CMpeg4SampleTables.h"

#include "CBinaryReader.h"
#include "CBinary.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <cstdint>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kNoSamplesLeft = 0xFFFFFFFFu;

// Table fields laid out in the writer's byte order and written in runs rather
// than one stream write per field: a movie update rewrites every table.
class FieldRun {
public:
    explicit FieldRun(CBinaryWriter* writer)
        : writer(writer), bigEndian(writer->GetByteOrder() == CBinary::BigEndian) {}
    int Put(uint64_t value, int width) {
        if (used + width > static_cast<int>(sizeof bytes)) {
            const int result = Drain();
            if (result < 0) return result;
        }
        for (int i = 0; i < width; ++i)
            bytes[used + (bigEndian ? width - 1 - i : i)] = static_cast<unsigned char>(value >> (8 * i));
        used += width;
        return 0;
    }
    int Drain() {
        if (used == 0) return 0;
        const int result = writer->WriteBytes(bytes, used);
        used = 0;
        return result < 0 ? result : 0;
    }

private:
    CBinaryWriter* writer;
    bool bigEndian;
    int used = 0;
    unsigned char bytes[16384];
};

// Reads count records of width 32-bit fields in the reader's byte order and
// hands each to put(index, fields). The tables hold a record for every sample
// or chunk, so the fields come in blocks of one stream read each rather than
// one read a field. A block that does not read whole is read again field by
// field from its start, so that a short table keeps and returns what it
// always did: the records up to the failing field, that one part filled.
template <typename Put> int ReadRecords32(CBinaryReader* reader, size_t count, int width, Put put) {
    constexpr size_t kBlockRecords = 1024;
    const bool big = reader->GetByteOrder() == CBinary::BigEndian;
    unsigned char block[kBlockRecords * 3 * 4];
    const size_t recordBytes = static_cast<size_t>(width) * 4;
    uint32_t fields[3] = {};
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kBlockRecords, count - done);
        const int64_t start = reader->GetPosition();
        const int bytes = static_cast<int>(n * recordBytes);
        if (start >= 0 && reader->ReadBytes(block, bytes) == bytes) {
            const unsigned char* at = block;
            for (size_t i = 0; i < n; i++) {
                for (int f = 0; f < width; f++, at += 4)
                    fields[f] =
                        big ? static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
                                  static_cast<uint32_t>(at[2]) << 8 | at[3]
                            : static_cast<uint32_t>(at[3]) << 24 | static_cast<uint32_t>(at[2]) << 16 |
                                  static_cast<uint32_t>(at[1]) << 8 | at[0];
                put(done + i, fields);
            }
            done += n;
            continue;
        }
        int result = start < 0 ? static_cast<int>(start) : reader->Seek(start, CStream::Begin);
        if (result < 0) return result;
        for (size_t i = done; i < count; i++) {
            for (int f = 0; f < width; f++) {
                fields[f] = 0;
            }
            for (int f = 0; f < width; f++) {
                if ((result = reader->ReadInt32(&fields[f])) < 0) {
                    put(i, fields);
                    return result;
                }
            }
            put(i, fields);
        }
        return 0;
    }
    return 0;
}

} // namespace

// --- stts ---

CMpeg4TimeToSample::CMpeg4TimeToSample() : CMpeg4FullBox(FourCharCode("stts"), 0, 0) {}

CMpeg4TimeToSample::CMpeg4TimeToSample(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("stts")) {}

uint32_t CMpeg4TimeToSample::GetSize() {
    return CMpeg4FullBox::GetSize() + 4 + 8 * static_cast<uint32_t>(entries.size());
}

int CMpeg4TimeToSample::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    uint32_t count = 0;
    if ((result = reader->ReadInt32(&count)) < 0) return result;
    int64_t remaining = GetRemaining(reader);
    if (remaining < 0 || remaining % 8 != 0 || remaining / 8 < count) {
        Console::SystemLog(1, "CMpeg4TimeToSample::Read: box size incorrect\n");
        return RESULT_ERROR;
    }
    entries.resize(count);
    if ((result = ReadRecords32(reader, entries.size(), 2, [this](size_t i, const uint32_t* fields) {
             entries[i] = {fields[0], fields[1]};
         })) < 0)
        return result;
    ResetCursor();
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4TimeToSample::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(entries.size()))) < 0) return result;
    FieldRun run(writer);
    for (const Entry& entry : entries) {
        if ((result = run.Put(entry.count, 4)) < 0) return result;
        if ((result = run.Put(entry.delta, 4)) < 0) return result;
    }
    const int drained = run.Drain();
    return drained < 0 ? drained : result;
}

namespace {

// Tick sums of a table from a file: each count times delta fits in 64 bits,
// their sum need not, so it saturates instead of wrapping.
int64_t ClampTicks(__int128 value) {
    constexpr int64_t kMax = INT64_MAX;
    return value > kMax ? kMax : value < -kMax ? -kMax : static_cast<int64_t>(value);
}

int64_t AddTicks(int64_t total, uint32_t count, uint32_t delta) {
    return ClampTicks(static_cast<__int128>(total) + static_cast<__int128>(count) * delta);
}

} // namespace

void CMpeg4TimeToSample::ResetCursor() {
    cursorSample = -1;
    cursorIndex = 0;
    cursorSamplesBefore = 0;
    cursorTicksBefore = 0;
}

bool CMpeg4TimeToSample::Locate(int64_t n) {
    if (n < cursorSample) ResetCursor();
    while (cursorIndex < entries.size() && n >= cursorSamplesBefore + entries[cursorIndex].count) {
        cursorSamplesBefore += entries[cursorIndex].count;
        cursorTicksBefore =
            AddTicks(cursorTicksBefore, entries[cursorIndex].count, entries[cursorIndex].delta);
        cursorIndex++;
    }
    cursorSample = n;
    return cursorIndex < entries.size();
}

uint32_t CMpeg4TimeToSample::GetSampleDuration() {
    uint32_t candidate = 0;
    uint64_t weight = 0;
    uint64_t total = 0;
    uint64_t sum = 0;
    for (const Entry& entry : entries) {
        if (entry.delta == candidate) {
            weight += entry.count;
        } else if (weight < entry.count) {
            candidate = entry.delta;
            weight = entry.count - weight;
        } else {
            weight -= entry.count;
        }
        sum += static_cast<uint64_t>(entry.delta) * entry.count;
        total += entry.count;
    }
    if (total == 0) return 0;
    if (weight > total / 4) return candidate;
    return static_cast<uint32_t>((sum + total / 2) / total);
}

uint32_t CMpeg4TimeToSample::GetSampleDuration(int64_t n) {
    if (n < 0 || !Locate(n)) return 0;
    return entries[cursorIndex].delta;
}

int64_t CMpeg4TimeToSample::GetDurationRunEnd(int64_t n) {
    if (n < 0 || !Locate(n)) return 0;
    return cursorSamplesBefore + entries[cursorIndex].count;
}

int64_t CMpeg4TimeToSample::GetSampleTime(int64_t n) {
    if (n < 0 || !Locate(n)) return -1;
    return ClampTicks(static_cast<__int128>(cursorTicksBefore) +
                      static_cast<__int128>(n - cursorSamplesBefore) * entries[cursorIndex].delta);
}

int64_t CMpeg4TimeToSample::GetSampleForTime(int64_t t) {
    if (t < 0 || entries.empty()) return 0;
    int64_t samples = 0;
    __int128 ticks = 0;
    for (const Entry& entry : entries) {
        __int128 span = static_cast<__int128>(entry.count) * entry.delta;
        if (t < ticks + span) return samples + static_cast<int64_t>((t - ticks) / entry.delta);
        samples += entry.count;
        ticks += span;
    }
    return samples;
}

int64_t CMpeg4TimeToSample::GetSampleCount() const {
    int64_t total = 0;
    for (const Entry& entry : entries)
        total += entry.count;
    return total;
}

int64_t CMpeg4TimeToSample::GetDuration() const {
    int64_t total = 0;
    for (const Entry& entry : entries)
        total = AddTicks(total, entry.count, entry.delta);
    return total;
}

int CMpeg4TimeToSample::AddSamples(uint32_t count, uint32_t delta) {
    if (!entries.empty() && entries.back().delta == delta &&
        static_cast<uint64_t>(entries.back().count) + count < kNoSamplesLeft) {
        entries.back().count += count;
    } else {
        entries.push_back({count, delta});
    }
    return 0;
}

int CMpeg4TimeToSample::RemoveSamples(int64_t n) {
    int64_t before = 0;
    for (size_t i = 0; i < entries.size(); i++) {
        if (n < before + entries[i].count) {
            uint32_t kept = static_cast<uint32_t>(n - before);
            entries.resize(kept == 0 ? i : i + 1);
            if (kept != 0) entries.back().count = kept;
            ResetCursor();
            return 0;
        }
        before += entries[i].count;
    }
    return 1;
}

void CMpeg4TimeToSample::SetSingleSample(uint32_t delta) {
    entries.assign(1, Entry{1, delta});
    ResetCursor();
}

// --- ctts ---

CMpeg4CompositionOffset::CMpeg4CompositionOffset() : CMpeg4FullBox(FourCharCode("ctts"), 0, 0) {}

CMpeg4CompositionOffset::CMpeg4CompositionOffset(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("ctts")) {}

uint32_t CMpeg4CompositionOffset::GetSize() {
    if (!IsWritten()) return 0;
    return CMpeg4FullBox::GetSize() + 4 + 8 * static_cast<uint32_t>(entries.size());
}

int CMpeg4CompositionOffset::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    uint32_t count = 0;
    if ((result = reader->ReadInt32(&count)) < 0) return result;
    int64_t remaining = GetRemaining(reader);
    if (remaining < 0 || remaining % 8 != 0 || remaining / 8 < count) {
        Console::SystemLog(1, "CMpeg4CompositionOffset::Read: box size incorrect\n");
        return RESULT_ERROR;
    }
    entries.resize(count);
    if ((result = ReadRecords32(reader, entries.size(), 2, [this](size_t i, const uint32_t* fields) {
             entries[i] = {fields[0], static_cast<int32_t>(fields[1])};
         })) < 0)
        return result;
    ResetCursor();
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4CompositionOffset::Write(CBinaryWriter* writer) {
    if (!IsWritten()) return 0;
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(entries.size()))) < 0) return result;
    FieldRun run(writer);
    for (const Entry& entry : entries) {
        if ((result = run.Put(entry.count, 4)) < 0) return result;
        if ((result = run.Put(static_cast<uint32_t>(entry.offset), 4)) < 0) return result;
    }
    const int drained = run.Drain();
    return drained < 0 ? drained : result;
}

void CMpeg4CompositionOffset::ResetCursor() {
    cursorSample = -1;
    cursorIndex = 0;
    cursorSamplesBefore = 0;
}

int32_t CMpeg4CompositionOffset::GetDisplayOffset(int64_t n) {
    if (n < 0) return 0;
    if (n < cursorSample) ResetCursor();
    while (cursorIndex < entries.size() && n >= cursorSamplesBefore + entries[cursorIndex].count) {
        cursorSamplesBefore += entries[cursorIndex].count;
        cursorIndex++;
    }
    cursorSample = n;
    return cursorIndex < entries.size() ? entries[cursorIndex].offset : 0;
}

int CMpeg4CompositionOffset::AddSamples(uint32_t count, int32_t offset) {
    if (!entries.empty() && entries.back().offset == offset &&
        static_cast<uint64_t>(entries.back().count) + count < kNoSamplesLeft) {
        entries.back().count += count;
    } else {
        entries.push_back({count, offset});
    }
    return 0;
}

int CMpeg4CompositionOffset::RemoveSamples(int64_t n) {
    int64_t before = 0;
    for (size_t i = 0; i < entries.size(); i++) {
        if (n < before + entries[i].count) {
            uint32_t kept = static_cast<uint32_t>(n - before);
            entries.resize(kept == 0 ? i : i + 1);
            if (kept != 0) entries.back().count = kept;
            ResetCursor();
            return 0;
        }
        before += entries[i].count;
    }
    return RESULT_ARGUMENT_OUT_OF_RANGE;
}

int32_t CMpeg4CompositionOffset::Adjust() {
    if (entries.empty()) return 0;
    int32_t smallest = 0;
    for (const Entry& entry : entries)
        smallest = std::min(smallest, entry.offset);
    for (Entry& entry : entries)
        entry.offset -= smallest;
    return -smallest;
}

// --- stss / stps ---

CMpeg4SyncSample::CMpeg4SyncSample() : CMpeg4FullBox(FourCharCode("stss"), 0, 0) {}

CMpeg4SyncSample::CMpeg4SyncSample(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4FullBox(position, size, type) {}

uint32_t CMpeg4SyncSample::GetSize() {
    if (!exists) return 0;
    return CMpeg4FullBox::GetSize() + 4 + 4 * static_cast<uint32_t>(numbers.size());
}

int CMpeg4SyncSample::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    uint32_t count = 0;
    if ((result = reader->ReadInt32(&count)) < 0) return result;
    int64_t remaining = GetRemaining(reader);
    if (remaining < 0 || remaining % 4 != 0 || remaining / 4 < count) {
        Console::SystemLog(1, "CMpeg4SyncSample::Read: box size incorrect\n");
        return RESULT_ARRAY_FULL;
    }
    numbers.resize(count);
    if ((result = ReadRecords32(reader, numbers.size(), 1,
                                [this](size_t i, const uint32_t* fields) { numbers[i] = fields[0]; })) < 0)
        return result;
    exists = true;
    samplesSoFar = 0;
    cursorSample = -1;
    cursorIndex = 0;
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4SyncSample::Write(CBinaryWriter* writer) {
    if (!exists) return 0;
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(numbers.size()))) < 0) return result;
    FieldRun run(writer);
    for (uint32_t number : numbers) {
        if ((result = run.Put(number, 4)) < 0) return result;
    }
    const int drained = run.Drain();
    return drained < 0 ? drained : result;
}

bool CMpeg4SyncSample::GetSyncSample(int64_t n) {
    if (!exists || n < 0) return false;
    if (n < cursorSample) cursorIndex = 0;
    cursorSample = n;
    while (cursorIndex < numbers.size() && numbers[cursorIndex] < n + 1)
        cursorIndex++;
    return cursorIndex < numbers.size() && numbers[cursorIndex] == n + 1;
}

int CMpeg4SyncSample::AddSamples(uint32_t count, bool sync) {
    if (!exists) {
        if (!sync) {
            if (samplesSoFar <= 0xFFFFFFFEu) {
                numbers.reserve(static_cast<size_t>(samplesSoFar));
                for (uint64_t i = 1; i <= samplesSoFar; i++)
                    numbers.push_back(static_cast<uint32_t>(i));
            }
            exists = true;
        }
    } else if (sync) {
        for (uint64_t i = 1; i <= count; i++)
            numbers.push_back(static_cast<uint32_t>(samplesSoFar + i));
    }
    samplesSoFar += count;
    return 0;
}

int CMpeg4SyncSample::RemoveSamples(int64_t n) {
    if (!exists) return 0;
    auto cut = std::upper_bound(numbers.begin(), numbers.end(), static_cast<uint64_t>(n),
                                [](uint64_t value, uint32_t number) { return value < number; });
    numbers.erase(cut, numbers.end());
    cursorSample = -1;
    cursorIndex = 0;
    samplesSoFar = static_cast<uint64_t>(n);
    return 0;
}

CMpeg4PartialSyncSample::CMpeg4PartialSyncSample(int64_t position, uint32_t size)
    : CMpeg4SyncSample(position, size, FourCharCode("stps")) {}

// --- sdtp ---

CMpeg4SampleDependencyType::CMpeg4SampleDependencyType() : CMpeg4FullBox(FourCharCode("sdtp"), 0, 0) {}

CMpeg4SampleDependencyType::CMpeg4SampleDependencyType(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("sdtp")) {}

uint32_t CMpeg4SampleDependencyType::GetSize() {
    if (!hasBytes) return 0;
    return CMpeg4FullBox::GetSize() + static_cast<uint32_t>(bytes.size());
}

int CMpeg4SampleDependencyType::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    int64_t remaining = GetRemaining(reader);
    bytes.assign(static_cast<size_t>(std::max<int64_t>(remaining, 0)), 0);
    if (!bytes.empty()) {
        result = reader->ReadBytes(bytes.data(), static_cast<int>(bytes.size()));
        if (result < 0) return result;
    }
    hasBytes = true;
    sampleCount = bytes.size();
    return result;
}

int CMpeg4SampleDependencyType::Write(CBinaryWriter* writer) {
    if (!hasBytes) return 0;
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0 || bytes.empty()) return result;
    return writer->WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
}

uint8_t CMpeg4SampleDependencyType::GetFlags(int64_t n) const {
    if (!hasBytes) return n >= 0 && static_cast<uint64_t>(n) < sampleCount ? commonValue : 0x20;
    if (n < 0 || static_cast<uint64_t>(n) >= bytes.size()) return 0x20;
    return bytes[static_cast<size_t>(n)];
}

int CMpeg4SampleDependencyType::AddSamples(uint32_t count, uint8_t flags) {
    if (commonValue == 0) commonValue = flags;
    if (!hasBytes) {
        if (flags == commonValue) {
            sampleCount += count;
            return 0;
        }
        if (sampleCount <= 0xFFFFFFFEu) bytes.assign(static_cast<size_t>(sampleCount), commonValue);
        hasBytes = true;
    }
    bytes.insert(bytes.end(), count, flags);
    sampleCount += count;
    return 0;
}

void CMpeg4SampleDependencyType::RemoveSamples(int64_t n) {
    if (n < 0) return;
    if (hasBytes && static_cast<uint64_t>(n) < bytes.size()) bytes.resize(static_cast<size_t>(n));
    if (static_cast<uint64_t>(n) < sampleCount) sampleCount = static_cast<uint64_t>(n);
}

// --- stsz ---

CMpeg4SampleSize::CMpeg4SampleSize() : CMpeg4FullBox(FourCharCode("stsz"), 0, 0) {}

CMpeg4SampleSize::CMpeg4SampleSize(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("stsz")) {}

uint32_t CMpeg4SampleSize::GetSize() {
    return CMpeg4FullBox::GetSize() + 8 + (constantSize == 0 ? 4 * sampleCount : 0);
}

int CMpeg4SampleSize::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    if ((result = reader->ReadInt32(&constantSize)) < 0) return result;
    if ((result = reader->ReadInt32(&sampleCount)) < 0) return result;
    int64_t remaining = GetRemaining(reader);
    if (remaining < 0 || remaining % 4 != 0) {
        Console::SystemLog(1, "CMpeg4SampleSize::Read: box size incorrect\n");
        return RESULT_ARRAY_FULL;
    }
    sizes.clear();
    if (constantSize != 0) return result;
    if (remaining / 4 < sampleCount) {
        Console::SystemLog(1, "CMpeg4SampleSize::Read: box size incorrect\n");
        return RESULT_ARRAY_FULL;
    }
    sizes.resize(sampleCount);
    if ((result = ReadRecords32(reader, sizes.size(), 1,
                                [this](size_t i, const uint32_t* fields) { sizes[i] = fields[0]; })) < 0)
        return result;
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4SampleSize::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(constantSize)) < 0) return result;
    if ((result = writer->WriteInt32(sampleCount)) < 0) return result;
    if (constantSize != 0) return result;
    FieldRun run(writer);
    for (uint32_t i = 0; i < sampleCount; i++) {
        if ((result = run.Put(i < sizes.size() ? sizes[i] : 0u, 4)) < 0) return result;
    }
    const int drained = run.Drain();
    return drained < 0 ? drained : result;
}

void CMpeg4SampleSize::SetSampleCount(uint32_t count) {
    sampleCount = count;
    if (sizes.size() > count) sizes.resize(count);
}

uint32_t CMpeg4SampleSize::GetSampleSize(int64_t n) const {
    if (n < 0 || n >= sampleCount) return 0;
    if (constantSize != 0) return constantSize;
    return static_cast<uint64_t>(n) < sizes.size() ? sizes[static_cast<size_t>(n)] : 0;
}

uint64_t CMpeg4SampleSize::GetSampleSize() const {
    if (constantSize != 0) return static_cast<uint64_t>(constantSize) * sampleCount;
    uint64_t total = 0;
    for (uint32_t i = 0; i < sampleCount && i < sizes.size(); i++)
        total += sizes[i];
    return total;
}

int CMpeg4SampleSize::AddSamples(uint32_t count, uint32_t size) {
    if (size == 0) {
        Console::SystemLog(1, "CMpeg4SampleSize::AddSamples: attempting to add zero size sample\n");
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    if (sampleCount == 0 && sizes.empty()) constantSize = size;
    if (constantSize == size) {
        sampleCount += count;
        return 0;
    }
    if (constantSize != 0) {
        sizes.reserve(2 * (static_cast<size_t>(sampleCount) + count));
        sizes.assign(sampleCount, constantSize);
        constantSize = 0;
    }
    sizes.insert(sizes.end(), count, size);
    sampleCount += count;
    return 0;
}

// --- stsc ---

CMpeg4SampleToChunk::CMpeg4SampleToChunk() : CMpeg4FullBox(FourCharCode("stsc"), 0, 0) {}

CMpeg4SampleToChunk::CMpeg4SampleToChunk(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("stsc")) {}

uint32_t CMpeg4SampleToChunk::GetSize() {
    return CMpeg4FullBox::GetSize() + 4 + 12 * static_cast<uint32_t>(entries.size());
}

int CMpeg4SampleToChunk::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    uint32_t count = 0;
    if ((result = reader->ReadInt32(&count)) < 0) return result;
    int64_t remaining = GetRemaining(reader);
    if (remaining < 0 || remaining / 12 < count) {
        Console::SystemLog(1, "CMpeg4SampleToChunk::Read: box size incorrect\n");
        return RESULT_ERROR;
    }
    entries.resize(count);
    if ((result = ReadRecords32(reader, entries.size(), 3, [this](size_t i, const uint32_t* fields) {
             entries[i] = {fields[0], fields[1], fields[2]};
         })) < 0)
        return result;
    ResetCursor();
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4SampleToChunk::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(entries.size()))) < 0) return result;
    FieldRun run(writer);
    for (const Entry& entry : entries) {
        if ((result = run.Put(entry.firstChunk, 4)) < 0) return result;
        if ((result = run.Put(entry.samplesPerChunk, 4)) < 0) return result;
        if ((result = run.Put(entry.descriptionIndex, 4)) < 0) return result;
    }
    const int drained = run.Drain();
    return drained < 0 ? drained : result;
}

void CMpeg4SampleToChunk::ResetCursor() {
    cursorSample = -1;
    cursorSamplesBefore = 0;
    cursorIndex = 0;
}

bool CMpeg4SampleToChunk::Locate(int64_t n) {
    if (entries.empty() || n < 0) return false;
    if (n < cursorSample) ResetCursor();
    while (cursorIndex + 1 < entries.size()) {
        const Entry& entry = entries[cursorIndex];
        // As the file format counts it, in 32 bits.
        uint32_t covered = (entries[cursorIndex + 1].firstChunk - entry.firstChunk) * entry.samplesPerChunk;
        if (n < cursorSamplesBefore + covered) break;
        cursorSamplesBefore += covered;
        cursorIndex++;
    }
    cursorSample = n;
    return true;
}

uint32_t CMpeg4SampleToChunk::GetChunkIndex(int64_t n, int64_t* firstSample) {
    if (!Locate(n)) return 0;
    const Entry& entry = entries[cursorIndex];
    if (entry.samplesPerChunk == 0) return 0;
    int64_t inEntry = n - cursorSamplesBefore;
    if (firstSample != nullptr) *firstSample = n - inEntry % entry.samplesPerChunk;
    return static_cast<uint32_t>(entry.firstChunk + inEntry / entry.samplesPerChunk);
}

uint32_t CMpeg4SampleToChunk::GetSampleDescriptionIndex(int64_t n) {
    if (!Locate(n)) return 0;
    return entries[cursorIndex].descriptionIndex;
}

int64_t CMpeg4SampleToChunk::GetNextDiscontiguousSample(int64_t n) {
    if (!Locate(n)) return 0;
    const Entry& entry = entries[cursorIndex];
    if (entry.samplesPerChunk == 0) return 0;
    int64_t inEntry = n - cursorSamplesBefore;
    return cursorSamplesBefore +
           static_cast<int64_t>(entry.samplesPerChunk) * (inEntry / entry.samplesPerChunk + 1);
}

int CMpeg4SampleToChunk::AddSamples(uint32_t count, uint32_t chunk, uint32_t descriptionIndex) {
    ResetCursor();
    if (entries.empty()) {
        entries.reserve(1024);
        entries.push_back({chunk, count, descriptionIndex});
        return 0;
    }
    Entry& last = entries.back();
    if (last.firstChunk == chunk && last.descriptionIndex == descriptionIndex) {
        last.samplesPerChunk += count;
        return 0;
    }
    if (chunk != last.firstChunk + 1) {
        Console::SystemLog(1, "CMpeg4SampleToChunk::AddSamples: chunk index not sequential\n");
        return RESULT_ERROR;
    }
    bool keep = entries.size() == 1;
    if (!keep) {
        const Entry& previous = entries[entries.size() - 2];
        keep = last.samplesPerChunk != previous.samplesPerChunk ||
               last.descriptionIndex != previous.descriptionIndex;
    }
    if (keep) {
        Console::SystemLog(5,
                           "CMpeg4SampleToChunk::AddSamples: first chunk: %d, samples per chunk: %d, sample "
                           "description index: %d\n",
                           static_cast<int>(last.firstChunk), static_cast<int>(last.samplesPerChunk),
                           static_cast<int>(last.descriptionIndex));
        entries.push_back({chunk, count, descriptionIndex});
    } else {
        last = {chunk, count, descriptionIndex};
    }
    return 0;
}

int CMpeg4SampleToChunk::RemoveSamples(int64_t n) {
    if (!Locate(n)) return 0;
    size_t index = cursorIndex;
    Entry entry = entries[index];
    if (entry.samplesPerChunk == 0) return 0;
    int64_t before = cursorSamplesBefore;
    uint32_t full = static_cast<uint32_t>((n - before) / entry.samplesPerChunk);
    uint32_t rest = static_cast<uint32_t>((n - before) % entry.samplesPerChunk);
    entries.resize(index + 1);
    if (rest == 0) {
        if (full == 0) entries.pop_back();
    } else if (full == 0) {
        entries.back() = {entry.firstChunk, rest, entry.descriptionIndex};
    } else {
        entries.push_back({entry.firstChunk + full, rest, entry.descriptionIndex});
    }
    ResetCursor();
    return 0;
}

// --- stco / co64 ---

CMpeg4ChunkOffset::CMpeg4ChunkOffset() : CMpeg4FullBox(FourCharCode("stco"), 0, 0) {}

CMpeg4ChunkOffset::CMpeg4ChunkOffset(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4FullBox(position, size, type) {}

uint32_t CMpeg4ChunkOffset::GetSize() {
    return CMpeg4FullBox::GetSize() + 4 + (Is64Bit() ? 8 : 4) * static_cast<uint32_t>(offsets.size());
}

int CMpeg4ChunkOffset::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    uint32_t count = 0;
    if ((result = reader->ReadInt32(&count)) < 0) return result;
    int64_t remaining = GetRemaining(reader);
    int width = Is64Bit() ? 8 : 4;
    if (remaining < 0 || remaining / width < count) {
        Console::SystemLog(1, "CMpeg4ChunkOffset::Read: box size incorrect\n");
        return RESULT_ERROR;
    }
    offsets.resize(count);
    if (width == 4)
        return (result =
                    ReadRecords32(reader, offsets.size(), 1,
                                  [this](size_t i, const uint32_t* fields) { offsets[i] = fields[0]; })) < 0
                   ? result
                   : reader->Seek(GetNextPosition(), CStream::Begin);
    for (uint64_t& offset : offsets) {
        if (width == 8) {
            result = reader->ReadInt64(&offset);
        } else {
            uint32_t value = 0;
            result = reader->ReadInt32(&value);
            offset = value;
        }
        if (result < 0) return result;
    }
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4ChunkOffset::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(offsets.size()))) < 0) return result;
    bool wide = Is64Bit();
    FieldRun run(writer);
    for (uint64_t offset : offsets) {
        if ((result = run.Put(wide ? offset : static_cast<uint32_t>(offset), wide ? 8 : 4)) < 0)
            return result;
    }
    const int drained = run.Drain();
    return drained < 0 ? drained : result;
}

uint64_t CMpeg4ChunkOffset::GetChunkOffset(uint32_t chunk) const {
    if (chunk == 0 || chunk > offsets.size()) return 0;
    return offsets[chunk - 1];
}

void CMpeg4ChunkOffset::SetChunkCount(uint32_t count) {
    if (count < offsets.size()) offsets.resize(count);
}

int CMpeg4ChunkOffset::AddSamples(uint32_t count, uint64_t offset, uint32_t size, uint32_t* chunk) {
    if (offset > 0xFFFFFFFFu) SetType(FourCharCode("co64"));
    uint64_t bytes = static_cast<uint64_t>(count) * size;
    if (!offsets.empty() && offset == offsets.back() + lastChunkBytes) {
        lastChunkBytes += bytes;
    } else {
        if (offsets.empty()) offsets.reserve(1024);
        offsets.push_back(offset);
        lastChunkBytes = bytes;
    }
    if (chunk != nullptr) *chunk = static_cast<uint32_t>(offsets.size());
    return 0;
}

} // namespace Orvelle::Kiv
