// Dialog options, answers and the application-modal alert (the real-window flow is in the display tests).
#include "eCocoa.h"
#include "eDialog.h"
#include "ePopupWindow.h"
#include "ePurse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "appkit/akAlert.h"
#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zPoint.h"
#include "zRecord.h"

namespace {

class DialogAnswers : public zObserver {
public:
    std::vector<std::unique_ptr<zRecord>> records;
    void HandleMessage(unsigned, zRecord* message, zRecord*, zRecord*) override {
        if (message) records.emplace_back(new zRecord(*message));
    }
};

// What the alert showed, and the button the test presses (its index).
std::vector<std::string> gShown;
int gPress = 0;
std::string gBox;   // the show-again box the alert showed
bool gTick = false; // whether the test leaves it ticked
int press(const akAlert& alert) {
    gShown = alert.Buttons();
    gShown.insert(gShown.begin(), alert.MessageText() + "|" + alert.InformativeText());
    gBox = alert.CheckBoxText();
    if (!gBox.empty()) alert.TickCheckBox(gTick);
    return akAlert::kFirstButtonReturn + gPress;
}

class DialogTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool booted = false;
        if (booted) return;
        booted = true;
        ASSERT_EQ(eCocoa::Initialize(), 0);
        zBoot::Startup();
    }
    void SetUp() override {
        handler.reset(new zObserverHandler("dialog answers"));
        handler->AddObserver(&answers);
        akAlert::SetResponderForTesting(press);
    }
    void TearDown() override {
        akAlert::SetResponderForTesting(nullptr);
        handler->RemoveObserver(answers.ObserverID());
        handler.reset();
    }
    void Drain() {
        while (handler->ObserveOneMessage() == 0) {
        }
    }
    std::unique_ptr<zObserverHandler> handler;
    DialogAnswers answers;
    ePurse purse;
};

} // namespace

TEST_F(DialogTest, HelpCommandsRoundTripAndLongOnesAreRefused) {
    eDialogOptions options(1, "msg", "", false);
    EXPECT_STREQ(options.button1.Str(), "dialog_ok");
    EXPECT_EQ(options.defaultButton, 1);
    EXPECT_EQ(options.cancelButton, 2);
    EXPECT_EQ(options.informative.Length(), 0u);
    options.HelpButton_Set("mixer", "transitions");
    EXPECT_STREQ(options.helpCommand.Str(), "cmd_dialog_help_html:  mixer transitions");
    EXPECT_TRUE(eDialogOptions::HelpButton_IsCommand(options.helpCommand.Str()));
    zString a, b;
    ASSERT_TRUE(eDialogOptions::HelpButton_ParseCommand(options.helpCommand.Str(), a, b));
    EXPECT_STREQ(a.Str(), "mixer");
    EXPECT_STREQ(b.Str(), "transitions");
    std::string longOne = "cmd_dialog_help_html:  " + std::string(30, 'x') + " " + std::string(20, 'y');
    EXPECT_FALSE(eDialogOptions::HelpButton_ParseCommand(longOne.c_str(), a, b));
    EXPECT_FALSE(eDialogOptions::HelpButton_ParseCommand("cmd_dialog_help_html:  one", a, b));
    EXPECT_FALSE(eDialogOptions::HelpButton_IsCommand("cmd_other"));
    eDialogOptions copy(options);
    EXPECT_STREQ(copy.helpCommand.Str(), options.helpCommand.Str());
}

