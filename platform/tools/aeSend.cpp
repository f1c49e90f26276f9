// Sends one event to a program that takes scripts over the session D-Bus and
// prints the answer as "key=value" lines (status, and the reply's result and
// error number when it has them).
//
//   ae_send BUSNAME CLASS ID [OBJECT] [--param KEY TYPE VALUE]... [--raw HEX] [--timeout MS]
//
// OBJECT is the direct object written as a path (appleevents/aeObjectPath.h),
// or "-" for none; a parameter's TYPE and VALUE are written the same way.
// --raw sends the given hex bytes as the whole event instead.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "appleevents/aeDBus.h"
#include "appleevents/aeEvents.h"
#include "appleevents/aeObjectPath.h"

namespace {

int usage(const char* program) {
    fprintf(stderr,
            "usage: %s BUSNAME CLASS ID [OBJECT] [--param KEY TYPE VALUE]... [--raw HEX] [--timeout MS]\n",
            program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) return usage(argv[0]);
    std::string bus = argv[1];
    AppleEvent event;
    AECreateAppleEvent(aeCodeFromText(argv[2]), aeCodeFromText(argv[3]), &event);
    int timeout = 20000;
    std::string raw;
    bool haveRaw = false;
    for (int i = 4; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--param" && i + 3 < argc) {
            AEDesc value;
            if (!aeValueFromText(argv[i + 2], argv[i + 3], &value)) return usage(argv[0]);
            AEPutParamDesc(&event, aeCodeFromText(argv[i + 1]), &value);
            AEDisposeDesc(&value);
            i += 3;
        } else if (a == "--raw" && i + 1 < argc) {
            if (!aeHexBytes(argv[++i], raw)) return usage(argv[0]);
            haveRaw = true;
        } else if (a == "--timeout" && i + 1 < argc) {
            timeout = std::atoi(argv[++i]);
        } else if (i == 4 && a != "-") {
            AEDesc object;
            if (!aeObjectFromPath(a, &object)) {
                fprintf(stderr, "not an object: %s\n", a.c_str());
                return 2;
            }
            AEPutParamDesc(&event, keyDirectObject, &object);
            AEDisposeDesc(&object);
        } else if (a != "-") {
            return usage(argv[0]);
        }
    }
    if (haveRaw) {
        AEDisposeDesc(&event);
        AECreateDesc(typeAppleEvent, raw.data(), long(raw.size()), &event);
    }
    AppleEvent reply;
    std::string error;
    int status = aeDBusSend(bus, event, &reply, timeout, &error);
    printf("status=%d\n", status);
    if (!error.empty()) printf("error=%s\n", error.c_str());
    AEDesc result;
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &result) == 0) {
        printf("result=%s\n", aeDescribe(result).c_str());
        printf("result_type=%s\n", aeCodeText(result.descriptorType).c_str());
        AEDisposeDesc(&result);
    }
    int32_t number = 0;
    long actual = 0;
    if (AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &number, 4, &actual) == 0 && actual == 4)
        printf("errn=%d\n", number);
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
    return status == -1 ? 1 : 0;
}
