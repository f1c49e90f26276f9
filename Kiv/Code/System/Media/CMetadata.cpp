#include "Media/CMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CDictionary.h"
#include "CMemoryStream.h"
#include "CValue.h"
#include "Media/ByteReads.h"
#include "Media/CAtomParser.h"
#include "Media/CClosedCaptionAtom.h"
#include "Media/CMediaProperties.h"
#include "Media/CMediaSample.h"
#include "Media/CVancAtom.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CMetadataElement.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <atomic>
#include <climits>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t TypeMetadata = FourCharCode("mfrm");
constexpr uint32_t TagMeta = FourCharCode("meta");

std::atomic<CMetadata::SplitFunction> splitters[CMetadata::PayloadSplitterCount];

CValue<unsigned int>* NewKey(unsigned type) {
    return new CValue<unsigned int>(type);
}

// The monitor of a collection read while it is copied; a const source is
// still locked, as other threads may change it.
class CReadLock {
public:
    explicit CReadLock(const CMetadata* metadata) : object(const_cast<CMetadata*>(metadata)) {
        if (object != nullptr) object->Enter();
    }
    ~CReadLock() {
        if (object != nullptr) object->Exit();
    }
    CReadLock(const CReadLock&) = delete;
    CReadLock& operator=(const CReadLock&) = delete;

private:
    CMetadata* object;
};

} // namespace

CMetadata::CMetadata(const CMetadata* source) : CMetadata(TypeMetadata, source) {}

CMetadata::CMetadata(unsigned typeId, const CMetadata* source)
    : CPoolObject(typeId), IProperties(source), elements(new Elements()) {
    if (source == nullptr) return;
    CReadLock lock(source);
    duration = source->duration;
    for (int i = 0; i < source->elements->GetCount(); ++i) {
        CValue<unsigned int>* key = nullptr;
        CMetadataElement* element = nullptr;
        if (source->elements->GetKeyAndValue(i, &key, &element) < 0) continue;
        elements->AddItem(key, element);
        ReleaseReference(key);
        ReleaseReference(element);
    }
}

CMetadata::~CMetadata() {
    elements->Release();
}

CMetadata* CMetadata::NewEmptyCopy() const {
    CMetadata* copy = new CMetadata(TypeMetadata, nullptr);
    copy->SetProperties(this);
    copy->duration = duration;
    return copy;
}

int CMetadata::SetElement(CValue<unsigned int>* key, CMetadataElement* element) {
    return elements->SetItem(key, element);
}

int CMetadata::AddElement(CMetadataElement* element) {
    if (element == nullptr) return RESULT_OK;
    RObject<CValue<unsigned int>> key = NewKey(element->GetType());
    RObject<CMetadataElement> held = elements->GetItem(key.ObjectPointer());
    if (held != nullptr) return held->Merge(element);
    return elements->AddItem(key.ObjectPointer(), element);
}

bool CMetadata::RemoveElement(CMetadataElement* element) {
    if (element == nullptr) return false;
    RObject<CValue<unsigned int>> key = NewKey(element->GetType());
    RObject<CMetadataElement> held = elements->GetItem(key.ObjectPointer());
    if (held == nullptr) return false;
    elements->RemoveItem(key.ObjectPointer());
    return true;
}

bool CMetadata::ContainsElement(unsigned type) const {
    RObject<CMetadataElement> held = GetElement(type);
    return held != nullptr;
}

CMetadataElement* CMetadata::GetElement(unsigned type) const {
    RObject<CValue<unsigned int>> key = NewKey(type);
    return elements->GetItem(key.ObjectPointer());
}

int CMetadata::GetElementCount() const {
    return elements->GetCount();
}

CMetadataElement* CMetadata::GetElementAt(int index) const {
    CValue<unsigned int>* key = nullptr;
    CMetadataElement* element = nullptr;
    if (elements->GetKeyAndValue(index, &key, &element) < 0) return nullptr;
    ReleaseReference(key);
    return element;
}

void CMetadata::ResetElements() {
    position = -1;
}

bool CMetadata::MoveNextElement() {
    if (position < elements->GetCount()) ++position;
    return position < elements->GetCount();
}

int CMetadata::GetCurrentElement(CMetadataElement*& out) {
    if (position < 0 || position >= elements->GetCount()) return RESULT_NULL_POINTER;
    CValue<unsigned int>* key = nullptr;
    CMetadataElement* element = nullptr;
    const int result = elements->GetKeyAndValue(position, &key, &element);
    if (result < 0) return result;
    ReleaseReference(key);
    out = element;
    return RESULT_OK;
}

