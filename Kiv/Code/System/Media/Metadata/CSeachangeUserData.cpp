#include "Media/Metadata/CSeachangeUserData.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CBitStream.h"
#include "CByteArray.h"
#include "CList.h"
#include "Media/ByteReads.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr int Version = 1;
constexpr int MaxLines = 31;
constexpr int PairsPerBlock = 16;
// Line-type codes: bit 0 says luminance samples, code 2 the horizontal space.
constexpr int LuminanceBit = 1;
constexpr int HorizontalChrominance = 2;
constexpr uint16_t Blank10 = 0x200;

int ChannelOf(int code) {
    return (code & LuminanceBit) != 0 ? 0 : 1;
}

} // namespace

CSeachangeMetadataProcessor::~CSeachangeMetadataProcessor() {
    ReleaseReference(ancillary);
}

int CSeachangeMetadataProcessor::GetAllVancLines(uint16_t (&lines)[32], int& count) {
    for (uint16_t& line : lines)
        line = 0;
    count = 0;
    if (ancillary == nullptr) return RESULT_OK;
    RObject<CList<CMetadataElement>> packets(ancillary->GetElements());
    for (int i = 0; packets != nullptr && i < packets->GetCount(); ++i) {
        RObject<CMetadataElement> element = packets->Get(i);
        auto* packet = dynamic_cast<CAncillaryPacket*>(element.ObjectPointer());
        if (packet == nullptr || packet->GetLineType() == HorizontalChrominance) continue;
        const int number = packet->GetLineNumber();
        // Line 0 ends the table, so it cannot be listed.
        if (number == 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        bool listed = false;
        for (int k = 0; k < count && !listed; ++k)
            listed = lines[k] == number;
        if (listed) continue;
        if (count == MaxLines) return RESULT_ARGUMENT_OUT_OF_RANGE;
        lines[count++] = static_cast<uint16_t>(number);
    }
    return RESULT_OK;
}

int CSeachangeMetadataProcessor::GetRecordLength() {
    uint16_t lines[32];
    int count = 0;
    GetAllVancLines(lines, count);
    return (GetPackedBytes() + 4) * count + 2;
}

int CSeachangeMetadataProcessor::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t lines[32];
    int count = 0;
    int result = GetAllVancLines(lines, count);
    if (result < 0) return result;
    if ((result = writer->WriteByte(static_cast<uint8_t>(Version))) < 0) return result;
    if ((result = writer->WriteByte(static_cast<uint8_t>(count))) < 0) return result;
    for (int i = 0; i < count; ++i) {
        if ((result = writer->WriteInt16(lines[i])) < 0) return result;
        if ((result = writer->WriteInt16(static_cast<uint16_t>(GetLineBytes()))) < 0) return result;
        if ((result = SetUncompressedVBIData(writer, lines[i])) < 0) return result;
    }
    return RESULT_OK;
}

int CSeachangeMetadataProcessor::SetUncompressedVBIData(CBinaryWriter* writer, int line) {
    Channel channels[2];
    int result = CreateTwoChannelBuffer(channels[0], channels[1]);
    if (result < 0) return result;
    int used[2] = {0, 0};
    RObject<CList<CMetadataElement>> packets(ancillary != nullptr ? ancillary->GetElements() : nullptr);
    for (int i = 0; packets != nullptr && i < packets->GetCount(); ++i) {
        RObject<CMetadataElement> element = packets->Get(i);
        auto* packet = dynamic_cast<CAncillaryPacket*>(element.ObjectPointer());
        if (packet == nullptr || packet->GetLineNumber() != line ||
            packet->GetLineType() == HorizontalChrominance)
            continue;
        CByteArray* raw = nullptr;
        if ((result = packet->GetPacketFromAdf(raw)) < 0) return result;
        RObject<CByteArray> bytes(raw);
        const int channel = ChannelOf(packet->GetLineType());
        result = WriteTwoChannelBuffer(channels[channel], used[channel], bytes->GetData(), bytes->length);
        if (result < 0) return result;
        used[channel] += bytes->length;
    }
    RObject<CBitStream> packed(new CBitStream(8 * GetPackedBytes()));
    if ((result = FillYuyvStream(channels[0], channels[1], packed.ObjectPointer())) < 0) return result;
    RObject<CByteArray> bytes(packed->GetBuffer());
    if (bytes == nullptr) return RESULT_NULL_POINTER;
    result = writer->WriteBytes(bytes->GetData(), GetPackedBytes());
    return result < 0 ? result : RESULT_OK;
}

