// Feeds any bytes, in pieces whose sizes come from the input, to a
// connection's request collector as the server does, and parses them as a
// request head. Every request taken must be a GET or POST with a path free of
// zero bytes, and the text kept must stay within the limit.
#include "cHttpHandler.h"
#include "cHttpServer.h"
#include "cHttpServerData.h"

#include "zBoot.h"
#include "zString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::vector<char> bytes(data, data + size);
    const char* text = bytes.empty() ? nullptr : bytes.data();

    int method = 0, contentLength = 0;
    bool hasLength = false;
    zString path, extension, query;
    if (cHttpServer::parse_buffer(text, int(size), &method, &path, &extension, &query, &contentLength,
                                  &hasLength) == 0) {
        if (method != cHttpHandler::kMethodGET && method != cHttpHandler::kMethodPOST) abort();
        if (path.Length() > size || extension.Length() > size || query.Length() > size) abort();
    }

    cHttpServerData client(nullptr);
    const size_t piece = size ? 1 + data[0] % 97 : 1;
    cHttpRequest request;
    bool unusable = false;
    for (size_t at = 0; at < size && !unusable; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        // The server appends a terminated copy of each read.
        std::vector<char> read(bytes.begin() + long(at), bytes.begin() + long(at + n));
        read.push_back(0);
        client.Append(read.data(), int(n));
        for (;;) {
            const int state = client.TakeRequest(request);
            client.TakeContinue();
            // The server closes the connection then; the state must say so for good.
            if (state == cHttpServerData::kUnusable) {
                unusable = true;
                if (client.TakeRequest(request) != cHttpServerData::kUnusable) abort();
            }
            if (state != cHttpServerData::kComplete) break;
            if (request.method != cHttpHandler::kMethodGET && request.method != cHttpHandler::kMethodPOST)
                abort();
            // A head with a zero byte is refused: nothing taken from it holds one.
            if (std::strlen(request.path) != request.path.Length() ||
                std::strlen(request.query) != request.query.Length())
                abort();
        }
        if (client.TextLength() > cHttpServerData::kMaxRequestBytes + 1024) abort();
    }
    return 0;
}
