#include "appleevents/aeEvents.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

struct aeData {
    std::vector<unsigned char> bytes;
};

namespace {

// ---- raw bytes

void put_u32(std::vector<unsigned char>& out, uint32_t v) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

uint32_t get_u32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

const std::vector<unsigned char>& bytes_of(const AEDesc* desc) {
    static const std::vector<unsigned char> none;
    return desc && desc->dataHandle ? desc->dataHandle->bytes : none;
}

void make(AEDesc* out, DescType type, std::vector<unsigned char> bytes) {
    out->descriptorType = type;
    out->dataHandle = new aeData{std::move(bytes)};
}

bool is_record_type(DescType t) {
    return t == typeAERecord || t == typeObjectSpecifier || t == typeAppleEvent;
}

bool is_list_type(DescType t) {
    return t == typeAEList || is_record_type(t);
}

// One item of a list or record, read in place.
struct Item {
    AEKeyword key = 0;
    DescType type = 0;
    size_t offset = 0; // of the item's bytes
    size_t length = 0;
    size_t end = 0; // of the whole item
};

// The items of a flat list or record; false when the data is damaged.
bool items_of(const AEDesc* desc, std::vector<Item>& items) {
    items.clear();
    const std::vector<unsigned char>& b = bytes_of(desc);
    const bool keyed = is_record_type(desc->descriptorType);
    const size_t header = keyed ? 12 : 8;
    size_t at = 0;
    while (at < b.size()) {
        if (b.size() - at < header) return false;
        Item item;
        const unsigned char* p = b.data() + at;
        if (keyed) {
            item.key = get_u32(p);
            p += 4;
        }
        item.type = get_u32(p);
        item.length = get_u32(p + 4);
        item.offset = at + header;
        if (item.length > b.size() - item.offset) return false;
        item.end = item.offset + item.length;
        items.push_back(item);
        at = item.end;
    }
    return true;
}

void append_item(std::vector<unsigned char>& out, bool keyed, AEKeyword key, const AEDesc* desc) {
    const std::vector<unsigned char>& b = bytes_of(desc);
    if (keyed) put_u32(out, key);
    put_u32(out, desc->descriptorType);
    put_u32(out, uint32_t(b.size()));
    out.insert(out.end(), b.begin(), b.end());
}

// ---- coercions

bool is_code_type(DescType t) {
    return t == typeType || t == typeEnumerated || t == typeKeyword || t == typeProperty ||
           t == typeAbsoluteOrdinal || t == aeCode("pnam");
}

bool is_text_type(DescType t) {
    return t == typeUTF8Text || t == typeChar;
}

// The integer a descriptor holds, when it holds one.
bool integer_of(const AEDesc* desc, long long& v) {
    const std::vector<unsigned char>& b = bytes_of(desc);
    switch (desc->descriptorType) {
    case typeSInt32:
        if (b.size() != 4) return false;
        {
            int32_t x;
            std::memcpy(&x, b.data(), 4);
            v = x;
        }
        return true;
    case typeSInt16:
        if (b.size() != 2) return false;
        {
            int16_t x;
            std::memcpy(&x, b.data(), 2);
            v = x;
        }
        return true;
    case typeBoolean:
        if (b.size() != 1) return false;
        v = b[0] != 0;
        return true;
    case typeTrue:
        v = 1;
        return true;
    case typeFalse:
        v = 0;
        return true;
    default:
        break;
    }
    if (is_text_type(desc->descriptorType)) {
        std::string text(b.begin(), b.end());
        if (text.empty() || text.size() > 20) return false;
        char* end = nullptr;
        errno = 0;
        long long x = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || !end || *end != '\0') return false;
        v = x;
        return true;
    }
    return false;
}

