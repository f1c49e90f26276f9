#include "Media/Mpeg4/CMpeg4Ac3SpecificBox.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Console.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr int kAc3SampleRates[4] = {48000, 44100, 32000, 0};

// The rest of a box's payload as bytes, bounded by what the stream holds.
int ReadAc3BoxPayload(CBinaryReader* reader, int64_t rest, RObject<CByteArray>& out) {
    if (rest < 0 || rest > 0xFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    out = new CByteArray(static_cast<int>(rest));
    if (rest == 0) return 0;
    const int result = reader->ReadBytes(out->GetData(), static_cast<int>(rest));
    return result < 0 ? result : 0;
}

} // namespace

const int CMpeg4Ac3SpecificBox::BitRate[19] = {32000,  40000,  48000,  56000,  64000,  80000,  96000,
                                               112000, 128000, 160000, 192000, 224000, 256000, 320000,
                                               384000, 448000, 512000, 576000, 640000};

CMpeg4Ac3SpecificBox::CMpeg4Ac3SpecificBox() : CMpeg4Box(TypeId) {}

CMpeg4Ac3SpecificBox::CMpeg4Ac3SpecificBox(int fscod, int bsid, int bsmod, int acmod, int lfeon,
                                           int bitRateCode)
    : CMpeg4Box(TypeId), fscod(fscod), bsid(bsid), bsmod(bsmod), acmod(acmod), lfeon(lfeon),
      bitRateCode(bitRateCode) {}

CMpeg4Ac3SpecificBox::CMpeg4Ac3SpecificBox(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, TypeId) {}

CMpeg4Ac3SpecificBox::CMpeg4Ac3SpecificBox(const CMpeg4Ac3SpecificBox& other) : CMpeg4Box(TypeId) {
    *this = other;
}

CMpeg4Ac3SpecificBox& CMpeg4Ac3SpecificBox::operator=(const CMpeg4Ac3SpecificBox& other) {
    fscod = other.fscod;
    bsid = other.bsid;
    bsmod = other.bsmod;
    acmod = other.acmod;
    lfeon = other.lfeon;
    bitRateCode = other.bitRateCode;
    return *this;
}

int CMpeg4Ac3SpecificBox::FullBandwidthChannels(int mode) {
    static constexpr int channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    return mode >= 0 && mode <= 7 ? channels[mode] : 0;
}

int CMpeg4Ac3SpecificBox::GetUnsignedValue(CByteArray* bytes, int& position, int count, uint32_t& value) {
    value = 0;
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (count <= 0) return 0;
    if (count > 32 || position < 0 || static_cast<int64_t>(position) + count > 8LL * bytes->GetLength())
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    uint64_t bits = 0;
    for (int i = 0; i < count; ++i, ++position) {
        const int bit = bytes->GetData(position >> 3) >> (7 - (position & 7)) & 1;
        bits = bits << 1 | static_cast<uint64_t>(bit);
    }
    value = static_cast<uint32_t>(bits);
    return 0;
}

int CMpeg4Ac3SpecificBox::GetSampleRate() const {
    return fscod >= 0 && fscod <= 3 ? kAc3SampleRates[fscod] : 0;
}

