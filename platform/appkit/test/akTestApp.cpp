#include "akTestApp.h"

#include "FreshProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

#include "foundation/fdRunLoop.h"

namespace {

akTestApplication* gApp = nullptr;

akTestApplication* make_app() {
    auto* a = new akTestApplication;
    if (akApplication::Initialize(a) != 0) {
        std::fprintf(stderr, "the shared application could not be made\n");
        std::abort();
    }
    return a;
}

} // namespace

akTestApplication* akTestApp::Get() {
    if (!gApp) gApp = make_app();
    return gApp;
}

akTestApplication* akTestApp::Renew() {
    if (gApp) akApplication::Destroy();
    gApp = make_app();
    return gApp;
}

void akTestApp::ExitWithTestResult() {
    ExitWithFailures();
}

bool akTestApp::RunUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > qint64(seconds * 1000)) return false;
        fdRunLoop::Main()->RunFor(0.01, true);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}
