#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

// Bytes left in a reader over a descriptor's buffer.
int64_t Left(CBinaryReader* reader) {
    return reader->GetLength() - reader->GetPosition();
}

// Reads count bytes into a new array (null for 0).
int ReadArray(CBinaryReader* reader, uint32_t count, CByteArray** out) {
    *out = nullptr;
    if (count == 0) return 0;
    if (static_cast<int64_t>(count) > Left(reader)) return RESULT_END_OF_STREAM;
    CByteArray* array = new CByteArray(static_cast<int>(count));
    int result = reader->ReadBytes(array->GetData(), static_cast<int>(count));
    if (result < 0) {
        array->Release();
        return result;
    }
    *out = array;
    return result;
}

// Reads one descriptor (tag included) from the reader into a new object:
// the parsed kinds for the wanted tag, a dark one otherwise.
int ReadDescriptor(CBinaryReader* reader, CMpeg4BaseDescriptor** out) {
    *out = nullptr;
    uint8_t tag = 0;
    int result = reader->ReadByte(&tag);
    if (result < 0) return result;
    CMpeg4BaseDescriptor* descriptor = nullptr;
    switch (tag) {
    case 4:
        descriptor = new CMpeg4DecoderConfigDescriptor();
        break;
    case 5:
        descriptor = new CMpeg4DecoderSpecificInfoDescriptor();
        break;
    case 6:
        descriptor = new CMpeg4SyncLayerConfigDescriptor();
        break;
    default:
        descriptor = new CMpeg4DarkDescriptor(tag);
        break;
    }
    result = descriptor->Read(reader);
    if (result < 0) {
        descriptor->Release();
        return result;
    }
    *out = descriptor;
    return result;
}

} // namespace

// --- base ---

CMpeg4BaseDescriptor::CMpeg4BaseDescriptor(uint8_t tag) : CObject(0), tag(tag) {}

CMpeg4BaseDescriptor::~CMpeg4BaseDescriptor() = default;

uint32_t CMpeg4BaseDescriptor::GetDataSize() {
    return 0;
}

uint32_t CMpeg4BaseDescriptor::SizeFieldBytes(uint32_t dataSize) {
    uint32_t groups = 1;
    while (dataSize >= 128) {
        dataSize >>= 7;
        groups++;
    }
    return groups;
}

uint32_t CMpeg4BaseDescriptor::GetFullSize() {
    uint32_t data = GetDataSize();
    return 1 + SizeFieldBytes(data) + data;
}

int CMpeg4BaseDescriptor::ReadData(CByteArray* buffer) {
    CMemoryStream* stream = new CMemoryStream(buffer);
    int result = 0;
    {
        CBinaryReader reader(stream, CBinary::BigEndian);
        result = ReadData(&reader);
    }
    stream->Release();
    return result;
}

int CMpeg4BaseDescriptor::ReadData(CBinaryReader*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMpeg4BaseDescriptor::WriteData(CByteArray* buffer) {
    CMemoryStream* stream = new CMemoryStream(buffer);
    int result = 0;
    {
        CBinaryWriter writer(stream, CBinary::BigEndian);
        result = WriteData(&writer);
    }
    stream->Release();
    return result;
}

int CMpeg4BaseDescriptor::WriteData(CBinaryWriter*) {
    return 0;
}

int CMpeg4BaseDescriptor::Read(CBinaryReader* reader) {
    size = 0;
    for (int i = 0; i < 4; i++) {
        uint8_t byte = 0;
        int result = reader->ReadByte(&byte);
        if (result < 0) return result;
        size = size << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) break;
    }
    if (size == 0) return 0;
    // The data must lie within what encloses the descriptor.
    int64_t left = Left(reader);
    if (left >= 0 && static_cast<int64_t>(size) > left) return RESULT_END_OF_STREAM;
    CByteArray* buffer = nullptr;
    int result = ReadArray(reader, size, &buffer);
    if (result < 0) return result;
    result = ReadData(buffer);
    buffer->Release();
    return result;
}