int CMpeg4Ac3SpecificBox::SetSampleRate(int rate) {
    for (int code = 0; code < 3; ++code) {
        if (kAc3SampleRates[code] != rate) continue;
        fscod = code;
        return 0;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMpeg4Ac3SpecificBox::SetSampleRateCode(uint8_t value) {
    if (value > 3) return RESULT_ARGUMENT_OUT_OF_RANGE;
    fscod = value;
    return 0;
}

int CMpeg4Ac3SpecificBox::SetBitStreamIdentifier(uint8_t value) {
    if (value >= 32) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bsid = value;
    return 0;
}

int CMpeg4Ac3SpecificBox::SetBitStreamMode(uint8_t value) {
    if (value > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bsmod = value;
    return 0;
}

int CMpeg4Ac3SpecificBox::SetAudioCodingMode(uint8_t value) {
    if (value > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    acmod = value;
    return 0;
}

int CMpeg4Ac3SpecificBox::SetLowFrequencyEffectsOn(bool value) {
    lfeon = value ? 1 : 0;
    return 0;
}

int CMpeg4Ac3SpecificBox::SetBitRateCode(uint8_t value) {
    if (value > 18) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bitRateCode = value;
    return 0;
}

int CMpeg4Ac3SpecificBox::GetBitRate() const {
    return bitRateCode >= 0 && bitRateCode <= 18 ? BitRate[bitRateCode] : 0;
}

int CMpeg4Ac3SpecificBox::SetBitRate(int rate) {
    for (int code = 0; code < 19; ++code) {
        if (BitRate[code] != rate) continue;
        bitRateCode = code;
        return 0;
    }
    return RESULT_FORMAT_ERROR;
}

int CMpeg4Ac3SpecificBox::GetChannels() const {
    return FullBandwidthChannels(acmod) + (lfeon != 0 ? 1 : 0);
}

int CMpeg4Ac3SpecificBox::GetDecoderSpecificInfo(CByteArray*& out) const {
    const unsigned char bytes[3] = {
        static_cast<unsigned char>((fscod & 3) << 6 | (bsid & 31) << 1 | (bsmod & 7) >> 2),
        static_cast<unsigned char>((bsmod & 3) << 6 | (acmod & 7) << 3 | (lfeon & 1) << 2 |
                                   (bitRateCode & 31) >> 3),
        static_cast<unsigned char>((bitRateCode & 7) << 5)};
    out = new CByteArray(bytes, 3);
    return 0;
}

int CMpeg4Ac3SpecificBox::SetDecoderSpecificInfo(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    const int length = bytes->GetLength();
    // Fields of the bytes there are keep their new values.
    if (length < 1) return RESULT_END_OF_STREAM;
    const unsigned char b0 = bytes->GetData(0);
    fscod = b0 >> 6;
    bsid = b0 >> 1 & 31;
    if (length < 2) return RESULT_END_OF_STREAM;
    const unsigned char b1 = bytes->GetData(1);
    bsmod = (b0 & 1) << 2 | b1 >> 6;
    acmod = b1 >> 3 & 7;
    lfeon = b1 >> 2 & 1;
    if (length < 3) return RESULT_END_OF_STREAM;
    bitRateCode = (b1 & 3) << 3 | bytes->GetData(2) >> 5;
    return 0;
}

int CMpeg4Ac3SpecificBox::Extract(const unsigned char* bytes, int length) {
    if (bytes == nullptr && length > 0) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> array(new CByteArray(bytes, length));
    return Extract(array);
}

int CMpeg4Ac3SpecificBox::Extract(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    int at = 0;
    uint32_t value = 0;
    int result = GetUnsignedValue(bytes, at, 16, value);
    if (result < 0) return result;
    if (value != 0x0B77) {
        Console::SystemLog(1, "CMpeg4Ac3SpecificBox::Extract: sync word (0x0b77) not found\n");
        return RESULT_ERROR;
    }
    auto field = [&](int count, int* into) {
        if (result < 0) return;
        result = GetUnsignedValue(bytes, at, count, value);
        if (result >= 0 && into != nullptr) *into = static_cast<int>(value);
    };
    int frameSizeCode = 0;
    field(16, nullptr); // crc1
    field(2, &fscod);
    field(6, &frameSizeCode);
    if (result >= 0) bitRateCode = frameSizeCode / 2;
    field(5, &bsid);
    field(3, &bsmod);
    field(3, &acmod);
    if ((acmod & 1) != 0 && acmod != 1) field(2, nullptr); // cmixlev
    if ((acmod & 4) != 0) field(2, nullptr);               // surmixlev
    if (acmod == 2) field(2, nullptr);                     // dsurmod
    field(1, &lfeon);
    return result < 0 ? result : 0;
}

uint32_t CMpeg4Ac3SpecificBox::GetSize() {
    return 8 + 3;
}

int CMpeg4Ac3SpecificBox::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    RObject<CByteArray> payload;
    if ((result = ReadAc3BoxPayload(reader, GetRemaining(reader), payload)) < 0) return result;
    return SetDecoderSpecificInfo(payload);
}

int CMpeg4Ac3SpecificBox::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    RObject<CByteArray> payload;
    if ((result = GetDecoderSpecificInfo(*&payload)) < 0) return result;
    result = writer->WriteBytes(payload->GetData(), payload->GetLength());
    return result < 0 ? result : 0;
}

// ---------------------------------------------------------------- 'dec3'

CMpeg4Ec3SpecificBox::CMpeg4Ec3SpecificBox() : CMpeg4Box(TypeId) {}

CMpeg4Ec3SpecificBox::CMpeg4Ec3SpecificBox(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, TypeId) {}

int CMpeg4Ec3SpecificBox::GetSubstream(int index, Substream& out) const {
    if (index < 0 || index > numIndSub) return RESULT_ARGUMENT_OUT_OF_RANGE;
    out = substreams[index];
    return 0;
}

int CMpeg4Ec3SpecificBox::SetSubstream(int index, const Substream& value) {
    if (index < 0 || index > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (value.fscod > 3 || value.bsid > 31 || value.bsmod > 7 || value.acmod > 7 || value.lfeon > 1 ||
        value.num_dep_sub > 15 || value.chan_loc > 0x1FF)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    substreams[index] = value;
    return 0;
}

int CMpeg4Ec3SpecificBox::SetDataRate(uint16_t value) {
    if (value > 0x1FFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    dataRate = value;
    return 0;
}

int CMpeg4Ec3SpecificBox::SetIndependentSubstreamCount(int count) {
    if (count < 1 || count > 8) return RESULT_ARGUMENT_OUT_OF_RANGE;
    numIndSub = static_cast<uint8_t>(count - 1);
    return 0;
}

int CMpeg4Ec3SpecificBox::GetSampleRate(int index, int& rate) const {
    if (index < 0 || index > numIndSub) return RESULT_ARGUMENT_OUT_OF_RANGE;
    rate = kAc3SampleRates[substreams[index].fscod & 3];
    return 0;
}

int CMpeg4Ec3SpecificBox::GetAudioCodingMode(int index, int& value) const {
    if (index < 0 || index > numIndSub) return RESULT_ARGUMENT_OUT_OF_RANGE;
    value = substreams[index].acmod;
    return 0;
}

int CMpeg4Ec3SpecificBox::GetChannels(int index, int& count) const {
    if (index < 0 || index > numIndSub) return RESULT_ARGUMENT_OUT_OF_RANGE;
    count =
        CMpeg4Ac3SpecificBox::FullBandwidthChannels(substreams[index].acmod) + (substreams[index].lfeon != 0);
    return 0;
}

int CMpeg4Ec3SpecificBox::PayloadLength() const {
    int length = 2;
    for (int i = 0; i <= numIndSub; ++i)
        length += substreams[i].num_dep_sub > 0 ? 4 : 3;
    return length;
}

int CMpeg4Ec3SpecificBox::GetDecoderSpecificInfo(CByteArray*& out) const {
    RObject<CByteArray> bytes(new CByteArray(PayloadLength()));
    unsigned char* at = bytes->GetData();
    *at++ = static_cast<unsigned char>(dataRate >> 5);
    *at++ = static_cast<unsigned char>((dataRate & 31) << 3 | numIndSub);
    for (int i = 0; i <= numIndSub; ++i) {
        const Substream& s = substreams[i];
        *at++ = static_cast<unsigned char>(s.fscod << 6 | s.bsid << 1);
        *at++ = static_cast<unsigned char>(s.bsmod << 4 | s.acmod << 1 | s.lfeon);
        *at++ = static_cast<unsigned char>(s.num_dep_sub << 1 | (s.num_dep_sub > 0 ? s.chan_loc >> 8 : 0));
        if (s.num_dep_sub > 0) *at++ = static_cast<unsigned char>(s.chan_loc & 0xFF);
    }
    out = bytes.SafeAcquire();
    return 0;
}

int CMpeg4Ec3SpecificBox::SetDecoderSpecificInfo(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    int at = 0;
    uint32_t value = 0;
    int result = 0;
    auto field = [&](int count) {
        if (result >= 0) result = CMpeg4Ac3SpecificBox::GetUnsignedValue(bytes, at, count, value);
        return result >= 0 ? value : 0u;
    };
    const uint32_t rate = field(13);
    const uint32_t count = field(3);
    if (result < 0) return result;
    dataRate = static_cast<uint16_t>(rate);
    numIndSub = static_cast<uint8_t>(count);
    for (int i = 0; i <= numIndSub && result >= 0; ++i) {
        Substream& s = substreams[i];
        s.fscod = static_cast<uint8_t>(field(2));
        s.bsid = static_cast<uint8_t>(field(5));
        field(2); // reserved, asvc
        s.bsmod = static_cast<uint8_t>(field(3));
        s.acmod = static_cast<uint8_t>(field(3));
        s.lfeon = static_cast<uint8_t>(field(1));
        field(3); // reserved
        s.num_dep_sub = static_cast<uint8_t>(field(4));
        if (s.num_dep_sub > 0)
            s.chan_loc = static_cast<uint16_t>(field(9));
        else
            field(1); // reserved
    }
    return result < 0 ? result : 0;
}

int CMpeg4Ec3SpecificBox::Extract(const unsigned char* bytes, int length) {
    if (bytes == nullptr && length > 0) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> array(new CByteArray(bytes, length));
    return Extract(array);
}

namespace {

// The fields of one E-AC-3 sync frame's syncinfo and bsi that 'dec3' and the
// channel count need.
struct Ec3Frame {
    uint32_t strmtyp = 0, substreamid = 0, frmsiz = 0, fscod = 0, fscod2 = 0, acmod = 0, lfeon = 0, bsid = 0;
    bool chanmape = false;
    uint32_t chanmap = 0;
};

// The frame whose sync word is at byte at; the first failing read ends it.
int ReadEc3Frame(CByteArray* bytes, int at, Ec3Frame& frame) {
    int position = at * 8;
    uint32_t value = 0;
    int result = 0;
    auto field = [&](int count) {
        if (result >= 0) result = CMpeg4Ac3SpecificBox::GetUnsignedValue(bytes, position, count, value);
        return result >= 0 ? value : 0u;
    };
    if (field(16) != 0x0B77) return result < 0 ? result : RESULT_ERROR;
    frame.strmtyp = field(2);
    frame.substreamid = field(3);
    frame.frmsiz = field(11);
    frame.fscod = field(2);
    frame.fscod2 = field(2); // numblkscod when fscod is not 3
    frame.acmod = field(3);
    frame.lfeon = field(1);
    frame.bsid = field(5);
    // Only a dependent substream's frame goes on to its channel map.
    if (result < 0 || frame.strmtyp != 1) return result < 0 ? result : 0;
    field(5);                    // dialnorm
    if (field(1) != 0) field(8); // compre, compr
    if (frame.acmod == 0) {
        field(5);                    // dialnorm2
        if (field(1) != 0) field(8); // compr2e, compr2
    }
    frame.chanmape = field(1) != 0;
    if (frame.chanmape) frame.chanmap = field(16);
    return result < 0 ? result : 0;
}

// chan_loc bit by bit: the custom channel map's locations (bit 0 the most
// significant of the map's 16) that 'dec3' names. Lts/Rts has no bit.
uint16_t ChannelLocationsOfMap(uint32_t chanmap) {
    uint16_t locations = 0;
    for (int bit = 0; bit < 8; ++bit) // Lc/Rc (map bit 5) to Cvh (map bit 12)
        if ((chanmap >> (10 - bit) & 1) != 0) locations |= static_cast<uint16_t>(1u << bit);
    if ((chanmap >> 1 & 1) != 0) locations |= 0x100; // LFE2, map bit 14
    return locations;
}

// The kbit/s of a frame taken to carry 1536 samples.
uint32_t Ec3FrameRate(const Ec3Frame& frame) {
    static constexpr uint32_t reduced[4] = {24000, 22050, 16000, 0};
    const uint32_t rate =
        frame.fscod < 3 ? static_cast<uint32_t>(kAc3SampleRates[frame.fscod]) : reduced[frame.fscod2];
    return 16u * (frame.frmsiz + 1) * rate / 1536000u;
}

} // namespace

int CMpeg4Ec3SpecificBox::Extract(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    Ec3Frame frame;
    int result = ReadEc3Frame(bytes, 0, frame);
    if (result == RESULT_ERROR)
        Console::SystemLog(1, "CMpeg4Ec3SpecificBox::Extract: sync word (0x0b77) not found\n");
    if (result < 0) return result;
    numIndSub = 0;
    Substream& s = substreams[0];
    s.fscod = static_cast<uint8_t>(frame.fscod);
    s.acmod = static_cast<uint8_t>(frame.acmod);
    s.lfeon = static_cast<uint8_t>(frame.lfeon);
    s.bsid = static_cast<uint8_t>(frame.bsid);
    s.bsmod = 0;
    s.num_dep_sub = 0;
    s.chan_loc = 0;
    uint32_t rate = Ec3FrameRate(frame);
    // The substreams that follow in the same access unit, up to the next
    // frame of independent substream 0: dependent ones add channels to the
    // programme before them, independent ones start programmes of their own.
    for (int64_t at = 2 * (static_cast<int64_t>(frame.frmsiz) + 1); at + 6 <= bytes->GetLength();) {
        Ec3Frame next;
        if (ReadEc3Frame(bytes, static_cast<int>(at), next) < 0) break;
        if (next.strmtyp == 0 && next.substreamid == 0) break;
        if (next.strmtyp == 0) {
            if (numIndSub == 7) break;
            Substream& added = substreams[++numIndSub];
            added = Substream();
            added.fscod = static_cast<uint8_t>(next.fscod);
            added.acmod = static_cast<uint8_t>(next.acmod);
            added.lfeon = static_cast<uint8_t>(next.lfeon);
            added.bsid = static_cast<uint8_t>(next.bsid);
        } else if (next.strmtyp == 1) {
            Substream& owner = substreams[numIndSub];
            if (owner.num_dep_sub == 15) break;
            ++owner.num_dep_sub;
            if (next.chanmape) owner.chan_loc |= ChannelLocationsOfMap(next.chanmap);
        } else {
            break;
        }
        rate += Ec3FrameRate(next);
        at += 2 * (static_cast<int64_t>(next.frmsiz) + 1);
    }
    dataRate = static_cast<uint16_t>(rate > 0x1FFF ? 0x1FFF : rate);
    return 0;
}

int CMpeg4Ec3SpecificBox::GetProgrammeChannels(int index, int& count, int* labels, int capacity) const {
    count = 0;
    if (index < 0 || index > numIndSub) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // Labels in the stream's order: the coding mode's channels, LFE, then
    // the locations the dependent substreams add, by chan_loc bit.
    static constexpr int kModes[8][5] = {{1, 2},    {3},          {1, 2},       {1, 3, 2},
                                         {1, 2, 9}, {1, 3, 2, 9}, {1, 2, 5, 6}, {1, 3, 2, 5, 6}};
    static constexpr int kLocations[9][2] = {{7, 8},   {33, 34}, {9, 0},  {12, 0}, {10, 11},
                                             {35, 36}, {13, 15}, {14, 0}, {37, 0}};
    const Substream& s = substreams[index];
    auto add = [&](int label) {
        if (labels != nullptr && count < capacity) labels[count] = label;
        ++count;
    };
    const int mode = s.acmod & 7;
    for (int i = 0; i < CMpeg4Ac3SpecificBox::FullBandwidthChannels(mode); ++i)
        add(kModes[mode][i]);
    if (s.lfeon != 0) add(4);
    if (s.num_dep_sub == 0) return 0;
    for (int bit = 0; bit < 9; ++bit) {
        if ((s.chan_loc >> bit & 1) == 0) continue;
        add(kLocations[bit][0]);
        if (kLocations[bit][1] != 0) add(kLocations[bit][1]);
    }
    return 0;
}

uint32_t CMpeg4Ec3SpecificBox::GetSize() {
    return 8 + static_cast<uint32_t>(PayloadLength());
}

int CMpeg4Ec3SpecificBox::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    RObject<CByteArray> payload;
    if ((result = ReadAc3BoxPayload(reader, GetRemaining(reader), payload)) < 0) return result;
    return SetDecoderSpecificInfo(payload);
}

int CMpeg4Ec3SpecificBox::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    RObject<CByteArray> payload;
    if ((result = GetDecoderSpecificInfo(*&payload)) < 0) return result;
    result = writer->WriteBytes(payload->GetData(), payload->GetLength());
    return result < 0 ? result : 0;
}

} // namespace Orvelle::Kiv
