// Feeds arbitrary text to the URI parser, the escaping functions, the query
// splitter and the data-URI reader, and checks that what comes out reads back
// the same way.
#include "CDataUri.h"
#include "CString.h"
#include "CUri.h"
#include "CUriBuilder.h"
#include "CUriParameterCollection.h"
#include "RObject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Orvelle::Kiv;

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

// Reads every part, so that each accessor runs over whatever the parser kept.
void ReadAll(CUri* uri) {
    if (uri == nullptr) return;
    CString* (CUri::*getters[])() const = {
        &CUri::GetAbsoluteUri,
        &CUri::GetScheme,
        &CUri::GetHost,
        &CUri::GetUserName,
        &CUri::GetPassword,
        &CUri::GetPath,
        &CUri::GetLastPathComponent,
        &CUri::GetPathExtension,
        &CUri::GetExtraInfo,
        &CUri::GetQuery,
        &CUri::GetFragment,
        &CUri::GetLocalPath,
        &CUri::GetPathAndExtraInfo,
    };
    for (auto getter : getters) {
        RObject<CString> part = (uri->*getter)();
    }
    Check(uri->GetPort() >= 0 && uri->GetPort() <= 65535);
    uri->IsAbsoluteUri();
    uri->IsFile();

    // A parsed URL's text parses again to the same text.
    RObject<CString> text = uri->GetAbsoluteUri();
    if (text != nullptr) {
        RObject<CUri> again = CUri::CreateWithEscapedUrl(text->GetChars());
        Check(again != nullptr);
        RObject<CString> againText = again->GetAbsoluteUri();
        Check(againText->Equals(text.ObjectPointer()));
    }
    RObject<CUriBuilder> builder = new CUriBuilder(uri);
    RObject<CUri> built = builder->GetUri(true);
    RObject<CUriParameterCollection> parameters = CUriParameterCollection::CreateWithUri(uri);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* chars = text.c_str();

    RObject<CUri> normalised = CUri::CreateWithUrl(chars);
    ReadAll(normalised);
    RObject<CUri> escaped = CUri::CreateWithEscapedUrl(chars);
    ReadAll(escaped);
    RObject<CUri> base = CUri::CreateWithUrl("http://user:pw@host:8080/a/b/c?q=1#f");
    RObject<CUri> resolved = CUri::CreateWithRelativeUrl(base, chars);
    ReadAll(resolved);
    if (normalised != nullptr) {
        RObject<CUri> self = CUri::CreateWithRelativeUrl(normalised, chars);
        ReadAll(self);
    }
    CUri::IsAbsoluteUri(chars);
    CUri::IsScheme(chars, "http");

    RObject<CString> string = new CString(chars);
    for (unsigned flags = 0; flags < 2; ++flags) {
        RObject<CString> escapedText = CUri::EscapeDataString(string, flags);
        RObject<CString> back = CUri::UnescapeDataString(escapedText);
        // Text that survived UTF-8 reading decodes back exactly.
        Check(back != nullptr && back->Equals(string.ObjectPointer()));
    }
    RObject<CString> unescaped = CUri::UnescapeDataString(string);
    RObject<CString> label = CUri::UniformResourceLabelUnEscape(string);
    Check((unescaped == nullptr) == (label == nullptr));

    CString* query = nullptr;
    CString* fragment = nullptr;
    CUri::CrackExtraInfo(string, &query, &fragment);
    Check(query != nullptr && fragment != nullptr);
    query->Release();
    fragment->Release();

    RObject<CUriParameterCollection> parameters = new CUriParameterCollection();
    parameters->AddQuery(string);
    Check(parameters->GetCount() <= CUriParameterCollection::kMaximumCount);
    RObject<CString> extra = CUriBuilder::BuildExtraInfoString(parameters, chars);

    RObject<CDataUri> dataUri = new CDataUri(string.ObjectPointer());
    RObject<CString> mediaType = dataUri->GetMediaType();
    RObject<CString> payload = dataUri->GetData();
    dataUri->IsMediaType("text/plain");
    return 0;
}
