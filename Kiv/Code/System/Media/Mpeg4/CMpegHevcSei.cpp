#include "Media/Mpeg4/CMpegHevcSei.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#define HSEI_TRY(expression)                                                                                 \
    do {                                                                                                     \
        const int hseiResult = (expression);                                                                 \
        if (hseiResult < 0) return hseiResult;                                                               \
    } while (0)

namespace Orvelle::Kiv {

namespace {

constexpr unsigned char PrefixSeiType = 39;

} // namespace

int CMpegHevcSeiNalUnit::Read(CMpegHevcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() != PrefixSeiType) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> rbsp;
    HSEI_TRY(unit->GetPayload(rbsp));
    if (rbsp == nullptr) return RESULT_OK;
    RObject<CMemoryStream> stream(new CMemoryStream(rbsp.ObjectPointer()));
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    while (reader->GetLength() - reader->GetPosition() >= 2) {
        RObject<CMpegHevcSeiMessage> message(new CMpegHevcSeiMessage());
        HSEI_TRY(message->Read(reader));
        HSEI_TRY(Add(message));
    }
    return RESULT_OK;
}

int CMpegHevcSeiNalUnit::Write(CMpegHevcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t length = 1;
    for (CNode* node = GetHead(); node != nullptr; node = node->next)
        if (node->element != nullptr) length += node->element->GetLength();
    if (length > CNalUnit::MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> rbsp(new CByteArray(static_cast<int>(length)));
    RObject<CMemoryStream> stream(new CMemoryStream(rbsp.ObjectPointer()));
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    for (CNode* node = GetHead(); node != nullptr; node = node->next)
        if (node->element != nullptr) HSEI_TRY(node->element->Write(writer));
    HSEI_TRY(writer->WriteByte(0x80));
    HSEI_TRY(unit->SetUnitType(PrefixSeiType));
    return unit->SetPayload(rbsp);
}

int CMpegHevcSeiNalUnit::RemoveMessages(unsigned char type, const unsigned char* prefix, int length) {
    if (length < 0 || (length > 0 && prefix == nullptr)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int index = 0;
    for (CNode* node = GetHead(); node != nullptr;) {
        CMpegHevcSeiMessage* message = node->element;
        node = node->next;
        bool drop = false;
        if (message != nullptr && message->GetPayloadType() == type) {
            RObject<CByteArray> payload(message->GetPayload());
            drop = length == 0 || (payload != nullptr && payload->StartsWith(prefix, length));
        }
        if (drop)
            HSEI_TRY(Remove(index));
        else
            ++index;
    }
    return RESULT_OK;
}

// ---- Access-unit operations on SEI messages

int CMpegHevcAccessUnit::InsertSeiMessage(CMpegHevcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CList<CMpegHevcNalUnit>> rebuilt(new CList<CMpegHevcNalUnit>());
    bool inserted = false;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpegHevcNalUnit> unit(units->Get(i));
        if (unit == nullptr) continue;
        const unsigned char type = unit->GetUnitType();
        if (!inserted && (type < 32 || type > 35)) {
            inserted = true;
            RObject<CMpegHevcSeiNalUnit> sei(new CMpegHevcSeiNalUnit());
            if (type == PrefixSeiType) {
                HSEI_TRY(sei->Read(unit));
                HSEI_TRY(sei->Add(message));
                HSEI_TRY(sei->Write(unit));
            } else {
                HSEI_TRY(sei->Add(message));
                RObject<CMpegHevcNalUnit> added(new CMpegHevcNalUnit());
                HSEI_TRY(sei->Write(added));
                HSEI_TRY(rebuilt->Add(added));
            }
        }
        HSEI_TRY(rebuilt->Add(unit));
    }
    units->Clear();
    return units->AddRange(rebuilt);
}

int CMpegHevcAccessUnit::RemoveSeiMessages(unsigned char type, const unsigned char* prefix, int length) {
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpegHevcNalUnit> unit(units->Get(i));
        if (unit == nullptr || unit->GetUnitType() != PrefixSeiType) continue;
        RObject<CMpegHevcSeiNalUnit> sei(new CMpegHevcSeiNalUnit());
        HSEI_TRY(sei->Read(unit));
        HSEI_TRY(sei->RemoveMessages(type, prefix, length));
        // A unit without messages is not a valid SEI unit: it goes.
        if (sei->GetCount() == 0) {
            HSEI_TRY(units->Remove(i));
            --i;
            continue;
        }
        HSEI_TRY(sei->Write(unit));
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
