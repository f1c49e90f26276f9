#include "Media/Dvb/DvbSubtitle.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kBgra = FourCharCode("BGRA");

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

int Clamp(double value) {
    if (value < 0) return 0;
    if (value > 255) return 255;
    return static_cast<int>(value);
}

// The depth flag that marks entries for a table of count words.
uint8_t TableFlag(int count) {
    switch (count) {
    case 4:
        return CDvbSubtitleColorDefinition::Flag2Bit;
    case 16:
        return CDvbSubtitleColorDefinition::Flag4Bit;
    case 256:
        return CDvbSubtitleColorDefinition::Flag8Bit;
    default:
        return 0;
    }
}

} // namespace

// ---- segment base

CDvbSubtitleSegment::CDvbSubtitleSegment(uint32_t type) : CObject(type) {}

CDvbSubtitleSegment::~CDvbSubtitleSegment() = default;

int CDvbSubtitleSegment::Read(CMpeg2DvbSubtitleSegment* segment) {
    if (segment == nullptr) return RESULT_ARGUMENT_NULL;
    if (segment->GetSegmentType() != GetSegmentType()) return RESULT_TYPE_MISMATCH;
    pageId = segment->GetPageIdentifier();
    RObject<CByteArray> data(segment->GetSegmentData());
    if (data == nullptr) data = new CByteArray(0);
    RObject<CMemoryStream> stream(new CMemoryStream(data));
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    return ReadData(reader, data->GetLength());
}

int CDvbSubtitleSegment::Write(CMpeg2DvbSubtitleSegment*&) {
    return RESULT_NOT_IMPLEMENTED;
}

// ---- display definition

CDvbSubtitleDisplayDefinition::CDvbSubtitleDisplayDefinition() : CDvbSubtitleSegment(FourCharCode("dds ")) {}

void CDvbSubtitleDisplayDefinition::GetExtent(uint16_t& w, uint16_t& h) const {
    w = width;
    h = height;
}

void CDvbSubtitleDisplayDefinition::GetWindowOrigin(uint16_t& x, uint16_t& y) const {
    const bool window = (flags & 0x08) != 0;
    x = window ? windowMinX : 0;
    y = window ? windowMinY : 0;
}

int CDvbSubtitleDisplayDefinition::ReadData(CBinaryReader* reader, int) {
    uint16_t value = 0;
    int result = reader->ReadByte(&flags);
    if (result < 0) return result;
    if ((result = reader->ReadInt16(&value)) < 0) return result;
    width = static_cast<uint16_t>(value + 1);
    if ((result = reader->ReadInt16(&value)) < 0) return result;
    height = static_cast<uint16_t>(value + 1);
    Console::SystemLog(4, "CDvbSubtitleDisplayDefinition::Read: dimensions: %dx%d\n", width, height);
    if ((flags & 0x08) == 0) return RESULT_OK;
    if ((result = reader->ReadInt16(&windowMinX)) < 0) return result;
    if ((result = reader->ReadInt16(&windowMaxX)) < 0) return result;
    if ((result = reader->ReadInt16(&windowMinY)) < 0) return result;
    if ((result = reader->ReadInt16(&windowMaxY)) < 0) return result;
    return RESULT_OK;
}

// ---- page composition

CDvbSubtitlePageComposition::CDvbSubtitlePageComposition() : CDvbSubtitleSegment(FourCharCode("pcs ")) {}

bool CDvbSubtitlePageComposition::ContainsRegion(uint8_t id) const {
    for (int i = 0; i < regionCount; ++i)
        if (regions[i].id == id) return true;
    return false;
}

int CDvbSubtitlePageComposition::GetRegionOrigin(uint8_t id, uint16_t& x, uint16_t& y) const {
    for (int i = 0; i < regionCount; ++i) {
        if (regions[i].id != id) continue;
        x = regions[i].x;
        y = regions[i].y;
        return RESULT_OK;
    }
    return RESULT_INDEX_OUT_OF_RANGE;
}

