#include "Media/Metadata/CC608Metadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Result.h"

namespace Orvelle::Kiv {

CC608Metadata::CC608Metadata(uint32_t typeId) : COrderedMetadataElement(typeId) {}

int CC608Metadata::SetValid(bool valid) {
    flags = static_cast<uint8_t>(valid ? flags | 0x80 : flags & 0x7F);
    return RESULT_OK;
}

int CC608Metadata::SetLine(int line) {
    if (line < 0 || line >= 32) return RESULT_ARGUMENT_OUT_OF_RANGE;
    flags = static_cast<uint8_t>((flags & 0xE0) | line);
    return RESULT_OK;
}

void CC608Metadata::GetData(uint8_t& first, uint8_t& second) const {
    first = data[0];
    second = data[1];
}

int CC608Metadata::SetData(uint8_t first, uint8_t second) {
    data[0] = first;
    data[1] = second;
    return RESULT_OK;
}

int CC608Metadata::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t* fields[3] = {&flags, &data[0], &data[1]};
    for (uint8_t* field : fields) {
        const int result = reader->ReadByte(field);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CC608Metadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const uint8_t body[3] = {flags, data[0], data[1]};
    const int result = writer->WriteBytes(body, 3);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