int CMpeg4BaseDescriptor::Write(CBinaryWriter* writer) {
    int result = writer->WriteByte(tag);
    if (result < 0) return result;
    uint32_t data = GetDataSize();
    if (data >= MaxDataSize) {
        Console::SystemLog(1, "CMpeg4BaseDescriptor::Write: descriptor size > (1 << 14)\n");
        return RESULT_ERROR;
    }
    if (data >= 128) {
        if ((result = writer->WriteByte(static_cast<uint8_t>((data >> 7) | 0x80))) < 0) return result;
    }
    if ((result = writer->WriteByte(static_cast<uint8_t>(data & 0x7F))) < 0) return result;
    size = data;
    if (data == 0) return result;
    CByteArray* buffer = new CByteArray(static_cast<int>(data));
    buffer->Clear();
    result = WriteData(buffer);
    if (result >= 0) result = writer->WriteBytes(buffer);
    buffer->Release();
    return result;
}

// --- decoder-specific info ---

CMpeg4DecoderSpecificInfoDescriptor::CMpeg4DecoderSpecificInfoDescriptor(CByteArray* bytes)
    : CMpeg4BaseDescriptor(5), bytes(AddReference(bytes)) {}

CMpeg4DecoderSpecificInfoDescriptor::~CMpeg4DecoderSpecificInfoDescriptor() {
    ReleaseReference(bytes);
}

uint32_t CMpeg4DecoderSpecificInfoDescriptor::GetDataSize() {
    return bytes != nullptr ? static_cast<uint32_t>(bytes->GetLength()) : 0;
}

int CMpeg4DecoderSpecificInfoDescriptor::ReadData(CBinaryReader* reader) {
    ReleaseReference(bytes);
    bytes = nullptr;
    int64_t left = Left(reader);
    return left > 0 ? ReadArray(reader, static_cast<uint32_t>(left), &bytes) : 0;
}

int CMpeg4DecoderSpecificInfoDescriptor::WriteData(CBinaryWriter* writer) {
    return bytes != nullptr ? writer->WriteBytes(bytes) : 0;
}

CByteArray* CMpeg4DecoderSpecificInfoDescriptor::GetBytes() const {
    return AddReference(bytes);
}

// --- dark ---

CMpeg4DarkDescriptor::CMpeg4DarkDescriptor(uint8_t tag) : CMpeg4BaseDescriptor(tag) {}

CMpeg4DarkDescriptor::~CMpeg4DarkDescriptor() {
    ReleaseReference(bytes);
}

uint32_t CMpeg4DarkDescriptor::GetDataSize() {
    return bytes != nullptr ? static_cast<uint32_t>(bytes->GetLength()) : 0;
}

int CMpeg4DarkDescriptor::ReadData(CBinaryReader* reader) {
    ReleaseReference(bytes);
    bytes = nullptr;
    int64_t left = Left(reader);
    return left > 0 ? ReadArray(reader, static_cast<uint32_t>(left), &bytes) : 0;
}

int CMpeg4DarkDescriptor::WriteData(CBinaryWriter* writer) {
    return bytes != nullptr ? writer->WriteBytes(bytes) : 0;
}

// --- SL config ---

CMpeg4SyncLayerConfigDescriptor::CMpeg4SyncLayerConfigDescriptor() : CMpeg4BaseDescriptor(6) {}

int CMpeg4SyncLayerConfigDescriptor::ReadData(CBinaryReader* reader) {
    return reader->ReadByte(&predefined);
}

int CMpeg4SyncLayerConfigDescriptor::WriteData(CBinaryWriter* writer) {
    return writer->WriteByte(predefined);
}

// --- decoder config ---

CMpeg4DecoderConfigDescriptor::CMpeg4DecoderConfigDescriptor() : CMpeg4BaseDescriptor(4) {}

CMpeg4DecoderConfigDescriptor::~CMpeg4DecoderConfigDescriptor() {
    ReleaseReference(specificInfo);
}

uint32_t CMpeg4DecoderConfigDescriptor::GetDataSize() {
    return 13 + (specificInfo != nullptr ? specificInfo->GetFullSize() : 0);
}