CMetadataElement* CMetadata::GetCurrentElement() {
    CMetadataElement* element = nullptr;
    return GetCurrentElement(element) < 0 ? nullptr : element;
}

int CMetadata::Split(CMetadata*& first, CMetadata*& second) {
    CReadLock lock(this);
    RObject<CMetadata> decodeOrder = NewEmptyCopy();
    RObject<CMetadata> displayOrder = NewEmptyCopy();
    for (int i = 0; i < elements->GetCount(); ++i) {
        CValue<unsigned int>* rawKey = nullptr;
        CMetadataElement* rawElement = nullptr;
        int result = elements->GetKeyAndValue(i, &rawKey, &rawElement);
        if (result < 0) return result;
        RObject<CValue<unsigned int>> key = rawKey;
        RObject<CMetadataElement> element = rawElement;
        CMetadata* target = element != nullptr && element->IsDisplayOrder() ? displayOrder.ObjectPointer()
                                                                            : decodeOrder.ObjectPointer();
        if ((result = target->SetElement(key.ObjectPointer(), element.ObjectPointer())) < 0) return result;
    }
    first = decodeOrder.SafeAcquire();
    second = displayOrder.SafeAcquire();
    return RESULT_OK;
}

int CMetadata::Merge(CMetadata* other) {
    if (other == nullptr) return RESULT_OK;
    CReadLock lock(other);
    for (int i = 0; i < other->elements->GetCount(); ++i) {
        CValue<unsigned int>* rawKey = nullptr;
        CMetadataElement* rawElement = nullptr;
        int result = other->elements->GetKeyAndValue(i, &rawKey, &rawElement);
        if (result < 0) return result;
        RObject<CValue<unsigned int>> key = rawKey;
        RObject<CMetadataElement> element = rawElement;
        if ((result = SetElement(key.ObjectPointer(), element.ObjectPointer())) < 0) return result;
    }
    return RESULT_OK;
}

CMetadata* CMetadata::ExtractOrderedMetadata(bool displayOrder) {
    CReadLock lock(this);
    CMetadata* extracted = NewEmptyCopy();
    for (int i = 0; i < elements->GetCount(); ++i) {
        CValue<unsigned int>* rawKey = nullptr;
        CMetadataElement* rawElement = nullptr;
        if (elements->GetKeyAndValue(i, &rawKey, &rawElement) < 0) continue;
        RObject<CValue<unsigned int>> key = rawKey;
        RObject<CMetadataElement> element = rawElement;
        if (element != nullptr && element->IsDisplayOrder() == displayOrder)
            extracted->SetElement(key.ObjectPointer(), element.ObjectPointer());
    }
    return extracted;
}

int CMetadata::GetLength() {
    int64_t total = 0;
    for (int i = 0; i < elements->GetCount(); ++i) {
        CValue<unsigned int>* rawKey = nullptr;
        CMetadataElement* rawElement = nullptr;
        if (elements->GetKeyAndValue(i, &rawKey, &rawElement) < 0) continue;
        RObject<CValue<unsigned int>> key = rawKey;
        RObject<CMetadataElement> element = rawElement;
        if (element == nullptr) continue;
        const int length = element->GetLength();
        if (length < 0) return RESULT_FORMAT_ERROR;
        total += static_cast<int64_t>(length) + 8;
        // The byte form adds its own 8-byte header: keep room for it.
        if (total > INT_MAX - 8) return RESULT_OVERFLOW;
    }
    return static_cast<int>(total);
}

int CMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < elements->GetCount(); ++i) {
        CValue<unsigned int>* rawKey = nullptr;
        CMetadataElement* rawElement = nullptr;
        int result = elements->GetKeyAndValue(i, &rawKey, &rawElement);
        if (result < 0) return result;
        RObject<CValue<unsigned int>> key = rawKey;
        RObject<CMetadataElement> element = rawElement;
        if (element == nullptr) continue;
        const int length = element->GetLength();
        if (length < 0) return RESULT_FORMAT_ERROR;
        if ((result = writer->WriteFour(element->GetType())) < 0) return result;
        if ((result = writer->WriteInt32(static_cast<uint32_t>(length))) < 0) return result;
        const int64_t start = writer->GetPosition();
        if ((result = element->Write(writer)) < 0) return result;
        // A body that differs from its declared length would shift every later record.
        if (start >= 0 && writer->GetPosition() - start != length) return RESULT_FORMAT_ERROR;
    }
    return RESULT_OK;
}

