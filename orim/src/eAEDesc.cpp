#include "eAEDesc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "appkit/akCarbon.h"
#include "eMacUtils.h"
#include "zString.h"

namespace {

constexpr unsigned kTypeProp = aeCode("prop");
constexpr unsigned kTypePnam = aeCode("pnam");

} // namespace

eAEDesc::~eAEDesc() {
    if (dataHandle) AEDisposeDesc(this);
}

int eAEDesc::CreateDesc(unsigned type, const void* data, int size) {
    return AECreateDesc(type, data, size, this);
}

int eAEDesc::CreateString(const zString& text) {
    const char* s = text.Str();
    return CreateString(s ? s : "", -1);
}

int eAEDesc::CreateString(const char* text, int length) {
    if (!text) text = "";
    if (length < 0) length = int(std::strlen(text));
    return AECreateDesc(typeUTF8Text, text, length, this);
}

int eAEDesc::SetInt32(int value) {
    int32_t v = value;
    return AECreateDesc(typeSInt32, &v, 4, this);
}

int eAEDesc::SetBoolean(bool value) {
    unsigned char v = value ? 1 : 0;
    return AECreateDesc(typeBoolean, &v, 1, this);
}

int eAEDesc::Copy(const eAEDesc& other) {
    return Copy(static_cast<const AEDesc&>(other));
}

int eAEDesc::Copy(const AEDesc& other) {
    return AEDuplicateDesc(&other, this);
}

int eAEDesc::Coerce(unsigned type, eAEDesc& out) const {
    return Coerce(type, static_cast<AEDesc&>(out));
}

int eAEDesc::Coerce(unsigned type, AEDesc& out) const {
    return AECoerceDesc(this, type, &out);
}

int eAEDesc::GetRawData(void* buffer, int size, int* actual) const {
    return GetRawData(this, buffer, size, actual);
}

int eAEDesc::GetRawData(const AEDesc* desc, void* buffer, int size, int* actual) {
    if (!desc || !desc->dataHandle) {
        if (actual) *actual = 0;
        return size == 0 ? 0 : errAETypeError;
    }
    int have = int(AEGetDescDataSize(desc));
    if (actual) *actual = have;
    if (buffer && size > 0) {
        size_t n = size_t(std::min(have, size));
        size_t total = 0;
        const unsigned char* bytes = aeDescBytes(desc, &total);
        if (bytes && n) std::memcpy(buffer, bytes, n);
    }
    return have == size ? 0 : errAETypeError;
}

int eAEDesc::CoerceRawData(const AEDesc* desc, unsigned type, void* buffer, int size, int* actual) {
    if (!desc) return errAENotAEDesc;
    AEDesc coerced;
    int err = AECoerceDesc(desc, type, &coerced);
    if (err != 0) return err;
    err = GetRawData(&coerced, buffer, size, actual);
    AEDisposeDesc(&coerced);
    return err;
}

int eAEDesc::GetInt32(int& out) const {
    return GetInt32(*this, out);
}

int eAEDesc::GetInt32(const AEDesc& desc, int& out) {
    int32_t v = 0;
    int actual = 0;
    int err = CoerceRawData(&desc, typeSInt32, &v, 4, &actual);
    if (err == 0) out = v;
    return err;
}

int eAEDesc::GetBoolean(bool& out) const {
    return GetBoolean(*this, out);
}

int eAEDesc::GetBoolean(const AEDesc& desc, bool& out) {
    unsigned char v = 0;
    int actual = 0;
    int err = CoerceRawData(&desc, typeBoolean, &v, 1, &actual);
    if (err == 0) out = v != 0;
    return err;
}

int eAEDesc::GetProperty(int& out) const {
    uint32_t v = 0;
    int actual = 0;
    int err = CoerceRawData(this, kTypeProp, &v, 4, &actual);
    if (err == 0) out = int(v);
    return err;
}

int eAEDesc::GetProperty(const AEDesc& desc, int& out) {
    uint32_t v = 0;
    int actual = 0;
    int err = CoerceRawData(&desc, kTypePnam, &v, 4, &actual);
    if (err == 0) out = int(v);
    return err;
}

int eAEDesc::GetString(zString& out) const {
    return GetString(*this, out);
}

int eAEDesc::GetString(const AEDesc& desc, zString& out) {
    AEDesc text;
    int err = AECoerceDesc(&desc, typeUTF8Text, &text);
    if (err != 0) err = AECoerceDesc(&desc, typeChar, &text);
    if (err != 0) return err;
    int size = 0;
    GetRawData(&text, nullptr, 0, &size);
    std::string bytes(size_t(size), '\0');
    err = GetRawData(&text, bytes.data(), size, &size);
    AEDisposeDesc(&text);
    // The text ends at its first NUL.
    out = bytes.c_str();
    return err;
}

int eAEDesc::GetFSRef(const AEDesc* desc, FSRef* out) {
    if (!desc || !out) return errAENotAEDesc;
    AEDesc ref;
    int err = AECoerceDesc(desc, typeFSRef, &ref);
    if (err == 0) {
        size_t size = 0;
        const unsigned char* bytes = aeDescBytes(&ref, &size);
        std::string path(
            reinterpret_cast<const char*>(bytes ? bytes : reinterpret_cast<const unsigned char*>("")), size);
        AEDisposeDesc(&ref);
        return FSPathMakeRef(path.c_str(), out) == noErr ? 0 : fnfErr;
    }
    if (err != errAECoercionFail) return err;
    zString text;
    err = GetString(*desc, text);
    if (err != 0) return err;
    // Paths of the older colon-separated style do not exist here: the text is a path.
    return eMacUtils::ConvertPath(out, text.Str()) == 0 ? 0 : fnfErr;
}

eAEAccessor::~eAEAccessor() {
    if (fCallback && fDesiredClass && fContainerType)
        AERemoveObjectAccessor(fDesiredClass, fContainerType, fCallback, fSystem);
}

int eAEAccessor::Install(unsigned desiredClass, unsigned containerType, OSLAccessorProcPtr accessor,
                         void* refcon, bool system) {
    fCallback = accessor;
    fDesiredClass = desiredClass;
    fContainerType = containerType;
    fSystem = system;
    return AEInstallObjectAccessor(desiredClass, containerType, accessor, refcon, system);
}

eAEEventHandler::~eAEEventHandler() {
    if (fCallback && fEventClass && fEventID) AERemoveEventHandler(fEventClass, fEventID, fCallback, fSystem);
}

int eAEEventHandler::Install(unsigned eventClass, unsigned eventID, AEEventHandlerProcPtr handler,
                             void* refcon, bool system) {
    fCallback = handler;
    fEventClass = eventClass;
    fEventID = eventID;
    fSystem = system;
    return AEInstallEventHandler(eventClass, eventID, handler, refcon, system);
}

int eOSA::ExecuteAppleScript(const char*, int, zString&) {
    return -1;
}

int eOSA::ExecuteAppleScript(const zString& source, zString& result) {
    return ExecuteAppleScript(source.Str() ? source.Str() : "", -1, result);
}

eOSFileExtn* eOSFileExtn::Factory() {
    return nullptr;
}

void eOSFileExtn::AssociateToApp(const char*, const char*, const char*) {}
