#include "Media/Mpeg2/Mpeg2ProgramStream.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "Console.h"
#include "Media/Mpeg2/CMpeg2DvdSubstream.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramInformation.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

int WriteStartCode(CBinaryWriter* writer, unsigned char id) {
    const unsigned char start[4] = {0, 0, 1, id};
    const int result = writer->WriteBytes(start, 4);
    return result < 0 ? result : RESULT_OK;
}

int ReadExactly(CBinaryReader* reader, unsigned char* bytes, int count) {
    const int result = reader->ReadBytes(bytes, count);
    if (result < 0) return result;
    return result == count ? RESULT_OK : RESULT_END_OF_STREAM;
}

// Reads descriptors while count bytes of the loop are left; the count falls
// by each descriptor's length. What is left over (negative when the last one
// ran past the loop) comes back in count.
int ReadDescriptors(CBinaryReader* reader, int& count, CList<CMpeg2ProgramDescriptor>* list) {
    while (count > 0) {
        CMpeg2ProgramDescriptor* descriptor = nullptr;
        const int result = CMpeg2ProgramDescriptor::Read(reader, descriptor);
        if (result < 0) {
            ReleaseReference(descriptor);
            return result;
        }
        if (descriptor == nullptr) return RESULT_FORMAT_ERROR;
        list->Add(descriptor);
        count -= descriptor->GetLength();
        descriptor->Release();
    }
    return RESULT_OK;
}

int SumLengths(CList<CMpeg2ProgramDescriptor>* list) {
    int sum = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMpeg2ProgramDescriptor> descriptor(list->Get(i));
        if (descriptor != nullptr) sum += descriptor->GetLength();
    }
    return sum;
}

int WriteDescriptors(CBinaryWriter* writer, CList<CMpeg2ProgramDescriptor>* list) {
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMpeg2ProgramDescriptor> descriptor(list->Get(i));
        if (descriptor == nullptr) continue;
        const int result = descriptor->Write(writer);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace

// ---- pack header

CMpeg2ProgramStreamPackHeader::CMpeg2ProgramStreamPackHeader() : CMpeg2CodingUnit(FourCharCode("psph")) {}

CMpeg2ProgramStreamPackHeader::~CMpeg2ProgramStreamPackHeader() = default;

int CMpeg2ProgramStreamPackHeader::Read(CBinaryReader* reader, unsigned int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = ReadExactly(reader, scr, 6);
    if (result < 0) return result;
    if ((scr[0] & 0xC0) != 0x40) {
        Console::SystemLog(1, "CMpeg2ProgramStreamPackHeader::Read: not an MPEG-2 pack header\n");
        return RESULT_NOT_SUPPORTED;
    }
    if ((result = ReadExactly(reader, muxRate, 3)) < 0) return result;
    if ((result = reader->ReadByte(&stuffing)) < 0) return result;
    unsigned char skipped[7];
    return ReadExactly(reader, skipped, stuffing & 7);
}

int CMpeg2ProgramStreamPackHeader::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = WriteStartCode(writer, 0xBA);
    if (result < 0) return result;
    if ((result = writer->WriteBytes(scr, 6)) < 0) return result;
    if ((result = writer->WriteBytes(muxRate, 3)) < 0) return result;
    if ((result = writer->WriteByte(stuffing)) < 0) return result;
    for (int i = 0; i < (stuffing & 7); ++i)
        if ((result = writer->WriteByte(0xFF)) < 0) return result;
    return RESULT_OK;
}

int CMpeg2ProgramStreamPackHeader::Read(CStream* stream, bool backward,
                                        CMpeg2ProgramStreamPackHeader*& header) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t position = stream->GetPosition();
    const int64_t length = stream->GetLength();
    for (;;) {
        if (position < 0 || position >= length) return RESULT_OK;
        int result = stream->Seek(position, CStream::Begin);
        if (result < 0) return result;
        unsigned char bytes[4];
        const int got = stream->Read(bytes, 4);
        if (got < 0) return RESULT_OK;
        if (got == 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0xBA) break;
        position += backward ? -1 : 1;
    }
    CMpeg2ProgramStreamPackHeader* found = new CMpeg2ProgramStreamPackHeader();
    header = found;
    found->SetPosition(position);
    CBinaryReader reader(stream, CBinary::BigEndian);
    const int result = found->Read(&reader, kMpeg2ProgramStreamType);
    return result < 0 ? result : RESULT_OK;
}

