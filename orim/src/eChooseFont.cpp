#include "eChooseFont.h"

#include <atomic>

namespace {
std::atomic<bool> gStarted{false};
}

void eChooseFont::Startup() {
    gStarted = true;
}

void eChooseFont::Shutdown() {
    gStarted = false;
}

bool eChooseFont::IsStarted() {
    return gStarted;
}