TEST_F(DialogTest, TheApplicationModalAlertMapsItsButtonsToValues) {
    eDialogOptions only(1, "only_message", "", false);
    gPress = 0;
    EXPECT_EQ(eDialog::AppModalAlert(purse, only, 0), 1);
    EXPECT_EQ(gShown, (std::vector<std::string>{"only_message|", "dialog_ok"}));

    const struct {
        int defaultButton, cancelButton, press, answer;
        std::vector<std::string> shown;
    } cases[] = {
        {1, 2, 0, 1, {"m|i", "dialog_ok", "dialog_cancel", "dialog_other"}},
        {1, 2, 1, 2, {"m|i", "dialog_ok", "dialog_cancel", "dialog_other"}},
        {1, 2, 2, 4, {"m|i", "dialog_ok", "dialog_cancel", "dialog_other"}},
        // The third button as the default comes first; the answers stay by value.
        {4, 2, 0, 4, {"m|i", "dialog_other", "dialog_cancel", "dialog_ok"}},
        {4, 1, 1, 1, {"m|i", "dialog_other", "dialog_ok", "dialog_cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        eDialogOptions options(2, "m", "i", false);
        options.button2 = "dialog_cancel";
        options.button3 = "dialog_other";
        options.defaultButton = c.defaultButton;
        options.cancelButton = c.cancelButton;
        gPress = c.press;
        EXPECT_EQ(eDialog::AppModalAlert(purse, options, 0), c.answer);
        EXPECT_EQ(gShown, c.shown);
    }
    // A help command takes the free third place and answers nothing by itself.
    eDialogOptions help(3, "m", "i", false);
    help.HelpButton_Set("a", "b");
    gPress = 1;
    EXPECT_EQ(eDialog::AppModalAlert(purse, help, 0), 0);
    EXPECT_EQ(gShown, (std::vector<std::string>{"m|i", "dialog_ok", "dialog_help"}));
}

TEST_F(DialogTest, WithoutAWindowManagerTheApplicationModalAlertAnswersInTheWindowsPlace) {
    eDialog::SetWindowManagerForDialogs(nullptr, nullptr);
    const struct {
        unsigned type;
        int press;       // the index of the alert button pressed
        int button;      // the answer posted
        bool hasText;    // a request answers with a text, empty here
        const char* box; // the show-again box, "" for none
        bool tick;       // left ticked by the user
    } cases[] = {
        {eDialog::kAlert, 0, eDialog::kButton1, false, "", false},
        {eDialog::kAlert, 1, eDialog::kButton2, false, "", false},
        {eDialog::kRequest, 0, eDialog::kButton1, true, "", false},
        {eDialog::kRequest, 1, eDialog::kButton2, true, "", false},
        // The alert keeps the box the window would have shown, and its answer says how it was left.
        {eDialog::kAlert, 0, eDialog::kButton1, false, "dont_tell_again", true},
        {eDialog::kAlert, 1, eDialog::kButton2, false, "dont_tell_again", false},
    };
    for (const auto& c : cases) {
        eDialogOptions options(9, "fallback", "", true);
        options.button2 = "dialog_cancel";
        options.box = c.box;
        gShown.clear();
        gPress = c.press;
        gTick = c.tick;
        answers.records.clear();
        eDialog* dialog = eDialog::Factory(purse, 0, nullptr, answers.ObserverID());
        dialog->Configure(c.type, "", options);
        EXPECT_EQ(dialog->DialogType(), c.type);
        dialog->Start();
        EXPECT_EQ(gShown.front(), "fallback|");
        EXPECT_EQ(dialog->Window(), nullptr);
        Drain();
        ASSERT_EQ(answers.records.size(), 1u) << "the fallback's answer was not posted";
        const zRecord& answer = *answers.records[0];
        EXPECT_EQ(answer.AsUInt32(z4CC("what"), 0), z4CC("DlgW"));
        EXPECT_EQ(answer.AsInt32(z4CC("dgId"), 0), dialog->DialogID());
        EXPECT_EQ(answer.AsInt32(z4CC("dgWh"), 0), 9);
        EXPECT_EQ(answer.AsInt32(z4CC("bttn"), -1), c.button) << "press " << c.press;
        EXPECT_EQ(answer.ExistsID(z4CC("text")), c.hasText);
        EXPECT_EQ(gBox, c.box);
        EXPECT_EQ(answer.AsBool(z4CC("chk."), !c.tick), c.tick) << c.box;
        EXPECT_EQ(dialog->Release(), 0);
    }

    // A custom dialog is not shown at all, with or without its glass: it
    // answers "no button" at once and no longer keeps a window open.
    for (bool withGlass : {true, false}) {
        SCOPED_TRACE(withGlass);
        answers.records.clear();
        eDialog* dialog = eDialog::Factory(purse, 0, nullptr, answers.ObserverID());
        dialog->Configure(eDialog::kCustom, 3, "", "custom_window", "custom_gui",
                          withGlass ? new eDialogGlass(purse, 0) : nullptr, nullptr);
        EXPECT_TRUE(dialog->StopsClose());
        dialog->Start();
        EXPECT_EQ(dialog->Window(), nullptr);
        EXPECT_FALSE(dialog->StopsClose());
        Drain();
        ASSERT_EQ(answers.records.size(), 1u) << "the unopened dialog's answer was not posted";
        const zRecord& answer = *answers.records[0];
        EXPECT_EQ(answer.AsUInt32(z4CC("what"), 0), z4CC("DlgW"));
        EXPECT_EQ(answer.AsInt32(z4CC("dgId"), 0), dialog->DialogID());
        EXPECT_EQ(answer.AsInt32(z4CC("dgWh"), 0), 3);
        EXPECT_EQ(answer.AsInt32(z4CC("bttn"), -1), 0);
        EXPECT_FALSE(answer.ExistsID(z4CC("text")));
        EXPECT_EQ(dialog->Release(), 0);
    }
    answers.records.clear();
    eDialogOptions options(9, "fallback", "", true);

    // Without a reply observer the answer goes nowhere.
    gPress = 0;
    eDialog* dialog = eDialog::Factory(purse, 0, nullptr, 0);
    dialog->Configure(eDialog::kAlert, "", options);
    dialog->Start();
    EXPECT_EQ(dialog->Release(), 0);
    Drain();
    EXPECT_TRUE(answers.records.empty());
}

TEST_F(DialogTest, TheSimpleGlassAnswersEachCommandAndPostsItsRecordWhenDeleted) {
    const struct {
        const char* command;
        int button;
    } cases[] = {
        {"cmd_dialog_ok", 1},        {"cmd_dialog_cancel", 2}, {"cmd_cancel", 2},
        {"cmd_dialog_other", 4},     {"cmd_dialog_escape", 4}, {"cmd_dialog_default", 1},
        {"cmd_dialog_enter_key", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        int result = -1;
        bool done = false;
        auto* glass = new eSimpleDialogGlass(purse, answers.ObserverID(), &result);
        glass->SetDoneSignal(&done);
        glass->SetDialogInfo(77, 5);
        eDialogOptions options(77, "m", "", false);
        options.cancelButton = 4; // Escape answers the third button here
        glass->SetupGUI(options, "", eDialog::kAlert);
        EXPECT_TRUE(glass->HandleCommand(c.command));
        EXPECT_EQ(result, c.button);
        EXPECT_TRUE(done);
        glass->RemoveHandlers(); // the window closes
        delete glass;
    }
    Drain();
    ASSERT_EQ(answers.records.size(), 7u);
    const zRecord& first = *answers.records[0];
    EXPECT_EQ(first.AsUInt32(z4CC("what"), 0), unsigned(z4CC("DlgW")));
    EXPECT_EQ(first.AsInt32(z4CC("dgId"), 0), 5);
    EXPECT_EQ(first.AsInt32(z4CC("dgWh"), 0), 77);
    EXPECT_EQ(first.AsInt32(z4CC("bttn"), 0), 1);
    // The box state is there even when the box was never touched; an alert carries no text.
    EXPECT_TRUE(first.ExistsID(z4CC("chk.")));
    EXPECT_FALSE(first.AsBool(z4CC("chk."), true));
    EXPECT_FALSE(first.ExistsID(z4CC("text")));

    // Other commands are taken and ignored, the help command travels on.
    int result = -1;
    eSimpleDialogGlass glass(purse, 0, &result);
    eDialogOptions options(1, "m", "", false);
    options.HelpButton_Set("a", "b");
    glass.SetupGUI(options, "", eDialog::kRequest);
    EXPECT_TRUE(glass.HandleCommand("cmd_take"));
    EXPECT_FALSE(glass.HandleCommand(options.helpCommand.Str()));
    EXPECT_EQ(result, -1);
    // A request answers with its text (empty without a text view).
    EXPECT_TRUE(glass.HandleCommand("cmd_dialog_ok"));
    std::unique_ptr<zRecord> answer(glass.BuildResultRecord());
    EXPECT_TRUE(answer->ExistsID(z4CC("text")));
}

TEST_F(DialogTest, APopupNeedsBothNamesAndAnswersWithItsTag) {
    std::unique_ptr<zRecord> record(ePopupWindow::BuildRecord(12, 34));
    EXPECT_EQ(record->AsUInt32(z4CC("what"), 0), unsigned(z4CC("PopW")));
    EXPECT_EQ(record->AsInt32(z4CC("dgId"), 0), 12);
    EXPECT_EQ(record->AsInt32(z4CC("dgWh"), 0), 34);
    ePopupWindow* popup = ePopupWindow::Factory(purse, 0, nullptr, answers.ObserverID());
    auto* glass = new ePopupWindowGlass(purse, answers.ObserverID());
    popup->Configure(3, "zoom_popup", "", zPoint(10, 10), glass, nullptr, nullptr);
    popup->Start(); // no GUI name: nothing opens, the glass stays the popup's
    EXPECT_EQ(popup->Window(), nullptr);
    popup->ClosePopupWindow();
    EXPECT_EQ(popup->Release(), 0);
    Drain();
    EXPECT_TRUE(answers.records.empty());
    // The glass answers with its popup id and tag once its window closes.
    ePopupWindowGlass answering(purse, 0);
    answering.SetDialogInfo(9, 44);
    EXPECT_TRUE(answering.HandleCommand("cmd_cancel"));
    EXPECT_FALSE(answering.HandleCommand("cmd_other"));
    std::unique_ptr<zRecord> answer(answering.BuildResultRecord());
    EXPECT_EQ(answer->AsInt32(z4CC("dgId"), 0), 44);
    EXPECT_EQ(answer->AsInt32(z4CC("dgWh"), 0), 9);
}