int CDvbSubtitlePageComposition::ReadData(CBinaryReader* reader, int length) {
    int result = reader->ReadByte(&timeOut);
    if (result < 0) return result;
    if ((result = reader->ReadByte(&versionState)) < 0) return result;
    Console::SystemLog(4, "CDvbSubtitlePageComposition::Read: state: %d\n", GetPageState());
    regionCount = 0;
    while (reader->GetPosition() < length) {
        if (regionCount == MaximumRegions) {
            Console::SystemLog(2, "CDvbSubtitlePageComposition::Read: more than %d regions\n",
                               MaximumRegions);
            break;
        }
        Region region{};
        uint8_t reserved = 0;
        if ((result = reader->ReadByte(&region.id)) < 0) return result;
        if ((result = reader->ReadByte(&reserved)) < 0) return result;
        if ((result = reader->ReadInt16(&region.x)) < 0) return result;
        if ((result = reader->ReadInt16(&region.y)) < 0) return result;
        regions[regionCount++] = region;
        Console::SystemLog(4, "CDvbSubtitlePageComposition::Read: region id: %d, origin: %dx%d\n", region.id,
                           region.x, region.y);
    }
    return RESULT_OK;
}

// ---- region composition

CDvbSubtitleRegionComposition::CDvbSubtitleRegionComposition() : CDvbSubtitleSegment(FourCharCode("rcs ")) {}

void CDvbSubtitleRegionComposition::GetExtent(uint16_t& w, uint16_t& h) const {
    w = width;
    h = height;
}

int CDvbSubtitleRegionComposition::GetPixelDepth() const {
    return 1 << ((depthByte >> 5) & 3);
}

int CDvbSubtitleRegionComposition::GetFillColor() const {
    switch (GetPixelDepth()) {
    case 2:
        return (pixelCodes >> 2) & 0x03;
    case 4:
        return (pixelCodes >> 4) & 0x0F;
    case 8:
        return pixelCodes >> 8;
    default:
        return 0;
    }
}

bool CDvbSubtitleRegionComposition::ContainsObject(uint16_t id) const {
    for (int i = 0; i < objectCount; ++i)
        if (objects[i].id == id) return true;
    return false;
}

int CDvbSubtitleRegionComposition::GetObjectOrigin(uint16_t id, uint16_t& x, uint16_t& y) const {
    for (int i = 0; i < objectCount; ++i) {
        if (objects[i].id != id) continue;
        x = objects[i].horizontal & 0x0FFF;
        y = objects[i].vertical & 0x0FFF;
        return RESULT_OK;
    }
    return RESULT_INDEX_OUT_OF_RANGE;
}

int CDvbSubtitleRegionComposition::ReadData(CBinaryReader* reader, int length) {
    int result = reader->ReadByte(&regionId);
    if (result < 0) return result;
    if ((result = reader->ReadByte(&versionFill)) < 0) return result;
    if ((result = reader->ReadInt16(&width)) < 0) return result;
    if ((result = reader->ReadInt16(&height)) < 0) return result;
    if ((result = reader->ReadByte(&depthByte)) < 0) return result;
    if ((result = reader->ReadByte(&clutId)) < 0) return result;
    if ((result = reader->ReadInt16(&pixelCodes)) < 0) return result;
    Console::SystemLog(4, "CDvbSubtitleRegionComposition::Read: id: %d dimensions: %dx%d\n", regionId, width,
                       height);
    objectCount = 0;
    while (reader->GetPosition() < length) {
        if (objectCount == MaximumObjects) {
            Console::SystemLog(2, "CDvbSubtitleRegionComposition::Read: more than %d objects\n",
                               MaximumObjects);
            break;
        }
        Object object{};
        if ((result = reader->ReadInt16(&object.id)) < 0) return result;
        if ((result = reader->ReadInt16(&object.horizontal)) < 0) return result;
        if ((result = reader->ReadInt16(&object.vertical)) < 0) return result;
        if (object.horizontal >= 0x4000 && object.horizontal <= 0xBFFF) {
            if ((result = reader->ReadByte(&object.foreground)) < 0) return result;
            if ((result = reader->ReadByte(&object.background)) < 0) return result;
        }
        objects[objectCount++] = object;
        Console::SystemLog(4, "CDvbSubtitleRegionComposition::Read: object id: %d origin: %dx%d\n", object.id,
                           object.horizontal & 0x3FF, object.vertical & 0x3FF);
    }
    return RESULT_OK;
}

