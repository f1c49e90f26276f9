#include "cBonjourService.h"

#include "cBonjourLib.h"
#include "foundation/fdRunLoop.h"

cBonjourService::cBonjourService(const char* type, int port) : fType(type ? type : ""), fPort(port) {}

cBonjourService::~cBonjourService() {
    UnregisterWithSelectLoop(fLib);
}

int cBonjourService::SocketFD() const {
    return fSource ? fFD : -1;
}

int cBonjourService::RegisterWithSelectLoop(const cBonjourLib* lib) {
    UnregisterWithSelectLoop(lib);
    if (!lib || !fRef) return -1;
    int fd = lib->DNSServiceRefSockFD(fRef);
    if (fd < 0) return -1;
    fdRunLoop* loop = fdRunLoop::Current();
    if (!loop) return -1;
    auto source = std::make_unique<fdFileSource>(fd, fdFileSource::kReadable,
                                                 [this](unsigned occurred) { process(occurred); });
    if (source->Schedule(loop) != 0) return -1;
    fLib = lib;
    fLoop = loop;
    fFD = fd;
    fSource = std::move(source);
    return 0;
}

void cBonjourService::UnregisterWithSelectLoop(const cBonjourLib*) {
    // The descriptor stays the library's: it closes it with the reference.
    if (fSource) fSource->Invalidate();
    fSource.reset();
    fLoop = nullptr;
    fFD = -1;
}

void cBonjourService::process(unsigned occurred) {
    bool broken = (occurred & (fdFileSource::kError | fdFileSource::kHangUp)) != 0;
    if ((occurred & fdFileSource::kReadable) && fLib && fRef) {
        if (fLib->DNSServiceProcessResult(fRef) != kDNSServiceErr_NoError) broken = true;
    }
    // A connection the library gave up on stays readable for ever: stop
    // watching it rather than spin. The reference stays until its owner stops it.
    if (broken) UnregisterWithSelectLoop(fLib);
}
