#include "Media/Filter/VideoDecompressors/CDpxDecompressor.h"

#include "CBinaryReader.h"
#include "CMemoryStream.h"
#include "Media/Filter/CFilter.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

int CDpxDecompressor::ReadHeader(const unsigned char* data, int length, DpxHeader& header) {
    header = DpxHeader{};
    if (data == nullptr || length < 0) length = 0;
    if (length < 4) return RESULT_END_OF_STREAM;
    std::memcpy(&header.magic, data, 4);
    CBinary::ByteOrder order;
    if (std::memcmp(data, "SDPX", 4) == 0)
        order = CBinary::BigEndian;
    else if (std::memcmp(data, "XPDS", 4) == 0)
        order = CBinary::LittleEndian;
    else
        return RESULT_NOT_SUPPORTED;
    RObject<CMemoryStream> stream(NewFilterObject<CMemoryStream>(length, const_cast<unsigned char*>(data)));
    if (stream.ObjectPointer() == nullptr) return RESULT_OUT_OF_MEMORY;
    RObject<CBinaryReader> reader(NewFilterObject<CBinaryReader>(stream.ObjectPointer(), order));
    if (reader.ObjectPointer() == nullptr) return RESULT_OUT_OF_MEMORY;
    int result = reader->Seek(4, CStream::Begin);
    if (result >= 0) result = reader->ReadInt32(&header.imageOffset);
    if (result >= 0) result = reader->ReadInt64(&header.version);
    if (result >= 0) result = reader->ReadInt32(&header.fileSize);
    if (result >= 0) result = reader->Seek(768, CStream::Begin);
    if (result >= 0) result = reader->ReadInt16(&header.orientation);
    if (result >= 0) result = reader->ReadInt16(&header.elementCount);
    if (result >= 0) result = reader->ReadInt32(&header.pixelsPerLine);
    if (result >= 0) result = reader->ReadInt32(&header.linesPerElement);
    if (result >= 0) result = reader->ReadInt32(&header.dataSign);
    if (result >= 0) result = reader->Seek(800, CStream::Begin);
    if (result >= 0) result = reader->ReadByte(&header.descriptor);
    if (result >= 0) result = reader->ReadByte(&header.transfer);
    if (result >= 0) result = reader->ReadByte(&header.colorimetric);
    if (result >= 0) result = reader->ReadByte(&header.bitSize);
    if (result >= 0) result = reader->ReadInt16(&header.packing);
    if (result >= 0) result = reader->ReadInt16(&header.encoding);
    if (result >= 0) result = reader->ReadInt32(&header.dataOffset);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