// ---- CLUT definition

CDvbSubtitleColorDefinition::CDvbSubtitleColorDefinition() : CDvbSubtitleSegment(FourCharCode("cds ")) {}

int CDvbSubtitleColorDefinition::ReadData(CBinaryReader* reader, int length) {
    int result = reader->ReadByte(&clutId);
    if (result < 0) return result;
    if ((result = reader->ReadByte(&version)) < 0) return result;
    Console::SystemLog(4, "CDvbSubtitleColorDefinition::Read: id: %d \n", clutId);
    entryCount = 0;
    while (reader->GetPosition() < length) {
        if (entryCount == MaximumEntries) {
            Console::SystemLog(2, "CDvbSubtitleColorDefinition::Read: more than %d entries\n",
                               MaximumEntries);
            break;
        }
        Entry entry{};
        if ((result = reader->ReadByte(&entry.id)) < 0) return result;
        if ((result = reader->ReadByte(&entry.flags)) < 0) return result;
        if ((entry.flags & FlagFullRange) != 0) {
            if ((result = reader->ReadByte(&entry.y)) < 0) return result;
            if ((result = reader->ReadByte(&entry.cr)) < 0) return result;
            if ((result = reader->ReadByte(&entry.cb)) < 0) return result;
            if ((result = reader->ReadByte(&entry.t)) < 0) return result;
        } else {
            uint16_t w = 0;
            if ((result = reader->ReadInt16(&w)) < 0) return result;
            entry.y = static_cast<uint8_t>((w >> 8) & 0xFC);
            entry.cr = static_cast<uint8_t>((w >> 2) & 0xF0);
            entry.cb = static_cast<uint8_t>((w << 2) & 0xF0);
            entry.t = static_cast<uint8_t>((w << 6) & 0xFF);
        }
        if (entry.y == 0) {
            entry.y = 16;
            entry.cr = 128;
            entry.cb = 128;
            entry.t = 255;
        }
        entries[entryCount++] = entry;
    }
    return RESULT_OK;
}

uint32_t CDvbSubtitleColorDefinition::ToColor(uint8_t y, uint8_t cr, uint8_t cb, uint8_t t) {
    const double c = (y - 16) * 1.164;
    const int r = Clamp(c + 1.596 * (cr - 128));
    const int g = Clamp(c - 0.813 * (cr - 128) - 0.391 * (cb - 128));
    const int b = Clamp(c + 2.018 * (cb - 128));
    return Argb(255u - t, static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b));
}

int CDvbSubtitleColorDefinition::GetTable(uint32_t format, uint32_t* table, int count) const {
    if (format != kBgra) return RESULT_NOT_SUPPORTED;
    if (table == nullptr) return RESULT_ARGUMENT_NULL;
    const uint8_t flag = TableFlag(count);
    for (int i = 0; i < entryCount; ++i) {
        const Entry& entry = entries[i];
        // An entry marked for other tables only leaves this one alone; an
        // entry marked for none applies to every table.
        if ((entry.flags & (Flag2Bit | Flag4Bit | Flag8Bit)) != 0 && (entry.flags & flag) == 0) continue;
        if (entry.id >= count) return RESULT_INDEX_OUT_OF_RANGE;
        table[entry.id] = ToColor(entry.y, entry.cr, entry.cb, entry.t);
    }
    return RESULT_OK;
}

int CDvbSubtitleColorDefinition::GetDefaultTable4(uint32_t format, uint32_t* table) {
    if (format != kBgra) return RESULT_NOT_SUPPORTED;
    if (table == nullptr) return RESULT_ARGUMENT_NULL;
    table[0] = 0;
    for (uint32_t i = 1; i < 16; ++i) {
        const uint32_t level = i < 8 ? 255 : 128;
        table[i] = Argb(255, (i & 1) ? level : 0, (i & 2) ? level : 0, (i & 4) ? level : 0);
    }
    return RESULT_OK;
}

