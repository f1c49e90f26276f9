#include "Media/CAtomParser.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/ByteReads.h"
#include "Media/CAtom.h"
#include "Media/CClosedCaptionAtom.h"
#include "Media/CVancAtom.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <climits>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t TagAtom = FourCharCode("atom");

CAtom* MakeAtom(CBinary::ByteOrder order, uint32_t type) {
    switch (type) {
    case FourCharCode("vanc"):
        return new CVancAtom(order, type);
    case FourCharCode("mppd"):
        return new CBinaryAtom(order, type);
    case FourCharCode("cc  "):
        return new CClosedCaptionAtom(order, type);
    default:
        return new CDefaultAtom(order, type);
    }
}

} // namespace

CAtomParser::CAtomParser() : CObject(0) {}

CAtomParser::~CAtomParser() {
    for (int i = 0; i < count; ++i)
        ReleaseReference(atoms[i]);
}

int CAtomParser::AddAtom(CAtom* atom) {
    if (atom == nullptr) return RESULT_ARGUMENT_NULL;
    if (count >= MaxAtoms) return RESULT_ARRAY_FULL;
    atoms[count++] = AddReference(atom);
    return RESULT_OK;
}

CAtom* CAtomParser::GetAtomOfType(uint32_t type) const {
    for (int i = 0; i < count; ++i)
        if (atoms[i]->GetType() == type) return AddReference(atoms[i]);
    return nullptr;
}

CAtom* CAtomParser::GetAtom(int index) const {
    return index >= 0 && index < count ? AddReference(atoms[index]) : nullptr;
}

int CAtomParser::Parse(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (bytes->length < 4) return RESULT_ERROR;
    static const unsigned char bigTag[4] = {'a', 't', 'o', 'm'};
    static const unsigned char littleTag[4] = {'m', 'o', 't', 'a'};
    CBinary::ByteOrder order;
    if (bytes->StartsWith(bigTag, 4))
        order = CBinary::BigEndian;
    else if (bytes->StartsWith(littleTag, 4))
        order = CBinary::LittleEndian;
    else
        return RESULT_ERROR;

    RObject<CMemoryStream> whole = new CMemoryStream(bytes);
    RObject<CBinaryReader> header = new CBinaryReader(whole.ObjectPointer(), order);
    uint32_t tag = 0, total = 0;
    int result = header->ReadInt32(&tag);
    if (result < 0) return result;
    if (tag != TagAtom) return RESULT_ERROR;
    if ((result = header->ReadInt32(&total)) < 0) return result;
    if (total > static_cast<uint32_t>(bytes->length)) return RESULT_ARGUMENT_OUT_OF_RANGE;

    // The children are read within the container's own T bytes.
    RObject<CMemoryStream> stream = new CMemoryStream(bytes, 0, static_cast<int>(total));
    if ((result = stream->Seek(8, CStream::Begin)) < 0) return result;
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), order);
    while (reader->GetPosition() < static_cast<int64_t>(total)) {
        uint32_t type = 0, size = 0;
        if (reader->ReadInt32(&type) < 0 || type == 0) break;
        if ((result = reader->ReadInt32(&size)) < 0) return result;
        if (size < 8 || size - 8 > static_cast<uint32_t>(INT_MAX)) return RESULT_FORMAT_ERROR;
        CByteArray* payload = nullptr;
        if ((result = ByteReads::ReadNewArray(reader.ObjectPointer(), static_cast<int>(size - 8), payload)) <
            0)
            return result;
        RObject<CByteArray> held = payload;
        RObject<CAtom> atom = MakeAtom(order, type);
        if ((result = atom->Parse(held.ObjectPointer())) < 0) return result;
        if ((result = AddAtom(atom.ObjectPointer())) < 0) return result;
    }
    return RESULT_OK;
}

int CAtomParser::CreateBufferAndWrite(uint32_t tag, CByteArray*& out) {
    RObject<CByteArray> payloads[MaxAtoms];
    int64_t total = 8;
    for (int i = 0; i < count; ++i) {
        CByteArray* payload = nullptr;
        const int result = atoms[i]->CreateBufferAndWrite(payload);
        if (result < 0) return result;
        payloads[i] = payload;
        total += 8 + (payload != nullptr ? payload->length : 0);
    }
    if (total > INT_MAX) return RESULT_OVERFLOW;
    RObject<CByteArray> bytes = new CByteArray(static_cast<int>(total));
    RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
    RObject<CBinaryWriter> writer = new CBinaryWriter(stream.ObjectPointer(), CBinary::LittleEndian);
    int result = writer->WriteInt32(tag);
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(total));
    for (int i = 0; i < count && result >= 0; ++i) {
        const int length = payloads[i] != nullptr ? payloads[i]->length : 0;
        result = writer->WriteInt32(atoms[i]->GetType());
        if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(length + 8));
        if (result >= 0) result = writer->WriteBytes(payloads[i].ObjectPointer());
    }
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
