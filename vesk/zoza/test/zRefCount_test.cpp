#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "xCUnknown.h"
#include "zRefCount.h"

namespace {

struct Tracked : zRefCount {
    explicit Tracked(int* deaths) : fDeaths(deaths) {}
    ~Tracked() override { ++*fDeaths; }
    int* fDeaths;
};

TEST(zRefCount, LastReleaseDeletesTheObject) {
    int deaths = 0;
    Tracked* t = new Tracked(&deaths);
    EXPECT_EQ(t->RefCount(), 1);
    EXPECT_EQ(t->AddRef(), 2);
    EXPECT_EQ(t->Release(), 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(t->Release(), 0);
    EXPECT_EQ(deaths, 1);

    Tracked original(&deaths);
    original.AddRef();
    Tracked copy(original);
    EXPECT_EQ(copy.RefCount(), 1) << "a copy is a new object with its own reference";
    original.Release();
}

TEST(zRefCount, ConcurrentReferencesDeleteExactlyOnce) {
    int deaths = 0;
    Tracked* t = new Tracked(&deaths);
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([t] {
            for (int i = 0; i < 20000; ++i) {
                t->AddRef();
                t->Release();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(t->RefCount(), 1);
    EXPECT_EQ(t->Release(), 0);
    EXPECT_EQ(deaths, 1);
}

class IDisplayXI : public xIUnknown {
public:
    virtual int Width() = 0;
};

class IFileXI : public xIUnknown {
public:
    virtual const char* Path() = 0;
};

class Display : public IDisplayXI, public IFileXI, public xCUnknown {
public:
    explicit Display(bool* gone) : fGone(gone) {}
    ~Display() override { *fGone = true; }
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Width() override { return 640; }
    const char* Path() override { return "/tmp/display"; }
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "IDisplayXI"))
            return GetInterface(static_cast<IDisplayXI*>(this), out);
        if (CompareInterfaceName(name, "IFileXI")) return GetInterface(static_cast<IFileXI*>(this), out);
        return xCUnknown::Concrete_QueryInterface(name, out);
    }
    bool* fGone;
};

TEST(xCUnknown, QueryHandsOutTheNamedInterfaceWithAReference) {
    bool gone = false;
    Display* d = new Display(&gone);
    IDisplayXI* display = d;

    void* out = nullptr;
    ASSERT_EQ(display->QueryInterface("IFileXI", &out), 0);
    IFileXI* file = static_cast<IFileXI*>(out);
    EXPECT_STREQ(file->Path(), "/tmp/display");
    EXPECT_EQ(d->RefCount(), 2);

    ASSERT_EQ(file->QueryInterface("IDisplayXI", &out), 0);
    EXPECT_EQ(static_cast<IDisplayXI*>(out)->Width(), 640);
    EXPECT_EQ(d->RefCount(), 3);

    out = &gone;
    EXPECT_EQ(display->QueryInterface("IDisplayXI2", &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(display->QueryInterface(nullptr, &out), -1);
    EXPECT_EQ(display->QueryInterface("IFileXI", nullptr), 0) << "offered, count untouched";
    EXPECT_EQ(display->QueryInterface("Nothing", nullptr), -1);
    EXPECT_EQ(d->GetInterface(display, nullptr), 0);
    EXPECT_EQ(d->RefCount(), 3);

    testing::internal::CaptureStdout();
    EXPECT_EQ(file->Release(), 2);
    EXPECT_EQ(display->Release(), 1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(display->Release(), 0);
    EXPECT_TRUE(gone);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "released properly: no warning";
}

TEST(xCUnknown, DeletingWhileReferencedPrintsTheWarning) {
    bool gone = false;
    Display* d = new Display(&gone);
    testing::internal::CaptureStdout();
    delete d;
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "xCUnknown::~xCUnknown failed 64 Bit.\n");
    EXPECT_TRUE(gone);
}

TEST(xCUnknown, InterfaceNamesCompareByteForByte) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"roXIDisplay", "roXIDisplay", true},   {"roXIDisplay", "roxidisplay", false},
        {"roXIDisplay", "roXIDisplay2", false}, {"", "", true},
        {nullptr, "roXIDisplay", false},        {nullptr, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xCUnknown::CompareInterfaceName(c.a, c.b), c.equal)
            << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
}

} // namespace
