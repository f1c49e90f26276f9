#include "Media/Mxf/CMxfJpeg2000PictureSubDescriptor.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

#define MXF_JPEG2000_LABEL(Name, n)                                                                          \
    constexpr MxfUL Name(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x0a, 0x04, 0x01, 0x06, 0x03, n, 0x00,    \
                         0x00, 0x00);
MXF_JPEG2000_LABEL(MXF_JPEG2000_RSIZ_ID, 0x01)
MXF_JPEG2000_LABEL(MXF_JPEG2000_XSIZ_ID, 0x02)
MXF_JPEG2000_LABEL(MXF_JPEG2000_YSIZ_ID, 0x03)
MXF_JPEG2000_LABEL(MXF_JPEG2000_XOSIZ_ID, 0x04)
MXF_JPEG2000_LABEL(MXF_JPEG2000_YOSIZ_ID, 0x05)
MXF_JPEG2000_LABEL(MXF_JPEG2000_XTSIZ_ID, 0x06)
MXF_JPEG2000_LABEL(MXF_JPEG2000_YTSIZ_ID, 0x07)
MXF_JPEG2000_LABEL(MXF_JPEG2000_XTOSIZ_ID, 0x08)
MXF_JPEG2000_LABEL(MXF_JPEG2000_YTOSIZ_ID, 0x09)
MXF_JPEG2000_LABEL(MXF_JPEG2000_CSIZ_ID, 0x0a)
MXF_JPEG2000_LABEL(MXF_JPEG2000_CSIZ_ARRAY_ID, 0x0b)
MXF_JPEG2000_LABEL(MXF_JPEG2000_CODING_STYLE_DEFAULT_ID, 0x0c)
#undef MXF_JPEG2000_LABEL

namespace {

int Done(int result) {
    return result < 0 ? result : RESULT_OK;
}

// The labels in the order they are registered, defaulted and matched; the
// two 16-bit items and the array are told apart by label.
const MxfUL* const kJpeg2000Labels[] = {
    &MXF_JPEG2000_RSIZ_ID,  &MXF_JPEG2000_XSIZ_ID,       &MXF_JPEG2000_YSIZ_ID,
    &MXF_JPEG2000_XOSIZ_ID, &MXF_JPEG2000_YOSIZ_ID,      &MXF_JPEG2000_XTSIZ_ID,
    &MXF_JPEG2000_YTSIZ_ID, &MXF_JPEG2000_XTOSIZ_ID,     &MXF_JPEG2000_YTOSIZ_ID,
    &MXF_JPEG2000_CSIZ_ID,  &MXF_JPEG2000_CSIZ_ARRAY_ID, &MXF_JPEG2000_CODING_STYLE_DEFAULT_ID,
};

} // namespace

int CMxfJpeg2000ComponentSizingArrayItem::Read(CBinaryReader* reader, uint16_t length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t count = 0;
    uint32_t size = 0;
    int result = reader->ReadInt32(&count);
    if (result >= 0) result = reader->ReadInt32(&size);
    if (result < 0) return result;
    // The entries end where the item's local length says, whatever the count claims.
    const int32_t room = length >= 8 ? (length - 8) / 3 : 0;
    if (count > room) {
        Console::SystemLog(
            2, "CMxfJpeg2000ComponentSizingArrayItem::Read: element count is %d should be %d\n", count, room);
        count = room;
    }
    for (int32_t i = 0; i < count; ++i) {
        unsigned char bytes[3];
        result = reader->ReadBytes(bytes, 3);
        if (result < 0) return result;
        entries.push_back({bytes[0], bytes[1], bytes[2]});
    }
    const int consumed = 8 + 3 * (count > 0 ? count : 0);
    if (length > consumed) return Done(reader->Skip(length - consumed));
    return RESULT_OK;
}

int CMxfJpeg2000ComponentSizingArrayItem::Write(CBinaryWriter* writer) {
    int result = CMxfMetadataItem::Write(writer);
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(entries.size()));
    if (result >= 0) result = writer->WriteInt32(3);
    for (size_t i = 0; i < entries.size() && result >= 0; ++i) {
        const unsigned char bytes[3] = {entries[i].Ssiz, entries[i].XRsiz, entries[i].YRsiz};
        result = writer->WriteBytes(bytes, 3);
    }
    return Done(result);
}

CMxfJpeg2000PictureSubDescriptor::CMxfJpeg2000PictureSubDescriptor()
    : CMxfSubDescriptor(kType, MXF_JPEG2000_PICTURE_SUBDESCRIPTOR) {}