OSErr coerce(const AEDesc* desc, DescType to, AEDesc* out) {
    const DescType from = desc->descriptorType;
    const std::vector<unsigned char>& b = bytes_of(desc);
    if (from == to || to == typeWildCard) return AEDuplicateDesc(desc, out);
    if (is_text_type(from) && is_text_type(to)) {
        make(out, to, b);
        return 0;
    }
    if (is_code_type(from) && is_code_type(to) && b.size() == 4) {
        make(out, to, b);
        return 0;
    }
    if (is_code_type(from) && is_text_type(to) && b.size() == 4) {
        std::string text = aeCodeText(get_u32(b.data()));
        make(out, to, std::vector<unsigned char>(text.begin(), text.end()));
        return 0;
    }
    if (is_text_type(from) && is_code_type(to) && b.size() == 4) {
        uint32_t code = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        std::vector<unsigned char> bytes;
        put_u32(bytes, code);
        make(out, to, bytes);
        return 0;
    }
    long long v = 0;
    if (is_text_type(to) && !is_text_type(from) && integer_of(desc, v)) {
        std::string text = (from == typeBoolean || from == typeTrue || from == typeFalse)
                               ? (v ? "true" : "false")
                               : std::to_string(v);
        make(out, to, std::vector<unsigned char>(text.begin(), text.end()));
        return 0;
    }
    if (to == typeBoolean && is_text_type(from)) {
        std::string text(b.begin(), b.end());
        if (text == "true" || text == "false") {
            make(out, to, std::vector<unsigned char>{static_cast<unsigned char>(text == "true")});
            return 0;
        }
    }
    if (!integer_of(desc, v)) return errAECoercionFail;
    if (to == typeSInt32) {
        if (v < INT32_MIN || v > INT32_MAX) return errAECoercionFail;
        int32_t x = int32_t(v);
        make(out, to,
             std::vector<unsigned char>(reinterpret_cast<unsigned char*>(&x),
                                        reinterpret_cast<unsigned char*>(&x) + 4));
        return 0;
    }
    if (to == typeSInt16) {
        if (v < INT16_MIN || v > INT16_MAX) return errAECoercionFail;
        int16_t x = int16_t(v);
        make(out, to,
             std::vector<unsigned char>(reinterpret_cast<unsigned char*>(&x),
                                        reinterpret_cast<unsigned char*>(&x) + 2));
        return 0;
    }
    if (to == typeBoolean) {
        make(out, to, std::vector<unsigned char>{static_cast<unsigned char>(v != 0)});
        return 0;
    }
    return errAECoercionFail;
}

// ---- tables

struct Accessor {
    DescType desiredClass;
    DescType containerType;
    OSLAccessorProcPtr proc;
    void* refcon;
};

struct Handler {
    AEEventClass eventClass;
    AEEventID eventID;
    AEEventHandlerProcPtr proc;
    void* refcon;
};

std::vector<Accessor>& accessors(bool system) {
    static std::vector<Accessor> app, sys;
    return system ? sys : app;
}

std::vector<Handler>& handlers(bool system) {
    static std::vector<Handler> app, sys;
    return system ? sys : app;
}

const Accessor* find_accessor(DescType desired, DescType container) {
    for (bool system : {false, true})
        for (DescType c : {container, DescType(typeWildCard)})
            for (const Accessor& a : accessors(system))
                if (a.desiredClass == desired && a.containerType == c) return &a;
    return nullptr;
}

OSErr resolve(const AEDesc* specifier, AEDesc* token, int depth) {
    if (depth > kAEMaxSpecifierDepth) return errAECorruptData;
    if (specifier->descriptorType != typeObjectSpecifier) return errAENotAEDesc;
    AEDesc want, from, form, seld;
    OSErr err = AEGetKeyDesc(specifier, keyAEDesiredClass, typeType, &want);
    if (err == 0) err = AEGetKeyDesc(specifier, keyAEContainer, typeWildCard, &from);
    if (err == 0) err = AEGetKeyDesc(specifier, keyAEKeyForm, typeEnumerated, &form);
    if (err == 0) err = AEGetKeyDesc(specifier, keyAEKeyData, typeWildCard, &seld);
    AEDesc container;
    if (err == 0 && (AEGetDescDataSize(&want) != 4 || AEGetDescDataSize(&form) != 4)) err = errAECorruptData;
    if (err == 0 && from.descriptorType == typeObjectSpecifier) err = resolve(&from, &container, depth + 1);
    if (err == 0) {
        const DescType desired = get_u32(bytes_of(&want).data());
        const DescType keyForm = get_u32(bytes_of(&form).data());
        const Accessor* a = find_accessor(desired, container.descriptorType);
        if (!a)
            err = errAEAccessorNotFound;
        else
            err = a->proc(desired, &container, container.descriptorType, keyForm, &seld, token, a->refcon);
    }
    AEDisposeDesc(&want);
    AEDisposeDesc(&from);
    AEDisposeDesc(&form);
    AEDisposeDesc(&seld);
    AEDisposeDesc(&container);
    return err;
}

} // namespace

