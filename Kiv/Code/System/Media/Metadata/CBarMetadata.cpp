#include "Media/Metadata/CBarMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint16_t Markers = 0xC000;

int ReadPair(CBinaryReader* reader, uint16_t& first, uint16_t& second) {
    int result = reader->ReadInt16(&first);
    if (result >= 0) result = reader->ReadInt16(&second);
    return result < 0 ? result : RESULT_OK;
}

int WritePair(CBinaryWriter* writer, uint16_t& first, uint16_t& second) {
    first |= Markers;
    second |= Markers;
    int result = writer->WriteInt16(first);
    if (result >= 0) result = writer->WriteInt16(second);
    return result < 0 ? result : RESULT_OK;
}

} // namespace

CBarMetadata::CBarMetadata() : COrderedMetadataElement(FourCharCode("bar ")) {}

void CBarMetadata::GetBars(uint16_t& topLine, uint16_t& bottomLine, uint16_t& leftPixel,
                           uint16_t& rightPixel) const {
    topLine = top;
    bottomLine = bottom;
    leftPixel = left;
    rightPixel = right;
}

void CBarMetadata::SetBars(uint8_t value, uint16_t topLine, uint16_t bottomLine, uint16_t leftPixel,
                           uint16_t rightPixel) {
    flags = value;
    top = topLine;
    bottom = bottomLine;
    left = leftPixel;
    right = rightPixel;
}

int CBarMetadata::GetLength() {
    if (!HasTopBottom() && !HasLeftRight()) return 5;
    return 1 + (HasTopBottom() ? 4 : 0) + (HasLeftRight() ? 4 : 0);
}

int CBarMetadata::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadByte(&flags);
    if (result < 0) return result;
    if (HasTopBottom()) {
        result = ReadPair(reader, top, bottom);
        if (result < 0) return result;
    }
    if (HasLeftRight()) {
        result = ReadPair(reader, left, right);
        if (result < 0) return result;
    }
    if (!HasTopBottom() && !HasLeftRight()) {
        uint16_t unused[2];
        return ReadPair(reader, unused[0], unused[1]);
    }
    return RESULT_OK;
}

int CBarMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(flags);
    if (result < 0) return result;
    if (HasTopBottom()) {
        result = WritePair(writer, top, bottom);
        if (result < 0) return result;
    }
    if (HasLeftRight()) {
        result = WritePair(writer, left, right);
        if (result < 0) return result;
    }
    if (!HasTopBottom() && !HasLeftRight()) {
        result = writer->WriteInt32(0);
        return result < 0 ? result : RESULT_OK;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