long long CMpeg2ProgramStreamPackHeader::GetSystemClockReference() const {
    const long long base =
        (static_cast<long long>(scr[0] >> 3 & 7) << 30) | (static_cast<long long>(scr[0] & 3) << 28) |
        (static_cast<long long>(scr[1]) << 20) | (static_cast<long long>(scr[2] >> 3) << 15) |
        (static_cast<long long>(scr[2] & 3) << 13) | (static_cast<long long>(scr[3]) << 5) | (scr[4] >> 3);
    const int extension = (scr[4] & 3) << 7 | scr[5] >> 1;
    if (extension >= 300)
        Console::SystemLog(2,
                           "CMpeg2ProgramStreamPackHeader::GetSystemClockReference: SCR extension >= 300\n");
    return base * 300 + extension;
}

int CMpeg2ProgramStreamPackHeader::SetSystemClockReference(long long value) {
    if (value < 0 || value / 300 >= (1LL << 33)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const long long base = value / 300;
    const int extension = static_cast<int>(value % 300);
    scr[0] = static_cast<unsigned char>(0x44 | (base >> 30 & 7) << 3 | (base >> 28 & 3));
    scr[1] = static_cast<unsigned char>(base >> 20);
    scr[2] = static_cast<unsigned char>(0x04 | (base >> 15 & 0x1F) << 3 | (base >> 13 & 3));
    scr[3] = static_cast<unsigned char>(base >> 5);
    scr[4] = static_cast<unsigned char>(0x04 | (base & 0x1F) << 3 | (extension >> 7 & 3));
    scr[5] = static_cast<unsigned char>((extension & 0x7F) << 1 | 1);
    return RESULT_OK;
}

int CMpeg2ProgramStreamPackHeader::GetProgramMuxRate() const {
    return muxRate[0] << 14 | muxRate[1] << 6 | muxRate[2] >> 2;
}

// ---- system header

CMpeg2ProgramStreamSystemHeader::CMpeg2ProgramStreamSystemHeader() : CMpeg2CodingUnit(FourCharCode("pssh")) {}

CMpeg2ProgramStreamSystemHeader::~CMpeg2ProgramStreamSystemHeader() {
    delete[] streams;
}

int CMpeg2ProgramStreamSystemHeader::AddStream(unsigned char streamId, unsigned short bufferWord) {
    if (count >= MaxStreams) return RESULT_ARRAY_FULL;
    if (count == capacity) {
        const int grown = capacity == 0 ? 8 : capacity * 2;
        StreamRecord* larger = new StreamRecord[grown];
        if (count > 0) std::memcpy(larger, streams, sizeof(StreamRecord) * count);
        delete[] streams;
        streams = larger;
        capacity = grown;
    }
    streams[count++] = StreamRecord{streamId, bufferWord};
    return RESULT_OK;
}

int CMpeg2ProgramStreamSystemHeader::Read(CBinaryReader* reader, unsigned int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t headerLength = 0;
    int result = reader->ReadInt16(&headerLength);
    if (result < 0) return result;
    if ((result = ReadExactly(reader, rate, 3)) < 0) return result;
    if ((result = ReadExactly(reader, bounds, 3)) < 0) return result;
    count = 0;
    int left = headerLength - 6;
    while (left > 0) {
        uint8_t id = 0;
        uint16_t word = 0;
        if ((result = reader->ReadByte(&id)) < 0) return result;
        if ((result = reader->ReadInt16(&word)) < 0) return result;
        if ((result = AddStream(id, word)) < 0) return result;
        left -= 3;
    }
    if (left < 0)
        Console::SystemLog(2, "CMpeg2ProgramStreamSystemHeader::Read: header_length is %d bytes short\n",
                           -left);
    return RESULT_OK;
}

int CMpeg2ProgramStreamSystemHeader::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = WriteStartCode(writer, 0xBB);
    if (result < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(6 + 3 * count))) < 0) return result;
    if ((result = writer->WriteBytes(rate, 3)) < 0) return result;
    if ((result = writer->WriteBytes(bounds, 3)) < 0) return result;
    for (int i = 0; i < count; ++i) {
        if ((result = writer->WriteByte(streams[i].streamId)) < 0) return result;
        if ((result = writer->WriteInt16(streams[i].bufferWord)) < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg2ProgramStreamSystemHeader::GetStreamBufferBound(int index, int& bound) const {
    if (index < 0 || index >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const unsigned short word = streams[index].bufferWord;
    bound = (word & 0x1FFF) * ((word & 0x2000) != 0 ? 1024 : 128);
    return RESULT_OK;
}

int CMpeg2ProgramStreamSystemHeader::GetStreamIdentifier(int index, unsigned char& id) const {
    if (index < 0 || index >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
    id = streams[index].streamId;
    return RESULT_OK;
}

// ---- stream map entry

CMpeg2ElementaryStreamMap::CMpeg2ElementaryStreamMap()
    : CObject(0), descriptors(new CList<CMpeg2ProgramDescriptor>()) {}

CMpeg2ElementaryStreamMap::~CMpeg2ElementaryStreamMap() {
    ReleaseReference(substream);
    descriptors->Release();
}

CMpeg2DvdSubstream* CMpeg2ElementaryStreamMap::GetSubstream() const {
    return AddReference(substream);
}

void CMpeg2ElementaryStreamMap::SetSubstream(CMpeg2DvdSubstream* value) {
    CMpeg2DvdSubstream* old = substream;
    substream = AddReference(value);
    ReleaseReference(old);
}

unsigned char CMpeg2ElementaryStreamMap::GetSubstreamIdentifier() const {
    return substream != nullptr ? substream->GetIdentifier() : 0;
}

int CMpeg2ElementaryStreamMap::GetElementaryStreamInfoLength() const {
    return SumLengths(descriptors);
}

int CMpeg2ElementaryStreamMap::GetDescriptor(unsigned char tag, CMpeg2ProgramDescriptor*& descriptor) const {
    descriptor = nullptr;
    for (int i = 0; i < descriptors->GetCount(); ++i) {
        CMpeg2ProgramDescriptor* candidate = descriptors->Get(i);
        if (candidate != nullptr && candidate->GetDescriptorTag() == tag) {
            descriptor = candidate;
            return RESULT_OK;
        }
        ReleaseReference(candidate);
    }
    return RESULT_OK;
}

int CMpeg2ElementaryStreamMap::AddDescriptor(CMpeg2ProgramDescriptor* descriptor) {
    if (descriptor == nullptr) return RESULT_ARGUMENT_NULL;
    return descriptors->Add(descriptor);
}

int CMpeg2ElementaryStreamMap::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadByte(&streamType);
    if (result < 0) return result;
    if ((result = reader->ReadByte(&streamId)) < 0) return result;
    uint16_t infoLength = 0;
    if ((result = reader->ReadInt16(&infoLength)) < 0) return result;
    descriptors->Clear();
    int left = infoLength;
    if ((result = ReadDescriptors(reader, left, descriptors)) < 0) return result;
    if (left < 0)
        Console::SystemLog(
            2, "CMpeg2ElementaryStreamMap::Read: elementary_stream_info_length is %d bytes short\n", -left);
    return RESULT_OK;
}

int CMpeg2ElementaryStreamMap::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(streamType);
    if (result < 0) return result;
    if ((result = writer->WriteByte(streamId)) < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(GetElementaryStreamInfoLength()))) < 0)
        return result;
    return WriteDescriptors(writer, descriptors);
}