int CMetadata::Read(CBinaryReader* reader, int length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    Elements* previous = elements;
    elements = new Elements();
    previous->Release();
    position = -1;
    int64_t left = length;
    while (left > 0) {
        uint32_t type = 0;
        int32_t size = 0;
        int result = reader->ReadFour(&type);
        if (result < 0) return result;
        if ((result = reader->ReadInt32(&size)) < 0) return result;
        if (size < 0) return RESULT_FORMAT_ERROR;
        CByteArray* rawBytes = nullptr;
        if ((result = ByteReads::ReadNewArray(reader, size, rawBytes)) < 0) return result;
        RObject<CByteArray> bytes = rawBytes;
        RObject<CMetadataElement> element = CMetadataElement::New(type);
        if ((result = element->Read(bytes.ObjectPointer())) < 0) return result;
        if ((result = AddElement(element.ObjectPointer())) < 0) return result;
        left -= static_cast<int64_t>(size) + 8;
    }
    return RESULT_OK;
}

CByteArray* CMetadata::ToByteArray() {
    const int length = GetLength();
    if (length < 0) return nullptr;
    RObject<CByteArray> bytes = new CByteArray(length + 8);
    RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
    RObject<CBinaryWriter> writer = new CBinaryWriter(stream.ObjectPointer(), CBinary::BigEndian);
    if (writer->WriteFour(TagMeta) < 0) return nullptr;
    if (writer->WriteInt32(static_cast<uint32_t>(length)) < 0) return nullptr;
    if (Write(writer.ObjectPointer()) < 0) return nullptr;
    // An element that wrote less than it declared would leave stale bytes.
    if (writer->GetPosition() != length + 8) return nullptr;
    return bytes.SafeAcquire();
}

CMetadata* CMetadata::FromByteArray(CByteArray* bytes) {
    if (bytes == nullptr) return nullptr;
    RObject<CMemoryStream> stream = new CMemoryStream(bytes);
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), CBinary::BigEndian);
    uint32_t tag = 0;
    int32_t length = 0;
    if (reader->ReadFour(&tag) < 0 || tag != TagMeta) return nullptr;
    if (reader->ReadInt32(&length) < 0) return nullptr;
    RObject<CMetadata> metadata = new CMetadata(TypeMetadata, nullptr);
    if (metadata->Read(reader.ObjectPointer(), length) < 0) return nullptr;
    return metadata.SafeAcquire();
}

namespace {

// The payload of the container's atom of that type; null when there is no
// such atom or it gives none.
CByteArray* AtomPayload(CAtomParser* parser, uint32_t type) {
    RObject<CAtom> atom = parser->GetAtomOfType(type);
    if (atom == nullptr) return nullptr;
    CByteArray* payload = nullptr;
    if (atom->CreateBufferAndWrite(payload) < 0) return nullptr;
    return payload;
}

// Adds the time codes of a 'time' atom; false when the step failed.
bool AddTimeCodes(CMetadata* metadata, CByteArray* payload) {
    for (uint32_t type : {FourCharCode("ltc "), FourCharCode("vtc1")}) {
        RObject<CTimeCodeMetadata> timeCode = new CTimeCodeMetadata(type);
        if (timeCode->ReadSmpte12M(payload) < 0) return false;
        timeCode->SetDisplayOrder(true);
        if (metadata->AddElement(timeCode.ObjectPointer()) < 0) return false;
    }
    return true;
}

bool AddCaptions(CMetadata* metadata, CByteArray* payload) {
    RObject<CClosedCaptionAtom> captions =
        new CClosedCaptionAtom(CBinary::LittleEndian, FourCharCode("cc  "));
    if (captions->Parse(payload) < 0) return false;
    uint8_t first = 0, second = 0;
    if (captions->IsField1Valid()) {
        RObject<CC608Metadata> field1 = new CC608Metadata(FourCharCode("c618"));
        captions->GetCC(first, second);
        field1->SetData(first, second);
        field1->SetDisplayOrder(true);
        if (metadata->AddElement(field1.ObjectPointer()) < 0) return false;
    }
    if (captions->IsField2Valid()) {
        RObject<CC608Metadata> field2 = new CC608Metadata(FourCharCode("c628"));
        captions->GetCC2(first, second);
        field2->SetData(first, second);
        field2->SetDisplayOrder(true);
        if (metadata->AddElement(field2.ObjectPointer()) < 0) return false;
    }
    return true;
}

bool AddAncillary(CMetadata* metadata, CByteArray* payload, CBinary::ByteOrder order) {
    RObject<CVancAtom> vanc = new CVancAtom(order, FourCharCode("vanc"));
    if (vanc->Parse(payload) < 0) return false;
    RObject<CAncillaryMetadata> ancillary = new CAncillaryMetadata();
    RObject<CList<CVancAtom::CSpace>> spaces = vanc->GetSpaces();
    for (int s = 0; s < spaces->GetCount(); ++s) {
        RObject<CVancAtom::CSpace> space = spaces->Get(s);
        CList<CByteArray>* rawPackets = nullptr;
        space->GetPackets(rawPackets);
        RObject<CList<CByteArray>> packets = rawPackets;
        for (int p = 0; p < packets->GetCount(); ++p) {
            RObject<CByteArray> packet = packets->Get(p);
            if (ancillary->AddAdfPacket(space->GetLine(), space->GetSpaceType(), packet.ObjectPointer()) < 0)
                return false;
        }
    }
    ancillary->SetDisplayOrder(true);
    return metadata->AddElement(ancillary.ObjectPointer()) >= 0;
}

} // namespace

