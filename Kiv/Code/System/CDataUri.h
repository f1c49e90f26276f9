#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CString;

// A data URI ("data:[media type][;base64],payload") read as written: the
// payload is handed out without decoding.
class CDataUri : public CObject {
public:
    explicit CDataUri(const char* text);
    // Holds the string with a reference.
    explicit CDataUri(CString* text);
    ~CDataUri() override;

    CDataUri(const CDataUri&) = delete;
    CDataUri& operator=(const CDataUri&) = delete;

    // The text between the first ':' and the first ',' after it (a base64
    // marker stays part of it); "text/plain;charset=US-ASCII" when that is
    // empty; null without ':' or without ',' after it.
    CString* GetMediaType() const;
    bool IsMediaType(const char* type) const;
    // The text after the first ','; null without ','.
    CString* GetData() const;

private:
    CString* text;
};

} // namespace Orvelle::Kiv