// ---- descriptors

OSErr AECreateDesc(DescType type, const void* data, long size, AEDesc* out) {
    if (!out || size < 0 || (size > 0 && !data)) return errAECorruptData;
    const auto* p = static_cast<const unsigned char*>(data);
    make(out, type, size > 0 ? std::vector<unsigned char>(p, p + size) : std::vector<unsigned char>());
    return 0;
}

OSErr AEDisposeDesc(AEDesc* desc) {
    if (!desc) return 0;
    delete desc->dataHandle;
    desc->dataHandle = nullptr;
    desc->descriptorType = typeNull;
    return 0;
}

OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* out) {
    if (!desc || !out) return errAENotAEDesc;
    AEDesc copy;
    copy.descriptorType = desc->descriptorType;
    if (desc->dataHandle) copy.dataHandle = new aeData{desc->dataHandle->bytes};
    *out = copy;
    return 0;
}

OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* out) {
    if (!desc || !out) return errAENotAEDesc;
    return coerce(desc, toType, out);
}

long AEGetDescDataSize(const AEDesc* desc) {
    return long(bytes_of(desc).size());
}

OSErr AEGetDescData(const AEDesc* desc, void* buffer, long size) {
    const std::vector<unsigned char>& b = bytes_of(desc);
    if (buffer && size > 0) std::memcpy(buffer, b.data(), std::min(size_t(size), b.size()));
    return 0;
}

const unsigned char* aeDescBytes(const AEDesc* desc, size_t* size) {
    const std::vector<unsigned char>& b = bytes_of(desc);
    if (size) *size = b.size();
    return b.empty() ? nullptr : b.data();
}

// ---- lists and records

OSErr AECreateList(const void*, long, bool isRecord, AEDescList* out) {
    if (!out) return errAENotAEDesc;
    make(out, isRecord ? typeAERecord : typeAEList, {});
    return 0;
}

OSErr AECountItems(const AEDescList* list, long* count) {
    if (!list || !count || !is_list_type(list->descriptorType)) return errAEWrongDataType;
    std::vector<Item> items;
    if (!items_of(list, items)) return errAECorruptData;
    *count = long(items.size());
    return 0;
}

OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                   AEDesc* out) {
    if (!list || !out || !is_list_type(list->descriptorType)) return errAEWrongDataType;
    std::vector<Item> items;
    if (!items_of(list, items)) return errAECorruptData;
    if (index < 1 || size_t(index) > items.size()) return errAEBadListItem;
    const Item& item = items[size_t(index - 1)];
    const std::vector<unsigned char>& b = bytes_of(list);
    AEDesc found;
    make(&found, item.type,
         std::vector<unsigned char>(b.begin() + long(item.offset), b.begin() + long(item.end)));
    if (keyword) *keyword = item.key;
    OSErr err = 0;
    if (desiredType == typeWildCard || desiredType == item.type) {
        *out = found;
        return 0;
    }
    err = coerce(&found, desiredType, out);
    AEDisposeDesc(&found);
    return err;
}

OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc) {
    if (!list || !desc || list->descriptorType != typeAEList) return errAEWrongDataType;
    std::vector<Item> items;
    if (!items_of(list, items)) return errAECorruptData;
    if (!list->dataHandle) list->dataHandle = new aeData;
    std::vector<unsigned char> item;
    append_item(item, false, 0, desc);
    std::vector<unsigned char>& b = list->dataHandle->bytes;
    if (index <= 0 || size_t(index) > items.size()) {
        b.insert(b.end(), item.begin(), item.end());
        return 0;
    }
    const Item& replaced = items[size_t(index - 1)];
    b.erase(b.begin() + long(replaced.offset) - 8, b.begin() + long(replaced.end));
    b.insert(b.begin() + long(replaced.offset) - 8, item.begin(), item.end());
    return 0;
}

