#include "CUriParameterCollection.h"

#include "CString.h"
#include "CUri.h"
#include "CUriParameter.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CUriParameterCollection::CUriParameterCollection() : CObject(0) {}

CUriParameterCollection::~CUriParameterCollection() {
    for (int i = 0; i < count; ++i)
        ReleaseReference(items[i]);
}

CUriParameterCollection* CUriParameterCollection::CreateWithUri(CUri* uri) {
    CUriParameterCollection* collection = new CUriParameterCollection();
    if (uri == nullptr) return collection;
    RObject<CString> extra = uri->GetExtraInfo();
    const int hash = extra->IndexOf('#');
    RObject<CString> query = hash >= 0 ? extra->Substring(0, hash) : extra.SafeAcquire();
    // A URL without a query simply has no parameters.
    collection->AddQuery(query);
    return collection;
}

int CUriParameterCollection::Add(CUriParameter* parameter) {
    if (parameter == nullptr) return RESULT_ARGUMENT_NULL;
    if (count >= kMaximumCount) return RESULT_INDEX_OUT_OF_RANGE;
    items[count++] = AddReference(parameter);
    return RESULT_OK;
}

int CUriParameterCollection::Add(const char* name, const CString* value) {
    if (count >= kMaximumCount) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CUriParameter> parameter = new CUriParameter(name, value);
    return Add(parameter);
}

int CUriParameterCollection::Add(CString* name, const CString* value) {
    if (count >= kMaximumCount) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CUriParameter> parameter = new CUriParameter(name, value);
    return Add(parameter);
}

int CUriParameterCollection::Add(const CString* pair) {
    if (pair == nullptr) return RESULT_ARGUMENT_NULL;
    const int equals = pair->IndexOf('=');
    if (equals < 0) return Add(pair->GetChars(), static_cast<const CString*>(nullptr));
    RObject<CString> name = pair->Substring(0, equals);
    RObject<CString> value = pair->Substring(equals + 1);
    return Add(name.ObjectPointer(), value);
}

int CUriParameterCollection::AddParameters(const CString* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CString> rest = AddReference(const_cast<CString*>(text));
    for (;;) {
        const int ampersand = rest->IndexOf('&');
        if (ampersand < 0) return Add(static_cast<const CString*>(rest));
        RObject<CString> pair = rest->Substring(0, ampersand);
        const int result = Add(static_cast<const CString*>(pair));
        if (result < 0) return result;
        rest = rest->Substring(ampersand + 1);
    }
}

int CUriParameterCollection::AddQuery(const CString* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    const int question = text->IndexOf('?');
    if (question < 0) return RESULT_URI_NO_QUERY;
    RObject<CString> parameters = text->Substring(question + 1);
    return AddParameters(parameters);
}

CUriParameter* CUriParameterCollection::Get(int index) const {
    if (index < 0 || index >= count) return nullptr;
    return AddReference(items[index]);
}

CUriParameter* CUriParameterCollection::Get(const char* name) const {
    for (int i = 0; i < count; ++i) {
        if (items[i]->Equals(name)) return AddReference(items[i]);
    }
    return nullptr;
}

CString* CUriParameterCollection::GetValue(const char* name) const {
    RObject<CUriParameter> parameter = Get(name);
    return parameter != nullptr ? parameter->GetValue() : nullptr;
}

} // namespace Orvelle::Kiv
