#include "Media/Metadata/CC708Caption.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Result.h"

namespace Orvelle::Kiv {

CC708Caption::CC708Caption() : CObject(0) {}

CC708Caption::CC708Caption(const CC608Metadata* pair) : CObject(0) {
    if (pair == nullptr) return;
    SetCaptionType(pair->GetType() == FourCharCode("c618") ? 0 : 1);
    SetValid(pair->IsValid());
    pair->GetData(data[0], data[1]);
}

CC708Caption* CC708Caption::CreateNull(int type) {
    CC708Caption* caption = new CC708Caption();
    if (type == 0 || type == 1) {
        caption->marker = static_cast<uint8_t>(0xFC | type);
    } else {
        caption->marker = static_cast<uint8_t>(0xF8 | (type & 3));
        caption->data[0] = 0;
        caption->data[1] = 0;
    }
    return caption;
}

void CC708Caption::SetCaptionType(int type) {
    marker = static_cast<uint8_t>((marker & ~0x03) | (type & 0x03));
}

void CC708Caption::SetValid(bool valid) {
    marker = static_cast<uint8_t>(valid ? marker | 0x04 : marker & ~0x04);
}

void CC708Caption::GetData(uint8_t& first, uint8_t& second) const {
    first = data[0];
    second = data[1];
}

void CC708Caption::SetData(uint8_t first, uint8_t second) {
    data[0] = first;
    data[1] = second;
}

int CC708Caption::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    // One read of the three bytes; a triplet cut short leaves the fields as they were.
    uint8_t bytes[3];
    const int result = reader->ReadBytes(bytes, 3);
    if (result < 0) return result;
    marker = bytes[0];
    data[0] = bytes[1];
    data[1] = bytes[2];
    return RESULT_OK;
}

int CC708Caption::Write(CBinaryWriter* writer) const {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const uint8_t bytes[3] = {marker, data[0], data[1]};
    const int result = writer->WriteBytes(bytes, 3);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
