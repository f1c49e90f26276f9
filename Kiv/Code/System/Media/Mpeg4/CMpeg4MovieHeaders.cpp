// The header boxes of the movie tree: movie, track and media headers, the
// media headers inside 'minf', time-code media information, edit lists,
// track references and movie extends.
#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Result.h"
#include "_DateTime.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

constexpr uint64_t k32 = 0xFFFFFFFFull;

uint64_t Now1904() {
    return _DateTime::Now().GetSecondsSince1904();
}

// Reads a field of 32 bits in version 0 and 64 bits in version 1.
int ReadVersioned(CBinaryReader* reader, uint8_t version, uint64_t* value) {
    if (version == 1) return reader->ReadInt64(value);
    uint32_t narrow = 0;
    int result = reader->ReadInt32(&narrow);
    if (result >= 0) *value = narrow;
    return result;
}

int WriteVersioned(CBinaryWriter* writer, uint8_t version, uint64_t value) {
    if (version == 1) return writer->WriteInt64(value);
    if (value > k32) return RESULT_UNEXPECTED;
    return writer->WriteInt32(static_cast<uint32_t>(value));
}

int CheckVersion(uint8_t version) {
    return version <= 1 ? 0 : RESULT_ERROR;
}

int ReadWords(CBinaryReader* reader, uint16_t* words, int count) {
    int result = 0;
    for (int i = 0; i < count; i++) {
        if ((result = reader->ReadInt16(&words[i])) < 0) return result;
    }
    return result;
}

int WriteWords(CBinaryWriter* writer, const uint16_t* words, int count) {
    int result = 0;
    for (int i = 0; i < count; i++) {
        if ((result = writer->WriteInt16(words[i])) < 0) return result;
    }
    return result;
}

int Zeros(CBinaryWriter* writer, int count) {
    static const unsigned char zeros[64] = {};
    return writer->WriteBytes(zeros, count);
}

} // namespace

// --- mvhd ---

CMpeg4MovieHeader::CMpeg4MovieHeader(uint32_t timeScale)
    : CMpeg4FullBox(FourCharCode("mvhd"), 0, 0), creationTime(Now1904()), modificationTime(creationTime),
      timeScale(timeScale) {}

CMpeg4MovieHeader::CMpeg4MovieHeader(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("mvhd")), creationTime(0), modificationTime(0),
      timeScale(0) {}

uint32_t CMpeg4MovieHeader::GetSize() {
    version = duration > k32 ? 1 : 0;
    return version == 1 ? 120 : 108;
}

int CMpeg4MovieHeader::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    if ((result = CheckVersion(version)) < 0) return result;
    if ((result = ReadVersioned(reader, version, &creationTime)) < 0) return result;
    if ((result = ReadVersioned(reader, version, &modificationTime)) < 0) return result;
    if ((result = reader->ReadInt32(&timeScale)) < 0) return result;
    if ((result = ReadVersioned(reader, version, &duration)) < 0) return result;
    if ((result = reader->ReadInt32(&rate)) < 0) return result;
    if ((result = reader->ReadInt16(&volume)) < 0) return result;
    if ((result = reader->Skip(10 + 36 + 24)) < 0) return result;
    return reader->ReadInt32(&nextTrackId);
}

int CMpeg4MovieHeader::Write(CBinaryWriter* writer) {
    GetSize();
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = WriteVersioned(writer, version, creationTime)) < 0) return result;
    if ((result = WriteVersioned(writer, version, modificationTime)) < 0) return result;
    if ((result = writer->WriteInt32(timeScale)) < 0) return result;
    if ((result = WriteVersioned(writer, version, duration)) < 0) return result;
    if ((result = writer->WriteInt32(rate)) < 0) return result;
    if ((result = writer->WriteInt16(volume)) < 0) return result;
    if ((result = Zeros(writer, 10)) < 0) return result;
    const uint32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (uint32_t value : matrix) {
        if ((result = writer->WriteInt32(value)) < 0) return result;
    }
    if ((result = Zeros(writer, 24)) < 0) return result;
    return writer->WriteInt32(nextTrackId);
}

// --- tkhd ---

CMpeg4TrackHeader::CMpeg4TrackHeader(uint32_t trackId)
    : CMpeg4FullBox(FourCharCode("tkhd"), 0, 15), creationTime(Now1904()), modificationTime(creationTime),
      trackId(trackId) {}

