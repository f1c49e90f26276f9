#include "cHttpServerData.h"

#include "cHttpHandler.h"
#include "cHttpServer.h"

#include "zSocket.h"

#include <cstring>
#include <strings.h>

namespace {

const char kHeadEnd[] = "\r\n\r\n";

// Case-insensitive search inside [text, text + length).
const char* FindNoCase(const char* text, size_t length, const char* pattern) {
    const size_t n = std::strlen(pattern);
    for (size_t i = 0; i + n <= length; ++i)
        if (strncasecmp(text + i, pattern, n) == 0) return text + i;
    return nullptr;
}

} // namespace

cHttpServerData::cHttpServerData(zSocket* socket) : fSocket(socket) {}

cHttpServerData::~cHttpServerData() {
    delete fSocket;
}

void cHttpServerData::Append(const char* data, int length) {
    if (!data || length <= 0) return;
    fText.append(data, strnlen(data, size_t(length)));
}

void cHttpServerData::reset_scan() {
    fScanned = 0;
    fBodyStart = -1;
    fContentLength = -1;
    fExpectsContinue = false;
    fContinuePending = false;
    fContinueDone = false;
}

bool cHttpServerData::TakeContinue() {
    const bool pending = fContinuePending;
    fContinuePending = false;
    return pending;
}

int cHttpServerData::TakeRequest(cHttpRequest& request) {
    // Once unusable, always: the head state is not valid for anything after.
    if (fUnusable) return kUnusable;
    const int state = take_request(request);
    if (state == kUnusable) fUnusable = true;
    return state;
}

int cHttpServerData::take_request(cHttpRequest& request) {
    if (fText.size() < 4) return kWaiting;

    if (fBodyStart < 0) {
        const size_t found = fText.find(kHeadEnd, fScanned);
        if (found == std::string::npos) {
            if (fText.size() > kMaxRequestBytes) return kUnusable;
            fScanned = fText.size() - 3;
            return kWaiting;
        }
        fBodyStart = (long long)(found + 4);
        bool hasLength = false;
        int contentLength = 0;
        // A complete head with another method can never become a request.
        if (cHttpServer::parse_buffer(fText.data(), int(fBodyStart), &fHead.method, &fHead.path,
                                      &fHead.extension, &fHead.query, &contentLength, &hasLength) != 0)
            return kUnusable;
        fContentLength = hasLength ? (contentLength < 0 ? 0 : contentLength) : -1;
        const char* expect = FindNoCase(fText.data(), size_t(fBodyStart), "\r\nExpect:");
        fExpectsContinue =
            expect && FindNoCase(expect, size_t(fText.data() + fBodyStart - expect), "100-continue");
    }
    if (fContentLength > (long long)kMaxRequestBytes) return kUnusable;

    const long long available = (long long)fText.size() - fBodyStart;
    if (fContentLength >= 0 && available < fContentLength) {
        if (fExpectsContinue && !fContinueDone) {
            fContinuePending = true;
            fContinueDone = true;
        }
        if (fText.size() > kMaxRequestBytes) return kUnusable;
        return kWaiting;
    }
    // Without a length a POST takes whatever has arrived; a GET has no body,
    // so what follows its head is the next request.
    long long end = fBodyStart;
    if (fContentLength >= 0)
        end = fBodyStart + fContentLength;
    else if (fHead.method != cHttpHandler::kMethodGET)
        end = (long long)fText.size();
    request.method = fHead.method;
    request.path = fHead.path;
    request.extension = fHead.extension;
    request.query = fHead.query;
    request.body.assign(fText, size_t(fBodyStart), size_t(end - fBodyStart));
    fText.erase(0, size_t(end));
    reset_scan();
    return kComplete;
}
