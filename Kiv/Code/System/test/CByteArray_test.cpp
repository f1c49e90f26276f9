#include "CByteArray.h"
#include "CFloatArray.h"
#include "KivCollectionTestItem.h"
#include "RObject.h"
#include "Result.h"

#include "foundation/fdData.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;
using Orvelle::Kiv::Test::CTestItem;

namespace {

RObject<CByteArray> Bytes(std::vector<unsigned char> bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

std::vector<unsigned char> Contents(CByteArray* array) {
    const unsigned char* data = array->GetData();
    return std::vector<unsigned char>(data, data + array->length);
}

TEST(ByteArrayTest, UntouchedArraysShowNothing) {
    RObject<CByteArray> empty(new CByteArray(-5));
    EXPECT_EQ(0, empty->length);
    EXPECT_FALSE(empty->Equals(reinterpret_cast<const unsigned char*>(""), 0)); // untouched
    EXPECT_NE(nullptr, empty->GetData());
    EXPECT_TRUE(empty->Equals(reinterpret_cast<const unsigned char*>(""), 0)); // touched

    RObject<CByteArray> array(new CByteArray(4));
    EXPECT_TRUE(array->IsType(FourCharCode("data")));
    const unsigned char probe[] = {0};
    EXPECT_EQ(0, array->GetData(0));
    EXPECT_FALSE(array->IsShown()); // reading a byte allocates nothing
    EXPECT_EQ(RESULT_ERROR, array->Clear(0, 1));
    EXPECT_FALSE(array->IsShown());
    EXPECT_FALSE(array->StartsWith(probe, 0));
    EXPECT_FALSE(array->Equals(probe, 0));
    EXPECT_EQ(0, array->GetHashCode());

    array->Clear(); // storage arrives zeroed
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), Contents(array));
}

TEST(ByteArrayTest, CopiedBytesAreShownAtOnceAndReadSafely) {
    RObject<CByteArray> array = Bytes({1, 2, 3, 250});
    EXPECT_TRUE(array->IsShown());
    EXPECT_EQ(250, array->GetData(3));
    for (int index : {-1, 4, INT_MAX, INT_MIN})
        EXPECT_EQ(0, array->GetData(index)) << index;

    unsigned char* data = array->GetData();
    EXPECT_EQ(data, array->GetData()); // the same storage every time
    EXPECT_EQ(0, array->Clear(1, 2));
    EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 250}), Contents(array));
    EXPECT_EQ(0, array->Clear(4, 0));
    for (auto [offset, count] :
         std::vector<std::pair<int, int>>{{-1, 1}, {0, -1}, {3, 2}, {INT_MAX, INT_MAX}})
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, array->Clear(offset, count)) << offset << "," << count;
}

TEST(ByteArrayTest, WindowsShareTheSourceAndKeepItAlive) {
    int destroyed = 0;
    RObject<CByteArray> source = Bytes({10, 11, 12, 13});
    RObject<CByteArray> window;
    for (auto [offset, count] : std::vector<std::pair<int, int>>{
             {2, 3}, {-1, 2}, {0, -1}, {5, 0}, {INT_MAX, INT_MAX}, {1, INT_MAX}}) {
        CByteArray* untouched = reinterpret_cast<CByteArray*>(&destroyed);
        EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, source->GetData(offset, count, &untouched))
            << offset << "," << count;
        EXPECT_EQ(reinterpret_cast<CByteArray*>(&destroyed), untouched);
    }
    ASSERT_EQ(0, source->GetData(1, 3, &window));
    EXPECT_EQ(3, window->length);
    EXPECT_EQ(11, window->GetData(0));
    window->GetData()[1] = 99; // writes reach the source
    EXPECT_EQ(99, source->GetData(2));
    EXPECT_EQ(2, source->GetReferenceCount());

    CByteArray* raw = source;
    source = nullptr; // the window now holds the last reference
    EXPECT_EQ(1, raw->GetReferenceCount());
    EXPECT_EQ((std::vector<unsigned char>{11, 99, 13}), Contents(window));

    RObject<CByteArray> edge;
    ASSERT_EQ(0, window->GetData(3, 0, &edge)); // an empty window at the end
    EXPECT_EQ(0, edge->length);
}