int CSeachangeMetadataProcessor::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    ReleaseReference(ancillary);
    ancillary = nullptr;
    // Content never fails the read: what cannot be read ends it with 1.
    uint8_t version = 0, count = 0;
    if (reader->ReadByte(&version) < 0 || version != Version) return 1;
    if (reader->ReadByte(&count) < 0) return 1;
    for (int i = 0; i < count; ++i) {
        uint16_t line = 0, byteCount = 0;
        if (reader->ReadInt16(&line) < 0 || reader->ReadInt16(&byteCount) < 0) return 1;
        const int result = GetUncompressedVBIData(reader, line, byteCount);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

int CSeachangeMetadataProcessor::GetUncompressedVBIData(CBinaryReader* reader, int line, int byteCount) {
    if (byteCount != GetLineBytes() && !AdoptLineBytes(byteCount)) return 1;
    const int packedBytes = GetPackedBytes();
    const long long remaining = ByteReads::Remaining(reader);
    if (remaining >= 0 && remaining < packedBytes) return 1;
    CByteArray* raw = nullptr;
    int result = ByteReads::ReadNewArray(reader, packedBytes, raw);
    if (result < 0) return 1;
    RObject<CByteArray> bytes(raw);
    RObject<CBitStream> packed(new CBitStream(bytes.ObjectPointer()));
    Channel channels[2];
    if ((result = ReadTwoChannelBuffer(packed.ObjectPointer(), channels[0], channels[1])) < 0) return result;
    if ((result = ScanChannel(channels[0], line, LuminanceBit)) < 0) return result;
    return ScanChannel(channels[1], line, 0);
}

int CSeachangeMetadataProcessor::ScanChannel(const Channel& channel, int line, int code) {
    const int size = static_cast<int>(channel.size());
    int at = 0;
    while (at + 6 <= size) {
        if (ReadChannelByte(channel[at]) != 0x00 || ReadChannelByte(channel[at + 1]) != 0xFF ||
            ReadChannelByte(channel[at + 2]) != 0xFF) {
            ++at;
            continue;
        }
        const int dc = ReadChannelByte(channel[at + 5]);
        const int end = at + 7 + dc; // flag, DID, SDID, DC, data, checksum
        if (end > size) return RESULT_OK;
        std::vector<unsigned char> adf(static_cast<size_t>(end - at));
        bool good = true;
        int sum = 0;
        for (int k = at; k < end; ++k) {
            const uint8_t byte = ReadChannelByte(channel[k]);
            adf[static_cast<size_t>(k - at)] = byte;
            if (k >= at + 3 && k < end - 1) {
                good = good && HasGoodParity(channel[k]);
                sum += CAncillaryPacket::AddParity(byte);
            }
        }
        // A packet whose parity or checksum fails is dropped; the scan goes on behind its flag.
        if (!good || static_cast<uint8_t>(sum & 0xFF) != adf.back()) {
            at += 3;
            continue;
        }
        if (ancillary == nullptr) ancillary = new CAncillaryMetadata();
        RObject<CByteArray> bytes(new CByteArray(adf.data(), static_cast<int>(adf.size())));
        const int result = ancillary->AddAdfPacket(line, code, bytes.ObjectPointer());
        if (result < 0) return result;
        at = end;
    }
    return RESULT_OK;
}

// ---- element operations

CSeachangeUserData::CSeachangeUserData(uint32_t typeId) : CMpeg2UserData(typeId) {}

CSeachangeUserData::~CSeachangeUserData() = default;

CMetadataElement* CSeachangeUserData::GetElement() {
    return AddReference(static_cast<CMetadataElement*>(ancillary));
}

int CSeachangeUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (ancillary != nullptr && ancillary->GetType() == typeId)
        out = AddReference(static_cast<CMetadataElement*>(ancillary));
    return RESULT_OK;
}

// ---- 8-bit VBI lines

CSeachangeVbiUserData::CSeachangeVbiUserData() : CSeachangeUserData(TypeId) {}

int CSeachangeVbiUserData::CreateTwoChannelBuffer(Channel& first, Channel& second) const {
    first.assign(Width, 0);
    second.assign(Width, 0);
    return RESULT_OK;
}

int CSeachangeVbiUserData::WriteTwoChannelBuffer(Channel& channel, int at, const unsigned char* bytes,
                                                 int count) const {
    if (at < 0 || count < 0 || at + count > static_cast<int>(channel.size()))
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    for (int i = 0; i < count; ++i)
        channel[static_cast<size_t>(at + i)] = bytes[i];
    return RESULT_OK;
}

int CSeachangeVbiUserData::FillYuyvStream(const Channel& first, const Channel& second,
                                          CBitStream* out) const {
    int result = RESULT_OK;
    for (int i = 0; i < Width && result >= 0; ++i) {
        result = out->Write(8, first[static_cast<size_t>(i)] & 0xFF);
        if (result >= 0) result = out->Write(8, second[static_cast<size_t>(i)] & 0xFF);
        if (result >= 0) result = out->Write(true);
    }
    return result < 0 ? result : RESULT_OK;
}

int CSeachangeVbiUserData::ReadTwoChannelBuffer(CBitStream* in, Channel& first, Channel& second) const {
    first.assign(Width, 0);
    second.assign(Width, 0);
    for (int i = 0; i < Width; ++i) {
        uint16_t a = 0, b = 0;
        bool marker = false;
        int result = in->Read(8, &a);
        if (result >= 0) result = in->Read(8, &b);
        if (result >= 0) result = in->Read(&marker);
        if (result < 0) return result;
        first[static_cast<size_t>(i)] = a;
        second[static_cast<size_t>(i)] = b;
    }
    return RESULT_OK;
}