int CMxfJpeg2000PictureSubDescriptor::AddLocalTags(CMxfPrimer* newPrimer) {
    int result = CMxfSubDescriptor::AddLocalTags(newPrimer);
    if (result >= 0 && newPrimer == nullptr) result = RESULT_ARGUMENT_NULL;
    for (const MxfUL* label : kJpeg2000Labels) {
        if (result < 0) return result;
        result = newPrimer->Add(*label);
    }
    return result;
}

int CMxfJpeg2000PictureSubDescriptor::Initialize() {
    int result = CMxfSubDescriptor::Initialize();
    if (result >= 0) result = SetRsiz(0);
    if (result >= 0) result = SetXsiz(0);
    if (result >= 0) result = SetYsiz(0);
    if (result >= 0) result = SetXOsiz(0);
    if (result >= 0) result = SetYOsiz(0);
    if (result >= 0) result = SetXTsiz(0);
    if (result >= 0) result = SetYTsiz(0);
    if (result >= 0) result = SetXTOsiz(0);
    if (result >= 0) result = SetYTOsiz(0);
    if (result >= 0) result = SetCsiz(0);
    if (result >= 0) {
        uint16_t tag = 0;
        result = MxfFindDynamicTagForSetting(primer, MXF_JPEG2000_CSIZ_ARRAY_ID, tag);
        if (result >= 0) result = MxfAppendItem<CMxfJpeg2000ComponentSizingArrayItem>(this, tag);
    }
    return result;
}

CMxfMetadataItem* CMxfJpeg2000PictureSubDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    const MxfUL label = MxfLabelOfTag(primer, tag);
    for (const MxfUL* known : kJpeg2000Labels) {
        if (!known->Matches(label)) continue;
        if (known == &MXF_JPEG2000_RSIZ_ID || known == &MXF_JPEG2000_CSIZ_ID) return new CMxfUInt16Item(tag);
        if (known == &MXF_JPEG2000_CSIZ_ARRAY_ID) return new CMxfJpeg2000ComponentSizingArrayItem(tag);
        if (known == &MXF_JPEG2000_CODING_STYLE_DEFAULT_ID) return new CMxfDarkMetadataItem(tag);
        return new CMxfUInt32Item(tag);
    }
    return CMxfSubDescriptor::CreateItem(tag, length);
}

