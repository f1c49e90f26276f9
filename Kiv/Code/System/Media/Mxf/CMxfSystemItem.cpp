#include "Media/Mxf/CMxfSystemItem.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfEssence.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

#include <cmath>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint8_t kLabelPresent = 0x40;
constexpr uint8_t kUserDatePresent = 0x10;
constexpr unsigned char kTimeCodeStamp = 0x81;

// Frames per second of the rate codes 1 to 12.
constexpr int kRates[12] = {24, 25, 30, 48, 50, 60, 72, 75, 90, 96, 100, 120};

int Ceiling(MxfRational rate) {
    if (rate.denominator == 0) return 0;
    return static_cast<int>(std::ceil(static_cast<double>(rate.numerator) / rate.denominator));
}

// Four bytes: frames (bit 6 drop frame), seconds (bit 7 the odd-frame flag of
// rates of 40 and more), minutes, hours, all in BCD.
void EncodeTimeCode(const CTimeCode& code, unsigned char* bytes) {
    int frames = code.GetFrames();
    bool odd = false;
    if (code.GetModulus() >= 40) {
        odd = (frames & 1) != 0;
        frames >>= 1;
    }
    bytes[0] = static_cast<unsigned char>(CTimeCode::BinaryToDecimal(static_cast<unsigned char>(frames)) |
                                          (code.IsDropFrame() ? 0x40 : 0));
    bytes[1] = static_cast<unsigned char>(CTimeCode::BinaryToDecimal(code.GetSeconds()) | (odd ? 0x80 : 0));
    bytes[2] = CTimeCode::BinaryToDecimal(code.GetMinutes());
    bytes[3] = CTimeCode::BinaryToDecimal(code.GetHours());
}

void DecodeTimeCode(MxfRational rate, const unsigned char* bytes, CTimeCode& out) {
    const bool dropFrame = (bytes[0] & 0x40) != 0;
    CTimeCode code(rate.numerator, rate.denominator, Ceiling(rate), dropFrame);
    int frames = CTimeCode::DecimalToBinary(bytes[0] & 0x3F);
    if (code.GetModulus() >= 40) frames = frames * 2 + ((bytes[1] & 0x80) != 0 ? 1 : 0);
    CTimeCode::TimeCodeTime time{};
    time.hours = CTimeCode::DecimalToBinary(bytes[3] & 0x3F);
    time.minutes = CTimeCode::DecimalToBinary(bytes[2] & 0x7F);
    time.seconds = CTimeCode::DecimalToBinary(bytes[1] & 0x7F);
    time.frames = static_cast<uint8_t>(frames);
    code.FromTime(&time);
    out = code;
}

MxfUL WithLastByte(const MxfUL& label, unsigned char last) {
    MxfUL key = label;
    key.SetByte(16, last);
    return key;
}

} // namespace

// ---- system metadata pack

CMxfSdtiSystemMetadataElement::CMxfSdtiSystemMetadataElement()
    : CMxfGroup(0, WithLastByte(MXF_SDTI_CP_SYSTEM_METADATA_ELEMENT, 0)) {}

int CMxfSdtiSystemMetadataElement::ReadValue(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (reader->GetLength() - reader->GetPosition() < kValueLength) return RESULT_END_OF_STREAM;
    int result = reader->ReadByte(&bitmap);
    if (result >= 0) result = reader->ReadByte(&rate);
    if (result >= 0) result = reader->ReadByte(&contentType);
    if (result >= 0) result = reader->ReadInt16(&channelHandle);
    if (result >= 0) result = reader->ReadInt16(&continuityCount);
    if (result >= 0) result = label.Read(reader);
    if (result >= 0) result = reader->ReadBytes(creation, 17);
    if (result >= 0) result = reader->ReadBytes(user, 17);
    return result < 0 ? result : RESULT_OK;
}

int CMxfSdtiSystemMetadataElement::WriteValue(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(bitmap);
    if (result >= 0) result = writer->WriteByte(rate);
    if (result >= 0) result = writer->WriteByte(contentType);
    if (result >= 0) result = writer->WriteInt16(channelHandle);
    if (result >= 0) result = writer->WriteInt16(continuityCount);
    if (result >= 0) result = label.Write(writer);
    if (result >= 0) result = writer->WriteBytes(creation, 17);
    if (result >= 0) result = writer->WriteBytes(user, 17);
    return result < 0 ? result : RESULT_OK;
}

void CMxfSdtiSystemMetadataElement::SetEssenceContainer(const MxfUL& value) {
    bitmap |= kLabelPresent;
    label = value;
}

MxfRational CMxfSdtiSystemMetadataElement::GetPackageRate() const {
    const int code = (rate >> 1) & 0x1F;
    if (code < 1 || code > 12) return MxfRational(0, 1);
    if ((rate & 1) != 0) return MxfRational(kRates[code - 1] * 1000, 1001);
    return MxfRational(kRates[code - 1], 1);
}

