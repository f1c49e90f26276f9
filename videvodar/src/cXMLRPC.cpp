#include "cXMLRPC.h"

#include "cHttpSession.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include "foundation/fdString.h"

#include <cstdio>
#include <cstring>

cXMLRPC::cXMLRPC() : fSession(cHttpSession::Factory()) {}

cXMLRPC::cXMLRPC(const char* url, double timeout) : fSession(cHttpSession::Factory()) {
    Configure(url, timeout);
}

cXMLRPC::~cXMLRPC() {
    delete fSession;
}

void cXMLRPC::Configure(const char* url, double timeout) {
    if (fSession) fSession->Configure(cHttpSession::kPost, url, timeout);
}

bool cXMLRPC::IsConfigured() const {
    return fSession && fSession->IsConfigured();
}

void cXMLRPC::SetLogger(cLogger* logger) {
    if (fSession) fSession->SetLogger(logger);
}

void cXMLRPC::SetAuthentication(const char* user, const char* password) {
    if (fSession) fSession->SetWSSEAuthorization(true, user, password);
}

void cXMLRPC::SetKeepAlive(bool on) {
    if (fSession) fSession->SetKeepAlive(on);
}

int cXMLRPC::Request_Begin(zBuffer* response, const zRecord& call, bool escapeNonASCII) {
    if (!fSession) return -1;
    fResponse = response;
    zBuffer text;
    int result = zXML::RecordToBuffer(text, call, zXML::kAttributes | zXML::kText, false, true);
    if (result != 0) return result;
    zBuffer escaped;
    zBuffer* body = &text;
    if (escapeNonASCII) {
        // A call that cannot be escaped is refused rather than sent empty.
        result = convert_utf8_to_escapes(escaped, reinterpret_cast<const char*>(text.GetData()),
                                         int(text.GetSize()));
        if (result != 0) return result;
        body = &escaped;
    }
    zRecord headers;
    cHttpSession::SetContentTypeHeader(headers, "text/xml");
    return fSession->Request_Begin(response, &headers, body->GetData(), int(body->GetSize()));
}

bool cXMLRPC::Request_BlockForResponse() {
    return fSession && fSession->Request_BlockUntilComplete();
}

bool cXMLRPC::Request_IsComplete() {
    return fSession && fSession->Request_IsComplete();
}

int cXMLRPC::Response_StatusCode(unsigned* status) {
    return fSession ? fSession->Response_StatusCode(status) : -1;
}

void cXMLRPC::Request_Status(float* sent, float* received) {
    if (fSession) fSession->Request_Status(sent, received);
}

void cXMLRPC::Request_Stop() {
    if (fSession) fSession->Request_Stop();
}

int cXMLRPC::Response_ContentType(zString& out) {
    return fSession ? fSession->Response_ContentType(out) : -1;
}

int cXMLRPC::Response_ContentLength(unsigned* out) {
    return fSession ? fSession->Response_ContentLength(out) : -1;
}

unsigned cXMLRPC::Request_ContentBytesRead() {
    return fSession ? fSession->Request_ContentBytesRead() : 0;
}

void cXMLRPC::Request_End() {
    fResponse = nullptr;
    if (fSession) fSession->Request_End();
}

int cXMLRPC::Request_ResponseAsXML(zRecord* record) {
    if (!fResponse || !fSession) return -1;
    int status = fSession->Response_StatusCode(nullptr);
    if (status != 0) return status;
    // Only the bytes that arrived are parsed: the rest of the buffer never held the reply.
    unsigned received = fSession->Request_ContentBytesRead();
    unsigned length = received;
    bool typed = false;
    zString type;
    unsigned contentLength = 0;
    if (fSession->Response_ContentLength(&contentLength) == 0) {
        length = contentLength;
        typed = fSession->Response_ContentType(type) == 0;
    }
    if (length > fResponse->GetSize()) return 0;
    if (typed && zString::strncasecmp(type, "multipart/", 10) == 0) return cHttpSession::kErrMultipart;
    if (length > received) length = received;
    return zXML::ParseBuffer(255, record, reinterpret_cast<const char*>(fResponse->GetData()), int(length));
}

int cXMLRPC::MakeErrorResponse(zRecord& record, int code) {
    zXMLRPC(record).SetFault("transport fault", code);
    return code;
}

int cXMLRPC::convert_utf8_to_escapes(zBuffer& out, const char* text, int length) {
    if (!text) length = 0;
    if (length < 0) length = int(std::strlen(text));
    fdStringRef s = fdStringCreateWithBytes(text, length, fdEncodingUTF8);
    if (!s) {
        out.MakeEmpty();
        return -1;
    }
    long count = fdStringGetLength(s);
    const uint16_t* units = fdStringGetCharactersPtr(s);
    // At most 12 bytes per unit ("&amp;#xHHHH;").
    if (out.ResizeTo(unsigned(count) * 12 + 1, 0) != 0) {
        fdRelease(s);
        out.MakeEmpty();
        return -1;
    }
    char* dst = reinterpret_cast<char*>(out.GetData());
    unsigned written = 0;
    for (long i = 0; i < count; ++i) {
        uint16_t u = units ? units[i] : 0;
        if (!units) fdStringGetCharacters(s, i, 1, &u);
        if (u == 0) break;
        if (u < 128) {
            dst[written++] = char(u);
        } else {
            written += unsigned(std::snprintf(dst + written, 13, "&amp;#x%04hX;", u));
        }
    }
    fdRelease(s);
    out.ResizeTo(written, zBuffer::kKeepContents);
    return 0;
}