int CMpeg4DecoderConfigDescriptor::ReadData(CBinaryReader* reader) {
    int result = 0;
    uint8_t high = 0;
    uint16_t low = 0;
    if ((result = reader->ReadByte(&objectType)) < 0) return result;
    if ((result = reader->ReadByte(&streamByte)) < 0) return result;
    if ((result = reader->ReadByte(&high)) < 0) return result;
    if ((result = reader->ReadInt16(&low)) < 0) return result;
    bufferSize = static_cast<uint32_t>(high) << 16 | low;
    if ((result = reader->ReadInt32(&maxBitrate)) < 0) return result;
    if ((result = reader->ReadInt32(&avgBitrate)) < 0) return result;
    while (Left(reader) > 0) {
        CMpeg4BaseDescriptor* child = nullptr;
        if ((result = ReadDescriptor(reader, &child)) < 0) return result;
        if (child->GetTag() == 5) {
            ReleaseReference(specificInfo);
            specificInfo = static_cast<CMpeg4DecoderSpecificInfoDescriptor*>(child);
        } else {
            child->Release();
        }
    }
    return result;
}

int CMpeg4DecoderConfigDescriptor::WriteData(CBinaryWriter* writer) {
    int result = 0;
    if ((result = writer->WriteByte(objectType)) < 0) return result;
    if ((result = writer->WriteByte(streamByte)) < 0) return result;
    if ((result = writer->WriteByte(static_cast<uint8_t>(bufferSize >> 16))) < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(bufferSize))) < 0) return result;
    if ((result = writer->WriteInt32(maxBitrate)) < 0) return result;
    if ((result = writer->WriteInt32(avgBitrate)) < 0) return result;
    if (specificInfo != nullptr) result = specificInfo->Write(writer);
    return result;
}

CByteArray* CMpeg4DecoderConfigDescriptor::GetDecoderSpecificInfo() const {
    return specificInfo != nullptr ? specificInfo->GetBytes() : nullptr;
}

int CMpeg4DecoderConfigDescriptor::SetDecoderSpecificInfo(CByteArray* bytes) {
    ReleaseReference(specificInfo);
    specificInfo = bytes != nullptr ? new CMpeg4DecoderSpecificInfoDescriptor(bytes) : nullptr;
    return 0;
}

// --- ES descriptor ---

CMpeg4EsDescriptor::CMpeg4EsDescriptor()
    : CMpeg4BaseDescriptor(3), decoderConfig(new CMpeg4DecoderConfigDescriptor()),
      syncLayerConfig(new CMpeg4SyncLayerConfigDescriptor()) {}

CMpeg4EsDescriptor::~CMpeg4EsDescriptor() {
    decoderConfig->Release();
    syncLayerConfig->Release();
}

uint32_t CMpeg4EsDescriptor::GetDataSize() {
    uint32_t total = 3;
    if (flags & StreamDependenceFlag) total += 2;
    if (flags & UrlFlag) total += 1 + static_cast<uint32_t>(strlen(url));
    if (flags & OcrStreamFlag) total += 2;
    return total + decoderConfig->GetFullSize() + syncLayerConfig->GetFullSize();
}

int CMpeg4EsDescriptor::ReadData(CBinaryReader* reader) {
    int result = 0;
    if ((result = reader->ReadInt16(&esId)) < 0) return result;
    if ((result = reader->ReadByte(&flags)) < 0) return result;
    if (flags & StreamDependenceFlag) {
        if ((result = reader->ReadInt16(&dependsOnEsId)) < 0) return result;
    }
    if (flags & UrlFlag) {
        uint8_t length = 0;
        if ((result = reader->ReadByte(&length)) < 0) return result;
        memset(url, 0, sizeof url);
        if ((result = reader->ReadBytes(reinterpret_cast<unsigned char*>(url), length)) < 0) return result;
    }
    if (flags & OcrStreamFlag) {
        if ((result = reader->ReadInt16(&ocrEsId)) < 0) return result;
    }
    while (Left(reader) > 0) {
        CMpeg4BaseDescriptor* child = nullptr;
        if ((result = ReadDescriptor(reader, &child)) < 0) return result;
        if (child->GetTag() == 4) {
            decoderConfig->Release();
            decoderConfig = static_cast<CMpeg4DecoderConfigDescriptor*>(child);
        } else if (child->GetTag() == 6) {
            syncLayerConfig->Release();
            syncLayerConfig = static_cast<CMpeg4SyncLayerConfigDescriptor*>(child);
        } else {
            child->Release();
        }
    }
    return result;
}