CMpeg4TrackHeader::CMpeg4TrackHeader(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("tkhd")), creationTime(0), modificationTime(0) {}

uint32_t CMpeg4TrackHeader::GetSize() {
    version = duration > k32 ? 1 : 0;
    return version == 1 ? 104 : 92;
}

int CMpeg4TrackHeader::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    if ((result = CheckVersion(version)) < 0) return result;
    if ((result = ReadVersioned(reader, version, &creationTime)) < 0) return result;
    if ((result = ReadVersioned(reader, version, &modificationTime)) < 0) return result;
    if ((result = reader->ReadInt32(&trackId)) < 0) return result;
    if ((result = reader->Skip(4)) < 0) return result;
    if ((result = ReadVersioned(reader, version, &duration)) < 0) return result;
    if ((result = reader->Skip(8)) < 0) return result;
    if ((result = reader->ReadInt16(&layer)) < 0) return result;
    if ((result = reader->ReadInt16(&alternateGroup)) < 0) return result;
    if ((result = reader->ReadInt16(&volume)) < 0) return result;
    if ((result = reader->Skip(2)) < 0) return result;
    for (int32_t& value : matrix) {
        if ((result = reader->ReadInt32(&value)) < 0) return result;
    }
    if ((result = reader->ReadInt32(&width)) < 0) return result;
    return reader->ReadInt32(&height);
}

int CMpeg4TrackHeader::Write(CBinaryWriter* writer) {
    GetSize();
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = WriteVersioned(writer, version, creationTime)) < 0) return result;
    if ((result = WriteVersioned(writer, version, modificationTime)) < 0) return result;
    if ((result = writer->WriteInt32(trackId)) < 0) return result;
    if ((result = Zeros(writer, 4)) < 0) return result;
    if ((result = WriteVersioned(writer, version, duration)) < 0) return result;
    if ((result = Zeros(writer, 8)) < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(layer))) < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(alternateGroup))) < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(volume))) < 0) return result;
    if ((result = Zeros(writer, 2)) < 0) return result;
    for (int32_t value : matrix) {
        if ((result = writer->WriteInt32(static_cast<uint32_t>(value))) < 0) return result;
    }
    if ((result = writer->WriteInt32(width)) < 0) return result;
    return writer->WriteInt32(height);
}

void CMpeg4TrackHeader::AddMediaSamples(uint32_t count, uint32_t sampleDuration, uint32_t movieTimeScale,
                                        uint32_t mediaTimeScale) {
    mediaDuration += static_cast<uint32_t>(count * sampleDuration);
    if (mediaTimeScale != 0) {
        duration = static_cast<uint64_t>(static_cast<unsigned __int128>(mediaDuration) * movieTimeScale /
                                         mediaTimeScale);
    }
}

// --- mdhd ---

CMpeg4MediaHeader::CMpeg4MediaHeader(uint32_t timeScale)
    : CMpeg4FullBox(FourCharCode("mdhd"), 0, 0), timeScale(timeScale) {}

CMpeg4MediaHeader::CMpeg4MediaHeader(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("mdhd")), timeScale(0) {}

uint32_t CMpeg4MediaHeader::GetSize() {
    version = duration > k32 ? 1 : 0;
    return version == 1 ? 44 : 32;
}

int CMpeg4MediaHeader::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    if ((result = CheckVersion(version)) < 0) return result;
    if ((result = ReadVersioned(reader, version, &creationTime)) < 0) return result;
    if ((result = ReadVersioned(reader, version, &modificationTime)) < 0) return result;
    if ((result = reader->ReadInt32(&timeScale)) < 0) return result;
    if ((result = ReadVersioned(reader, version, &duration)) < 0) return result;
    if ((result = reader->ReadInt16(&language)) < 0) return result;
    return reader->Skip(2);
}

int CMpeg4MediaHeader::Write(CBinaryWriter* writer) {
    GetSize();
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = WriteVersioned(writer, version, creationTime)) < 0) return result;
    if ((result = WriteVersioned(writer, version, modificationTime)) < 0) return result;
    if ((result = writer->WriteInt32(timeScale)) < 0) return result;
    if ((result = WriteVersioned(writer, version, duration)) < 0) return result;
    if ((result = writer->WriteInt16(language)) < 0) return result;
    return writer->WriteInt16(0);
}

// --- vmhd, smhd, nmhd, gmin ---

