#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QToolBar;
class QAction;
class akToolbar;
class akWindow;

// One button of a toolbar: an identifier, a label, an image and the action
// it sends when clicked (to the toolbar's delegate). Owned by its toolbar.
class akToolbarItem {
public:
    const std::string& Identifier() const { return fIdentifier; }
    void SetLabel(const char* utf8);
    std::string Label() const;
    // A picture file (PNG); false when it does not load (the item keeps no image).
    bool SetImageFile(const char* path);
    bool HasImage() const;
    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    int Tag() const { return fTag; }
    void SetTag(int tag) { fTag = tag; }
    // As if clicked.
    void PerformClick();
    QAction* Action() const { return fAction; }

private:
    friend class akToolbar;
    akToolbarItem(akToolbar* toolbar, std::string identifier);
    ~akToolbarItem();
    akToolbar* fToolbar;
    std::string fIdentifier;
    QAction* fAction;
    int fTag = 0;
};

// What a toolbar asks of its delegate: the items it shows, in order, and
// each item when it is needed; clicks come back here too.
class akToolbarDelegate {
public:
    virtual ~akToolbarDelegate() = default;
    virtual std::vector<std::string> DefaultItemIdentifiers(akToolbar*) = 0;
    virtual std::vector<std::string> AllowedItemIdentifiers(akToolbar*) = 0;
    // Fill in the new item (label, image, tag); false leaves it out.
    virtual bool PrepareItem(akToolbar*, akToolbarItem* item) = 0;
    virtual void ItemClicked(akToolbar*, akToolbarItem* item) = 0;
};

// A bar of buttons across the top of a window, under its menu bar. Main thread only.
class akToolbar {
public:
    explicit akToolbar(const char* identifier);
    ~akToolbar();
    akToolbar(const akToolbar&) = delete;
    akToolbar& operator=(const akToolbar&) = delete;

    const std::string& Identifier() const { return fIdentifier; }
    void SetDelegate(akToolbarDelegate* delegate) { fDelegate = delegate; }
    // Asks the delegate for the default items and shows them in the window
    // (which takes the toolbar's widget).
    void InstallInWindow(akWindow* window);
    const std::vector<akToolbarItem*>& Items() const { return fItems; }
    // The selected item shows pressed (one at a time); "" selects none.
    void SetSelectedItemIdentifier(const char* identifier);
    std::string SelectedItemIdentifier() const;
    // Null once the window deleted it.
    QToolBar* Widget() const;

private:
    friend class akToolbarItem;
    void clicked(akToolbarItem* item);

    std::string fIdentifier;
    akToolbarDelegate* fDelegate = nullptr;
    std::vector<akToolbarItem*> fItems;
    std::string fSelected;
    struct Holder;
    std::unique_ptr<Holder> fHolder;
};
