#include "cHttpServerData.h"

#include "cHttpHandler.h"
#include "cHttpServer.h"

#include "zSocket.h"

#include <cctype>
#include <climits>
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

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of the next header line named `name` (with its ":", any case) at
// or after `from`: its first byte, the end of its line in `end`. Only a name
// at the start of a line counts, never the request line nor text inside a
// value or the query.
const char* NextHeader(const char* head, size_t length, size_t& from, const char* name, size_t* end) {
    const size_t n = std::strlen(name);
    while (from < length) {
        const void* newline = std::memchr(head + from, '\n', length - from);
        if (!newline) break;
        const size_t line = size_t(static_cast<const char*>(newline) - head) + 1;
        from = line;
        if (line + n > length || strncasecmp(head + line, name, n) != 0) continue;
        size_t p = line + n;
        while (p < length && IsBlank(head[p]))
            ++p;
        size_t e = p;
        while (e < length && head[e] != '\r' && head[e] != '\n')
            ++e;
        *end = e;
        return head + p;
    }
    return nullptr;
}

// True when the comma-separated list [value, value + length) holds the token (any case).
bool HasToken(const char* value, size_t length, const char* token) {
    const size_t n = std::strlen(token);
    size_t p = 0;
    while (p < length) {
        while (p < length && (IsBlank(value[p]) || value[p] == ','))
            ++p;
        size_t e = p;
        while (e < length && value[e] != ',')
            ++e;
        size_t last = e;
        while (last > p && IsBlank(value[last - 1]))
            --last;
        if (last - p == n && strncasecmp(value + p, token, n) == 0) return true;
        p = e;
    }
    return false;
}

} // namespace

bool cHttpServerData::FindContentLength(const char* head, size_t length, int* value) {
    if (!head) return false;
    size_t from = 0, end = 0;
    const char* found = NextHeader(head, length, from, "Content-Length:", &end);
    if (!found) return false;
    size_t p = size_t(found - head);
    bool negative = false;
    if (p < end && (head[p] == '+' || head[p] == '-')) negative = head[p++] == '-';
    if (p >= end || !std::isdigit(static_cast<unsigned char>(head[p]))) return false;
    long long number = 0;
    while (p < end && std::isdigit(static_cast<unsigned char>(head[p]))) {
        if (number <= INT_MAX) number = number * 10 + (head[p] - '0');
        ++p;
    }
    if (number > INT_MAX) number = INT_MAX; // clamped, and then beyond any limit
    if (value) *value = int(negative ? -number : number);
    return true;
}

bool cHttpServerData::KeepsAlive(const char* head, size_t length) {
    if (!head) return true;
    const void* newline = std::memchr(head, '\n', length);
    const size_t requestLine = newline ? size_t(static_cast<const char*>(newline) - head) : length;
    // HTTP/1.1 keeps its connection unless told; HTTP/1.0 closes it unless asked.
    // A request line without a version keeps the connection, as before versions were read.
    bool keep = !FindNoCase(head, requestLine, " HTTP/1.0");
    size_t from = 0, end = 0;
    while (const char* value = NextHeader(head, length, from, "Connection:", &end)) {
        const size_t n = size_t(head + end - value);
        if (HasToken(value, n, "close")) return false;
        if (HasToken(value, n, "keep-alive")) keep = true;
    }
    return keep;
}

cHttpServerData::cHttpServerData(zSocket* socket) : fSocket(socket) {}

cHttpServerData::~cHttpServerData() {
    delete fSocket;
}

void cHttpServerData::Append(const char* data, int length) {
    if (!data || length <= 0) return;
    fText.append(data, size_t(length));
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
        const size_t headEnd = found == std::string::npos ? fText.size() : found + 4;
        // A zero byte can never be part of a head, and would cut every name
        // and value read from it.
        if (std::memchr(fText.data() + fScanned, 0, headEnd - fScanned)) return kUnusable;
        if (found == std::string::npos) {
            if (fText.size() > kMaxRequestBytes) return kUnusable;
            fScanned = fText.size() - 3;
            return kWaiting;
        }
        fBodyStart = (long long)headEnd;
        bool hasLength = false;
        int contentLength = 0;
        // A complete head with another method can never become a request.
        if (cHttpServer::parse_buffer(fText.data(), int(fBodyStart), &fHead.method, &fHead.path,
                                      &fHead.extension, &fHead.query, &contentLength, &hasLength) != 0)
            return kUnusable;
        // Without a length there is no body: what follows is the next request.
        fContentLength = hasLength ? (contentLength < 0 ? 0 : contentLength) : 0;
        fHead.keepAlive = KeepsAlive(fText.data(), size_t(fBodyStart));
        const char* expect = FindNoCase(fText.data(), size_t(fBodyStart), "\r\nExpect:");
        fExpectsContinue =
            expect && FindNoCase(expect, size_t(fText.data() + fBodyStart - expect), "100-continue");
    }
    if (fContentLength > (long long)kMaxRequestBytes) return kUnusable;

    const long long available = (long long)fText.size() - fBodyStart;
    if (available < fContentLength) {
        if (fExpectsContinue && !fContinueDone) {
            fContinuePending = true;
            fContinueDone = true;
        }
        if (fText.size() > kMaxRequestBytes) return kUnusable;
        return kWaiting;
    }
    const long long end = fBodyStart + fContentLength;
    request.method = fHead.method;
    request.path = fHead.path;
    request.extension = fHead.extension;
    request.query = fHead.query;
    request.keepAlive = fHead.keepAlive;
    request.body.assign(fText, size_t(fBodyStart), size_t(end - fBodyStart));
    fText.erase(0, size_t(end));
    reset_scan();
    return kComplete;
}
