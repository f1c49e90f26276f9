#include "CObject.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;

namespace {

class CItem : public CObject {
public:
    explicit CItem(int value, int* destroyed = nullptr) : value(value), destroyed(destroyed) {}
    ~CItem() override {
        if (destroyed != nullptr) ++*destroyed;
    }
    int value;
    int* destroyed;
};

// Holds the only reference to another object.
class COwner : public CObject {
public:
    explicit COwner(CItem* child) : child(child) {}
    ~COwner() override { child->Release(); }
    CItem* child;
};

class CVirtualItem : public virtual CObject {
public:
    CVirtualItem() : CObject(0x76697274) {}
};

// An out-parameter function in the library's style.
int MakeItem(bool succeed, int value, CItem** out) {
    if (!succeed) return RESULT_ERROR;
    *out = new CItem(value);
    return 0;
}

} // namespace

TEST(RObject, AdoptsTheCreationReferenceAndReleasesAtTheEnd) {
    int destroyed = 0;
    {
        RObject<CItem> handle(new CItem(1, &destroyed));
        EXPECT_EQ(1, handle->GetReferenceCount());
        EXPECT_EQ(1, handle->value);
    }
    EXPECT_EQ(1, destroyed);
    RObject<CItem> empty;
    EXPECT_EQ(nullptr, empty.ObjectPointer());
}

TEST(RObject, CopiesAddAReference) {
    int destroyed = 0;
    RObject<CItem> handle(new CItem(1, &destroyed));
    {
        RObject<CItem> copy(handle);
        EXPECT_EQ(2, handle->GetReferenceCount());
        RObject<CObject> base(copy); // a derived handle converts with a reference
        EXPECT_EQ(3, handle->GetReferenceCount());
        RObject<CObject> assigned;
        assigned = copy;
        EXPECT_EQ(4, handle->GetReferenceCount());
    }
    EXPECT_EQ(1, handle->GetReferenceCount());
    EXPECT_EQ(0, destroyed);
}

TEST(RObject, AssigningTheSameObjectKeepsTheCount) {
    RObject<CItem> handle(new CItem(1));
    RObject<CItem> other(handle);
    auto& alias = handle;
    handle = alias;
    EXPECT_EQ(2, handle->GetReferenceCount());
    handle = other;
    EXPECT_EQ(2, handle->GetReferenceCount());
    handle.SafeAcquire(handle.ObjectPointer());
    EXPECT_EQ(2, handle->GetReferenceCount());
}

TEST(RObject, AssigningTheHeldRawPointerGivesUpOneReference) {
    int destroyed = 0;
    RObject<CItem> handle(new CItem(1, &destroyed));
    handle->AddRef(); // the reference the raw pointer carries
    handle = handle.ObjectPointer();
    EXPECT_EQ(1, handle->GetReferenceCount());
    EXPECT_EQ(0, destroyed);
}

TEST(RObject, AssigningARawPointerReleasesThePreviousObject) {
    int destroyed = 0;
    RObject<CItem> handle(new CItem(1, &destroyed));
    handle = new CItem(2, &destroyed);
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(2, handle->value);
    EXPECT_EQ(1, handle->GetReferenceCount());
    handle = nullptr;
    EXPECT_EQ(2, destroyed);
}

TEST(RObject, AddressOfReleasesForOutParameters) {
    int destroyed = 0;
    RObject<CItem> handle(new CItem(1, &destroyed));
    EXPECT_EQ(0, MakeItem(true, 2, &handle));
    EXPECT_EQ(1, destroyed);
    ASSERT_NE(nullptr, handle.ObjectPointer());
    EXPECT_EQ(2, handle->value);
    EXPECT_EQ(1, handle->GetReferenceCount());

    handle->destroyed = &destroyed;
    // A callee that fails and stores nothing leaves the handle empty.
    EXPECT_EQ(RESULT_ERROR, MakeItem(false, 3, &handle));
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ(nullptr, handle.ObjectPointer());
}

TEST(RObject, SafeAcquireAndSafeRelease) {
    int destroyed = 0;
    RObject<CItem> empty;
    EXPECT_EQ(nullptr, empty.SafeAcquire());

    RObject<CItem> handle(new CItem(1, &destroyed));
    CItem* extra = handle.SafeAcquire();
    EXPECT_EQ(handle.ObjectPointer(), extra);
    EXPECT_EQ(2, extra->GetReferenceCount());

    RObject<CItem> second(new CItem(2, &destroyed));
    second.SafeAcquire(extra); // releases item 2, adds its own reference to item 1
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(3, extra->GetReferenceCount());
    extra->Release();

    RObject<CItem> third;
    third.SafeAcquire(handle);
    EXPECT_EQ(3, handle->GetReferenceCount());

    third.SafeRelease();
    EXPECT_EQ(nullptr, third.ObjectPointer());
    third.SafeRelease(); // empty: nothing
    second.SafeRelease();
    EXPECT_EQ(1, handle->GetReferenceCount());
    handle.SafeRelease();
    EXPECT_EQ(2, destroyed);
}

TEST(RObject, TakesTheNewObjectBeforeLettingGoOfItsOwner) {
    int destroyed = 0;
    RObject<CObject> handle(new COwner(new CItem(1, &destroyed)));
    CItem* child = static_cast<COwner*>(handle.ObjectPointer())->child;
    handle.SafeAcquire(child); // the owner dies here; its child must not
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(1, child->GetReferenceCount());
    handle.SafeRelease();
    EXPECT_EQ(1, destroyed);
}

TEST(RObject, ComparesIdentityNotValue) {
    RObject<CItem> a(new CItem(7));
    RObject<CItem> b(new CItem(7));
    RObject<CItem> a2(a);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == a2);
    EXPECT_TRUE(a == a.ObjectPointer());
    EXPECT_TRUE(a != b.ObjectPointer());
    RObject<CItem> empty;
    EXPECT_TRUE(empty == nullptr);
    EXPECT_TRUE(a != nullptr);
    CItem* raw = a;
    EXPECT_EQ(raw, a.operator->());
}

TEST(RObject, FreeSafeAcquireAddsAReferenceWithoutReleasing) {
    RObject<CItem> handle(new CItem(1));
    CItem* destination = nullptr;
    CItem* const source = handle.ObjectPointer();
    SafeAcquire(destination, source);
    EXPECT_EQ(source, destination);
    EXPECT_EQ(2, handle->GetReferenceCount());
    destination->Release();

    CItem* nothing = nullptr;
    CItem* const none = nullptr;
    SafeAcquire(nothing, none);
    EXPECT_EQ(nullptr, nothing);
}

TEST(RObject, WorksForVirtualBases) {
    RObject<CVirtualItem> handle(new CVirtualItem());
    RObject<CVirtualItem> copy(handle);
    EXPECT_EQ(2, handle->GetReferenceCount());
    CVirtualItem* destination = nullptr;
    CVirtualItem* const source = handle.ObjectPointer();
    SafeAcquire(destination, source);
    EXPECT_EQ(3, handle->GetReferenceCount());
    static_cast<CObject*>(destination)->Release();
    copy.SafeRelease();
    EXPECT_EQ(1, handle->GetReferenceCount());
    EXPECT_TRUE(handle->IsType(0x76697274));
}
