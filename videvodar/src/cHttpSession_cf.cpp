#include "cHttpSession_cf.h"

#include "cLogger.h"
#include "zBase64.h"
#include "zBuffer.h"
#include "zMD5.h"
#include "zRecord.h"
#include "zSHA1.h"

#include "foundation/fdHttp.h"
#include "foundation/fdRunLoop.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

namespace {

constexpr unsigned kChunk = 4096;

const char* method_name(unsigned code) {
    switch (code) {
    case cHttpSession::kGet:
        return "GET";
    case cHttpSession::kPost:
        return "POST";
    case cHttpSession::kPut:
        return "PUT";
    case cHttpSession::kDelete:
        return "DELETE";
    default:
        return nullptr;
    }
}

std::string base64(const void* bytes, int length) {
    std::string out(size_t(Base64encode_len(length)), '\0');
    int written = Base64encode(out.data(), static_cast<const char*>(bytes), length);
    out.resize(written > 0 ? size_t(written - 1) : 0);
    return out;
}

// A Content-Length we can hold in our 32-bit counts, with room for one more chunk.
bool parse_length(const std::string& text, unsigned* out) {
    if (text.empty() || text.size() > 10) return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    if (v > UINT_MAX - kChunk) return false;
    *out = unsigned(v);
    return true;
}

unsigned round_up(unsigned long long n) {
    return unsigned((n + kChunk - 1) / kChunk * kChunk);
}

} // namespace

cHttpSession_cf::cHttpSession_cf() = default;

cHttpSession_cf::~cHttpSession_cf() {
    end_request();
}

void cHttpSession_cf::Configure(unsigned method, const char* url, double timeout) {
    fMethod = method;
    fURL = url;
    fTimeout = timeout;
}

bool cHttpSession_cf::IsConfigured() const {
    return fMethod != 0 && fURL.Length() > 0 && fTimeout > 0;
}

void cHttpSession_cf::SetWSSEAuthorization(bool on, const char* user, const char* password) {
    fWSSE = on;
    if (user) fWSSEUser = user;
    if (password) fWSSEPassword = password;
}

void cHttpSession_cf::add_wsse_headers(fdHttpRequest& request) const {
    time_t now = time(nullptr);
    struct tm utc = {};
    gmtime_r(&now, &utc);
    char created[96];
    std::snprintf(created, sizeof created, "%04ld-%02ld-%02ldT%02ld:%02ld:%02ldZ", long(utc.tm_year) + 1900,
                  long(utc.tm_mon) + 1, long(utc.tm_mday), long(utc.tm_hour), long(utc.tm_min),
                  long(utc.tm_sec));

    // The nonce only has to differ between requests; a fresh one goes with every request.
    std::random_device device;
    long r = long(std::uniform_int_distribution<unsigned long>(0, LONG_MAX)(device));
    char seed[64];
    std::snprintf(seed, sizeof seed, "%ld%ld", r, long(now));
    char nonceHex[33];
    md5_make_hash_return_hex(seed, unsigned(std::strlen(seed)), nonceHex);

    std::string digestInput = std::string(nonceHex) + created + fWSSEPassword.Str();
    SHA1Context sha;
    uint8_t digest[SHA1HashSize];
    SHA1Reset(&sha);
    SHA1Input(&sha, reinterpret_cast<const uint8_t*>(digestInput.data()), unsigned(digestInput.size()));
    SHA1Result(&sha, digest);

    std::string token = std::string("UsernameToken Username=\"") + fWSSEUser.Str() + "\", PasswordDigest=\"" +
                        base64(digest, SHA1HashSize) + "\", Nonce=\"" + base64(nonceHex, 32) +
                        "\", Created=\"" + created + "\"";
    request.SetHeader("Authorization", "WSSE profile=\"UsernameToken\"");
    request.SetHeader("X-WSSE", token.c_str());
    request.SetHeader("Accept", "text/xml");
}

