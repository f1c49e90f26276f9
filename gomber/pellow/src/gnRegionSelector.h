#pragma once

#include <functional>

class gnRegionSelectorView;

// The region chooser as the control window uses it: one screen, a
// selection in the screen's points with y upwards, and a delegate told once
// per use (an empty rectangle when the use was cancelled). Main thread only.
class gnRegionSelector {
public:
    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
    };
    // The screen's place on the desktop, in pixels with the origin at the top left.
    struct Screen {
        int x = 0, y = 0, width = 0, height = 0;
    };
    using Delegate = std::function<void(gnRegionSelector&, const Rect&)>;

    gnRegionSelector() = default;
    ~gnRegionSelector();
    gnRegionSelector(const gnRegionSelector&) = delete;
    gnRegionSelector& operator=(const gnRegionSelector&) = delete;

    // Kept by pointer, never changed.
    void SetSelectScreenRegionMessage(const char* message) { fMessage = message; }
    const char* GetSelectScreenRegionMessage() const { return fMessage; }
    void SetDelegate(Delegate delegate) { fDelegate = std::move(delegate); }
    void SetScreen(const Screen& screen) { fScreen = screen; }
    const Screen& GetScreen() const { return fScreen; }
    void SetSelection(const Rect& selection);
    // The selection with the screen's x added.
    Rect Selection() const;
    void Show();
    void Hide();
    void EditingDone(bool cancelled);
    bool GetSelectionWasCancelled() const { return fCancelled; }
    void SetSelectionWasCancelled(bool cancelled) { fCancelled = cancelled; }
    bool IsShown() const { return fView != nullptr; }

private:
    const char* fMessage = "";
    Delegate fDelegate;
    Screen fScreen;
    Rect fSelection;
    bool fCancelled = false;
    gnRegionSelectorView* fView = nullptr;
};
