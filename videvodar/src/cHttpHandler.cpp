#include "cHttpHandler.h"

#include "zSocket.h"
#include "zString.h"

#include <cstdio>
#include <cstring>

namespace {

const char kServerLine[] = "Server: quor_httpd/0.1.0\r\n";
const char kNotFoundPage[] =
    "<HTML><TITLE>Not Found</TITLE>\r\n\t<BODY><P>The server could not fulfill your request "
    "(Resource not found)</P>\r\n</BODY></HTML>\r\n";
static_assert(sizeof kNotFoundPage - 1 == 126, "the page length is part of the reply");

} // namespace

int cHttpHandler::AddRef() {
    return ++fRefCount;
}

int cHttpHandler::Release() {
    const int count = --fRefCount;
    if (count == 0) delete this;
    return count;
}

cHttpHandler::~cHttpHandler() = default;

int cHttpHandler::Handle(zSocket*, int, const zString&, const zString&, const zString&, const char*) {
    return -1;
}

bool cHttpHandler::CanHandle(int, const zString&, const zString&, const zString&, const char*) {
    return false;
}

const char* cHttpHandler::ServerString() {
    return kServerLine;
}

int cHttpHandler::SendBytes(zSocket* socket, const void* data, int length) {
    if (!socket) return zSocket::kErrMissingArgument;
    if (length <= 0) return 0;
    const char* bytes = static_cast<const char*>(data);
    int done = 0;
    while (done < length) {
        int sent = 0;
        const int result = socket->Send(bytes + done, length - done, &sent, kSendTimeoutMs);
        if (sent > 0) done += sent;
        if (result == 0) break;
        // The socket does not block: a full send window reads as "would block"
        // before a byte went out. Wait for room instead of cutting the reply.
        if (result != zSocket::kErrWouldBlock) return result;
        bool ready = false;
        if (sent <= 0 && (socket->SelectWrite(kSendTimeoutMs, &ready) != 0 || !ready))
            return zSocket::kErrTimedOut;
    }
    return 0;
}

int cHttpHandler::SendString(zSocket* socket, const char* text) {
    return text ? SendBytes(socket, text, int(std::strlen(text))) : 0;
}

int cHttpHandler::SendHeaders(zSocket* socket, int length, const char* contentType) {
    zString head("HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\n");
    head += kServerLine;
    head += "Content-Type: ";
    head += contentType ? contentType : "";
    head += "\r\n";
    char line[40];
    std::snprintf(line, sizeof line, "Content-Length: %d\r\n", length);
    head += line;
    head += "\r\n";
    return SendString(socket, head);
}

int cHttpHandler::Send404(zSocket* socket) {
    SendHeaders(socket, int(sizeof kNotFoundPage - 1), "text/html");
    return SendBytes(socket, kNotFoundPage, int(sizeof kNotFoundPage - 1));
}