// ---- 10-bit VANC lines

CSeachangeAncUserData::CSeachangeAncUserData() : CSeachangeUserData(TypeId) {}

int CSeachangeAncUserData::SetLineWidth(int value) {
    if (value < 0 || value > 0xFFFF || value % (2 * PairsPerBlock) != 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    width = static_cast<uint16_t>(value);
    return RESULT_OK;
}

bool CSeachangeAncUserData::AdoptLineBytes(int byteCount) {
    // 20 line bytes a group of 8 pairs; only a width never set is taken from the data.
    if (width != 0 || byteCount <= 0 || byteCount % 20 != 0) return false;
    return SetLineWidth(byteCount / 20 * 8) == RESULT_OK;
}

bool CSeachangeAncUserData::HasGoodParity(uint16_t sample) const {
    return CAncillaryPacket::AddParity(static_cast<uint8_t>(sample & 0xFF)) == (sample & 0x3FF);
}

int CSeachangeAncUserData::CreateTwoChannelBuffer(Channel& first, Channel& second) const {
    first.assign(static_cast<size_t>(GetLineWidth()), Blank10);
    second.assign(static_cast<size_t>(GetLineWidth()), Blank10);
    return RESULT_OK;
}

int CSeachangeAncUserData::WriteTwoChannelBuffer(Channel& channel, int at, const unsigned char* bytes,
                                                 int count) const {
    if (at < 0 || count < 3 || at + count > static_cast<int>(channel.size()))
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    // The flag's words are 000, 3FF, 3FF; every other word carries its parity.
    for (int i = 0; i < count; ++i)
        channel[static_cast<size_t>(at + i)] = i == 0  ? 0x000
                                               : i < 3 ? 0x3FF
                                                       : CAncillaryPacket::AddParity(bytes[i]);
    return RESULT_OK;
}

int CSeachangeAncUserData::FillYuyvStream(const Channel& first, const Channel& second,
                                          CBitStream* out) const {
    const int pairs = GetLineWidth();
    int result = RESULT_OK;
    for (int block = 0; block + PairsPerBlock <= pairs && result >= 0; block += PairsPerBlock) {
        uint8_t low[8] = {};
        for (int i = 0; i < PairsPerBlock && result >= 0; ++i) {
            const uint16_t a = first[static_cast<size_t>(block + i)] & 0x3FF;
            const uint16_t b = second[static_cast<size_t>(block + i)] & 0x3FF;
            result = out->Write(8, a >> 2);
            if (result >= 0) result = out->Write(8, b >> 2);
            if (result >= 0) result = out->Write(true);
            low[i / 2] |= static_cast<uint8_t>(((a & 3) << (4 * (i % 2))) | ((b & 3) << (4 * (i % 2) + 2)));
        }
        for (int g = 0; g < 4 && result >= 0; ++g) {
            result = out->Write(8, low[2 * g]);
            if (result >= 0) result = out->Write(8, low[2 * g + 1]);
            if (result >= 0) result = out->Write(true);
        }
    }
    return result < 0 ? result : RESULT_OK;
}

int CSeachangeAncUserData::ReadTwoChannelBuffer(CBitStream* in, Channel& first, Channel& second) const {
    const int pairs = GetLineWidth();
    first.assign(static_cast<size_t>(pairs), Blank10);
    second.assign(static_cast<size_t>(pairs), Blank10);
    for (int block = 0; block + PairsPerBlock <= pairs; block += PairsPerBlock) {
        int result = RESULT_OK;
        for (int i = 0; i < PairsPerBlock && result >= 0; ++i) {
            uint16_t a = 0, b = 0;
            bool marker = false;
            result = in->Read(8, &a);
            if (result >= 0) result = in->Read(8, &b);
            if (result >= 0) result = in->Read(&marker);
            first[static_cast<size_t>(block + i)] = static_cast<uint16_t>(a << 2);
            second[static_cast<size_t>(block + i)] = static_cast<uint16_t>(b << 2);
        }
        uint8_t low[8] = {};
        for (int g = 0; g < 4 && result >= 0; ++g) {
            bool marker = false;
            result = in->Read(8, &low[2 * g]);
            if (result >= 0) result = in->Read(8, &low[2 * g + 1]);
            if (result >= 0) result = in->Read(&marker);
        }
        if (result < 0) return result;
        for (int i = 0; i < PairsPerBlock; ++i) {
            const uint8_t nibble = static_cast<uint8_t>(low[i / 2] >> (4 * (i % 2)));
            first[static_cast<size_t>(block + i)] |= nibble & 3;
            second[static_cast<size_t>(block + i)] |= (nibble >> 2) & 3;
        }
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