CMpeg4VideoMediaHeader::CMpeg4VideoMediaHeader() : CMpeg4FullBox(FourCharCode("vmhd"), 0, 1) {}

CMpeg4VideoMediaHeader::CMpeg4VideoMediaHeader(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("vmhd")) {}

int CMpeg4VideoMediaHeader::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    return result < 0 ? result : ReadWords(reader, fields, 4);
}

int CMpeg4VideoMediaHeader::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    return result < 0 ? result : WriteWords(writer, fields, 4);
}

CMpeg4SoundMediaHeader::CMpeg4SoundMediaHeader() : CMpeg4FullBox(FourCharCode("smhd"), 0, 0) {}

CMpeg4SoundMediaHeader::CMpeg4SoundMediaHeader(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("smhd")) {}

int CMpeg4SoundMediaHeader::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    return result < 0 ? result : reader->Skip(4);
}

int CMpeg4SoundMediaHeader::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    return result < 0 ? result : Zeros(writer, 4);
}

CMpeg4NullMediaHeader::CMpeg4NullMediaHeader(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("nmhd")) {}

CMpeg4GenericMediaInfo::CMpeg4GenericMediaInfo() : CMpeg4FullBox(FourCharCode("gmin"), 0, 0) {}

CMpeg4GenericMediaInfo::CMpeg4GenericMediaInfo(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("gmin")) {}

int CMpeg4GenericMediaInfo::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0 || (result = ReadWords(reader, fields, 4)) < 0) return result;
    return reader->Skip(4);
}

int CMpeg4GenericMediaInfo::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0 || (result = WriteWords(writer, fields, 4)) < 0) return result;
    return Zeros(writer, 4);
}

void CMpeg4GenericMediaInfo::SetGraphicsMode(uint16_t mode, uint16_t red, uint16_t green, uint16_t blue) {
    fields[0] = mode;
    fields[1] = red;
    fields[2] = green;
    fields[3] = blue;
}

// --- tcmi ---

CMpeg4TimeCodeMediaInfo::CMpeg4TimeCodeMediaInfo()
    : CMpeg4FullBox(FourCharCode("tcmi"), 0, 1), fontName{'S', 'y', 's', 't', 'e', 'm'} {}

CMpeg4TimeCodeMediaInfo::CMpeg4TimeCodeMediaInfo(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("tcmi")) {}

uint32_t CMpeg4TimeCodeMediaInfo::GetSize() {
    return CMpeg4FullBox::GetSize() + 21 + static_cast<uint32_t>(fontName.size() % 256);
}

void CMpeg4TimeCodeMediaInfo::SetTextColor(uint16_t red, uint16_t green, uint16_t blue) {
    textColor[0] = red;
    textColor[1] = green;
    textColor[2] = blue;
}

void CMpeg4TimeCodeMediaInfo::SetBackColor(uint16_t red, uint16_t green, uint16_t blue) {
    backColor[0] = red;
    backColor[1] = green;
    backColor[2] = blue;
}

int CMpeg4TimeCodeMediaInfo::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    if ((result = reader->ReadInt16(&textFont)) < 0) return result;
    if ((result = reader->ReadInt16(&textFace)) < 0) return result;
    if ((result = reader->ReadInt16(&textSize)) < 0) return result;
    if (GetNextPosition() - reader->GetPosition() > 13) {
        if ((result = reader->Skip(2)) < 0) return result;
    } else {
        Console::SystemLog(2,
                           "CMpeg4TimeCodeMediaInfo::Read: missing reserved field (see QTFF 2012-08-01)\n");
    }
    if ((result = ReadWords(reader, textColor, 3)) < 0) return result;
    if ((result = ReadWords(reader, backColor, 3)) < 0) return result;
    uint8_t length = 0;
    if ((result = reader->ReadByte(&length)) < 0) return result;
    fontName.clear();
    int64_t rest = GetRemaining(reader);
    if (rest > 0) {
        std::vector<unsigned char> bytes(static_cast<size_t>(rest));
        if ((result = reader->ReadBytes(bytes.data(), static_cast<int>(rest))) < 0) return result;
        bytes.resize(std::min<size_t>(length, bytes.size()));
        fontName = std::move(bytes);
    }
    return result;
}