int CMxfSdtiSystemMetadataElement::SetPackageRate(MxfRational value) {
    const int fps = Ceiling(value);
    for (int code = 1; code <= 12; ++code) {
        if (kRates[code - 1] != fps) continue;
        rate = static_cast<uint8_t>(code * 2 + (value.denominator == 1001 ? 1 : 0));
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfSdtiSystemMetadataElement::GetUserDate(CTimeCode& out) const {
    if ((bitmap & kUserDatePresent) == 0 || user[0] != kTimeCodeStamp) return 1;
    DecodeTimeCode(GetPackageRate(), user + 1, out);
    return RESULT_OK;
}

void CMxfSdtiSystemMetadataElement::SetUserDate(const CTimeCode& value) {
    bitmap |= kUserDatePresent;
    user[0] = kTimeCodeStamp;
    EncodeTimeCode(value, user + 1);
}

// ---- package metadata set

CMxfSdtiPackageMetadataElement::CMxfSdtiPackageMetadataElement()
    : CMxfGroup(0, WithLastByte(MXF_SDTI_CP_PACKAGE_METADATA_ELEMENT, 0)) {}

int CMxfSdtiPackageMetadataElement::ReadValue(CBinaryReader*) {
    return RESULT_OK;
}

int CMxfSdtiPackageMetadataElement::WriteValue(CBinaryWriter*) {
    return RESULT_OK;
}

// ---- system scheme 1

CMxfSystemScheme1Element::CMxfSystemScheme1Element(const MxfUL& key) : CMxfMetadataSet(0, key) {}

CMxfMetadataItem* CMxfSystemScheme1Element::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case 0x0101:
    case kTrackNumberTag:
        return new CMxfUInt32Item(tag);
    case kTimeCodeArrayTag:
        return new CMxfTimecodeArrayItem(tag);
    case kSampleRateTag:
        return new CMxfRationalItem(tag);
    default:
        return CMxfMetadataSet::CreateItem(tag, length);
    }
}

CMxfTimecodeArrayItem* CMxfSystemScheme1Element::TimeCodes() {
    CMxfMetadataItem* item = GetItem(kTimeCodeArrayTag);
    if (item != nullptr) {
        if (item->GetType() == CMxfTimecodeArrayItem::kType) return static_cast<CMxfTimecodeArrayItem*>(item);
        item->Release();
        return nullptr;
    }
    auto* array = new CMxfTimecodeArrayItem(kTimeCodeArrayTag);
    if (AddItem(array) < 0) {
        array->Release();
        return nullptr;
    }
    return array;
}

int CMxfSystemScheme1Element::GetTimeCodeCount() {
    RObject<CMxfTimecodeArrayItem> array(TimeCodes());
    return array != nullptr ? array->GetCount() : 0;
}

int CMxfSystemScheme1Element::GetTimeCode(int index, MxfTimecode& value) {
    RObject<CMxfTimecodeArrayItem> array(TimeCodes());
    if (array == nullptr) return RESULT_TYPE_MISMATCH;
    return array->Get(index, value);
}

int CMxfSystemScheme1Element::GetTimeCode(CTimeCode& out) {
    MxfRational rate(30000, 1001);
    const int result = GetSampleRate(rate);
    if (result < 0) return result;
    if (GetTimeCodeCount() < 1) return 1;
    MxfTimecode first;
    const int got = GetTimeCode(0, first);
    if (got < 0) return got;
    DecodeTimeCode(rate, first.bytes, out);
    return RESULT_OK;
}

// ---- the item

CMxfSdtiSystemItem::CMxfSdtiSystemItem()
    : system(new CMxfSdtiSystemMetadataElement()), package(new CMxfSdtiPackageMetadataElement()) {}

CMxfSdtiSystemItem::~CMxfSdtiSystemItem() {
    system->Release();
    package->Release();
}

int CMxfSdtiSystemItem::SetEssenceContainer(const MxfUL& label) {
    system->SetEssenceContainer(label);
    return RESULT_OK;
}

MxfRational CMxfSdtiSystemItem::GetPackageRate() {
    return system->GetPackageRate();
}

int CMxfSdtiSystemItem::SetPackageRate(MxfRational rate) {
    return system->SetPackageRate(rate);
}

int CMxfSdtiSystemItem::GetTimeCode(CTimeCode& out) {
    return system->GetTimeCode(out);
}

int CMxfSdtiSystemItem::SetTimeCode(const CTimeCode& value) {
    system->SetUserDate(value);
    return RESULT_OK;
}

int64_t CMxfSdtiSystemItem::GetSize(uint32_t kag) {
    return MxfAlignedSize(system->GetSize() + package->GetSize(), kag);
}

int CMxfSdtiSystemItem::Read(CStream* stream, CMxfEssenceContainer*) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUL key;
    int result = key.Read(stream);
    if (result < 0) return result;
    if (MXF_ANY_FILL.Matches(key)) {
        RObject<CMxfFill> fill(new CMxfFill(key));
        result = fill->Read(stream);
        if (result < 0) return result;
        result = key.Read(stream);
        if (result < 0) return result;
    }
    if (!MXF_SDTI_CP_SYSTEM_METADATA_ELEMENT.Matches(key)) return RESULT_ERROR;
    result = system->Read(stream);
    if (result < 0) return result;
    result = key.Read(stream);
    if (result < 0) return result;
    if (!MXF_SDTI_CP_PACKAGE_METADATA_ELEMENT.Matches(key)) return RESULT_ERROR;
    return package->Read(stream);
}

int CMxfSdtiSystemItem::Write(CStream* stream, CMxfPartition* partition) {
    if (stream == nullptr || partition == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfEssenceContainer> container(partition->GetEssenceContainer());
    if (container == nullptr) return RESULT_NULL_POINTER;
    system->SetContinuityCount(continuity++);
    int result = container->WriteObject(stream, system);
    if (result < 0) return result;
    result = container->WriteObject(stream, package);
    if (result < 0) return result;
    const int64_t fill = GetSize(partition->GetKeyAlignmentGrid()) - system->GetSize() - package->GetSize();
    result = container->WriteFill(stream, fill);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