TEST(ByteArrayTest, WindowOnUntouchedSourceTouchesItLate) {
    RObject<CByteArray> source(new CByteArray(8));
    RObject<CByteArray> window;
    ASSERT_EQ(0, source->GetData(2, 4, &window));
    EXPECT_FALSE(source->IsShown()); // making the window allocates nothing
    EXPECT_EQ(0, window->GetData(0));
    unsigned char* shown = window->GetData();
    EXPECT_TRUE(source->IsShown());
    EXPECT_EQ(source->GetData() + 2, shown);
}

TEST(ByteArrayTest, SetDataRepointsAndReleasesOwners) {
    int destroyed = 0;
    RObject<CByteArray> source = Bytes({1, 2, 3, 4, 5, 6});
    unsigned char caller[3] = {7, 8, 9};
    CTestItem* keeper = new CTestItem(1, &destroyed);
    RObject<CByteArray> array(new CByteArray(3, caller, keeper));
    keeper->Release(); // the array keeps it alive
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ((std::vector<unsigned char>{7, 8, 9}), Contents(array));

    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, array->SetData(source, 4));
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, array->SetData(source, -1));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, array->SetData(nullptr, 0));
    EXPECT_EQ(0, destroyed); // failures change nothing
    EXPECT_EQ(0, array->SetData(source, 3));
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ((std::vector<unsigned char>{4, 5, 6}), Contents(array));
    EXPECT_EQ(2, source->GetReferenceCount());

    array->SetData(caller);
    EXPECT_EQ(1, source->GetReferenceCount());
    EXPECT_EQ((std::vector<unsigned char>{7, 8, 9}), Contents(array));

    // Showing itself takes no reference to itself.
    RObject<CByteArray> self = Bytes({1, 2});
    EXPECT_EQ(0, self->SetData(self, 0));
    EXPECT_EQ(1, self->GetReferenceCount());
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, self->SetData(self, 1));
}

TEST(ByteArrayTest, FromHexString) {
    struct Case {
        const char* text;
        int result;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"0A1b", 0, {0x0A, 0x1B}},
        {"ffFF00", 0, {0xFF, 0xFF, 0x00}},
        {"", 0, {}},
        {"ABC", RESULT_ARGUMENT_OUT_OF_RANGE, {}},
        {"0g", RESULT_ARGUMENT_OUT_OF_RANGE, {}},
        {"0 ", RESULT_ARGUMENT_OUT_OF_RANGE, {}},
        {"\xc3\xa9", RESULT_ARGUMENT_OUT_OF_RANGE, {}},
        {nullptr, RESULT_ARGUMENT_NULL, {}},
    };
    for (const Case& c : cases) {
        CByteArray* out = reinterpret_cast<CByteArray*>(0x1);
        EXPECT_EQ(c.result, CByteArray::FromHexString(c.text, out)) << (c.text ? c.text : "(null)");
        if (c.result < 0) {
            EXPECT_EQ(reinterpret_cast<CByteArray*>(0x1), out);
            continue;
        }
        RObject<CByteArray> array(out);
        EXPECT_EQ(1, array->GetReferenceCount());
        EXPECT_EQ(c.bytes, Contents(array)) << c.text;
    }
    RObject<CByteArray> handle;
    EXPECT_EQ(0, CByteArray::FromHexString("7f", &handle));
    EXPECT_EQ(0x7f, handle->GetData(0));
}

