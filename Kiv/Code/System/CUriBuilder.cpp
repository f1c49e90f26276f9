#include "CUriBuilder.h"

#include "CString.h"
#include "CUri.h"
#include "CUriParameter.h"
#include "CUriParameterCollection.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "UriComponents.h"

#include <cstring>
#include <string>

namespace Orvelle::Kiv {

namespace {

CString* NewOrNull(const char* text) {
    return text != nullptr ? new CString(text) : nullptr;
}

const char* TextOf(const CString* s) {
    return s != nullptr ? s->GetChars() : "";
}

} // namespace

CUriBuilder::CUriBuilder(CUri* uri) : CObject(0) {
    if (uri == nullptr) return;
    scheme = uri->GetScheme();
    userName = uri->GetUserName();
    password = uri->GetPassword();
    host = uri->GetHost();
    port = static_cast<uint16_t>(uri->GetPort());
    path = uri->GetPath();
    extraInfo = uri->GetExtraInfo();
}

CUriBuilder::CUriBuilder(const char* scheme, const char* host, uint16_t port, const char* path,
                         const char* extraInfo)
    : CObject(0), scheme(NewOrNull(scheme)), userName(new CString("")), password(new CString("")),
      host(NewOrNull(host)), port(port), path(NewOrNull(path)),
      extraInfo(new CString(extraInfo != nullptr ? extraInfo : "")) {}

CUriBuilder::CUriBuilder(const char* scheme, const char* host, uint16_t port, const char* path,
                         CUriParameterCollection* parameters, const char* fragment)
    : CObject(0), scheme(NewOrNull(scheme)), userName(new CString("")), password(new CString("")),
      host(NewOrNull(host)), port(port), path(NewOrNull(path)),
      extraInfo(BuildExtraInfoString(parameters, fragment)) {}

CUriBuilder::~CUriBuilder() {
    ReleaseReference(scheme);
    ReleaseReference(userName);
    ReleaseReference(password);
    ReleaseReference(host);
    ReleaseReference(path);
    ReleaseReference(extraInfo);
}

CString* CUriBuilder::GetScheme() const {
    return AddReference(scheme);
}
CString* CUriBuilder::GetUserName() const {
    return AddReference(userName);
}
CString* CUriBuilder::GetPassword() const {
    return AddReference(password);
}
CString* CUriBuilder::GetPath() const {
    return AddReference(path);
}

void CUriBuilder::Replace(CString*& field, const char* value) {
    CString* previous = field;
    field = NewOrNull(value);
    ReleaseReference(previous);
}

void CUriBuilder::SetScheme(const char* value) {
    Replace(scheme, value);
}
void CUriBuilder::SetUserName(const char* value) {
    Replace(userName, value);
}
void CUriBuilder::SetPassword(const char* value) {
    Replace(password, value);
}
void CUriBuilder::SetPath(const char* value) {
    Replace(path, value);
}

CString* CUriBuilder::BuildExtraInfoString(CUriParameterCollection* parameters, const char* fragment) {
    std::string text;
    const int count = parameters != nullptr ? parameters->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        RObject<CUriParameter> parameter = parameters->Get(i);
        text += i == 0 ? "?" : "&";
        text += TextOf(parameter->PeekName());
        if (parameter->PeekValue() != nullptr) {
            text += "=";
            text += parameter->PeekValue()->GetChars();
        }
    }
    if (fragment != nullptr && fragment[0] != 0) {
        if (fragment[0] != '#') text += "#";
        text += fragment;
    }
    return new CString(text.c_str());
}

CUri* CUriBuilder::GetUri(bool escape) const {
    if (CString::IsNullOrEmpty(scheme)) return nullptr;
    std::string text = scheme->GetChars();
    text += "://";
    if (!CString::IsNullOrEmpty(userName)) {
        text += userName->GetChars();
        if (!CString::IsNullOrEmpty(password)) {
            text += ":";
            text += password->GetChars();
        }
        text += "@";
    }
    text += TextOf(host);
    const bool defaultPort = (port == 80 && strcmp(scheme->GetChars(), "http") == 0) ||
                             (port == 443 && strcmp(scheme->GetChars(), "https") == 0) ||
                             (port == 21 && strcmp(scheme->GetChars(), "ftp") == 0);
    if (port != 0 && !defaultPort) text += ":" + std::to_string(port);
    text += TextOf(path);
    text += TextOf(extraInfo);
    if (escape) text = UriComponents::EscapeIllegal(text, false, true);
    return CUri::CreateWithEscapedUrl(text.c_str());
}

} // namespace Orvelle::Kiv