int CDvbSubtitleColorDefinition::GetDefaultTable(uint32_t format, uint32_t* table, int count) {
    if (format != kBgra) return RESULT_NOT_SUPPORTED;
    if (table == nullptr) return RESULT_ARGUMENT_NULL;
    switch (count) {
    case 4:
        table[0] = 0;
        table[1] = Argb(255, 255, 255, 255);
        table[2] = Argb(255, 0, 0, 0);
        table[3] = Argb(255, 128, 128, 128);
        return RESULT_OK;
    case 16:
        return GetDefaultTable4(format, table);
    case 256:
        break;
    default:
        return RESULT_NOT_SUPPORTED;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        const bool b1 = (i & 0x80) != 0, b2 = (i & 0x40) != 0, b3 = (i & 0x20) != 0, b4 = (i & 0x10) != 0;
        const bool b5 = (i & 0x08) != 0, b6 = (i & 0x04) != 0, b7 = (i & 0x02) != 0, b8 = (i & 0x01) != 0;
        uint32_t r = 0, g = 0, b = 0, a = 255;
        if (!b1 && !b5 && !b2 && !b3 && !b4) {
            if (i == 0) {
                table[i] = 0;
                continue;
            }
            r = b8 ? 255 : 0;
            g = b7 ? 255 : 0;
            b = b6 ? 255 : 0;
            a = 64;
        } else if (!b1) {
            // 33.3 % and 66.7 % levels; half transparent with b5.
            r = (b8 ? 0x55 : 0) | (b4 ? 0xAA : 0);
            g = (b7 ? 0x55 : 0) | (b3 ? 0xAA : 0);
            b = (b6 ? 0x55 : 0) | (b2 ? 0xAA : 0);
            a = b5 ? 128 : 255;
        } else {
            // 16.7 % and 33.3 % levels, raised by 50 % without b5.
            const uint32_t base = b5 ? 0 : 0x80;
            r = base | (b8 ? 0x2A : 0) | (b4 ? 0x55 : 0);
            g = base | (b7 ? 0x2A : 0) | (b3 ? 0x55 : 0);
            b = base | (b6 ? 0x2A : 0) | (b2 ? 0x55 : 0);
        }
        table[i] = Argb(a, r, g, b);
    }
    return RESULT_OK;
}

// ---- object data

CDvbSubtitleObjectData::CDvbSubtitleObjectData() : CDvbSubtitleSegment(FourCharCode("ods ")) {}

CDvbSubtitleObjectData::~CDvbSubtitleObjectData() {
    ReleaseReference(topField);
    ReleaseReference(bottomField);
}

