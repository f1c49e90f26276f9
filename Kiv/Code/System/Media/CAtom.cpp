#include "Media/CAtom.h"

#include "CByteArray.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CAtom::CAtom(CBinary::ByteOrder order, uint32_t type) : CObject(type), order(order) {}

CDefaultAtom::CDefaultAtom(CBinary::ByteOrder order, uint32_t type) : CAtom(order, type) {}

CDefaultAtom::~CDefaultAtom() {
    ReleaseReference(payload);
}

int CDefaultAtom::Parse(CByteArray* bytes) {
    CByteArray* previous = payload;
    payload = AddReference(bytes);
    ReleaseReference(previous);
    return RESULT_OK;
}

int CDefaultAtom::CreateBufferAndWrite(CByteArray*& out) {
    out = AddReference(payload);
    return RESULT_OK;
}

CBinaryAtom::CBinaryAtom(CBinary::ByteOrder order, uint32_t type) : CDefaultAtom(order, type) {}

} // namespace Orvelle::Kiv
