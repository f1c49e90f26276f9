#pragma once

#include "zList.h"
#include "zRefCount.h"

class cBuffer;
class zRecord;

// What users of the HTTP server implement to answer XML-RPC calls. Executors
// run on the server's thread, one at a time.
class cRPCExecutor : public zRefCount {
public:
    ~cRPCExecutor() override;
    virtual bool RPC_ImplementsMethod(const char* method) = 0;
    // Fills `response` (an XML-RPC response document); binary parts go into
    // `attachments` (one reference each, released by the server once sent)
    // with one section of `multipart` per attachment, after the XML's section
    // 0. 0 means success; anything else is answered as a fault with that code.
    virtual int RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& response,
                                  zRecord& multipart, zList<cBuffer*>& attachments) = 0;
    // Called after the reply went out.
    virtual void RPC_DataSent();
};
