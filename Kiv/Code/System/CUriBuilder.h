#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CString;
class CUri;
class CUriParameterCollection;

// Assembles a URI from its parts. The extra info is the query and fragment
// part with its markers ("?" before the query, "#" before the fragment).
class CUriBuilder : public CObject {
public:
    // The parts of the URI (all empty for no URI).
    explicit CUriBuilder(CUri* uri);
    // User name and password empty; no extra info gives the empty text.
    CUriBuilder(const char* scheme, const char* host, uint16_t port, const char* path, const char* extraInfo);
    // The extra info built from the parameters and the fragment.
    CUriBuilder(const char* scheme, const char* host, uint16_t port, const char* path,
                CUriParameterCollection* parameters, const char* fragment);
    ~CUriBuilder() override;

    CUriBuilder(const CUriBuilder&) = delete;
    CUriBuilder& operator=(const CUriBuilder&) = delete;

    // The held strings with a reference for the caller; null when absent.
    CString* GetScheme() const;
    CString* GetUserName() const;
    CString* GetPassword() const;
    CString* GetPath() const;
    void SetScheme(const char* value);
    void SetUserName(const char* value);
    void SetPassword(const char* value);
    void SetPath(const char* value);

    // "?name=value&..." for the parameters (as they are, not escaped; a
    // parameter without value is its name alone), then "#" and the fragment
    // when it is not empty.
    static CString* BuildExtraInfoString(CUriParameterCollection* parameters, const char* fragment);

    // The assembled URI; the port is left out when it is 0 or its scheme's
    // default. With escape set, characters that may not stand in a URL are
    // escaped first (escapes already there are kept). Null without a scheme
    // or when the text does not parse.
    CUri* GetUri(bool escape) const;

private:
    static void Replace(CString*& field, const char* value);

    CString* scheme = nullptr;
    CString* userName = nullptr;
    CString* password = nullptr;
    CString* host = nullptr;
    uint16_t port = 0;
    CString* path = nullptr;
    CString* extraInfo = nullptr;
};

} // namespace Orvelle::Kiv