CMetadata* CMetadata::FromAtom(CByteArray* atom) {
    RObject<CAtomParser> parser = new CAtomParser();
    if (parser->Parse(atom) < 0) return nullptr;
    RObject<CMetadata> metadata = new CMetadata(TypeMetadata, nullptr);
    // Each step needs the one before it to have succeeded.
    if (RObject<CAtom> time = parser->GetAtomOfType(FourCharCode("time")); time != nullptr) {
        RObject<CByteArray> payload = AtomPayload(parser.ObjectPointer(), FourCharCode("time"));
        if (payload == nullptr || !AddTimeCodes(metadata.ObjectPointer(), payload.ObjectPointer()))
            return metadata.SafeAcquire();
    }
    if (RObject<CAtom> cc = parser->GetAtomOfType(FourCharCode("cc  ")); cc != nullptr) {
        RObject<CByteArray> payload = AtomPayload(parser.ObjectPointer(), FourCharCode("cc  "));
        if (payload == nullptr || !AddCaptions(metadata.ObjectPointer(), payload.ObjectPointer()))
            return metadata.SafeAcquire();
    }
    if (RObject<CAtom> vanc = parser->GetAtomOfType(FourCharCode("vanc")); vanc != nullptr) {
        RObject<CByteArray> payload = AtomPayload(parser.ObjectPointer(), FourCharCode("vanc"));
        if (payload != nullptr)
            AddAncillary(metadata.ObjectPointer(), payload.ObjectPointer(), vanc->GetByteOrder());
    }
    return metadata.SafeAcquire();
}