int CDvbSubtitleObjectData::ReadData(CBinaryReader* reader, int) {
    int result = reader->ReadInt16(&objectId);
    if (result < 0) return result;
    if ((result = reader->ReadByte(&coding)) < 0) return result;
    switch (GetObjectCoding()) {
    case 0: {
        uint16_t topLength = 0, bottomLength = 0;
        if ((result = reader->ReadInt16(&topLength)) < 0) return result;
        if ((result = reader->ReadInt16(&bottomLength)) < 0) return result;
        const int64_t left = reader->GetLength() - reader->GetPosition();
        if (left < static_cast<int64_t>(topLength) + bottomLength) return RESULT_END_OF_STREAM;
        RObject<CByteArray> top(new CByteArray(topLength)), bottom(new CByteArray(bottomLength));
        if (topLength > 0 && (result = reader->ReadBytes(top->GetData(), topLength)) < 0) return result;
        if (bottomLength > 0 && (result = reader->ReadBytes(bottom->GetData(), bottomLength)) < 0)
            return result;
        ReleaseReference(topField);
        ReleaseReference(bottomField);
        topField = top.SafeAcquire();
        bottomField = bottom.SafeAcquire();
        Console::SystemLog(4, "CDvbSubtitleObjectData::Read: id: %d\n", objectId);
        return RESULT_OK;
    }
    case 1: {
        uint8_t number = 0;
        if ((result = reader->ReadByte(&number)) < 0) return result;
        std::memset(characters, 0, sizeof characters);
        for (int i = 0; i < number; ++i) {
            uint16_t code = 0;
            if ((result = reader->ReadInt16(&code)) < 0) return result;
            characters[i] = code;
        }
        return RESULT_OK;
    }
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

namespace {

// Appends run pixels of code to the line; false when the line would grow
// past its room.
inline bool Put(uint8_t* line, int& count, int run, uint8_t code) {
    constexpr int room = CDvbSubtitleObjectData::MaximumLineLength;
    if (count + run > room) return false;
    // Most runs are short: one fixed 16-byte fill (a single store) covers
    // them, where the line has room. The bytes past the run are scratch the
    // next codes overwrite; only the first count bytes of a line are used.
    if (run <= 16 && count <= room - 16)
        std::memset(line + count, code, 16);
    else
        std::memset(line + count, code, static_cast<size_t>(run));
    count += run;
    return true;
}

inline uint8_t Map(const uint8_t* map, uint32_t code) {
    return map != nullptr ? map[code] : static_cast<uint8_t>(code);
}

} // namespace

int CDvbSubtitleObjectData::ReadPixelString2(DvbPixelBits& bits, const uint8_t* map, uint8_t* line,
                                             int& count) {
    int result = RESULT_OK;
    uint32_t c = 0, v = 0, code = 0;
    for (;;) {
        if ((result = bits.Read(2, c)) < 0) return result;
        int run = 1;
        if (c != 0) {
            code = c;
        } else {
            if ((result = bits.Read(1, v)) < 0) return result;
            if (v == 1) {
                if ((result = bits.Read(3, v)) < 0) return result;
                if ((result = bits.Read(2, code)) < 0) return result;
                run = static_cast<int>(v) + 3;
            } else {
                if ((result = bits.Read(1, v)) < 0) return result;
                code = 0;
                if (v == 0) {
                    if ((result = bits.Read(2, v)) < 0) return result;
                    if (v == 0) break;
                    if (v == 1) {
                        run = 2;
                    } else if (v == 2) {
                        if ((result = bits.Read(4, v)) < 0) return result;
                        run = static_cast<int>(v) + 12;
                        if ((result = bits.Read(2, code)) < 0) return result;
                    } else {
                        if ((result = bits.Read(8, v)) < 0) return result;
                        run = static_cast<int>(v) + 29;
                        if ((result = bits.Read(2, code)) < 0) return result;
                    }
                }
            }
        }
        if (!Put(line, count, run, Map(map, code))) return RESULT_FORMAT_ERROR;
    }
    while ((bits.position & 7) != 0)
        if ((result = bits.Read(2, v)) < 0) return result;
    return RESULT_OK;
}

int CDvbSubtitleObjectData::ReadPixelString4(DvbPixelBits& bits, const uint8_t* map, uint8_t* line,
                                             int& count) {
    // Every element of a 4-bit string is whole nibbles, and the string starts
    // on a byte boundary after its data type byte: read nibbles directly.
    if ((bits.position & 7) != 0) return RESULT_FORMAT_ERROR;
    const uint8_t* data = bits.data;
    int64_t at = bits.position >> 2;
    const int64_t end = bits.length >> 2;
    int n = count;
    auto nibble = [&](uint32_t& value) {
        if (at >= end) return false;
        value = (data[at >> 1] >> ((at & 1) != 0 ? 0 : 4)) & 0x0F;
        ++at;
        return true;
    };
    uint32_t c = 0, v = 0, code = 0;
    for (;;) {
        if (!nibble(c)) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (c != 0) {
            if (n >= MaximumLineLength) return RESULT_FORMAT_ERROR;
            line[n++] = Map(map, c);
            continue;
        }
        if (!nibble(v)) return RESULT_ARGUMENT_OUT_OF_RANGE;
        int run = 1;
        code = 0;
        if ((v & 0x8) == 0) {
            // switch_1 0: run_length_3-9 of code 0, or the end of the string.
            if ((v & 0x7) == 0) break;
            run = static_cast<int>(v & 0x7) + 2;
        } else if ((v & 0x4) == 0) {
            // switch_2 0: run_length_4-7 and a code.
            run = static_cast<int>(v & 0x3) + 4;
            if (!nibble(code)) return RESULT_ARGUMENT_OUT_OF_RANGE;
        } else {
            switch (v & 0x3) {
            case 0:
                run = 1;
                break;
            case 1:
                run = 2;
                break;
            case 2:
                if (!nibble(v)) return RESULT_ARGUMENT_OUT_OF_RANGE;
                run = static_cast<int>(v) + 9;
                if (!nibble(code)) return RESULT_ARGUMENT_OUT_OF_RANGE;
                break;
            default: {
                uint32_t low = 0;
                if (!nibble(v) || !nibble(low)) return RESULT_ARGUMENT_OUT_OF_RANGE;
                run = static_cast<int>(v << 4 | low) + 25;
                if (!nibble(code)) return RESULT_ARGUMENT_OUT_OF_RANGE;
                break;
            }
            }
        }
        if (!Put(line, n, run, Map(map, code))) return RESULT_FORMAT_ERROR;
    }
    // 4-bit stuffing up to the byte boundary.
    if ((at & 1) != 0) {
        if (at >= end) return RESULT_ARGUMENT_OUT_OF_RANGE;
        ++at;
    }
    count = n;
    bits.position = at * 4;
    return RESULT_OK;
}

int CDvbSubtitleObjectData::ReadPixelString8(DvbPixelBits& bits, uint8_t* line, int& count, int lineRoom) {
    // Every element of an 8-bit string is whole bytes, and the string starts
    // on a byte boundary after its data type byte: read bytes directly.
    if ((bits.position & 7) != 0) return RESULT_FORMAT_ERROR;
    const uint8_t* p = bits.data + (bits.position >> 3);
    const uint8_t* end = bits.data + (bits.length >> 3);
    int n = count;
    for (;;) {
        if (p >= end) return RESULT_ARGUMENT_OUT_OF_RANGE;
        const uint8_t c = *p++;
        if (c != 0) {
            if (n >= MaximumLineLength) return RESULT_FORMAT_ERROR;
            line[n++] = c;
            continue;
        }
        if (n >= lineRoom) {
            // A full line: the zero byte ends the string, with or without the
            // zero run length that completes the end code.
            if (p < end && *p == 0) ++p;
            break;
        }
        if (p >= end) return RESULT_ARGUMENT_OUT_OF_RANGE;
        const uint8_t word = *p++;
        const int run = word & 0x7F;
        uint8_t code = 0;
        if ((word & 0x80) != 0) {
            if (p >= end) return RESULT_ARGUMENT_OUT_OF_RANGE;
            code = *p++;
        }
        if (run == 0) break;
        if (!Put(line, n, run, code)) return RESULT_FORMAT_ERROR;
    }
    count = n;
    bits.position = static_cast<int64_t>(p - bits.data) * 8;
    return RESULT_OK;
}

int CDvbSubtitleObjectData::DecodeField(const uint8_t* data, int length, int depth, int lineRoom, int& width,
                                        int& lines, uint8_t*& codes, int& capacity) {
    uint8_t line[MaximumLineLength];
    DvbPixelBits bits{data, static_cast<int64_t>(length) * 8, 0};
    int count = 0;
    int result = RESULT_OK;
    lines = 0;
    width = 0;
    int used = 0;
    while (bits.position < bits.length) {
        uint32_t type = 0;
        if ((result = bits.Read(8, type)) < 0) return result;
        switch (type) {
        case 0x10:
            result = ReadPixelString2(bits,
                                      depth == 4   ? map2to4
                                      : depth == 8 ? map2to8
                                                   : nullptr,
                                      line, count);
            break;
        case 0x11:
            if (depth == 2) return RESULT_NOT_SUPPORTED;
            result = ReadPixelString4(bits, depth == 8 ? map4to8 : nullptr, line, count);
            break;
        case 0x12:
            if (depth != 8) return RESULT_NOT_SUPPORTED;
            result = ReadPixelString8(bits, line, count, lineRoom);
            break;
        case 0x20:
            for (int i = 0; i < 4 && result >= 0; ++i) {
                uint32_t v = 0;
                result = bits.Read(4, v);
                map2to4[i] = static_cast<uint8_t>(v);
            }
            break;
        case 0x21:
            for (int i = 0; i < 4 && result >= 0; ++i) {
                uint32_t v = 0;
                result = bits.Read(8, v);
                map2to8[i] = static_cast<uint8_t>(v);
            }
            break;
        case 0x22:
            for (int i = 0; i < 16 && result >= 0; ++i) {
                uint32_t v = 0;
                result = bits.Read(8, v);
                map4to8[i] = static_cast<uint8_t>(v);
            }
            break;
        case 0xF0:
            // Every line of a field must be as long as the first.
            if (lines > 0 && count != width) return RESULT_FORMAT_ERROR;
            width = count;
            if (used + count > capacity) {
                int grown = capacity > 0 ? capacity * 2 : 4096;
                while (grown < used + count)
                    grown *= 2;
                uint8_t* more = new uint8_t[grown];
                if (used > 0) std::memcpy(more, codes, static_cast<size_t>(used));
                delete[] codes;
                codes = more;
                capacity = grown;
            }
            if (count > 0) std::memcpy(codes + used, line, static_cast<size_t>(count));
            used += count;
            ++lines;
            count = 0;
            break;
        default:
            return RESULT_FORMAT_ERROR;
        }
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CDvbSubtitleObjectData::ReadPixelData(CByteArray* block, int depth, int& width, int& lines,
                                          CByteArray*& codes, int lineRoom) {
    codes = nullptr;
    if (block == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t* buffer = nullptr;
    int capacity = 0;
    const int result =
        DecodeField(block->GetData(), block->GetLength(), depth, lineRoom, width, lines, buffer, capacity);
    if (result >= 0) codes = new CByteArray(buffer, width * lines);
    delete[] buffer;
    return result;
}

int CDvbSubtitleObjectData::GetFrame(int depth, const uint32_t* table, int& width, int& height,
                                     CByteArray*& pixels, int lineRoom) {
    pixels = nullptr;
    if (topField == nullptr) return RESULT_NULL_POINTER;
    if (table == nullptr) return RESULT_ARGUMENT_NULL;
    // The codes index a table of 1 << depth words.
    if (depth != 2 && depth != 4 && depth != 8) return RESULT_NOT_SUPPORTED;
    struct Field {
        uint8_t* codes = nullptr;
        int capacity = 0, width = 0, lines = 0;
        ~Field() { delete[] codes; }
    } top, bottom;
    int result = DecodeField(topField->GetData(), topField->GetLength(), depth, lineRoom, top.width,
                             top.lines, top.codes, top.capacity);
    if (result < 0) return result;
    const bool twoFields = bottomField != nullptr && bottomField->GetLength() > 0;
    int rows = 2 * top.lines;
    if (twoFields) {
        result = DecodeField(bottomField->GetData(), bottomField->GetLength(), depth, lineRoom, bottom.width,
                             bottom.lines, bottom.codes, bottom.capacity);
        if (result < 0) return result;
        // The fields interleave: the bottom one holds as many lines as the
        // top one, or one fewer for an odd height.
        if (bottom.lines > 0 && top.lines > 0 && bottom.width != top.width) return RESULT_FORMAT_ERROR;
        if (bottom.lines != top.lines && bottom.lines != top.lines - 1) return RESULT_FORMAT_ERROR;
        rows = top.lines + bottom.lines;
    }
    const Field& second = twoFields ? bottom : top;
    const int w = top.width;
    CByteArray* out = new CByteArray(w * rows * 4);
    uint32_t* words = reinterpret_cast<uint32_t*>(out->GetData());
    for (int row = 0; row < rows; ++row) {
        const uint8_t* source = (row & 1) == 0 ? top.codes + (row >> 1) * w : second.codes + (row >> 1) * w;
        uint32_t* target = words + static_cast<int64_t>(row) * w;
        for (int x = 0; x < w; ++x)
            target[x] = table[source[x]];
    }
    width = w;
    height = rows;
    pixels = out;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