int CMpeg4EsDescriptor::WriteData(CBinaryWriter* writer) {
    int result = 0;
    if ((result = writer->WriteInt16(esId)) < 0) return result;
    if ((result = writer->WriteByte(flags)) < 0) return result;
    if (flags & StreamDependenceFlag) {
        if ((result = writer->WriteInt16(dependsOnEsId)) < 0) return result;
    }
    if (flags & UrlFlag) {
        int length = static_cast<int>(strlen(url));
        if ((result = writer->WriteByte(static_cast<uint8_t>(length))) < 0) return result;
        if ((result = writer->WriteBytes(reinterpret_cast<const unsigned char*>(url), length)) < 0)
            return result;
    }
    if (flags & OcrStreamFlag) {
        if ((result = writer->WriteInt16(ocrEsId)) < 0) return result;
    }
    if ((result = decoderConfig->Write(writer)) < 0) return result;
    return syncLayerConfig->Write(writer);
}

CMpeg4DecoderConfigDescriptor* CMpeg4EsDescriptor::GetDecoderConfigDescriptor() const {
    return AddReference(decoderConfig);
}

CMpeg4SyncLayerConfigDescriptor* CMpeg4EsDescriptor::GetSyncLayerConfigDescriptor() const {
    return AddReference(syncLayerConfig);
}

// --- esds ---

CMpeg4ElementaryStreamDescriptor* CMpeg4ElementaryStreamDescriptor::Make(uint8_t objectType,
                                                                         uint8_t streamType,
                                                                         CByteArray* decoderSpecificInfo) {
    auto* esds = new CMpeg4ElementaryStreamDescriptor();
    RObject<CMpeg4EsDescriptor> es(esds->GetEsDescriptor());
    RObject<CMpeg4DecoderConfigDescriptor> config(es->GetDecoderConfigDescriptor());
    config->SetObjectType(objectType);
    config->SetStreamType(streamType);
    if (decoderSpecificInfo != nullptr) config->SetDecoderSpecificInfo(decoderSpecificInfo);
    return esds;
}

CMpeg4ElementaryStreamDescriptor::CMpeg4ElementaryStreamDescriptor()
    : CMpeg4FullBox(FourCharCode("esds"), 0, 0), descriptor(new CMpeg4EsDescriptor()) {}

CMpeg4ElementaryStreamDescriptor::CMpeg4ElementaryStreamDescriptor(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("esds")), descriptor(new CMpeg4EsDescriptor()) {}

CMpeg4ElementaryStreamDescriptor::~CMpeg4ElementaryStreamDescriptor() {
    descriptor->Release();
}

uint32_t CMpeg4ElementaryStreamDescriptor::GetSize() {
    return CMpeg4FullBox::GetSize() + descriptor->GetFullSize();
}

int CMpeg4ElementaryStreamDescriptor::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    int64_t payload = GetRemaining(reader);
    if (payload <= 0) return RESULT_ERROR;
    if (payload > 0x7FFFFFF0) return RESULT_ERROR;
    // Zero-filled and a little longer than the payload, as the parse may
    // look at a few bytes past a short descriptor.
    CByteArray* buffer = new CByteArray(static_cast<int>(payload + 8));
    buffer->Clear();
    result = reader->ReadBytes(buffer->GetData(), static_cast<int>(payload));
    if (result >= 0) {
        CMemoryStream* stream = new CMemoryStream(buffer);
        {
            CBinaryReader inner(stream, CBinary::BigEndian);
            uint8_t tag = 0;
            result = inner.ReadByte(&tag);
            if (result >= 0 && tag != 3) result = RESULT_ERROR;
            if (result >= 0) {
                descriptor->Release();
                descriptor = new CMpeg4EsDescriptor();
                result = descriptor->Read(&inner);
            }
        }
        stream->Release();
    }
    buffer->Release();
    return result;
}

int CMpeg4ElementaryStreamDescriptor::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    return descriptor->Write(writer);
}

CMpeg4EsDescriptor* CMpeg4ElementaryStreamDescriptor::GetEsDescriptor() const {
    return AddReference(descriptor);
}

} // namespace Orvelle::Kiv