int CMpeg4TimeCodeMediaInfo::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    const uint16_t head[4] = {textFont, textFace, textSize, 0};
    if ((result = WriteWords(writer, head, 4)) < 0) return result;
    if ((result = WriteWords(writer, textColor, 3)) < 0) return result;
    if ((result = WriteWords(writer, backColor, 3)) < 0) return result;
    size_t length = fontName.size() % 256;
    if ((result = writer->WriteByte(static_cast<uint8_t>(length))) < 0) return result;
    if (length > 0) result = writer->WriteBytes(fontName.data(), static_cast<int>(length));
    return result;
}

// --- elst ---

CMpeg4EditList::CMpeg4EditList() : CMpeg4FullBox(FourCharCode("elst"), 0, 0) {}

CMpeg4EditList::CMpeg4EditList(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("elst")) {}

uint32_t CMpeg4EditList::GetSize() {
    version = 0;
    for (const Entry& entry : entries) {
        if (entry.segmentDuration >= k32 || entry.mediaTime >= static_cast<int64_t>(k32)) version = 1;
    }
    return CMpeg4FullBox::GetSize() + 4 + (version == 1 ? 20 : 12) * static_cast<uint32_t>(entries.size());
}

int CMpeg4EditList::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    uint32_t count = 0;
    if ((result = reader->ReadInt32(&count)) < 0) return result;
    entries.clear();
    if (count > 0 && version > 1) {
        Console::SystemLog(1, "CMpeg4EditList::Read: incorrect version\n");
        return RESULT_ERROR;
    }
    // Every entry takes at least 12 bytes of the data.
    int64_t rest = GetRemaining(reader);
    if (static_cast<int64_t>(count) * 12 > std::max<int64_t>(rest, 0)) return RESULT_END_OF_STREAM;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        Entry entry{0, 0, 0};
        if (version == 1) {
            if ((result = reader->ReadInt64(&entry.segmentDuration)) < 0) return result;
            if ((result = reader->ReadInt64(&entry.mediaTime)) < 0) return result;
        } else {
            uint32_t segment = 0;
            int32_t time = 0;
            if ((result = reader->ReadInt32(&segment)) < 0) return result;
            if ((result = reader->ReadInt32(&time)) < 0) return result;
            entry.segmentDuration = segment;
            entry.mediaTime = time;
        }
        if ((result = reader->ReadInt32(&entry.mediaRate)) < 0) return result;
        entries.push_back(entry);
    }
    return result;
}

int CMpeg4EditList::Write(CBinaryWriter* writer) {
    GetSize();
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(entries.size()))) < 0) return result;
    for (const Entry& entry : entries) {
        if (version == 1) {
            if ((result = writer->WriteInt64(entry.segmentDuration)) < 0) return result;
            if ((result = writer->WriteInt64(static_cast<uint64_t>(entry.mediaTime))) < 0) return result;
        } else {
            if ((result = writer->WriteInt32(static_cast<uint32_t>(entry.segmentDuration))) < 0)
                return result;
            if ((result = writer->WriteInt32(static_cast<uint32_t>(entry.mediaTime))) < 0) return result;
        }
        if ((result = writer->WriteInt32(entry.mediaRate)) < 0) return result;
    }
    return result;
}