OSErr AEPutKeyDesc(AERecord* record, AEKeyword key, const AEDesc* desc) {
    if (!record || !desc || !is_record_type(record->descriptorType)) return errAEWrongDataType;
    std::vector<Item> items;
    if (!items_of(record, items)) return errAECorruptData;
    if (!record->dataHandle) record->dataHandle = new aeData;
    std::vector<unsigned char>& b = record->dataHandle->bytes;
    // A key appears once: the new value takes the old one's place.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->key == key) b.erase(b.begin() + long(it->offset) - 12, b.begin() + long(it->end));
    append_item(b, true, key, desc);
    return 0;
}

OSErr AEGetKeyDesc(const AERecord* record, AEKeyword key, DescType desiredType, AEDesc* out) {
    if (!record || !out || !is_record_type(record->descriptorType)) return errAEWrongDataType;
    std::vector<Item> items;
    if (!items_of(record, items)) return errAECorruptData;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].key == key) return AEGetNthDesc(record, long(i + 1), desiredType, nullptr, out);
    return errAEDescNotFound;
}

// ---- events

OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, AppleEvent* out) {
    if (!out) return errAENotAEDesc;
    make(out, typeAppleEvent, {});
    OSErr err = AEPutParamPtr(out, keyAEEventClass, typeType, &eventClass, 4);
    if (err == 0) err = AEPutParamPtr(out, keyAEEventID, typeType, &eventID, 4);
    return err;
}

OSErr AEGetEventClassAndID(const AppleEvent* event, AEEventClass* eventClass, AEEventID* eventID) {
    long actual = 0;
    DescType type = 0;
    OSErr err = AEGetParamPtr(event, keyAEEventClass, typeType, &type, eventClass, 4, &actual);
    if (err == 0 && actual != 4) err = errAECorruptData;
    if (err == 0) err = AEGetParamPtr(event, keyAEEventID, typeType, &type, eventID, 4, &actual);
    if (err == 0 && actual != 4) err = errAECorruptData;
    return err;
}

OSErr AEPutParamDesc(AppleEvent* event, AEKeyword key, const AEDesc* desc) {
    return AEPutKeyDesc(event, key, desc);
}

OSErr AEPutParamPtr(AppleEvent* event, AEKeyword key, DescType type, const void* data, long size) {
    AEDesc desc;
    OSErr err = AECreateDesc(type, data, size, &desc);
    if (err == 0) err = AEPutKeyDesc(event, key, &desc);
    AEDisposeDesc(&desc);
    return err;
}

OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword key, DescType desiredType, AEDesc* out) {
    return AEGetKeyDesc(event, key, desiredType, out);
}

OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword key, DescType desiredType, DescType* actualType,
                    void* buffer, long size, long* actualSize) {
    AEDesc desc;
    OSErr err = AEGetKeyDesc(event, key, desiredType, &desc);
    if (err != 0) return err;
    if (actualType) *actualType = desc.descriptorType;
    if (actualSize) *actualSize = AEGetDescDataSize(&desc);
    AEGetDescData(&desc, buffer, size);
    AEDisposeDesc(&desc);
    return 0;
}

// ---- object specifiers

OSErr CreateObjSpecifier(DescType desiredClass, AEDesc* container, DescType keyForm, AEDesc* keyData,
                         bool disposeInputs, AEDesc* out) {
    if (!out || !container || !keyData) return errAENotAEDesc;
    make(out, typeObjectSpecifier, {});
    AEPutParamPtr(out, keyAEDesiredClass, typeType, &desiredClass, 4);
    AEPutKeyDesc(out, keyAEContainer, container);
    AEPutParamPtr(out, keyAEKeyForm, typeEnumerated, &keyForm, 4);
    AEPutKeyDesc(out, keyAEKeyData, keyData);
    if (disposeInputs) {
        AEDisposeDesc(container);
        AEDisposeDesc(keyData);
    }
    return 0;
}

OSErr AEResolve(const AEDesc* specifier, short, AEDesc* token) {
    if (!specifier || !token) return errAENotAEDesc;
    return resolve(specifier, token, 0);
}

// ---- tables

