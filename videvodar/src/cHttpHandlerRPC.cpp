#include "cHttpHandlerRPC.h"

#include "cBuffer.h"
#include "cMultipartRecord.h"
#include "cMultipartWriter.h"
#include "cRPCExecutor.h"

#include "zBuffer.h"
#include "zSocket.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kXMLOptions = 255;
const char kFaultText[] = "Error executing method";
const char kXMLPartType[] = "text/xml; charset=UTF-8";
// The fault code of a call that is not well-formed XML, as XML-RPC servers commonly answer it.
constexpr int kUnreadableCall = -32700;

} // namespace

cHttpHandlerRPC::cHttpHandlerRPC(const char*) {}

cHttpHandlerRPC::~cHttpHandlerRPC() {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    while (!fExecutors.IsEmpty())
        if (cRPCExecutor* executor = fExecutors.RemoveFirst()) executor->Release();
}

bool cHttpHandlerRPC::CanHandle(int method, const zString&, const zString&, const zString&,
                                const char* body) {
    return method == kMethodPOST && body && *body && std::strstr(body, "<methodCall>");
}

void cHttpHandlerRPC::InstallExecutor(cRPCExecutor* executor) {
    if (!executor) return;
    std::lock_guard<std::recursive_mutex> hold(fLock);
    executor->AddRef();
    fExecutors.Append(executor);
}

void cHttpHandlerRPC::RemoveExecutor(cRPCExecutor* executor) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    if (auto* entry = fExecutors.FindEntry(executor)) {
        fExecutors.RemoveEntry(entry);
        executor->Release();
    }
}

int cHttpHandlerRPC::Handle(zSocket* socket, int, const zString&, const zString&, const zString&,
                            const char* body) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fRequest.MakeEmpty();
    // A call the parser could not read to its end (a control character, text
    // that is not UTF-8, a cut) would run on part of its arguments: it is
    // answered with a fault and never executed.
    if (zXML::ParseBuffer(kXMLOptions, &fRequest, body ? body : "") != 0) {
        fRequest.MakeEmpty();
        send_xml_err_response(socket, nullptr, kUnreadableCall);
        return -1;
    }

    zRecord multipart;
    cMultipartRecord parts(&multipart);
    multipart.SetCString(cMultipartRecord::kContentType, cMultipartRecord::kMultipartRelated);
    parts.AddSection(0, kXMLPartType);
    zList<cBuffer*> attachments;
    zRecord response;

    const char* found = zXMLRPC(static_cast<const zRecord&>(fRequest)).GetMethod();
    const zString method(found ? found : "");

    for (auto* entry = fExecutors.Head(); entry; entry = entry->Next()) {
        cRPCExecutor* executor = entry->Value();
        if (!executor || !executor->RPC_ImplementsMethod(method)) continue;
        executor->AddRef(); // stays alive even if it removes itself while running
        const int result = executor->RPC_ExecuteMethod(method, fRequest, response, multipart, attachments);
        if (result != 0) {
            // A fault replaces whatever the executor had begun to answer.
            response.MakeEmpty();
            zXMLRPC(response).SetFault(kFaultText, result);
        }
        zBuffer xml;
        if (zXML::RecordToBuffer(xml, response, kXMLOptions, false, false) == 0) {
            if (result == 0 && !attachments.IsEmpty())
                send_xop_response(socket, xml, multipart, attachments);
            else
                send_xml_response(socket, xml);
        }
        while (!attachments.IsEmpty())
            if (cBuffer* attachment = attachments.RemoveFirst()) attachment->Release();
        executor->RPC_DataSent();
        executor->Release();
        return 0;
    }
    Send404(socket);
    return -1;
}

int cHttpHandlerRPC::SendChunkedHeaders(zSocket* socket) {
    SendString(socket, "HTTP/1.0 200 OK\r\n");
    SendString(socket, ServerString());
    SendString(socket, "Content-Type: text/plain\r\n");
    SendString(socket, "Transfer-Encoding: chunked\r\n");
    return SendString(socket, "\r\n");
}

