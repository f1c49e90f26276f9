// The descriptor layer: coercions, lists and records, damaged data, and the
// resolution of object specifiers through installed accessors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appleevents/aeEvents.h"
#include "appleevents/aeObjectPath.h"

namespace {

std::string as_text(const AEDesc& desc) {
    return aeDescribe(desc);
}

// An accessor that makes a token of its own type whose bytes say what it was asked.
OSErr echo_accessor(DescType desiredClass, const AEDesc* container, DescType containerClass, DescType keyForm,
                    const AEDesc* keyData, AEDesc* token, void* refcon) {
    ++*static_cast<int*>(refcon);
    std::string said = aeCodeText(desiredClass) + " in " + aeCodeText(containerClass) + " (" +
                       aeDescribe(*container) + ") by " + aeCodeText(keyForm) + " " + aeDescribe(*keyData);
    return AECreateDesc(aeCode("Echo"), said.data(), long(said.size()), token);
}

} // namespace

TEST(aeDescriptorTest, CoercionsBetweenTextNumbersAndCodes) {
    const struct {
        const char* type;
        const char* value;
        const char* to;
        int status;
        const char* expected;
    } cases[] = {
        {"long", "42", "utf8", 0, "42"},
        {"long", "-7", "TEXT", 0, "-7"},
        {"utf8", "123", "long", 0, "123"},
        {"utf8", "12x", "long", errAECoercionFail, ""},
        {"utf8", "99999999999", "long", errAECoercionFail, ""},
        {"utf8", "", "long", errAECoercionFail, ""},
        {"long", "70000", "shor", errAECoercionFail, ""},
        {"bool", "true", "utf8", 0, "true"},
        {"utf8", "false", "bool", 0, "false"},
        {"type", "pnam", "utf8", 0, "pnam"},
        {"utf8", "cwin", "type", 0, "'cwin'"},
        {"type", "pnam", "prop", 0, "'pnam'"},
        {"utf8", "cwin!", "type", errAECoercionFail, ""},
        {"hex", "Echo:01", "long", errAECoercionFail, ""},
        {"hex", "Echo:01", "****", 0, "<'Echo' 1 bytes>"},
    };
    for (const auto& c : cases) {
        AEDesc from, to;
        ASSERT_TRUE(aeValueFromText(c.type, c.value, &from)) << c.value;
        EXPECT_EQ(AECoerceDesc(&from, aeCodeFromText(c.to), &to), c.status) << c.type << " " << c.value;
        if (c.status == 0) {
            EXPECT_EQ(as_text(to), c.expected) << c.value;
        }
        AEDisposeDesc(&from);
        AEDisposeDesc(&to);
    }
}

TEST(aeDescriptorTest, ListsAndRecordsKeepTheirItemsInOrderAndOneValueAKey) {
    AEDescList list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list), 0);
    for (const char* v : {"a", "b", "c"}) {
        AEDesc item;
        aeValueFromText("utf8", v, &item);
        ASSERT_EQ(AEPutDesc(&list, 0, &item), 0);
        AEDisposeDesc(&item);
    }
    AEDesc replacement;
    aeValueFromText("long", "2", &replacement);
    ASSERT_EQ(AEPutDesc(&list, 2, &replacement), 0);
    EXPECT_EQ(as_text(list), "[a, 2, c]");
    AEDesc out;
    EXPECT_EQ(AEGetNthDesc(&list, 4, typeWildCard, nullptr, &out), errAEBadListItem);
    EXPECT_EQ(AEGetNthDesc(&list, 0, typeWildCard, nullptr, &out), errAEBadListItem);
    EXPECT_EQ(AEGetNthDesc(&list, 2, typeUTF8Text, nullptr, &out), 0);
    EXPECT_EQ(as_text(out), "2");
    AEDisposeDesc(&out);

    AppleEvent event;
    AECreateAppleEvent(aeCode("core"), aeCode("getd"), &event);
    AEPutParamDesc(&event, keyAEData, &list);
    AEPutParamDesc(&event, keyAEData, &replacement);
    long count = 0;
    ASSERT_EQ(AECountItems(&event, &count), 0);
    EXPECT_EQ(count, 3) << "class, id and one value for 'data'";
    EXPECT_EQ(AEGetParamDesc(&event, keyAEData, typeWildCard, &out), 0);
    EXPECT_EQ(as_text(out), "2");
    AEDisposeDesc(&out);
    EXPECT_EQ(AEGetParamDesc(&event, keyDirectObject, typeWildCard, &out), errAEDescNotFound);
    AEDisposeDesc(&list);
    AEDisposeDesc(&replacement);
    AEDisposeDesc(&event);
}

