#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Events between programs as typed descriptors: a four-character type and
// the bytes of its data. Lists, records, object specifiers and events are
// descriptors too; their data is a flat run of items, each a header and its
// bytes:
//   list ('list'):                      type u32, length u32, bytes
//   record ('reco', 'obj ', 'aevt'):    key u32, type u32, length u32, bytes
// All in the machine's byte order. Every length is checked against what is
// left before it is used, so damaged data gives an error, never a read
// outside it. An event ('aevt') keeps its class and id under the keys
// 'evcl' and 'evid'; its parameters are the other items.
//
// Object specifiers are resolved through object accessors installed per
// (desired class, container token type); events are dispatched to the
// handler installed for their (class, id). Main thread only.

typedef int16_t OSErr;
typedef uint32_t DescType;
typedef uint32_t AEKeyword;
typedef uint32_t AEEventClass;
typedef uint32_t AEEventID;

constexpr DescType aeCode(const char (&c)[5]) {
    return (DescType(uint8_t(c[0])) << 24) | (DescType(uint8_t(c[1])) << 16) |
           (DescType(uint8_t(c[2])) << 8) | DescType(uint8_t(c[3]));
}

// Statuses.
enum : OSErr {
    errAECoercionFail = -1700,
    errAEDescNotFound = -1701,
    errAECorruptData = -1702,
    errAEWrongDataType = -1703,
    errAENotAEDesc = -1704,
    errAEBadListItem = -1705,
    errAEEventNotHandled = -1708,
    errAEParamMissed = -1715,
    errAEAccessorNotFound = -1723,
    errAEBadTestKey = -1726,
    errAENoSuchObject = -1728,
    errAETypeError = -10001,
};

// Types and keys the layer itself knows.
enum : DescType {
    typeNull = aeCode("null"),
    typeWildCard = aeCode("****"),
    typeUTF8Text = aeCode("utf8"),
    typeChar = aeCode("TEXT"),
    typeSInt32 = aeCode("long"),
    typeSInt16 = aeCode("shor"),
    typeBoolean = aeCode("bool"),
    typeTrue = aeCode("true"),
    typeFalse = aeCode("fals"),
    typeType = aeCode("type"),
    typeEnumerated = aeCode("enum"),
    typeKeyword = aeCode("keyw"),
    typeProperty = aeCode("prop"),
    typeAbsoluteOrdinal = aeCode("abso"),
    typeAEList = aeCode("list"),
    typeAERecord = aeCode("reco"),
    typeObjectSpecifier = aeCode("obj "),
    typeAppleEvent = aeCode("aevt"),
    typeFSRef = aeCode("fsrf"),
    keyDirectObject = aeCode("----"),
    keyErrorNumber = aeCode("errn"),
    keyAEData = aeCode("data"),
    keyAEEventClass = aeCode("evcl"),
    keyAEEventID = aeCode("evid"),
    keyAEDesiredClass = aeCode("want"),
    keyAEContainer = aeCode("from"),
    keyAEKeyForm = aeCode("form"),
    keyAEKeyData = aeCode("seld"),
    formAbsolutePosition = aeCode("indx"),
    formName = aeCode("name"),
    formPropertyID = aeCode("prop"),
    kAEAnswer = aeCode("ansr"),
};

struct aeData;

struct AEDesc {
    DescType descriptorType = typeNull;
    aeData* dataHandle = nullptr;
};
typedef AEDesc AEDescList;
typedef AEDesc AERecord;
typedef AEDesc AppleEvent;

typedef OSErr (*AEEventHandlerProcPtr)(const AppleEvent* event, AppleEvent* reply, void* refcon);
typedef OSErr (*OSLAccessorProcPtr)(DescType desiredClass, const AEDesc* container, DescType containerClass,
                                    DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon);

// Making, copying and freeing. A new descriptor is written into `out`
// (whatever it held is not freed).
OSErr AECreateDesc(DescType type, const void* data, long size, AEDesc* out);
OSErr AEDisposeDesc(AEDesc* desc); // back to 'null'
OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* out);
// errAECoercionFail when there is no coercion between the types.
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* out);
long AEGetDescDataSize(const AEDesc* desc);
// Copies at most `size` bytes.
OSErr AEGetDescData(const AEDesc* desc, void* buffer, long size);
// The descriptor's bytes (null and 0 for none); valid until it changes.
const unsigned char* aeDescBytes(const AEDesc* desc, size_t* size);

// Lists and records.
OSErr AECreateList(const void* factoring, long factoredSize, bool isRecord, AEDescList* out);
OSErr AECountItems(const AEDescList* list, long* count);
// Items count from 1; desired type '****' takes the item as it is.
OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword, AEDesc* out);
// Index 0 appends (as does one past the end).
OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc);
OSErr AEPutKeyDesc(AERecord* record, AEKeyword key, const AEDesc* desc);
OSErr AEGetKeyDesc(const AERecord* record, AEKeyword key, DescType desiredType, AEDesc* out);

// Events.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, AppleEvent* out);
OSErr AEGetEventClassAndID(const AppleEvent* event, AEEventClass* eventClass, AEEventID* eventID);
OSErr AEPutParamDesc(AppleEvent* event, AEKeyword key, const AEDesc* desc);
OSErr AEPutParamPtr(AppleEvent* event, AEKeyword key, DescType type, const void* data, long size);
// errAEDescNotFound when the event has no such parameter.
OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword key, DescType desiredType, AEDesc* out);
OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword key, DescType desiredType, DescType* actualType,
                    void* buffer, long size, long* actualSize);

// Object specifiers (the inputs are copied, and freed when asked).
OSErr CreateObjSpecifier(DescType desiredClass, AEDesc* container, DescType keyForm, AEDesc* keyData,
                         bool disposeInputs, AEDesc* out);
// The container is resolved first (a 'null' container is the application:
// token 'null'); the accessor for (desired class, container token type),
// or else for (desired class, '****'), makes the token.
OSErr AEResolve(const AEDesc* specifier, short callbackFlags, AEDesc* token);
constexpr short kAEIDoMinimum = 0;
// Specifiers nested deeper than this are refused as damaged.
constexpr int kAEMaxSpecifierDepth = 64;

// Handler tables: the application's and the system's (asked second).
OSErr AEInstallObjectAccessor(DescType desiredClass, DescType containerType, OSLAccessorProcPtr accessor,
                              void* refcon, bool isSystem);
OSErr AERemoveObjectAccessor(DescType desiredClass, DescType containerType, OSLAccessorProcPtr accessor,
                             bool isSystem);
OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerProcPtr handler,
                            void* refcon, bool isSystem);
OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerProcPtr handler,
                           bool isSystem);
// Hands the event to its handler; a failure is also put into the reply
// (when there is one) as 'errn'. errAEEventNotHandled without a handler.
OSErr AEProcessAppleEvent(const AppleEvent* event, AppleEvent* reply);

// Readable form of a descriptor, for tools and logs: text as it is,
// numbers in decimal, codes as 'abcd', lists as [a, b], records as {key: v}.
std::string aeDescribe(const AEDesc& desc);
std::string aeCodeText(DescType code);
