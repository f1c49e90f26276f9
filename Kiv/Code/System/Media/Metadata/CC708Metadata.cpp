#include "Media/Metadata/CC708Metadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CList.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CMetadataDeformatter.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>

namespace Orvelle::Kiv {

CC708Metadata::CC708Metadata()
    : COrderedMetadataElement(FourCharCode("c708")), captions(new CList<CC708Caption>()) {}

CC708Metadata::~CC708Metadata() {
    captions->Release();
}

int CC708Metadata::AddCaption(CC708Caption* caption) {
    if (caption == nullptr) return RESULT_ARGUMENT_NULL;
    if (captions->GetCount() >= MaxCaptions) return RESULT_ARRAY_FULL;
    const int result = captions->Add(caption);
    if (result < 0) return result;
    header = static_cast<uint8_t>(0xC0 | captions->GetCount());
    return RESULT_OK;
}

void CC708Metadata::ClearCaptions() {
    captions->Clear();
}

int CC708Metadata::GetCaptionCount() const {
    return captions->GetCount();
}

CC708Caption* CC708Metadata::GetCaption(int index) const {
    return captions->Get(index);
}

int CC708Metadata::GetCaptionCount(double rate) {
    auto near = [rate](double value) { return std::fabs(rate - value) < 0.01; };
    if (near(23.976) || rate == 24.0) return 25;
    if (rate == 25.0) return 24;
    if (near(29.97) || rate == 30.0) return 20;
    if (rate == 50.0) return 12;
    if (near(59.94) || rate == 60.0) return 10;
    return 0;
}

int CC708Metadata::PadToFrameRate(double frameRate) {
    const int wanted = GetCaptionCount(frameRate);
    while (captions->GetCount() < wanted) {
        RObject<CC708Caption> padding = CC708Caption::CreateNull(2);
        const int result = AddCaption(padding.ObjectPointer());
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CC708Metadata::GetLength() {
    return 2 + 3 * captions->GetCount();
}

int CC708Metadata::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadByte(&header);
    if (result < 0) return result;
    uint8_t emData = 0;
    result = reader->ReadByte(&emData);
    if (result < 0) return result;
    captions->Clear();
    for (int k = 0; k < (header & 0x1F); ++k) {
        RObject<CC708Caption> caption = new CC708Caption();
        result = caption->Read(reader);
        if (result < 0) return result;
        captions->Add(caption.ObjectPointer());
    }
    return RESULT_OK;
}

int CC708Metadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    header = static_cast<uint8_t>((header & 0x5F) | 0x80);
    int result = writer->WriteByte(header);
    if (result < 0) return result;
    result = writer->WriteByte(0xFF);
    if (result < 0) return result;
    for (int k = 0; k < captions->GetCount(); ++k) {
        RObject<CC708Caption> caption = captions->Get(k);
        result = caption->Write(writer);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

namespace {

// Whether the list holds a triplet that is not a valid CEA-608 pair.
bool HasOthers(const CList<CC708Caption>* list) {
    bool found = false;
    list->ForEach([&](const CC708Caption* caption) {
        if (caption != nullptr && !caption->IsValid608()) found = true;
    });
    return found;
}

// Appends the list's valid CEA-608 pairs (pairs) or its other triplets, in
// order, while the merged list has room.
void AddPart(const CList<CC708Caption>* list, bool pairs, CList<CC708Caption>* merged, int room) {
    list->ForEach([&](CC708Caption* caption) {
        if (caption == nullptr || caption->IsValid608() != pairs || merged->GetCount() >= room) return;
        merged->Add(caption);
    });
}

} // namespace

int CC708Metadata::Merge(CMetadataElement* other) {
    if (other == nullptr || other->GetType() != FourCharCode("c708")) return RESULT_TYPE_MISMATCH;
    auto* block = dynamic_cast<CC708Metadata*>(other);
    if (block == nullptr) return RESULT_TYPE_MISMATCH;
    // The pairs of both blocks, then their other triplets; the pairs of a
    // block without other triplets give way to a block that has some.
    // Both lists keep their triplets while the merged list is made.
    const CList<CC708Caption>* incoming = block != this ? block->captions : nullptr;
    const bool ownOthers = HasOthers(captions);
    const bool newOthers = incoming != nullptr && HasOthers(incoming);
    // The count field holds 31 triplets: what does not fit stays out of the
    // block rather than corrupting its header.
    auto* merged = new CList<CC708Caption>();
    if (!(!ownOthers && newOthers)) AddPart(captions, true, merged, MaxCaptions);
    if (incoming != nullptr && !(ownOthers && !newOthers)) AddPart(incoming, true, merged, MaxCaptions);
    AddPart(captions, false, merged, MaxCaptions);
    if (incoming != nullptr) AddPart(incoming, false, merged, MaxCaptions);
    captions->Release();
    captions = merged;
    header = static_cast<uint8_t>((header & 0xE0) | (captions->GetCount() & 0x1F));
    return RESULT_OK;
}

int CC708Metadata::AddDeformatterActions(CMetadataDeformatter* deformatter) {
    if (deformatter == nullptr) return RESULT_ARGUMENT_NULL;
    static const uint32_t sources[] = {FourCharCode("gxfa"), FourCharCode("lxfa"), FourCharCode("movc"),
                                       FourCharCode("mxfa"), FourCharCode("a53c"), FourCharCode("dvd ")};
    for (uint32_t source : sources) {
        const int result = deformatter->AddAction(FourCharCode("c708"), source);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
