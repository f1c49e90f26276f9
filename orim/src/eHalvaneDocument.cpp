#include "eHalvaneDocument.h"

namespace {

int unimplemented(const char* operation, zString* errorName, zString* reason) {
    if (errorName) *errorName = "UnimplementedMethod";
    if (reason) {
        *reason = operation;
        *reason += " is unimplemented";
    }
    return -1;
}

} // namespace

int eHalvaneDocument::dataOfType(const char*, zString* errorName, zString* reason) {
    return unimplemented("dataOfType:error:", errorName, reason);
}

int eHalvaneDocument::readFromData(const void*, unsigned, const char*, zString* errorName, zString* reason) {
    return unimplemented("readFromData:ofType:error:", errorName, reason);
}
