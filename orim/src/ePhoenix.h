#pragma once

#include "ePhoenixEntry_Basic.h"
#include "zList.h"

class eSash;
class eSashData;
class eView;
class zRecord;
class zStream;
class zString;
struct ePurse;

// This operating-system family, as GUI descriptions name it in their area
// filters ("remove_for_os", "only_for_os") and OS-specific attributes.
extern const char kePhoenix_MyOS[];

// The store of GUI descriptions: the parsed XML files (windows, views,
// sashes, menus, key maps, threads, window bars) as record trees, searched
// by XPath in load order, and the factories that turn view and sash
// elements into objects, found by element tag.
//
// Filled on the main thread at start-up and only read afterwards; no lock.
class ePhoenix {
public:
    // "/app/<section>/*[@name='%s']" for each standard section.
    static constexpr const char* kGUIPath = "/app/gui/*[@name='%s']";
    static constexpr const char* kWindowPath = "/app/windows/*[@name='%s']";
    static constexpr const char* kSashPath = "/app/sash/*[@name='%s']";
    static constexpr const char* kMenuPath = "/app/menus/*[@name='%s']";
    static constexpr const char* kKeymapPath = "/app/keymaps/*[@name='%s']";
    static constexpr const char* kThreadPath = "/app/threads/*[@name='%s']";
    static constexpr const char* kWindowBarPath = "/app/windowbars/*[@name='%s']";
    // How deep "eReference" elements may nest while a tree is built.
    static constexpr int kMaxReferenceDepth = 64;
    // How deep a built view tree may be, references included: layout
    // recurses down the tree, so a description must not exhaust the stack.
    static constexpr int kMaxTreeDepth = 1024;

    ePhoenix();
    virtual ~ePhoenix();
    ePhoenix(const ePhoenix&) = delete;
    ePhoenix& operator=(const ePhoenix&) = delete;

    // Parses the file (attributes kept, text dropped), cuts the areas not
    // meant for this OS, application type (null: any) or build, notes the
    // application menu bar and key map, and appends the tree. The open or
    // parse failure leaves the store unchanged.
    int Load(const char* path, const char* appType);
    // The same for a description read from the stream.
    int LoadStream(zStream& stream, const char* appType);
    // True with both names when a loaded "app" root named a menu bar.
    bool GetAppInfo(zString* menuBar, zString* keymap) const;

    // A copy of the first matching element (with its subtree); -1 when none.
    int GetDNA(const char* xpath, zRecord& out) const;
    int NewMenu(const char* xpath, zRecord& out) const;
    // The matching element inside the store (not to be changed), or null.
    const zRecord* BorrowDNA(const char* xpath) const;
    // Only clears the caller's pointer.
    void ReturnDNA(const zRecord** borrowed) const;

    // View trees. *view is null, or the root of what was built; on failure
    // below the root the partly built tree is left there for the caller to
    // delete. 0, or -1.
    int NewGUI(ePurse* purse, const char* xpath, eView** view);
    int NewGUIFromXMLRecord(ePurse* purse, const zRecord& description, eView** view);
    int NewGUIFromXML(ePurse* purse, const char* xml, eView** view);
    // The factory step for one element; null without a tag or a factory.
    eView* NewView(ePurse* purse, const zRecord& element);
    eSash* NewWindowSash(ePurse* purse, eSashData* data, int sashID, const zRecord& element);

    // Factories; the first registered under a name is the one used.
    int RegisterView(const char* name, ePhoenixViewFactory factory);
    int RegisterSash(const char* name, ePhoenixSashFactory factory);
    // Takes the entry over; -1 for null.
    int RegisterEntry(ePhoenixEntry* entry);

    void MakeEmpty();
    void MakeTreesEmpty();
    // Sets the release flag and cuts the loaded trees again (no application filter).
    void ForceToReleaseMode();
    bool IsReleaseMode() const { return fReleaseMode; }

    int TreeCount() const { return int(fTrees.Count()); }
    int EntryCount() const { return int(fEntries.Count()); }

private:
    void remove_areas(zRecord& record, const char* appType);
    void get_app_menu_bar(const zRecord& root);
    const zRecord* find(const char* xpath) const;
    ePhoenixEntry* find_entry(const char* name) const;
    int gui_tree(ePurse* purse, const zRecord& element, eView** view);
    int gui_reference(ePurse* purse, const char* name, eView** view);

    zList<zRecord*> fTrees;
    zList<ePhoenixEntry*> fEntries;
    zString* fMenuBar = nullptr;
    zString* fKeymap = nullptr;
    bool fReleaseMode;
    // "gui" elements being built through references, innermost last.
    zList<const zRecord*> fReferencing;
    // Views of the tree being built above the current element.
    int fTreeDepth = 0;
};
