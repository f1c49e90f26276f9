#pragma once

#include <memory>

#include "ePopup_XI.h"
#include "eWidgetKinds.h"
#include "zRecord.h"
#include "zString.h"

class QString;

// The item list of a view that offers choices: a menu record whose children
// are the items ('titl' a title key, "---" a separator, 'cmd.' the command,
// 'dim.' dimmed, 'chk.' checked). From the description it comes from
// "menu_id" (a menu of the loaded descriptions) or "items" (title keys
// separated by "|").
class eWidgetItems {
public:
    void Load(const zRecord& view);
    // The "menu_id" that named no menu of the descriptions, else null.
    const char* MissingMenu() const { return fMissing.Length() ? fMissing.Str() : nullptr; }
    void Set(const zRecord& items);
    const zRecord& Record() const { return fItems; }
    int Count() const { return fItems.ChildCount(); }
    const zRecord* Item(int index) const;
    bool IsSeparator(int index) const;
    bool IsDimmed(int index) const;
    // The localised title.
    QString Title(int index) const;
    // The index of the first item whose title key or localised title equals
    // the text (ignoring case with the flag), or -1.
    int Find(const char* title, bool ignoreCase) const;
    // Shows the items as a menu under the widget (at the mouse without one)
    // and returns the chosen index, or -1 when dismissed.
    int RunMenu(QWidget* at, int current) const;

private:
    zRecord fItems;
    zString fMissing;
};

// What the choice kinds share: the "ePopup_XI" interface over an item list,
// and a choice written back as 'sele' (the view's handlers always told)
// followed by the chosen item's command (or the view's own when the item has
// none), routed like a menu command.
class eChoiceSupport : public ePopup_XI {
public:
    explicit eChoiceSupport(eView& view);
    eChoiceSupport(const eChoiceSupport&) = delete;
    eChoiceSupport& operator=(const eChoiceSupport&) = delete;
    virtual ~eChoiceSupport();

    int Offer(const char* name, void** out);

    void AddRef() override {}
    void Release() override {}
    void SetItems(const zRecord& items) override;
    const zRecord* CurrentItem() override;
    int PopupNow() override;
    void CopyItems(zRecord& out) override;
    int FindItemByTitle(const char* title, bool ignoreCase) override;
    int SelectItem(int index) override;

    eWidgetItems& Items() { return fItems; }
    const char* MissingMenu() const { return fItems.MissingMenu(); }
    // A user's choice (main thread): 'sbcm' gets the item's command and
    // 'sele' its index. A menu popped up at once sends the item's command;
    // a pop-up with a command of its own sends that one (its glass reads
    // 'sbcm'), else the item's.
    void Choose(int index, bool itemCommandFirst);

protected:
    // The widget the menu of PopupNow opens under, or null.
    virtual QWidget* menu_anchor() = 0;
    // The item list changed: show it (main thread, signals blocked).
    virtual void items_to_widget() = 0;

private:
    void items_changed();

    eView& fView;
    eWidgetItems fItems;
    // The view's own command, run for items without one.
    zString fOwnCommand;
    std::shared_ptr<int> fAlive;
};

// A pop-up button over an item list: 'sele' is the selected item's index;
// a glass may select by command through 'sbcm' ("sub_command") too.
class ePopup : public eWidgetView, public eChoiceSupport {
public:
    ePopup(ePurse* purse, const zRecord& element);
    const char* TypeName() const override { return "ePopup"; }
    int QueryInterface(const char* name, void** out) override { return Offer(name, out); }

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;
    QWidget* menu_anchor() override { return Widget(); }
    void items_to_widget() override;
};

// The icon button of the shot bins: a click runs its "command"; its glass
// then pops a menu up on it through "ePopup_XI".
class eHalvaneBinButton : public eButton, public eChoiceSupport {
public:
    eHalvaneBinButton(ePurse* purse, const zRecord& element);
    const char* TypeName() const override { return "eHalvaneBinButton"; }
    int QueryInterface(const char* name, void** out) override { return Offer(name, out); }

protected:
    QWidget* make_widget(QWidget* parent) override;
    QWidget* menu_anchor() override { return Widget(); }
    void items_to_widget() override {}
};

// Radio buttons in a column ("direction" "v", the default) or a row ("h"),
// one per item; 'valu' is the index of the one that is on.
class eRadioGroup : public eWidgetView {
public:
    eRadioGroup(ePurse* purse, const zRecord& element);
    const char* TypeName() const override { return "eRadioGroup"; }

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;

private:
    eWidgetItems fItems;
};

// Editable text ('text') with a list of suggestions from its items: a
// suggestion picked, Return or leaving the field writes the text back.
class eComboBox : public eWidgetView {
public:
    eComboBox(ePurse* purse, const zRecord& element);
    const char* TypeName() const override { return "eComboBox"; }

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;

private:
    void commit(const QString& text);
    eWidgetItems fItems;
};
