#pragma once

#include "zRefCount.h"

// A reference-counted block of bytes that an XML-RPC executor hands back as
// one attachment of a multipart reply. The server releases it once sent.
class cBuffer : public zRefCount {
public:
    ~cBuffer() override;
    virtual const void* Data() = 0;
    virtual unsigned int Size() = 0;
};