TEST(aeDescriptorTest, DamagedDataGivesAnErrorNeverAReadOutsideIt) {
    // Each is the data of an event: headers cut short, lengths past the end.
    std::vector<std::string> damaged;
    damaged.push_back(std::string("\x01\x02", 2));
    std::string header(12, '\0');
    uint32_t key = keyDirectObject, type = typeUTF8Text, length = 0x7FFFFFFF;
    std::memcpy(&header[0], &key, 4);
    std::memcpy(&header[4], &type, 4);
    std::memcpy(&header[8], &length, 4);
    damaged.push_back(header + "abc");
    length = 4;
    std::memcpy(&header[8], &length, 4);
    damaged.push_back(header + "abc");
    damaged.push_back(header.substr(0, 11));
    for (const std::string& bytes : damaged) {
        AppleEvent event, out, reply;
        AECreateDesc(typeAppleEvent, bytes.data(), long(bytes.size()), &event);
        long count = 0;
        EXPECT_EQ(AECountItems(&event, &count), errAECorruptData);
        EXPECT_EQ(AEGetParamDesc(&event, keyDirectObject, typeWildCard, &out), errAECorruptData);
        AECreateAppleEvent(typeAppleEvent, kAEAnswer, &reply);
        EXPECT_EQ(AEProcessAppleEvent(&event, &reply), errAECorruptData);
        AEDisposeDesc(&event);
        AEDisposeDesc(&reply);
    }
    AEDesc notAList;
    aeValueFromText("utf8", "x", &notAList);
    long count = 0;
    EXPECT_EQ(AECountItems(&notAList, &count), errAEWrongDataType);
    AEDisposeDesc(&notAList);
}

TEST(aeResolveTest, ContainersResolveFirstAndTheirTokenTypePicksTheAccessor) {
    int windows = 0, views = 0;
    ASSERT_EQ(AEInstallObjectAccessor(aeCode("cwin"), typeNull, echo_accessor, &windows, false), 0);
    AEDesc spec, token;
    ASSERT_TRUE(aeObjectFromPath("window:2", &spec));
    EXPECT_EQ(AEResolve(&spec, kAEIDoMinimum, &token), 0);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(aeDescBytes(&token, nullptr)), AEGetDescDataSize(&token)),
        "cwin in null (null) by indx 2");
    AEDisposeDesc(&spec);
    AEDisposeDesc(&token);
    // A view inside a window: asked of the accessor for the window token's type.
    ASSERT_TRUE(aeObjectFromPath("window:1/view:name=take", &spec));
    EXPECT_EQ(AEResolve(&spec, kAEIDoMinimum, &token), errAEAccessorNotFound);
    ASSERT_EQ(AEInstallObjectAccessor(aeCode("cobj"), aeCode("Echo"), echo_accessor, &views, false), 0);
    EXPECT_EQ(AEResolve(&spec, kAEIDoMinimum, &token), 0);
    EXPECT_EQ(views, 1);
    EXPECT_EQ(windows, 3);
    AEDisposeDesc(&spec);
    AEDisposeDesc(&token);

    // A container that is no specifier is not taken as a token.
    AEDesc forged, key;
    AECreateDesc(aeCode("Echo"), "x", 1, &forged);
    aeValueFromText("utf8", "take", &key);
    CreateObjSpecifier(aeCode("cobj"), &forged, formName, &key, true, &spec);
    EXPECT_EQ(AEResolve(&spec, kAEIDoMinimum, &token), errAEAccessorNotFound);
    AEDisposeDesc(&spec);

    // Nesting deeper than any script writes is refused.
    AEDesc nested;
    for (int i = 0; i < kAEMaxSpecifierDepth + 5; ++i) {
        AEDesc k;
        aeValueFromText("long", "1", &k);
        AEDesc next;
        CreateObjSpecifier(aeCode("cobj"), &nested, formAbsolutePosition, &k, true, &next);
        nested = next;
    }
    EXPECT_EQ(AEResolve(&nested, kAEIDoMinimum, &token), errAECorruptData);
    AEDisposeDesc(&nested);
    EXPECT_EQ(AERemoveObjectAccessor(aeCode("cwin"), typeNull, echo_accessor, false), 0);
    EXPECT_EQ(AERemoveObjectAccessor(aeCode("cobj"), aeCode("Echo"), echo_accessor, false), 0);
    EXPECT_EQ(AERemoveObjectAccessor(aeCode("cobj"), aeCode("Echo"), echo_accessor, false),
              errAEAccessorNotFound);
}

TEST(aeDispatchTest, AFailingHandlersStatusReachesTheReply) {
    auto failing = [](const AppleEvent*, AppleEvent*, void*) -> OSErr { return errAENoSuchObject; };
    ASSERT_EQ(AEInstallEventHandler(aeCode("Test"), aeCode("fail"), failing, nullptr, true), 0);
    AppleEvent event, reply;
    AECreateAppleEvent(aeCode("Test"), aeCode("fail"), &event);
    AECreateAppleEvent(typeAppleEvent, kAEAnswer, &reply);
    EXPECT_EQ(AEProcessAppleEvent(&event, &reply), errAENoSuchObject);
    int32_t number = 0;
    long actual = 0;
    EXPECT_EQ(AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &number, 4, &actual), 0);
    EXPECT_EQ(number, errAENoSuchObject);
    // Without a reply the status alone comes back.
    EXPECT_EQ(AEProcessAppleEvent(&event, nullptr), errAENoSuchObject);
    EXPECT_EQ(AERemoveEventHandler(aeCode("Test"), aeCode("fail"), failing, true), 0);
    EXPECT_EQ(AEProcessAppleEvent(&event, nullptr), errAEEventNotHandled);
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
}