#define MXF_JPEG2000_ACCESSORS(Name, T, Label, Kind)                                                         \
    MXF_DYNAMIC_GETTER(CMxfJpeg2000PictureSubDescriptor, Get##Name, T, Label, Get##Kind##ItemValue)          \
    MXF_DYNAMIC_SETTER(CMxfJpeg2000PictureSubDescriptor, Set##Name, T, Label, Set##Kind##ItemValue)
MXF_JPEG2000_ACCESSORS(Rsiz, unsigned short, MXF_JPEG2000_RSIZ_ID, UInt16)
MXF_JPEG2000_ACCESSORS(Xsiz, unsigned int, MXF_JPEG2000_XSIZ_ID, UInt32)
MXF_JPEG2000_ACCESSORS(Ysiz, unsigned int, MXF_JPEG2000_YSIZ_ID, UInt32)
MXF_JPEG2000_ACCESSORS(XOsiz, unsigned int, MXF_JPEG2000_XOSIZ_ID, UInt32)
MXF_JPEG2000_ACCESSORS(YOsiz, unsigned int, MXF_JPEG2000_YOSIZ_ID, UInt32)
MXF_JPEG2000_ACCESSORS(XTsiz, unsigned int, MXF_JPEG2000_XTSIZ_ID, UInt32)
MXF_JPEG2000_ACCESSORS(YTsiz, unsigned int, MXF_JPEG2000_YTSIZ_ID, UInt32)
MXF_JPEG2000_ACCESSORS(XTOsiz, unsigned int, MXF_JPEG2000_XTOSIZ_ID, UInt32)
MXF_JPEG2000_ACCESSORS(YTOsiz, unsigned int, MXF_JPEG2000_YTOSIZ_ID, UInt32)
MXF_JPEG2000_ACCESSORS(Csiz, unsigned short, MXF_JPEG2000_CSIZ_ID, UInt16)
#undef MXF_JPEG2000_ACCESSORS

int CMxfJpeg2000PictureSubDescriptor::FindComponents(CMxfJpeg2000ComponentSizingArrayItem*& array) {
    uint16_t tag = 0;
    int result = MxfFindDynamicTagForSetting(primer, MXF_JPEG2000_CSIZ_ARRAY_ID, tag);
    if (result < 0) return result;
    RObject<CMxfMetadataItem> item(GetItem(tag));
    if (item == nullptr) {
        result = MxfAppendItem<CMxfJpeg2000ComponentSizingArrayItem>(this, tag);
        if (result < 0) return result;
        item = GetItem(tag);
    }
    if (item == nullptr || item->GetType() != CMxfJpeg2000ComponentSizingArrayItem::kType)
        return RESULT_TYPE_MISMATCH;
    // The set keeps the item alive; the caller borrows it.
    array = static_cast<CMxfJpeg2000ComponentSizingArrayItem*>(item.ObjectPointer());
    return RESULT_OK;
}

int CMxfJpeg2000PictureSubDescriptor::GetComponent(int index, MxfJpeg2000ComponentSizingEntry& entry) {
    CMxfJpeg2000ComponentSizingArrayItem* array = nullptr;
    const int result = FindComponents(array);
    if (result < 0) return result;
    if (index < 0 || index >= array->GetCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    entry = array->Get(index);
    return RESULT_OK;
}

int CMxfJpeg2000PictureSubDescriptor::AddComponent(MxfJpeg2000ComponentSizingEntry entry) {
    CMxfJpeg2000ComponentSizingArrayItem* array = nullptr;
    const int result = FindComponents(array);
    if (result < 0) return result;
    array->Add(entry);
    return RESULT_OK;
}

int CMxfJpeg2000PictureSubDescriptor::GetCodingStyleDefault(CByteArray*& value) {
    value = nullptr;
    uint16_t tag = 0;
    const int found = MxfFindDynamicTag(primer, MXF_JPEG2000_CODING_STYLE_DEFAULT_ID, tag);
    if (found != RESULT_OK) return found;
    CByteArray* held = nullptr;
    const int result = GetDarkItemValue(tag, held);
    if (result == RESULT_OK && held == nullptr) return 1;
    // The set's getter already counted the caller's reference.
    if (result == RESULT_OK) value = held;
    return result;
}

int CMxfJpeg2000PictureSubDescriptor::SetCodingStyleDefault(CByteArray* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t tag = 0;
    const int result = MxfFindDynamicTagForSetting(primer, MXF_JPEG2000_CODING_STYLE_DEFAULT_ID, tag);
    return result < 0 ? result : SetDarkItemValue(tag, value);
}

bool CMxfJpeg2000PictureSubDescriptor::IsCodingStyleBody(const unsigned char* body, int length) {
    if (body == nullptr || length < 10) return false;
    const int levels = body[5];
    if (levels > 32) return false;
    return length == 10 + ((body[0] & 1) != 0 ? levels + 1 : 0);
}

namespace {

// One field from the sub-descriptor's getter to the marker's setter.
template <typename T>
int CopyField(CMxfJpeg2000PictureSubDescriptor* from, int (CMxfJpeg2000PictureSubDescriptor::*get)(T&),
              CJpeg2000SizeMarker* to, int (CJpeg2000SizeMarker::*set)(T)) {
    // A getter's 1 (no such item) leaves the value 0.
    T value = 0;
    const int result = (from->*get)(value);
    if (result < 0) return result;
    return (to->*set)(value);
}

} // namespace

int CMxfJpeg2000PictureSubDescriptor::GetProperties(CJpeg2000SizeMarker* marker) {
    if (marker == nullptr) return RESULT_ARGUMENT_NULL;
    using Self = CMxfJpeg2000PictureSubDescriptor;
    using Marker = CJpeg2000SizeMarker;
    int result = CopyField(this, &Self::GetRsiz, marker, &Marker::SetRsiz);
    if (result >= 0) result = CopyField(this, &Self::GetXsiz, marker, &Marker::SetXsiz);
    if (result >= 0) result = CopyField(this, &Self::GetYsiz, marker, &Marker::SetYsiz);
    if (result >= 0) result = CopyField(this, &Self::GetXOsiz, marker, &Marker::SetXOsiz);
    if (result >= 0) result = CopyField(this, &Self::GetYOsiz, marker, &Marker::SetYOsiz);
    if (result >= 0) result = CopyField(this, &Self::GetXTsiz, marker, &Marker::SetXTsiz);
    if (result >= 0) result = CopyField(this, &Self::GetYTsiz, marker, &Marker::SetYTsiz);
    if (result >= 0) result = CopyField(this, &Self::GetXTOsiz, marker, &Marker::SetXTOsiz);
    if (result >= 0) result = CopyField(this, &Self::GetYTOsiz, marker, &Marker::SetYTOsiz);
    if (result >= 0) result = CopyField(this, &Self::GetCsiz, marker, &Marker::SetCsiz);
    for (int i = 0; i < marker->GetCsiz() && result >= 0; i++) {
        MxfJpeg2000ComponentSizingEntry entry;
        result = GetComponent(i, entry);
        if (result < 0) break;
        CJpeg2000SizeMarker::_Component component;
        component.Ssiz = entry.Ssiz;
        component.XRsiz = entry.XRsiz;
        component.YRsiz = entry.YRsiz;
        result = marker->SetComponent(i, component);
    }
    return result;
}

} // namespace Orvelle::Kiv
