#include "Media/Y4m/CY4mFrame.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Media/Y4m/CY4mParameter.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

CY4mFrame::CY4mFrame(int32_t length) : length(length) {}

CY4mFrame::~CY4mFrame() {
    ReleaseReference(buffer);
}

CByteArray* CY4mFrame::GetBuffer() const {
    return AddReference(buffer);
}

int CY4mFrame::SetBuffer(CByteArray* value) {
    AddReference(value);
    ReleaseReference(buffer);
    buffer = value;
    return 0;
}

int CY4mFrame::Read(CBinaryReader* reader) {
    unsigned char magic[5];
    int result = reader->ReadBytes(magic, 5);
    if (result < 0) return result;
    if (memcmp(magic, "FRAME", 5) != 0) return RESULT_UNEXPECTED;
    uint8_t separator = 0;
    if ((result = reader->ReadByte(&separator)) < 0) return result;
    while (separator == ' ') {
        uint8_t tag = 0;
        if ((result = reader->ReadByte(&tag)) < 0) return result;
        // A space before the line feed ends the line, not the picture's first bytes.
        if (CY4mParameter::IsSeparator(tag)) {
            separator = tag;
            continue;
        }
        if ((result = CY4mParameter::Skip(reader)) < 0) return result;
        separator = static_cast<uint8_t>(result);
    }
    if (separator != '\n') return RESULT_UNEXPECTED;
    const int64_t at = reader->GetPosition();
    if (at < 0) return static_cast<int>(at);
    position = at;
    if (buffer != nullptr && (result = reader->ReadBytes(buffer)) < 0) return result;
    return 0;
}

int CY4mFrame::Write(CBinaryWriter* writer) {
    if (buffer == nullptr) return RESULT_NULL_POINTER;
    static constexpr unsigned char kLine[] = {'F', 'R', 'A', 'M', 'E', '\n'};
    int result = writer->WriteBytes(kLine, sizeof kLine);
    if (result >= 0) result = writer->WriteBytes(buffer);
    return result < 0 ? result : 0;
}

} // namespace Orvelle::Kiv