OSErr AEInstallObjectAccessor(DescType desiredClass, DescType containerType, OSLAccessorProcPtr accessor,
                              void* refcon, bool isSystem) {
    if (!accessor) return errAEAccessorNotFound;
    auto& table = accessors(isSystem);
    for (Accessor& a : table)
        if (a.desiredClass == desiredClass && a.containerType == containerType) {
            a.proc = accessor;
            a.refcon = refcon;
            return 0;
        }
    table.push_back({desiredClass, containerType, accessor, refcon});
    return 0;
}

OSErr AERemoveObjectAccessor(DescType desiredClass, DescType containerType, OSLAccessorProcPtr accessor,
                             bool isSystem) {
    auto& table = accessors(isSystem);
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it->desiredClass == desiredClass && it->containerType == containerType && it->proc == accessor) {
            table.erase(it);
            return 0;
        }
    return errAEAccessorNotFound;
}

OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerProcPtr handler,
                            void* refcon, bool isSystem) {
    if (!handler) return errAEEventNotHandled;
    auto& table = handlers(isSystem);
    for (Handler& h : table)
        if (h.eventClass == eventClass && h.eventID == eventID) {
            h.proc = handler;
            h.refcon = refcon;
            return 0;
        }
    table.push_back({eventClass, eventID, handler, refcon});
    return 0;
}

OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerProcPtr handler,
                           bool isSystem) {
    auto& table = handlers(isSystem);
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it->eventClass == eventClass && it->eventID == eventID && it->proc == handler) {
            table.erase(it);
            return 0;
        }
    return errAEEventNotHandled;
}

OSErr AEProcessAppleEvent(const AppleEvent* event, AppleEvent* reply) {
    if (!event || event->descriptorType != typeAppleEvent) return errAENotAEDesc;
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    OSErr err = AEGetEventClassAndID(event, &eventClass, &eventID);
    if (err != 0) return err;
    const Handler* found = nullptr;
    for (bool system : {false, true})
        for (const Handler& h : handlers(system))
            if (!found && h.eventClass == eventClass && h.eventID == eventID) found = &h;
    if (!found) {
        err = errAEEventNotHandled;
    } else {
        Handler h = *found; // the handler may change the tables
        err = h.proc(event, reply, h.refcon);
    }
    if (err != 0 && reply && reply->descriptorType == typeAppleEvent) {
        int32_t number = err;
        AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, 4);
    }
    return err;
}

// ---- readable forms

std::string aeCodeText(DescType code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        char c = char((code >> (24 - 8 * i)) & 0xFF);
        text[size_t(i)] = (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

namespace {

std::string describe(const AEDesc& desc, int depth) {
    if (depth > kAEMaxSpecifierDepth) return "...";
    const std::vector<unsigned char>& b = bytes_of(&desc);
    const DescType t = desc.descriptorType;
    if (is_text_type(t)) return std::string(b.begin(), b.end());
    long long v = 0;
    if ((t == typeSInt32 || t == typeSInt16) && integer_of(&desc, v)) return std::to_string(v);
    if ((t == typeBoolean || t == typeTrue || t == typeFalse) && integer_of(&desc, v))
        return v ? "true" : "false";
    if (is_code_type(t) && b.size() == 4) return "'" + aeCodeText(get_u32(b.data())) + "'";
    if (t == typeNull) return "null";
    if (is_list_type(t)) {
        std::vector<Item> items;
        if (!items_of(&desc, items)) return "(damaged)";
        bool keyed = is_record_type(t);
        std::string out = keyed ? "{" : "[";
        for (size_t i = 0; i < items.size(); ++i) {
            AEDesc item;
            make(&item, items[i].type,
                 std::vector<unsigned char>(b.begin() + long(items[i].offset),
                                            b.begin() + long(items[i].end)));
            if (i) out += ", ";
            if (keyed) out += "'" + aeCodeText(items[i].key) + "': ";
            out += describe(item, depth + 1);
            AEDisposeDesc(&item);
        }
        return out + (keyed ? "}" : "]");
    }
    return "<'" + aeCodeText(t) + "' " + std::to_string(b.size()) + " bytes>";
}

} // namespace

std::string aeDescribe(const AEDesc& desc) {
    return describe(desc, 0);
}
