#include "cHttpSession.h"

#include "cHttpSession_cf.h"
#include "cLogger.h"
#include "zRecord.h"

#include <new>

cHttpSession* cHttpSession::Factory() {
    return new (std::nothrow) cHttpSession_cf();
}

void cHttpSession::SetContentTypeHeader(zRecord& headers, const char* type) {
    headers.SetCString("Content-Type", type);
}

cHttpSession::~cHttpSession() {
    if (fLogger) fLogger->Release();
}

void cHttpSession::SetLogger(cLogger* logger) {
    if (logger) logger->AddRef();
    if (fLogger) fLogger->Release();
    fLogger = logger;
}

void cHttpSession::SetKeepAlive(bool) {}

void cHttpSession::SetBasicHTTPAuthentication(const char* user, const char* password) {
    fBasicAuth = true;
    fUser = user;
    fPassword = password;
}