CByteArray* CMetadata::ToAtom() {
    RObject<CAtomParser> parser = new CAtomParser();

    if (RObject<CMetadataElement> element = GetElement(FourCharCode("anc ")); element != nullptr) {
        auto* ancillary = dynamic_cast<CAncillaryMetadata*>(element.ObjectPointer());
        if (ancillary == nullptr) return nullptr;
        RObject<CVancAtom> vanc = new CVancAtom(CBinary::LittleEndian, FourCharCode("vanc"));
        ancillary->ResetPackets();
        while (ancillary->MoveNextPacket()) {
            int line = 0, code = 0;
            CByteArray* rawPacket = nullptr;
            if (ancillary->GetCurrentAdfPacket(line, code, rawPacket) < 0) return nullptr;
            RObject<CByteArray> packet = rawPacket;
            // The element keeps two bits of line type, so every code fits a space type.
            if (vanc->Add(packet.ObjectPointer(), static_cast<CVancAtom::SpaceType>(code & 3), line) < 0)
                return nullptr;
        }
        if (parser->AddAtom(vanc.ObjectPointer()) < 0) return nullptr;
    }

    RObject<CMetadataElement> timeElement = GetElement(FourCharCode("vtc1"));
    if (timeElement == nullptr) timeElement = GetElement(FourCharCode("ltc "));
    if (timeElement != nullptr) {
        auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(timeElement.ObjectPointer());
        if (timeCode == nullptr) return nullptr;
        CByteArray* rawCodeword = nullptr;
        if (timeCode->WriteSmpte12M(rawCodeword) < 0) return nullptr;
        RObject<CByteArray> codeword = rawCodeword;
        RObject<CDefaultAtom> time = new CDefaultAtom(CBinary::LittleEndian, FourCharCode("time"));
        time->Parse(codeword.ObjectPointer());
        if (parser->AddAtom(time.ObjectPointer()) < 0) return nullptr;
    }

    RObject<CMetadataElement> field1 = GetElement(FourCharCode("c618"));
    RObject<CMetadataElement> field2 = GetElement(FourCharCode("c628"));
    if (field1 != nullptr || field2 != nullptr) {
        unsigned char bytes[8] = {};
        if (auto* pair = dynamic_cast<CC608Metadata*>(field1.ObjectPointer()); pair != nullptr)
            pair->GetData(bytes[0], bytes[1]);
        if (auto* pair = dynamic_cast<CC608Metadata*>(field2.ObjectPointer()); pair != nullptr)
            pair->GetData(bytes[2], bytes[3]);
        bytes[4] =
            static_cast<unsigned char>((field1 != nullptr ? 0x01 : 0) | (field2 != nullptr ? 0x02 : 0));
        RObject<CByteArray> payload = new CByteArray(bytes, 8);
        RObject<CDefaultAtom> cc = new CDefaultAtom(CBinary::LittleEndian, FourCharCode("cc  "));
        cc->Parse(payload.ObjectPointer());
        if (parser->AddAtom(cc.ObjectPointer()) < 0) return nullptr;
    }

    CByteArray* container = nullptr;
    if (parser->CreateBufferAndWrite(FourCharCode("atom"), container) < 0) return nullptr;
    return container;
}

int CMetadata::Detach(CMediaProperties* properties, CMediaSample* sample) {
    if (sample == nullptr || !sample->HasDataReference()) return RESULT_OK;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    auto run = [&](PayloadSplitter kind) {
        const SplitFunction split = GetPayloadSplitter(kind);
        return split != nullptr ? split(properties, sample, this) : RESULT_OK;
    };
    switch (VideoFormat::GetCanonicalFormat(properties->GetFormat())) {
    case FourCharCode("AVdn"):
    case FourCharCode("ap  "):
        return run(AncillarySplitter);
    case FourCharCode("RGB "):
    case FourCharCode("YUV "):
    case FourCharCode("norm"):
        return run(VbiSplitter);
    case FourCharCode("avc1"):
    case FourCharCode("h264"):
        return run(SeiSplitter);
    case FourCharCode("dv  "):
    case FourCharCode("dv1 "):
    case FourCharCode("dv50"):
    case FourCharCode("dvh1"):
    case FourCharCode("dvp "):
        return run(DifSplitter);
    case FourCharCode("mp1v"):
    case FourCharCode("mp2v"): {
        const int result = run(Mpeg2GopTimeCodeSplitter);
        return result < 0 ? result : run(Mpeg2UserDataSplitter);
    }
    default:
        return RESULT_OK;
    }
}

int CMetadata::Attach(CMediaProperties* properties, CMediaSample* sample) {
    for (int i = 0; i < elements->GetCount(); ++i) {
        CValue<unsigned int>* rawKey = nullptr;
        CMetadataElement* rawElement = nullptr;
        if (elements->GetKeyAndValue(i, &rawKey, &rawElement) < 0) continue;
        RObject<CValue<unsigned int>> key = rawKey;
        RObject<CMetadataElement> element = rawElement;
        // A format that cannot carry an element is not the collection's failure.
        if (element != nullptr) element->Attach(properties, sample);
    }
    return RESULT_OK;
}

int CMetadata::SetPayloadSplitter(PayloadSplitter kind, SplitFunction function) {
    if (kind < 0 || kind >= PayloadSplitterCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    splitters[kind].store(function, std::memory_order_release);
    return RESULT_OK;
}

CMetadata::SplitFunction CMetadata::GetPayloadSplitter(PayloadSplitter kind) {
    if (kind < 0 || kind >= PayloadSplitterCount) return nullptr;
    return splitters[kind].load(std::memory_order_acquire);
}

} // namespace Orvelle::Kiv