int cHttpSession_cf::Request_Begin(zBuffer* response, const zRecord* headers, const void* body,
                                   int bodyLength) {
    // One request at a time: a second begin would pour its bytes into the first one's buffer.
    if (fStream) return -1;
    if (!response) return -22;

    const char* url = fURL.Str();
    if (std::strlen(url) < 8 ||
        (zString::strncasecmp(url, "http://", 7) != 0 && zString::strncasecmp(url, "https://", 8) != 0))
        return kErrNotHttp;
    const char* method = method_name(fMethod);
    if (!method) return -1;
    // Made from the current settings for every request, so a new URL, method or
    // credentials take effect at once and no WSSE nonce is sent twice.
    std::unique_ptr<fdHttpRequest> request = fdHttpRequest::Create(method, url);
    if (!request) return -1;
    if (fWSSE) add_wsse_headers(*request);
    if (fBasicAuth) request->SetBasicCredentials(fUser, fPassword);

    if (headers) {
        for (int i = 0, n = headers->VariableCount(); i < n; ++i) {
            const char* name = headers->VariableName(unsigned(i));
            if (!name || !*name) continue;
            char text[64];
            const char* value = headers->AsCString(headers->VariableID(unsigned(i)), "", &text);
            // A name or value that could split the header is left out.
            request->SetHeader(name, value);
        }
    }

    fBodyLength = 0;
    if (body && bodyLength != 0) {
        if (bodyLength < 0) return kErrBody;
        request->SetBody(body, size_t(bodyLength));
        char length[16];
        std::snprintf(length, sizeof length, "%d", bodyLength);
        request->SetHeader("Content-Length", length);
        fBodyLength = bodyLength;
    }

    fResponse = response;
    fWritten = 0;
    fComplete = false;
    if (fLogger) fLogger->Sent(fBodyLength ? body : nullptr, fBodyLength);

    fRunLoop = fdRunLoop::Current();
    auto stream = std::make_unique<fdHttpStream>(*request);
    stream->SetFollowRedirects(true);
    stream->SetPersistent(fKeepAlive && fKeepAliveAllowed);
    fdHttpProxy proxy;
    fProxyEnabled = fdHttpProxyForURL(url, &proxy);
    stream->SetProxy(proxy);
    stream->SetClient(fdHttpStream::kOpenCompleted | fdHttpStream::kHasBytesAvailable |
                          fdHttpStream::kCanAcceptBytes | fdHttpStream::kErrorOccurred |
                          fdHttpStream::kEndEncountered,
                      [this](unsigned event) { on_stream_event(event); });
    if (stream->Open(fRunLoop) != 0) {
        end_request();
        return kErrStream;
    }
    fStream = std::move(stream);
    fTimer = std::make_unique<fdTimer>([this] { on_timeout(); });
    fTimer->Schedule(fRunLoop, fTimeout);
    return 0;
}

void cHttpSession_cf::on_stream_event(unsigned event) {
    // After the first stop the outcome stands: late bytes or a late end of a
    // stopped or timed-out request must not turn it into a success.
    if (fComplete) return;
    switch (event) {
    case fdHttpStream::kHasBytesAvailable:
        on_bytes_available();
        break;
    case fdHttpStream::kErrorOccurred:
        request_stop(fStream && fStream->ErrorCode() != 0 ? kErrStream : 0);
        break;
    case fdHttpStream::kEndEncountered:
        request_stop(0);
        break;
    case fdHttpStream::kCanAcceptBytes:
        update_upload_progress();
        break;
    default:
        break;
    }
}

void cHttpSession_cf::on_bytes_available() {
    unsigned long long target = (unsigned long long)fBytesRead + kChunk;
    unsigned long long readSize = kChunk;
    if (!fLengthKnown) {
        std::string value;
        unsigned length = 0;
        if (fStream->ResponseHeader("Content-Length", &value) && parse_length(value, &length) &&
            length >= fBytesRead) {
            fLengthKnown = true;
            fContentLength = length;
            target = length;
            readSize = length - fBytesRead;
        }
    }
    if (target > UINT_MAX - kChunk) {
        request_stop(kErrRead);
        return;
    }
    unsigned want = round_up(target);
    unsigned size = fResponse->GetSize();
    if (size < want) {
        // Unknown lengths grow by doubling, so a long body is not copied over and over.
        unsigned long long grown = fLengthKnown ? want : std::max<unsigned long long>(want, 2ull * size);
        if (grown > UINT_MAX - kChunk) grown = want;
        if (fResponse->ResizeTo(round_up(grown), zBuffer::kKeepContents) != 0) {
            request_stop(kErrRead);
            return;
        }
    }
    unsigned room = fResponse->GetSize() - fBytesRead;
    if (readSize > room) readSize = room;
    long n = fStream->Read(fResponse->GetData() + fBytesRead, long(readSize));
    if (n < 0) {
        request_stop(kErrRead);
        return;
    }
    if (n == 0) {
        request_stop(0);
        return;
    }
    fBytesRead += unsigned(n);
    if (fLengthKnown && fBytesRead >= fContentLength) {
        fReceived = 1.0f;
        request_stop(0);
        return;
    }
    if (fLengthKnown && fContentLength) fReceived = float(fBytesRead) / float(fContentLength);
    timer_continue();
}

