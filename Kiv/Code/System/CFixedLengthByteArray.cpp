#include "CFixedLengthByteArray.h"

#include "CByteArray.h"

namespace Orvelle::Kiv {

CFixedLengthByteArray::CFixedLengthByteArray(int length) : CPoolObject(0), array(new CByteArray(length)) {}

CFixedLengthByteArray::~CFixedLengthByteArray() {
    array->Release();
}

unsigned char* CFixedLengthByteArray::GetData() {
    return array->GetData();
}

int CFixedLengthByteArray::GetLength() const {
    return array->GetLength();
}

} // namespace Orvelle::Kiv