int CMpeg4EditList::GetEdit(int index, int64_t* segmentDuration, int64_t* mediaTime) const {
    if (index < 0 || index >= GetEditCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const Entry& entry = entries[static_cast<size_t>(index)];
    if (segmentDuration != nullptr) *segmentDuration = static_cast<int64_t>(entry.segmentDuration);
    if (mediaTime != nullptr) *mediaTime = entry.mediaTime;
    return 0;
}

int CMpeg4EditList::AddMediaSamples(int64_t mediaTime, uint32_t count, uint32_t duration, bool newEdit,
                                    uint32_t movieTimeScale, uint32_t mediaTimeScale) {
    int64_t s = mediaTime < 0 ? -1 : mediaTime;
    int64_t d = static_cast<uint32_t>(count * duration);
    auto segment = [&](int64_t ticks) -> uint64_t {
        if (mediaTimeScale == 0) return 0;
        return static_cast<uint64_t>(static_cast<__int128>(ticks) * movieTimeScale / mediaTimeScale);
    };
    auto append = [&]() {
        lastMediaDuration = d;
        entries.push_back({segment(d), d == 0 ? -1 : s, 0x10000});
        return 0;
    };
    if (entries.empty() || newEdit) return append();
    Entry& last = entries.back();
    int64_t m = last.mediaTime < 0 ? -1 : last.mediaTime;
    if (s < 0) {
        // An empty run after media opens an empty entry of its own.
        if (m >= 0) return append();
    } else if (m < 0) {
        if (lastMediaDuration > 0) return append();
        if (d != 0) m = s;
    } else if (s < m && d != 0) {
        m = s;
    }
    lastMediaDuration += d;
    last.mediaTime = m;
    last.segmentDuration = segment(lastMediaDuration);
    return 0;
}

void CMpeg4EditList::SetMovieTimeScale(uint32_t timeScale, uint32_t oldTimeScale) {
    if (oldTimeScale == 0) return;
    for (Entry& entry : entries) {
        entry.segmentDuration = static_cast<uint64_t>(
            (static_cast<unsigned __int128>(timeScale) * entry.segmentDuration + oldTimeScale / 2) /
            oldTimeScale);
    }
}

uint64_t CMpeg4EditList::GetDuration() const {
    uint64_t total = 0;
    for (const Entry& entry : entries)
        total += entry.segmentDuration;
    return total;
}

void CMpeg4EditList::SetDuration(uint64_t d) {
    uint64_t before = 0;
    for (size_t i = 0; i < entries.size(); i++) {
        if (before + entries[i].segmentDuration >= d) {
            entries[i].segmentDuration = d - before;
            entries.resize(i + 1);
            return;
        }
        before += entries[i].segmentDuration;
    }
}

void CMpeg4EditList::ShiftMediaTimes(int64_t amount) {
    for (Entry& entry : entries) {
        if (entry.mediaTime >= 0) entry.mediaTime += amount;
    }
}

// --- edts ---

CMpeg4Edits::CMpeg4Edits() : CMpeg4Box(FourCharCode("edts")), list(new CMpeg4EditList()) {}

CMpeg4Edits::CMpeg4Edits(int64_t position, uint32_t size) : CMpeg4Box(position, size, FourCharCode("edts")) {}

CMpeg4Edits::~CMpeg4Edits() {
    ReleaseReference(list);
}

uint32_t CMpeg4Edits::GetSize() {
    return CMpeg4Box::GetSize() + (list != nullptr ? list->GetSize() : 0);
}

int CMpeg4Edits::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    while (reader->GetPosition() < GetNextPosition()) {
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &at, &size, &type)) < 0) return result;
        if (type == FourCharCode("elst")) {
            ReleaseReference(list);
            list = new CMpeg4EditList(at, size);
            result = list->Read(reader);
        } else {
            result = CMpeg4SkipBox::Skip(at, size, type, reader);
        }
        if (result < 0) return result;
    }
    return CheckEnd(reader, "CMpeg4Edits");
}

int CMpeg4Edits::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 || list == nullptr ? result : list->Write(writer);
}

void CMpeg4Edits::SetDuration(uint64_t d) {
    if (list != nullptr) list->SetDuration(d);
}

// --- tref ---

CMpeg4TrackReferenceType::CMpeg4TrackReferenceType(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4Box(position, size, type) {}

uint32_t CMpeg4TrackReferenceType::GetSize() {
    return CMpeg4Box::GetSize() + 4 * static_cast<uint32_t>(ids.size());
}

int CMpeg4TrackReferenceType::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    int64_t payload = GetNextPosition() - reader->GetPosition();
    if (payload < 0 || payload % 4 != 0) {
        Console::SystemLog(1, "CMpeg4TrackReferenceType::Read: box size incorrect\n");
        return RESULT_ARRAY_FULL;
    }
    if (payload >= 64) {
        Console::SystemLog(1, "CMpeg4TrackReferenceType::Read: MAX_MPEG4_TRACK_IDENTIFIERS exceeded\n");
        return RESULT_ARRAY_FULL;
    }
    ids.assign(static_cast<size_t>(payload / 4), 0);
    for (uint32_t& id : ids) {
        if ((result = reader->ReadInt32(&id)) < 0) return result;
    }
    return result;
}

int CMpeg4TrackReferenceType::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    for (uint32_t id : ids) {
        if (result < 0) return result;
        result = writer->WriteInt32(id);
    }
    return result;
}

CMpeg4TrackReference::CMpeg4TrackReference(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("tref")) {}

CMpeg4TrackReference::~CMpeg4TrackReference() {
    for (auto* type : types)
        type->Release();
}

uint32_t CMpeg4TrackReference::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    for (auto* type : types)
        total += type->GetSize();
    return total;
}

