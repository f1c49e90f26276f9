// A document's metrics: events answer their value, interfaces are found by
// name, and references keep the log alive beyond its document.
#include <gtest/gtest.h>

#include "gxBasket.h"
#include "gxEventDocLog.h"
#include "zMetricsXI.h"

namespace {

// Counts its own destruction so a test can see when the last reference went.
int gDestroyed = 0;

class CountedLog : public gxEventDocLog {
public:
    explicit CountedLog(int id) : gxEventDocLog(id) {}

protected:
    ~CountedLog() override { ++gDestroyed; }
};

TEST(gxEventDocLogTest, EventAnswersItsValue) {
    gxEventDocLog* log = new gxEventDocLog(42);
    EXPECT_EQ(log->BasketID(), 42);
    const struct {
        int kind, value;
        float amount;
    } cases[] = {
        {int(0x52727063), 1, 0.0f}, {int(0x52727063), 2, 1.5f}, {0, -7, -1.0f}, {-1, 0x7FFFFFFF, 3.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(log->Event(c.kind, c.value, c.amount), c.value);
    EXPECT_EQ(log->Release(), 0);
}

TEST(gxEventDocLogTest, InterfacesByNameCarryAReference) {
    gxEventDocLog* log = new gxEventDocLog(1);
    void* found = nullptr;
    EXPECT_EQ(log->QueryInterface("zMetricsXI", &found), 0);
    EXPECT_EQ(found, static_cast<zMetricsXI*>(log));
    EXPECT_EQ(log->RefCount(), 2);
    EXPECT_EQ(log->QueryInterface("roXIDisplay", &found), -1);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(log->RefCount(), 2);
    EXPECT_EQ(log->Release(), 1);
    EXPECT_EQ(log->Release(), 0);
}

TEST(gxEventDocLogTest, ARendererReferenceOutlivesTheDocument) {
    gDestroyed = 0;
    zMetricsXI* log = new CountedLog(5);
    zMetricsXI* renderers = nullptr;
    ASSERT_EQ(log->QueryInterface("zMetricsXI", reinterpret_cast<void**>(&renderers)), 0);
    EXPECT_EQ(log->Release(), 1); // the document lets go
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(renderers->Event(1, 9, 0.0f), 9);
    EXPECT_EQ(renderers->Release(), 0);
    EXPECT_EQ(gDestroyed, 1);
}

TEST(gxEventDocLogTest, EachDocumentHandsOutItsOwnLog) {
    gxBasket* a = new gxBasket();
    gxBasket* b = new gxBasket();
    ASSERT_NE(a->Metrics(), nullptr);
    EXPECT_NE(a->Metrics(), b->Metrics());
    EXPECT_EQ(static_cast<gxEventDocLog*>(a->Metrics())->BasketID(), a->BasketID());
    zMetricsXI* kept = a->Metrics();
    kept->AddRef();
    a->Release();
    b->Release();
    EXPECT_EQ(kept->Event(2, 3, 0.0f), 3); // still alive through the renderer's reference
    EXPECT_EQ(kept->Release(), 0);
}

} // namespace
