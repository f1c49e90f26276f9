#include "Media/Metadata/CC608Metadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Media/Metadata/CMetadataDeformatter.h"
#include "ObjectReferences.h"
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

int CC608Metadata::AddDeformatterActions(CMetadataDeformatter* deformatter) {
    if (deformatter == nullptr) return RESULT_ARGUMENT_NULL;
    const uint32_t c608 = FourCharCode("c608");
    const uint32_t c618 = FourCharCode("c618");
    const uint32_t c628 = FourCharCode("c628");
    // Source, then its targets in order (0 ends a row).
    static const uint32_t gxfUserData = 0x73522107;
    const uint32_t rows[][4] = {
        {FourCharCode("gxfa"), c618, c628, 0},
        {FourCharCode("lxfa"), c618, c628, 0},
        {FourCharCode("mov6"), c608, c618, c628},
        {FourCharCode("mxfa"), c618, c628, 0},
        {FourCharCode("difc"), c608, c618, c628},
        {FourCharCode("divi"), c618, c628, 0},
        {gxfUserData, c618, c628, 0},
        {FourCharCode("sc20"), c618, c628, 0},
    };
    for (const auto& row : rows) {
        for (int k = 1; k < 4 && row[k] != 0; ++k) {
            const int result = deformatter->AddAction(row[k], row[0]);
            if (result < 0) return result;
        }
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
