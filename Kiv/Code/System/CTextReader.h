#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CString;

// Text read from somewhere. Every string returned carries one reference for the caller.
class CTextReader : public CObject {
public:
    CTextReader() : CObject(0) {}
    ~CTextReader() override = default;

    // Up to count bytes of text; null when nothing can be read.
    virtual CString* Read(int count) = 0;
    // The next line without its end; null at the end.
    virtual CString* ReadLine() = 0;
    virtual int Close() = 0;
};

} // namespace Orvelle::Kiv