// ---- stream map

CMpeg2ProgramStreamMap::CMpeg2ProgramStreamMap()
    : CMpeg2CodingUnit(FourCharCode("psmp")), descriptors(new CList<CMpeg2ProgramDescriptor>()),
      entries(new CList<CMpeg2ElementaryStreamMap>()) {}

CMpeg2ProgramStreamMap::~CMpeg2ProgramStreamMap() {
    descriptors->Release();
    entries->Release();
}

int CMpeg2ProgramStreamMap::GetLength() {
    return 16 + GetProgramStreamInfoLength() + GetElementaryStreamMapLength();
}

void CMpeg2ProgramStreamMap::ResetStreams() {
    entries->ResetCursor();
}

bool CMpeg2ProgramStreamMap::MoveNextStream() {
    return entries->MoveCursor();
}

CMpeg2ElementaryStreamMap* CMpeg2ProgramStreamMap::GetCurrentStream() {
    return entries->GetCursor()->GetCurrent();
}

int CMpeg2ProgramStreamMap::AddStream(CMpeg2ElementaryStreamMap* entry) {
    if (entry == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = entries->Add(entry);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2ProgramStreamMap::GetStreamCount() const {
    return entries->GetCount();
}

CMpeg2ElementaryStreamMap* CMpeg2ProgramStreamMap::GetStream(int index) const {
    return entries->Get(index);
}

int CMpeg2ProgramStreamMap::AddDescriptor(CMpeg2ProgramDescriptor* descriptor) {
    if (descriptor == nullptr) return RESULT_ARGUMENT_NULL;
    return descriptors->Add(descriptor);
}

int CMpeg2ProgramStreamMap::GetProgramStreamInfoLength() const {
    return SumLengths(descriptors);
}

int CMpeg2ProgramStreamMap::GetElementaryStreamMapLength() const {
    int sum = 0;
    for (int i = 0; i < entries->GetCount(); ++i) {
        RObject<CMpeg2ElementaryStreamMap> entry(entries->Get(i));
        if (entry != nullptr) sum += 4 + entry->GetElementaryStreamInfoLength();
    }
    return sum;
}

int CMpeg2ProgramStreamMap::Read(CStream* stream, unsigned int streamType) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg2ProgramInformationStream> checked(new CMpeg2ProgramInformationStream(stream));
    const unsigned char start[4] = {0, 0, 1, 0xBC};
    checked->ComputeCrc(start, 4);
    CBinaryReader reader(checked, CBinary::BigEndian);
    const int result = Read(&reader, streamType);
    if (result >= 0 && checked->GetCrc() != 0)
        Console::SystemLog(4, "CMpeg2ProgramStreamMap::Read: CRC_32 does not match\n");
    return result;
}

int CMpeg2ProgramStreamMap::Read(CBinaryReader* reader, unsigned int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t mapLength = 0;
    int result = reader->ReadInt16(&mapLength);
    if (result < 0) return result;
    if ((result = ReadExactly(reader, flags, 2)) < 0) return result;

    uint16_t infoLength = 0;
    if ((result = reader->ReadInt16(&infoLength)) < 0) return result;
    descriptors->Clear();
    int left = infoLength;
    if ((result = ReadDescriptors(reader, left, descriptors)) < 0) return result;
    if (left < 0)
        Console::SystemLog(2, "CMpeg2ProgramStreamMap::Read: program_stream_info_length is %d bytes short\n",
                           -left);

    uint16_t mapEntriesLength = 0;
    if ((result = reader->ReadInt16(&mapEntriesLength)) < 0) return result;
    entries->Clear();
    left = mapEntriesLength;
    while (left > 0) {
        RObject<CMpeg2ElementaryStreamMap> entry(new CMpeg2ElementaryStreamMap());
        if ((result = entry->Read(reader)) < 0) return result;
        entries->Add(entry);
        left -= 4 + entry->GetElementaryStreamInfoLength();
    }
    if (left < 0)
        Console::SystemLog(
            2, "CMpeg2ProgramStreamMap::Read: elementary_stream_map_length is %d bytes short\n", -left);

    uint32_t value = 0;
    if ((result = reader->ReadInt32(&value)) < 0) return result;
    crc = value;
    return RESULT_OK;
}

int CMpeg2ProgramStreamMap::WriteBody(CBinaryWriter* writer) {
    int result = WriteStartCode(writer, 0xBC);
    if (result < 0) return result;
    const int infoLength = GetProgramStreamInfoLength();
    const int mapEntriesLength = GetElementaryStreamMapLength();
    if ((result = writer->WriteInt16(static_cast<uint16_t>(10 + infoLength + mapEntriesLength))) < 0)
        return result;
    if ((result = writer->WriteBytes(flags, 2)) < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(infoLength))) < 0) return result;
    if ((result = WriteDescriptors(writer, descriptors)) < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(mapEntriesLength))) < 0) return result;
    for (int i = 0; i < entries->GetCount(); ++i) {
        RObject<CMpeg2ElementaryStreamMap> entry(entries->Get(i));
        if (entry != nullptr && (result = entry->Write(writer)) < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg2ProgramStreamMap::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg2ProgramInformationStream> checked(new CMpeg2ProgramInformationStream(stream));
    CBinaryWriter writer(checked, CBinary::BigEndian);
    int result = WriteBody(&writer);
    if (result < 0) return result;
    crc = checked->GetCrc();
    CBinaryWriter plain(stream, CBinary::BigEndian);
    result = plain.WriteInt32(crc);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2ProgramStreamMap::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    // The CRC needs the bytes: the map is put together in memory first.
    RObject<CMemoryStream> memory(new CMemoryStream());
    CBinaryWriter body(memory, CBinary::BigEndian);
    int result = WriteBody(&body);
    if (result < 0) return result;
    const int length = static_cast<int>(memory->GetLength());
    crc = CMpeg2ProgramInformationStream::UpdateCrc(0xFFFFFFFF, memory->GetData(), length);
    if ((result = writer->WriteBytes(memory->GetData(), length)) < 0) return result;
    result = writer->WriteInt32(crc);
    return result < 0 ? result : RESULT_OK;
}

// ---- end code

CMpeg2ProgramStreamEnd::CMpeg2ProgramStreamEnd() : CMpeg2CodingUnit(FourCharCode("pend")) {}

CMpeg2ProgramStreamEnd::~CMpeg2ProgramStreamEnd() = default;

int CMpeg2ProgramStreamEnd::Read(CBinaryReader* reader, unsigned int) {
    return reader == nullptr ? RESULT_ARGUMENT_NULL : RESULT_OK;
}

int CMpeg2ProgramStreamEnd::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    return WriteStartCode(writer, 0xB9);
}

} // namespace Orvelle::Kiv
