// Answers one XML-RPC call with arbitrary bytes from a loopback listener and
// reads them as the client does: the HTTP reply's status, type and length,
// the body parsed as XML, and the answer read as the companion's callers
// read it (a fault, a string, a record, a struct); a reply in parts is taken
// apart as the picture receiver does. Nothing may crash, every part must lie
// inside the reply, and the call must end, whatever the reply holds.
#include "cMultipartReader.h"
#include "cMultipartRecord.h"
#include "cXMLRPC.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zString.h"
#include "zXMLRPC.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int gListener = -1;
std::string gURL;

// Reads the request's head and the body its length announces, so the reply is not sent into a
// request still being written.
void Drain(int fd) {
    std::string request;
    char buffer[8192];
    size_t want = std::string::npos;
    while (request.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, size_t(n));
        const size_t head = request.find("\r\n\r\n");
        if (want == std::string::npos && head != std::string::npos) {
            const size_t field = request.find("Content-Length:");
            want = head + 4 +
                   (field != std::string::npos && field < head
                        ? size_t(std::strtoul(request.c_str() + field + 15, nullptr, 10))
                        : 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    gListener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (gListener < 0 || bind(gListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(gListener, 4) != 0 ||
        getsockname(gListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        abort();
    gURL = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/RPC2";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::thread server([&reply] {
        // A client that never connects leaves the listener alone after a while.
        pollfd p{gListener, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return;
        const int fd = accept(gListener, nullptr, nullptr);
        if (fd < 0) return;
        Drain(fd);
        size_t sent = 0;
        while (sent < reply.size()) {
            const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        close(fd);
    });

    cXMLRPC client(gURL.c_str(), 5.0);
    zRecord call;
    zXMLRPC(call).SetMethod("CheckConnection");
    zBuffer response;
    if (client.Request_Begin(&response, call, true) == 0 && client.Request_BlockForResponse()) {
        unsigned status = 0, length = 0;
        zString type;
        client.Response_StatusCode(&status);
        client.Response_ContentType(type);
        client.Response_ContentLength(&length);
        if (client.Request_ContentBytesRead() > response.GetSize() && response.GetSize() > 0) abort();
        const char* boundary = std::strstr(type.Str() ? type.Str() : "", "boundary=");
        const unsigned arrived = client.Request_ContentBytesRead();
        const unsigned body = length < arrived ? length : arrived;
        if (boundary && body <= response.GetSize()) {
            boundary += 9;
            zRecord headers;
            cMultipartReader reader(&headers);
            const char* bytes = reinterpret_cast<const char*>(response.GetData());
            if (reader.Parse_BodyOnly(bytes, int(body), boundary, int(std::strlen(boundary)), 0) == 0) {
                cMultipartRecord parts(&headers);
                for (int i = 0; i < parts.SectionCount(); i++) {
                    cMultipartRecord::Section section;
                    if (parts.GetSection(section, i) != 0) continue;
                    section.HeaderByName("Content-ID", nullptr);
                    // The data handed out must lie inside the reply: every byte of it is read.
                    const char* part = nullptr;
                    int partSize = 0;
                    if (reader.GetSectionData(section, bytes, int(body), &part, &partSize) != 0) continue;
                    if (partSize < 0 || (partSize > 0 && (part < bytes || part + partSize > bytes + body)))
                        abort();
                    unsigned sum = 0;
                    for (int k = 0; k < partSize; k++)
                        sum += static_cast<unsigned char>(part[k]);
                    if (sum == 0xFFFFFFFFu) abort();
                }
            }
        }
        zRecord answer;
        if (client.Request_ResponseAsXML(&answer) == 0) {
            const zXMLRPC rpc(static_cast<const zRecord&>(answer));
            zString text;
            zRecord record, fields;
            int number = 0;
            bool flag = false;
            rpc.IsFault();
            rpc.GetStringParam(0, &text);
            rpc.GetInt32Param(1, &number);
            rpc.GetBoolParam(0, &flag);
            rpc.GetZRecordParam(0, &record);
            rpc.GetStructParam(0, &fields);
        }
    }
    client.Request_End();
    server.join();
    return 0;
}