int cHttpHandlerRPC::SendChunkedSection(zSocket* socket, int length, const void* data) {
    if (length < 0 || (length > 0 && !data)) return zSocket::kErrMissingArgument;
    char line[16];
    std::snprintf(line, sizeof line, "%x\r\n", unsigned(length));
    if (length == 0) {
        SendString(socket, line);
        return SendString(socket, "\r\n");
    }
    // The chunk's data and its CR LF belong to the chunk: without them the
    // next size line would be read as data.
    SendString(socket, line);
    SendBytes(socket, data, length);
    return SendString(socket, "\r\n");
}

int cHttpHandlerRPC::send_xml_response(zSocket* socket, const zBuffer& buffer) {
    if (!socket) return zSocket::kErrMissingArgument;
    socket->SetTCPNoDelay();
    const int size = buffer.GetSize() > unsigned(INT_MAX) ? 0 : int(buffer.GetSize());
    return SendReply(socket, buffer.GetData(), size, "text/xml");
}

int cHttpHandlerRPC::send_xml_err_response(zSocket* socket, const char*, int code) {
    zRecord response;
    zXMLRPC(response).SetFault(kFaultText, code);
    zBuffer xml;
    if (zXML::RecordToBuffer(xml, response, kXMLOptions, false, false) != 0) return -1;
    return send_xml_response(socket, xml);
}

int cHttpHandlerRPC::send_xop_response(zSocket* socket, const zBuffer& xml, zRecord& multipart,
                                       zList<cBuffer*>& attachments) {
    if (!socket) return zSocket::kErrMissingArgument;
    cMultipartRecord parts(&multipart);
    multipart.SetCString(cMultipartRecord::kContentType, cMultipartRecord::kMultipartRelated);
    socket->SetTCPNoDelay();
    cMultipartRecord::Section section;
    parts.GetSection(section, 0);
    section.SetDataSize(int(xml.GetSize() > unsigned(INT_MAX) ? 0 : xml.GetSize()));

    const int count = int(attachments.Count());
    if (count + 1 != parts.SectionCount()) return send_xml_err_response(socket, nullptr, -1);
    // The Content-Length counts the recorded sizes; they are taken from the
    // attachments themselves, so a size the executor misstated cannot leave
    // the client reading into the next reply.
    int index = 1;
    for (auto* entry = attachments.Head(); entry; entry = entry->Next(), ++index) {
        cBuffer* attachment = entry->Value();
        const unsigned size = attachment && attachment->Data() ? attachment->Size() : 0;
        if (size > unsigned(INT_MAX)) return send_xml_err_response(socket, nullptr, -1);
        parts.GetSection(section, index);
        section.SetDataSize(int(size));
    }

    cMultipartWriter writer(&multipart);
    zString head("HTTP/1.1 200 OK\r\n");
    head += ConnectionLine(socket);
    head += ServerString();
    zString piece;
    head += writer.GetHttpHeader(piece, true);
    head += writer.GetSectionHeader(piece, 0);
    // The head and the XML in one write: a small first piece would wait for
    // the peer's delayed acknowledgement.
    std::string first(head.Str());
    if (xml.GetSize() > 0) first.append(reinterpret_cast<const char*>(xml.GetData()), xml.GetSize());
    SendBytes(socket, first.data(), int(first.size()));
    index = 1;
    for (auto* entry = attachments.Head(); entry; entry = entry->Next(), ++index) {
        zString separator("\r\n");
        separator += writer.GetSectionHeader(piece, index);
        SendString(socket, separator);
        cMultipartRecord::Section sent;
        parts.GetSection(sent, index);
        if (cBuffer* attachment = entry->Value()) SendBytes(socket, attachment->Data(), sent.GetDataSize());
    }
    zString footer("\r\n");
    footer += writer.GetMessageFooter(piece);
    return SendString(socket, footer);
}
