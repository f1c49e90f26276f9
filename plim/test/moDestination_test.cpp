#include "moDestination.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zString.h"

namespace {

class TestDestination : public moDestination {
public:
    const char* DestinationName() override { return "Test"; }
    const char* DestinationBrand() override { return "Test Brand"; }
    int DestinationType() override { return 1; }
    int FormatType() const override { return 11; }
    const char* AffiliateID() override { return "test"; }
    const char* HelpPageSection() override { return "test_help"; }
    void SetGlassSettings(const zRecord&) override {}
    void GetGlassSettings(zRecord&) override {}
    bool GenerateDestinationSummaryString(zString&, const char*, const moOutputAccessor&, const zRecord*,
                                          bool) override {
        return true;
    }
    bool GenerateGUIStatusLine(zString&) override { return false; }
};

// Keeps a copy of every message delivered to it.
class KeepingObserver : public zObserver {
public:
    void HandleMessage(unsigned int, zRecord* message, zRecord*, zRecord*) override {
        messages.push_back(std::make_unique<zRecord>(*message));
    }
    std::vector<std::unique_ptr<zRecord>> messages;
};

// Delivered by hand on the test's thread.
class HandDrainedHandler : public zObserverHandler {
public:
    HandDrainedHandler() : zObserverHandler("destination test") {}
    void SignalQueue() override {}
    void drain() {
        while (ObserveOneMessage() == 0) {
        }
    }
};

TEST(moDestination, ChangeNotificationReachesEveryObserverWithItsMessage) {
    HandDrainedHandler handler;
    KeepingObserver first, second, gone;
    handler.AddObserver(&first);
    handler.AddObserver(&second);
    handler.AddObserver(&gone);

    TestDestination destination;
    destination.Observe(first.ObserverID());
    destination.Observe(second.ObserverID());
    destination.Observe(gone.ObserverID());
    ASSERT_EQ(0, destination.StopObserving(gone.ObserverID()));

    destination.SendChangeNotification();
    handler.drain();

    for (KeepingObserver* observer : {&first, &second}) {
        ASSERT_EQ(1u, observer->messages.size());
        const zRecord& message = *observer->messages[0];
        EXPECT_EQ(static_cast<int>(z4CC("mdDC")), message.AsInt32(zRecord::kWhatID, 0));
        EXPECT_EQ(static_cast<int>(z4CC("mdSC")), message.AsInt32("moDestinationMsg", 0));
        EXPECT_EQ(0, message.ChildCount());
    }
    EXPECT_TRUE(gone.messages.empty());

    handler.RemoveObserver(first.ObserverID());
    handler.RemoveObserver(second.ObserverID());
    handler.RemoveObserver(gone.ObserverID());
}

} // namespace
