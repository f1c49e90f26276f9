#pragma once

#include "cHttpHandler.h"

#include "zList.h"
#include "zRecord.h"

#include <mutex>

class cBuffer;
class cRPCExecutor;
class zBuffer;

// Executes XML-RPC calls posted to the server through its executors, asked in
// installation order, and answers with the XML response, or with a
// "multipart/related" reply when the executor hands back attachments.
class cHttpHandlerRPC : public cHttpHandler {
public:
    explicit cHttpHandlerRPC(const char* path);
    ~cHttpHandlerRPC() override;

    int Handle(zSocket* socket, int method, const zString& path, const zString& extension,
               const zString& query, const char* body) override;
    bool CanHandle(int method, const zString& path, const zString& extension, const zString& query,
                   const char* body) override;

    void InstallExecutor(cRPCExecutor* executor);
    // Takes out the executor's first entry and releases the reference that
    // InstallExecutor took.
    void RemoveExecutor(cRPCExecutor* executor);

    static int SendChunkedHeaders(zSocket* socket);
    // One chunk: the size line, the data and its CR LF; length 0 ends the body.
    static int SendChunkedSection(zSocket* socket, int length, const void* data);
    static int send_xml_response(zSocket* socket, const zBuffer& buffer);
    // The fault "Error executing method" with the code; `message` is not sent.
    static int send_xml_err_response(zSocket* socket, const char* message, int code);
    static int send_xop_response(zSocket* socket, const zBuffer& xml, zRecord& multipart,
                                 zList<cBuffer*>& attachments);

private:
    // Calls come from the server thread while executors may be installed from others.
    std::recursive_mutex fLock;
    zList<cRPCExecutor*> fExecutors;
    zRecord fRequest;
};