TEST(ByteArrayTest, ComparisonsAndHash) {
    RObject<CByteArray> abc = Bytes({'a', 'b', 'c'});
    const unsigned char ab[] = {'a', 'b'};
    const unsigned char abcd[] = {'a', 'b', 'c', 'd'};
    EXPECT_TRUE(abc->StartsWith(ab, 2));
    EXPECT_TRUE(abc->StartsWith(abcd, 3));
    EXPECT_TRUE(abc->StartsWith(ab, 0));
    EXPECT_FALSE(abc->StartsWith(abcd, 4));
    EXPECT_FALSE(abc->StartsWith(ab, -1));
    EXPECT_FALSE(abc->StartsWith(nullptr, 0));
    EXPECT_TRUE(abc->Equals(abcd, 3));
    EXPECT_FALSE(abc->Equals(ab, 2));
    EXPECT_FALSE(abc->Equals(nullptr, 3));

    EXPECT_TRUE(abc->Equals(Bytes({'a', 'b', 'c'})));
    EXPECT_FALSE(abc->Equals(Bytes({'a', 'b', 'd'})));
    EXPECT_FALSE(abc->Equals(static_cast<CByteArray*>(nullptr)));

    EXPECT_EQ(static_cast<int>(0xE40C292Cu), Bytes({'a'})->GetHashCode());
    EXPECT_EQ(static_cast<int>(0x1A47E90Bu), abc->GetHashCode());
    EXPECT_EQ(static_cast<int>(0x811C9DC5u), Bytes({})->GetHashCode());
}

// The data object holds a copy of the shown bytes: a window's own range, and
// none of what the array holds afterwards.
TEST(ByteArrayTest, FoundationDataCopiesTheShownBytes) {
    RObject<CByteArray> source = Bytes({1, 2, 3, 4, 5, 6});
    CByteArray* window = nullptr;
    ASSERT_EQ(source->GetData(2, 3, &window), RESULT_OK);
    RObject<CByteArray> held = window;
    fdDataRef data = held->ToCFData();
    ASSERT_NE(data, nullptr);
    source->GetData()[3] = 99;
    ASSERT_EQ(fdDataGetLength(data), 3);
    const unsigned char* bytes = fdDataGetBytePtr(data);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 3), (std::vector<unsigned char>{3, 4, 5}));
    fdDataRelease(data);

    RObject<CByteArray> empty(new CByteArray(0));
    fdDataRef none = empty->ToCFData();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(fdDataGetLength(none), 0);
    fdDataRelease(none);
}

TEST(ByteArrayTest, InternalBuffer) {
    EXPECT_EQ(nullptr, CByteArray::AllocateInternalBuffer(-1));
    unsigned char* block = CByteArray::AllocateInternalBuffer(16);
    ASSERT_NE(nullptr, block);
    memset(block, 1, 16);
    delete[] block;
}

TEST(FloatArrayTest, LazyStorageAndClearing) {
    RObject<CFloatArray> untouched(new CFloatArray(4));
    EXPECT_EQ(0, untouched->Clear(0, 1)); // nothing shown: nothing to do
    EXPECT_EQ(0, untouched->Clear(-3, 99));
    untouched->Clear();
    EXPECT_FALSE(untouched->IsShown());

    RObject<CFloatArray> negative(new CFloatArray(-2));
    EXPECT_EQ(0, negative->count);
    EXPECT_NE(nullptr, negative->GetData());

    float caller[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    RObject<CFloatArray> shown(new CFloatArray(4));
    shown->SetData(caller);
    EXPECT_EQ(caller, shown->GetData());
    EXPECT_EQ(0, shown->Clear(1, 2));
    EXPECT_EQ((std::vector<float>{1.5f, 0, 0, 4.5f}), std::vector<float>(caller, caller + 4));
    for (auto [start, n] : std::vector<std::pair<int, int>>{{-1, 1}, {0, -1}, {3, 2}, {INT_MAX, 1}})
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, shown->Clear(start, n)) << start << "," << n;
    shown->Clear();
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), std::vector<float>(caller, caller + 4));

    RObject<CFloatArray> own(new CFloatArray(3));
    float* data = own->GetData();
    data[2] = 7.0f;
    EXPECT_EQ(data, own->GetData());
    EXPECT_EQ(0, own->Clear(0, 2));
    EXPECT_EQ(7.0f, data[2]);
}

} // namespace
