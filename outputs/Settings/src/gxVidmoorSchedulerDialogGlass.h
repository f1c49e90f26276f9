#pragma once

#include "eDialog.h"

#include <memory>
#include <string>
#include <vector>

class gxVidmoorAPI;
class gxVidmoorISO8601_Date;
class zRecord;
class zString;

// The window-modal dialog in which a broadcast is scheduled or edited: title,
// description, start and optional end (shown and entered in local time, kept
// as UTC ISO 8601 text), privacy, tags and category. It edits its own copy of
// the flat event record and, when saved, returns it as the first child of its
// result record ('bttn' 1; 2 when cancelled). Main thread only.
class gxVidmoorSchedulerDialogGlass : public eDialogGlass {
public:
    static constexpr size_t kMaxTitleBytes = 100;
    static constexpr size_t kMaxDescriptionBytes = 5000;
    struct Variables;

    // The API client serves only as the factory of record wrappers.
    gxVidmoorSchedulerDialogGlass(ePurse& purse, int replyObserverID, const zRecord* event,
                                  gxVidmoorAPI& api);
    ~gxVidmoorSchedulerDialogGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    zRecord* BuildResultRecord() override;

    // The record being edited.
    zRecord& Event();
    // Fills the views from the record.
    void FillViews();

    // The 48 half hours of a day as "%02d:%02d" with "am" or "pm" (12-hour clock).
    static void TimeMenu(std::vector<std::string>& out);
    // The numbers 1 to the month's length; none for an invalid month.
    static void DayMenu(int month, int year, std::vector<std::string>& out);
    // The tags of a comma-separated text (see the tags field).
    static void SplitTags(const char* text, std::vector<std::string>& out);

protected:
    // The alert over the dialog; a test replaces it to see what would be said.
    virtual void show_alert(eDialogOptions& options);
    // Now (UTC); a test gives its own.
    virtual void now(gxVidmoorISO8601_Date& out);

private:
    bool date_changed(unsigned, zRecord*, zRecord*, zRecord*);
    bool text_changed(unsigned, zRecord*, zRecord*, zRecord*);
    bool tags_changed(unsigned, zRecord*, zRecord*, zRecord*);
    bool privacy_changed(unsigned, zRecord*, zRecord*, zRecord*);
    bool time_chosen(unsigned, zRecord*, zRecord*, zRecord*);
    void date_to_views(const char* which, const gxVidmoorISO8601_Date& date);
    bool date_from_views(const char* which, gxVidmoorISO8601_Date& out);
    void take_tags();
    void date_view_changed(const char* which, int viewID);
    bool validate(zString& message, zString& informative);
    bool save();
    int view(const std::string& name);

    std::unique_ptr<Variables> fVars;
};