int CMpeg4TrackReference::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    while (reader->GetPosition() < GetNextPosition()) {
        if (static_cast<int>(types.size()) >= MAX_MPEG4_TRACK_REFERENCE_TYPES) {
            Console::SystemLog(1, "~CMpeg4TrackReference::Read: MAX_MPEG4_TRACK_REFERENCE_TYPES exceeded\n");
            return RESULT_ARRAY_FULL;
        }
        int64_t remaining = GetNextPosition() - reader->GetPosition();
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &at, &size, &type)) < 0) return result;
        if (size == 0 && remaining == 12) size = 12;
        auto* child = new CMpeg4TrackReferenceType(at, size, type);
        if ((result = child->Read(reader)) < 0) {
            child->Release();
            return result;
        }
        types.push_back(child);
        int64_t used = reader->GetPosition() - at;
        if (used != child->GetNextPosition() - at) {
            char text[13];
            FourString::ToString(type, text);
            Console::SystemLog(
                1,
                "CMpeg4TrackReference::Read: used bytes (%lld) does not equal box size (%lu) for type "
                "'%s' (0x%08x)\n",
                static_cast<long long>(used), static_cast<unsigned long>(size), text, type);
        }
    }
    return 0;
}

int CMpeg4TrackReference::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    for (auto* type : types) {
        if (result < 0) return result;
        result = type->Write(writer);
    }
    return result;
}

// --- mvex ---

CMpeg4MovieExtendsHeader::CMpeg4MovieExtendsHeader(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("mehd")) {}

uint32_t CMpeg4MovieExtendsHeader::GetSize() {
    return CMpeg4FullBox::GetSize() + (version == 1 ? 8 : 4);
}

int CMpeg4MovieExtendsHeader::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    if (version > 1) return RESULT_ERROR;
    if ((result = ReadVersioned(reader, version, &duration)) < 0) return result;
    Console::SystemLog(4, "CMpeg4MovieExtendsHeader::Read: duration: %lld\n",
                       static_cast<long long>(duration));
    return result;
}

int CMpeg4MovieExtendsHeader::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    return result < 0 ? result : WriteVersioned(writer, version, duration);
}

CMpeg4TrackExtends::CMpeg4TrackExtends(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("trex")) {}

int CMpeg4TrackExtends::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    for (uint32_t& word : words) {
        if (result < 0) return result;
        result = reader->ReadInt32(&word);
    }
    return result;
}

int CMpeg4TrackExtends::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    for (uint32_t word : words) {
        if (result < 0) return result;
        result = writer->WriteInt32(word);
    }
    return result;
}

CMpeg4MovieExtends::CMpeg4MovieExtends(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("mvex")) {}

CMpeg4MovieExtends::~CMpeg4MovieExtends() {
    ReleaseReference(header);
    for (auto* box : extends)
        box->Release();
}

uint32_t CMpeg4MovieExtends::GetSize() {
    uint32_t total = CMpeg4Box::GetSize() + (header != nullptr ? header->GetSize() : 0);
    for (auto* box : extends)
        total += box->GetSize();
    return total;
}

int CMpeg4MovieExtends::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    while (reader->GetPosition() < GetNextPosition()) {
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &at, &size, &type)) < 0) return result;
        if (type == FourCharCode("trex")) {
            if (static_cast<int>(extends.size()) >= MAX_MPEG4_TRACKS) {
                Console::SystemLog(1, "CMpeg4MovieExtends::Read: MAX_MPEG4_TRACKS exceeded\n");
                return RESULT_ARRAY_FULL;
            }
            auto* box = new CMpeg4TrackExtends(at, size);
            if ((result = box->Read(reader)) < 0) {
                box->Release();
                return result;
            }
            extends.push_back(box);
        } else if (type == FourCharCode("mehd")) {
            ReleaseReference(header);
            header = new CMpeg4MovieExtendsHeader(at, size);
            result = header->Read(reader);
        } else {
            result = CMpeg4SkipBox::Skip(at, size, type, reader);
        }
        if (result < 0) return result;
    }
    return CheckEnd(reader, "CMpeg4MovieExtends");
}

int CMpeg4MovieExtends::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if (header != nullptr && (result = header->Write(writer)) < 0) return result;
    for (auto* box : extends) {
        if ((result = box->Write(writer)) < 0) return result;
    }
    return result;
}

} // namespace Orvelle::Kiv
