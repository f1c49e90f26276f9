#include "CUriParameter.h"

#include "CString.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

namespace {

CString* TrimmedOrNull(const CString* value) {
    return value != nullptr ? value->Trim() : nullptr;
}

} // namespace

CUriParameter::CUriParameter(const char* name, const char* value)
    : CObject(0), name(new CString(name != nullptr ? name : "")),
      value(value != nullptr ? new CString(value) : nullptr) {}

CUriParameter::CUriParameter(const char* name, const CString* value)
    : CObject(0), name(new CString(name != nullptr ? name : "")), value(TrimmedOrNull(value)) {}

CUriParameter::CUriParameter(CString* name, const CString* value)
    : CObject(0), name(name != nullptr ? AddReference(name) : new CString("")), value(TrimmedOrNull(value)) {}

CUriParameter::~CUriParameter() {
    ReleaseReference(name);
    ReleaseReference(value);
}

CString* CUriParameter::GetName() const {
    return AddReference(name);
}

CString* CUriParameter::GetValue() const {
    return AddReference(value);
}

int CUriParameter::GetValueAsInt32(int defaultValue) const {
    return value != nullptr ? value->ToInt() : defaultValue;
}

bool CUriParameter::Equals(const char* other) const {
    return CString::EqualsIgnoreCase(name, other);
}

} // namespace Orvelle::Kiv
