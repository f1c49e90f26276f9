// The sash table: what each write tells the window manager's observer.
#include "eSashData.h"

#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

class BootEnvironment : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

// Keeps the variable ids of every change report.
class Recorder : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord*, zRecord* child0, zRecord*) override {
        if (what != zTable::kModified || !child0) return;
        std::set<unsigned> ids;
        for (int i = 0; i < child0->VariableCount(); ++i)
            ids.insert(child0->VariableID(static_cast<unsigned>(i)));
        reports.push_back(ids);
    }
    std::vector<std::set<unsigned>> reports;
};

class eSashDataTest : public testing::Test {
protected:
    void SetUp() override {
        handler.AddObserver(&recorder);
        data.Observe(recorder.ObserverID());
        sash = data.AddSash();
    }
    void TearDown() override { handler.RemoveObserver(recorder.ObserverID()); }
    std::vector<std::set<unsigned>> Drain() {
        while (handler.ObserveOneMessage() == 0) {
        }
        std::vector<std::set<unsigned>> got;
        got.swap(recorder.reports);
        return got;
    }
    zObserverHandler handler{"test"};
    Recorder recorder;
    eSashData data;
    int sash = 0;
};

} // namespace

TEST_F(eSashDataTest, ValuesRoundTrip) {
    ASSERT_GT(sash, 0);
    EXPECT_EQ(data.SetWindowID(sash, 4), 0);
    EXPECT_EQ(data.SetTitle(sash, zString("Title")), 0);
    EXPECT_EQ(data.SetMinMax(sash, zRect(10, 20, 300, 400)), 0);
    EXPECT_EQ(data.SetDisableResize(sash, true), 0);
    EXPECT_EQ(data.SetTicker(sash, 40), 0);
    int id = 0, ms = 0;
    zString title;
    zRect minMax;
    bool disabled = false;
    EXPECT_EQ(data.GetWindowID(sash, &id), 0);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(data.GetTitle(sash, &title), 0);
    EXPECT_STREQ(title, "Title");
    EXPECT_EQ(data.GetMinMax(sash, &minMax), 0);
    EXPECT_EQ(minMax, zRect(10, 20, 300, 400));
    EXPECT_EQ(data.GetDisableResize(sash, &disabled), 0);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(data.GetTicker(sash, &ms), 0);
    EXPECT_EQ(ms, 40);
    // Unset values read as their defaults.
    int other = data.AddSash();
    EXPECT_EQ(data.GetWindowID(other, &id), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(data.GetTitle(other, &title), 0);
    EXPECT_STREQ(title, "");
}

TEST_F(eSashDataTest, ARemovedSashAnswersMinusOneAndLeavesOutputsAlone) {
    data.SetWindowID(sash, 9);
    EXPECT_EQ(data.RemoveSash(sash), 0);
    int id = 77, ms = 77;
    zString title("keep");
    zRect rect(1, 2, 3, 4);
    bool flag = true;
    EXPECT_EQ(data.GetWindowID(sash, &id), -1);
    EXPECT_EQ(data.GetTitle(sash, &title), -1);
    EXPECT_EQ(data.GetMinMax(sash, &rect), -1);
    EXPECT_EQ(data.GetResizeByRequest(sash, &rect), -1);
    EXPECT_EQ(data.GetDisableResize(sash, &flag), -1);
    EXPECT_EQ(data.GetTicker(sash, &ms), -1);
    EXPECT_EQ(data.GetOneShotTimer(sash, &ms), -1);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(ms, 77);
    EXPECT_STREQ(title, "keep");
    EXPECT_EQ(rect, zRect(1, 2, 3, 4));
    EXPECT_TRUE(flag);
    EXPECT_EQ(data.SetTitle(sash, zString("x")), -1);
    EXPECT_EQ(data.TriggerCommand(0, "cmd_x"), -1);
}

TEST_F(eSashDataTest, RemoveByWindowID) {
    int other = data.AddSash();
    data.SetWindowID(sash, 1);
    data.SetWindowID(other, 2);
    EXPECT_EQ(data.RemoveSashByWindowID(3), -1);
    EXPECT_EQ(data.RemoveSashByWindowID(2), 0);
    int id = 0;
    EXPECT_EQ(data.GetWindowID(other, &id), -1);
    EXPECT_EQ(data.GetWindowID(sash, &id), 0);
}

TEST_F(eSashDataTest, ChangedOnlyVariablesAreToldOnceAlwaysOnesEveryTime) {
    Drain();
    data.SetTitle(sash, zString("A"));
    data.SetTitle(sash, zString("A"));
    data.SetTicker(sash, 10);
    data.SetTicker(sash, 10);
    auto reports = Drain();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], std::set<unsigned>{eSashData::kTitle});
    EXPECT_EQ(reports[1], std::set<unsigned>{eSashData::kTicker});
    EXPECT_EQ(reports[2], std::set<unsigned>{eSashData::kTicker});
}

TEST_F(eSashDataTest, CloseHandshakeTellsTheNextTriggerAgain) {
    Drain();
    data.TriggerClose(sash);
    data.TriggerClose(sash);
    EXPECT_EQ(Drain().size(), 1u);
    data.CanClose(sash, false);
    auto answer = Drain();
    ASSERT_FALSE(answer.empty());
    EXPECT_TRUE(answer.back().count(eSashData::kCanClose));
    data.TriggerClose(sash);
    auto again = Drain();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].count(eSashData::kTriggerClose));
}

TEST_F(eSashDataTest, ASnapshotIsOneReportWithAllThree) {
    Drain();
    zRect r(0, 0, 99, 99);
    data.TriggerSnapshot(sash, r, "/tmp/shot.png", true);
    auto reports = Drain();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].count(eSashData::kSnapshot));
    EXPECT_EQ(reports[0].size(), 3u);
}
