#pragma once

#include <functional>
#include <string>
#include <vector>

// An alert: a message, an informative text and buttons (the first is
// the default). Main thread only.
class akAlert {
public:
    enum : int { kFirstButtonReturn = 1000, kSecondButtonReturn = 1001, kThirdButtonReturn = 1002 };
    enum Style { kWarning, kInformational, kCritical };

    void SetMessageText(const char* utf8) { fMessage = utf8 ? utf8 : ""; }
    void SetInformativeText(const char* utf8) { fInformative = utf8 ? utf8 : ""; }
    void SetStyle(Style style) { fStyle = style; }
    // Buttons in the order added; the returns count from kFirstButtonReturn.
    void AddButton(const char* utf8) { fButtons.emplace_back(utf8 ? utf8 : ""); }
    // A check box under the texts (none while its text is empty); after
    // RunModal, whether the user left it ticked.
    void SetCheckBoxText(const char* utf8) { fCheckBox = utf8 ? utf8 : ""; }
    const std::string& CheckBoxText() const { return fCheckBox; }
    bool CheckBoxTicked() const { return fTicked; }
    // For a test's responder, which answers in the user's place.
    void TickCheckBox(bool ticked) const { fTicked = ticked; }

    const std::string& MessageText() const { return fMessage; }
    const std::string& InformativeText() const { return fInformative; }
    const std::vector<std::string>& Buttons() const { return fButtons; }
    Style GetStyle() const { return fStyle; }

    // Shows the alert and waits for a button: kFirstButtonReturn + its index
    // (an alert without buttons gets an "OK" one).
    int RunModal();
    // Shows the alert and returns at once: nothing waits for it. The answer
    // (as RunModal's) goes to the function on the main thread once a button
    // is chosen; an alert closed otherwise answers its last button. Without
    // an application nothing is shown and nothing is answered.
    void Show(std::function<void(int)> answered);

    // For tests: when set, RunModal hands the alert to this function instead
    // of showing it and returns its answer.
    typedef int (*Responder)(const akAlert& alert);
    static void SetResponderForTesting(Responder responder);

private:
    std::string fMessage;
    std::string fInformative;
    std::vector<std::string> fButtons;
    std::string fCheckBox;
    mutable bool fTicked = false;
    Style fStyle = kWarning;
};
