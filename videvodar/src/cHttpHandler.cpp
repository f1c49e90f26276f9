#include "cHttpHandler.h"

#include "cHttpServerQueue.h"

#include "zSocket.h"
#include "zString.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

const char kServerLine[] = "Server: quor_httpd/0.1.0\r\n";
const char kNotFoundPage[] =
    "<HTML><TITLE>Not Found</TITLE>\r\n\t<BODY><P>The server could not fulfill your request "
    "(Resource not found)</P>\r\n</BODY></HTML>\r\n";
static_assert(sizeof kNotFoundPage - 1 == 126, "the page length is part of the reply");

// The reply under way on this thread (the server's), innermost first.
thread_local cHttpHandler::ReplyScope* tReply = nullptr;

// Waits up to `timeoutMs` for room to send; a hang-up or an error counts as
// room, so the next send reports it.
bool WaitWritable(int descriptor, int timeoutMs) {
    if (descriptor < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd pfd{descriptor, POLLOUT, 0};
        const int n = poll(&pfd, 1, left.count() > 0 ? int(left.count()) : 0);
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

void AppendHead(std::string& out, zSocket* socket, int length, const char* contentType) {
    char line[40];
    std::snprintf(line, sizeof line, "Content-Length: %d\r\n", length);
    out += "HTTP/1.1 200 OK\r\n";
    out += cHttpHandler::ConnectionLine(socket);
    out += kServerLine;
    out += "Content-Type: ";
    out += contentType ? contentType : "";
    out += "\r\n";
    out += line;
    out += "\r\n";
}

} // namespace

cHttpHandler::ReplyScope::ReplyScope(zSocket* socket, bool keepAlive, int sendTimeoutMs,
                                     cHttpServerQueue* queue)
    : fSocket(socket), fKeepAlive(keepAlive), fSendTimeoutMs(sendTimeoutMs > 0 ? sendTimeoutMs : 0),
      fQueue(queue), fOuter(tReply) {
    tReply = this;
}

cHttpHandler::ReplyScope::~ReplyScope() {
    tReply = fOuter;
}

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

const char* cHttpHandler::ConnectionLine(zSocket* socket) {
    const bool closing = tReply && tReply->fSocket == socket && !tReply->fKeepAlive;
    return closing ? "Connection: close\r\n" : "Connection: Keep-Alive\r\n";
}

int cHttpHandler::SendBytes(zSocket* socket, const void* data, int length) {
    if (!socket) return zSocket::kErrMissingArgument;
    ReplyScope* reply = tReply && tReply->fSocket == socket ? tReply : nullptr;
    // After one failed send the rest of the reply is worthless: do not wait again.
    if (reply && reply->fFailed) return zSocket::kErrTimedOut;
    if (length <= 0) return 0;
    if (reply && reply->fQueue) {
        reply->fQueue->Append(data, size_t(length));
        return 0;
    }
    const int timeoutMs = reply ? reply->fSendTimeoutMs : kSendTimeoutMs;
    const char* bytes = static_cast<const char*>(data);
    int done = 0;
    while (done < length) {
        int sent = 0;
        // Sends what fits without waiting; the wait for room is ours, so that
        // a peer that takes nothing holds the thread for one time-out only.
        const int result = socket->Send(bytes + done, length - done, &sent, 0);
        if (sent > 0) done += sent;
        if (result == 0) break;
        int failure = result;
        if (result == zSocket::kErrWouldBlock) {
            if (sent > 0 || WaitWritable(socket->Descriptor(), timeoutMs)) continue;
            failure = zSocket::kErrTimedOut;
        }
        if (reply) reply->fFailed = true;
        return failure;
    }
    return 0;
}

int cHttpHandler::SendFile(zSocket* socket, int fd, long long offset, long long length) {
    if (fd < 0) return zSocket::kErrMissingArgument;
    ReplyScope* reply = socket && tReply && tReply->fSocket == socket ? tReply : nullptr;
    if (!socket || length < 0 || offset < 0 || (reply && reply->fFailed)) {
        close(fd);
        return reply && reply->fFailed ? zSocket::kErrTimedOut : zSocket::kErrMissingArgument;
    }
    if (reply && reply->fQueue) {
        reply->fQueue->AppendFile(fd, offset, length);
        return 0;
    }
    // No server queue: the bytes go out here, a piece at a time.
    int result = 0;
    char buffer[64 * 1024];
    while (result == 0 && length > 0) {
        const size_t want = length < (long long)sizeof buffer ? size_t(length) : sizeof buffer;
        const ssize_t n = pread(fd, buffer, want, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result = zSocket::kErrOther; // the file ended before the length its head announced
            break;
        }
        result = SendBytes(socket, buffer, int(n));
        offset += n;
        length -= n;
    }
    close(fd);
    return result;
}

int cHttpHandler::SendString(zSocket* socket, const char* text) {
    return text ? SendBytes(socket, text, int(std::strlen(text))) : 0;
}

int cHttpHandler::SendHeaders(zSocket* socket, int length, const char* contentType) {
    std::string head;
    AppendHead(head, socket, length, contentType);
    return SendBytes(socket, head.data(), int(head.size()));
}

int cHttpHandler::SendReply(zSocket* socket, const void* body, int length, const char* contentType) {
    if (length < 0 || (length > 0 && !body)) return zSocket::kErrMissingArgument;
    std::string reply;
    AppendHead(reply, socket, length, contentType);
    // One write: a reply in two small pieces waits for the peer's delayed
    // acknowledgement of the first.
    if (length <= kOneWriteBytes) {
        if (length > 0) reply.append(static_cast<const char*>(body), size_t(length));
        return SendBytes(socket, reply.data(), int(reply.size()));
    }
    const int result = SendBytes(socket, reply.data(), int(reply.size()));
    return result != 0 ? result : SendBytes(socket, body, length);
}

int cHttpHandler::Send404(zSocket* socket) {
    return SendReply(socket, kNotFoundPage, int(sizeof kNotFoundPage - 1), "text/html");
}
