#pragma once

#include "cHttpHandler.h"

// Installed after the XML-RPC handler: every request nobody else takes (a
// GET, a POST without a method call) gets the not-found page rather than no
// answer, so a peer never waits for its time-out.
class gnNotFoundHandler : public cHttpHandler {
public:
    bool CanHandle(int, const zString&, const zString&, const zString&, const char*) override { return true; }
    int Handle(zSocket* socket, int, const zString&, const zString&, const zString&, const char*) override {
        Send404(socket);
        return -1;
    }
};