void cHttpSession_cf::on_timeout() {
    if (fComplete) return;
    request_stop(fProxyEnabled ? kErrProxyTimeout : kErrTimeout);
}

void cHttpSession_cf::update_upload_progress() {
    if (!fStream) return;
    long long written = fStream->BodyBytesSent();
    if (written > fWritten) {
        fWritten = written;
        if (!fComplete) timer_continue();
    }
    fSent =
        fBodyLength > 0 ? float(fWritten > fBodyLength ? fBodyLength : fWritten) / float(fBodyLength) : 0.0f;
}

void cHttpSession_cf::timer_pause() {
    if (fTimer) fTimer->SetNextFire(kTimerPaused);
}

void cHttpSession_cf::timer_continue() {
    if (fTimer) fTimer->SetNextFire(fTimeout);
}

void cHttpSession_cf::request_stop(int code) {
    timer_pause();
    int status;
    if (code != 0) {
        fKeepAlive = false;
        if (fFailures < 3) ++fFailures;
        fError = code;
        status = 0;
    } else {
        if (fFailures == 3) fKeepAlive = true;
        fFailures = 0;
        fError = 0;
        std::string type;
        if (fContentType.Length() == 0 && fStream && fStream->ResponseHeader("Content-Type", &type))
            fContentType = type.c_str();
        status = fStream && fStream->HasResponseHeader() ? fStream->ResponseStatusCode() : 0;
    }
    if (!fComplete) {
        fComplete = true;
        fStatus = status;
    }
    if (fLogger) fLogger->Received(fResponse && fBytesRead ? fResponse->GetData() : nullptr, int(fBytesRead));
}

void cHttpSession_cf::Request_Status(float* sent, float* received) {
    if (sent) *sent = fSent;
    if (received) *received = fReceived;
}

bool cHttpSession_cf::Request_IsComplete() {
    update_upload_progress();
    if (!fComplete && fStream && fRunLoop && fRunLoop->IsCurrent()) fRunLoop->RunFor(0, true);
    return fComplete;
}

bool cHttpSession_cf::Request_BlockUntilComplete() {
    // Without a request under way nothing could ever complete it: answer at once.
    while (!fComplete && fStream && fRunLoop && fRunLoop->IsCurrent())
        fRunLoop->RunFor(fTimeout, true);
    return fComplete;
}

int cHttpSession_cf::Response_StatusCode(unsigned* status) {
    if (status) *status = unsigned(fStatus);
    if (fError != 0) return fError;
    if (!fComplete) return -1;
    if (fStatus >= 200 && fStatus <= 299) return 0;
    fError = fStatus < 1000 ? kErrHttpStatus - fStatus : kErrHttpStatusHigh;
    return fError;
}

int cHttpSession_cf::Response_ContentType(zString& out) {
    if (fContentType.Length() == 0) return -1;
    out = fContentType;
    return 0;
}

int cHttpSession_cf::Response_ContentLength(unsigned* out) {
    if (fContentLength == 0) return -1;
    if (out) *out = fContentLength;
    return 0;
}

void cHttpSession_cf::Request_Stop() {
    if (fStream) request_stop(kErrStopped);
}

unsigned cHttpSession_cf::Request_ContentBytesRead() {
    return fBytesRead;
}

void cHttpSession_cf::end_request() {
    fTimer.reset();
    fBytesRead = 0;
    fReceived = 0;
    fSent = 0;
    fContentType.Clear();
    fContentLength = 0;
    fLengthKnown = false;
    fComplete = false;
    fError = 0;
    fStatus = 0;
    fWritten = 0;
    fBodyLength = 0;
    fResponse = nullptr;
    fProxyEnabled = false;
    // A finished transfer leaves its connection to the thread's transport for
    // the next request when keep-alive allows; an unfinished one is closed.
    if (fStream) fStream->SetClient(0, nullptr);
    fStream.reset();
}

void cHttpSession_cf::Request_End() {
    end_request();
}
