#pragma once

class cHttpSession;
class cLogger;
class zBuffer;
class zRecord;
class zString;

// An XML-RPC client: the call record goes out as an HTTP POST of "text/xml",
// the XML reply comes back as a record. One call at a time: Request_Begin,
// Request_BlockForResponse (or Request_IsComplete from the caller's own loop),
// Response_StatusCode and Request_ResponseAsXML, then Request_End. The
// response buffer is the caller's and must live until Request_End.
class cXMLRPC {
public:
    cXMLRPC();
    cXMLRPC(const char* url, double timeout);
    ~cXMLRPC();

    // The URL and the time-out in seconds; the method is always POST.
    void Configure(const char* url, double timeout);
    bool IsConfigured() const;
    void SetLogger(cLogger* logger);
    // WSSE authentication with these credentials.
    void SetAuthentication(const char* user, const char* password);
    // Whether a finished call may leave its connection open for the next (the default).
    void SetKeepAlive(bool on);

    // Writes the call and starts it; with escapeNonASCII every character
    // beyond ASCII travels as an escaped character reference. 0, or the
    // error of the writer (-1) or of the session.
    int Request_Begin(zBuffer* response, const zRecord& call, bool escapeNonASCII);
    bool Request_BlockForResponse();
    bool Request_IsComplete();
    int Response_StatusCode(unsigned* status);
    void Request_Status(float* sent, float* received);
    void Request_Stop();
    int Response_ContentType(zString& out);
    int Response_ContentLength(unsigned* out);
    unsigned Request_ContentBytesRead();
    void Request_End();

    // Parses the reply into the record: -1 with no request begun; the
    // session's status when it is not 0; -21321 for a reply in several parts;
    // else the parser's result.
    int Request_ResponseAsXML(zRecord* record);

    // Makes the record a fault response "transport fault" with the code;
    // answers the code.
    static int MakeErrorResponse(zRecord& record, int code);
    // UTF-8 text to ASCII: each UTF-16 unit from 128 on becomes the text
    // "&amp;#xHHHH;" (so the receiver's entity decoding leaves a character
    // reference). A zero unit ends the text; a negative length means
    // zero-terminated. The buffer is cut to the written length. 0, or -1
    // when the text is not UTF-8 (the buffer is then emptied).
    static int convert_utf8_to_escapes(zBuffer& out, const char* text, int length);

    cXMLRPC(const cXMLRPC&) = delete;
    cXMLRPC& operator=(const cXMLRPC&) = delete;

private:
    cHttpSession* fSession;
    zBuffer* fResponse = nullptr; // the caller's, while a request is under way
};
