#include "gxVidmoorSchedulerDialogGlass.h"

#include "ePatois.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "gxServiceTexts.h"
#include "gxVidmoorAPI.h"
#include "gxVidmoorAPIStructure.h"
#include "gxVidmoorISO8601_Date.h"
#include "zObserverRouterFunctor.h"
#include "zRecord.h"
#include "zString.h"
#include "zTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kText = z4CC("text");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kFieldEdited = z4CC("fiEd");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmnd");
constexpr unsigned kChecked = z4CC("chk.");
constexpr const char* kCategoryCommand = "cmd_category_changed_";

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

bool is_skipped(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\a' || c == ',';
}

void set_items(eView* view, const std::vector<std::string>& texts, const char* command = nullptr,
               const std::vector<std::string>* ids = nullptr, int marked = -1) {
    void* xi = nullptr;
    if (!view || view->QueryInterface(ePopup_XI::kName, &xi) != 0 || !xi) return;
    zRecord items;
    for (size_t i = 0; i < texts.size(); ++i) {
        auto* item = new zRecord();
        item->SetCString(kTitle, texts[i].c_str());
        if (command && ids) item->SetCString(kCommand, (command + (*ids)[i]).c_str());
        if (int(i) == marked) item->SetBool(kChecked, true);
        items.AddChild(item);
    }
    static_cast<ePopup_XI*>(xi)->SetItems(items);
    static_cast<ePopup_XI*>(xi)->Release();
}

} // namespace

struct gxVidmoorSchedulerDialogGlass::Variables {
    gxVidmoorAPI* api = nullptr;
    zRecord event;
    std::unique_ptr<gxVidmoorFlatEventRec> flat;
    bool cancelled = false;
    int startYear = 0, endYear = 0, title = 0, description = 0, tags = 0;
    std::vector<int> handlers;
};

gxVidmoorSchedulerDialogGlass::gxVidmoorSchedulerDialogGlass(ePurse& purse, int replyObserverID,
                                                             const zRecord* event, gxVidmoorAPI& api)
    : eDialogGlass(purse, replyObserverID), fVars(new Variables) {
    fVars->api = &api;
    if (event) fVars->event.Copy(*event, true, false);
    fVars->flat.reset(api.FlatEventFactory(fVars->event));
}

gxVidmoorSchedulerDialogGlass::~gxVidmoorSchedulerDialogGlass() = default;

zRecord& gxVidmoorSchedulerDialogGlass::Event() {
    return fVars->event;
}

int gxVidmoorSchedulerDialogGlass::view(const std::string& name) {
    return Sash() ? ViewIDByName(name.c_str()) : 0;
}

void gxVidmoorSchedulerDialogGlass::now(gxVidmoorISO8601_Date& out) {
    out = gxVidmoorISO8601_Date();
}

void gxVidmoorSchedulerDialogGlass::show_alert(eDialogOptions& options) {
    WindowModalAlert(options);
}

// --------------------------------------------------------------------------- menus and tags

void gxVidmoorSchedulerDialogGlass::TimeMenu(std::vector<std::string>& out) {
    out.clear();
    for (int hour = 0; hour < 24; ++hour)
        for (int minute : {0, 30}) {
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d%s", hour % 12 == 0 ? 12 : hour % 12, minute,
                          hour < 12 ? "am" : "pm");
            out.push_back(text);
        }
}

void gxVidmoorSchedulerDialogGlass::DayMenu(int month, int year, std::vector<std::string>& out) {
    out.clear();
    const int days = gxVidmoorISO8601_Date::days_in_month(month, year);
    for (int day = 1; day <= days; ++day)
        out.push_back(std::to_string(day));
}

void gxVidmoorSchedulerDialogGlass::SplitTags(const char* text, std::vector<std::string>& out) {
    out.clear();
    const char* p = text ? text : "";
    while (*p) {
        while (*p && is_skipped(*p))
            ++p;
        const char* end = std::strchr(p, ',');
        const std::string piece = end ? std::string(p, end) : std::string(p);
        if (!piece.empty()) out.push_back(piece);
        if (!end) break;
        p = end + 1;
    }
}

// --------------------------------------------------------------------------- views

void gxVidmoorSchedulerDialogGlass::InstallHandlers() {
    using Router = zObserverRouterFunctor<gxVidmoorSchedulerDialogGlass>;
    auto route = [&](const std::string& name, unsigned kind,
                     bool (gxVidmoorSchedulerDialogGlass::*handler)(unsigned, zRecord*, zRecord*, zRecord*)) {
        if (int id = AddViewHandler(new Router(this, handler), name.c_str(), kind))
            fVars->handlers.push_back(id);
    };
    for (const char* which : {"start", "end"}) {
        const std::string base = std::string("vidmoor_event_") + which;
        route(base + "_year", kText, &gxVidmoorSchedulerDialogGlass::date_changed);
        route(base + "_month", kSelected, &gxVidmoorSchedulerDialogGlass::date_changed);
        route(base + "_day", kSelected, &gxVidmoorSchedulerDialogGlass::date_changed);
        route(base + "_time", kSelected, &gxVidmoorSchedulerDialogGlass::time_chosen);
    }
    route("vidmoor_event_title_name", kText, &gxVidmoorSchedulerDialogGlass::text_changed);
    route("vidmoor_event_description", kText, &gxVidmoorSchedulerDialogGlass::text_changed);
    route("vidmoor_event_tags", kFieldEdited, &gxVidmoorSchedulerDialogGlass::tags_changed);
    route("vidmoor_event_priv_stat", kSelected, &gxVidmoorSchedulerDialogGlass::privacy_changed);
    fVars->startYear = view("vidmoor_event_start_year");
    fVars->endYear = view("vidmoor_event_end_year");
    fVars->title = view("vidmoor_event_title_name");
    fVars->description = view("vidmoor_event_description");
    fVars->tags = view("vidmoor_event_tags");
    std::vector<std::string> times;
    TimeMenu(times);
    std::vector<std::string> months(std::begin(kMonths), std::end(kMonths));
    LockWrite();
    for (const char* which : {"start", "end"}) {
        set_items(ViewFindByName((std::string("vidmoor_event_") + which + "_time").c_str()), times);
        set_items(ViewFindByName((std::string("vidmoor_event_") + which + "_month").c_str()), months);
    }
    UnlockWrite();
    FillViews();
}

void gxVidmoorSchedulerDialogGlass::RemoveHandlers() {
    for (int id : fVars->handlers)
        RemoveViewHandlerByID(id);
    fVars->handlers.clear();
    eDialogGlass::RemoveHandlers();
}

void gxVidmoorSchedulerDialogGlass::date_to_views(const char* which, const gxVidmoorISO8601_Date& date) {
    int32_t d, mo, y, h, mi, s;
    date.GetLocalTime(d, mo, y, h, mi, s);
    const std::string base = std::string("vidmoor_event_") + which;
    DataToScreen_Popup(view(base + "_month"), mo - 1);
    std::vector<std::string> days;
    DayMenu(mo, y, days);
    set_items(ViewFindByName((base + "_day").c_str()), days);
    DataToScreen_Popup(view(base + "_day"), d - 1);
    DataToScreen_TextInt32(view(base + "_year"), y);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d%s", h % 12 == 0 ? 12 : h % 12, int(mi), h < 12 ? "am" : "pm");
    DataToScreen_Title(view(base + "_time"), time);
}

void gxVidmoorSchedulerDialogGlass::FillViews() {
    if (!Sash()) return;
    gxVidmoorFlatEventRec& flat = *fVars->flat;
    LockWrite();
    DataToScreen_Text(fVars->title, flat.Title() ? flat.Title() : "");
    date_to_views("start", flat.StartDate());
    const int endEnabled = view("vidmoor_event_end_time_enabled");
    const bool endOn = ScreenToData_Checkbox(endEnabled, false);
    const bool hasEnd = flat.HasEndDate();
    if (hasEnd)
        date_to_views("end", flat.EndDate());
    else
        DataToScreen_Checkbox(endEnabled, false);
    for (const char* part : {"_month", "_day", "_year", "_time"})
        DataToScreen_Ghost(view(std::string("vidmoor_event_end") + part), !(hasEnd && endOn));
    DataToScreen_Text(fVars->description, flat.Summary() ? flat.Summary() : "");
    DataToScreen_Popup(view("vidmoor_event_priv_stat"), flat.Status());
    std::string tags;
    for (int i = 0; i < flat.TagCount(); ++i)
        tags += (i ? "," : "") + std::string(flat.TagAtIndex(i) ? flat.TagAtIndex(i) : "");
    DataToScreen_Text(fVars->tags, tags.c_str());
    std::vector<std::string> titles, ids;
    int marked = -1;
    for (int i = 0; i < flat.CategoryCount(); ++i) {
        zRecord* category = flat.CategoryAtIndex(i);
        std::unique_ptr<gxVidmoorCategoryRec> rec(fVars->api->CategoryFactory(*category));
        std::string title = rec->Title() ? rec->Title() : "";
        for (char& c : title)
            if (c == '&') c = '+';
        titles.push_back(title);
        ids.push_back(rec->CategoryID() ? rec->CategoryID() : "");
        if (flat.CategoryID() && ids.back() == flat.CategoryID()) marked = i;
    }
    const int categories = view("vidmoor_event_category");
    set_items(ViewFindByName("vidmoor_event_category"), titles, kCategoryCommand, &ids, marked);
    DataToScreen_Popup(categories, marked < 0 ? 0 : marked);
    UnlockWrite();
}

bool gxVidmoorSchedulerDialogGlass::date_from_views(const char* which, gxVidmoorISO8601_Date& out) {
    const std::string base = std::string("vidmoor_event_") + which;
    LockRead();
    const int month = 1 + ScreenToData_Popup(view(base + "_month"), -1);
    const int year = ScreenToData_TextInt32(view(base + "_year"), 0);
    int day = 1 + ScreenToData_Popup(view(base + "_day"), 0);
    char buffer[64];
    const std::string time = ScreenToData_Title(view(base + "_time"), "", &buffer);
    UnlockRead();
    if (day > gxVidmoorISO8601_Date::days_in_month(month, year)) day = 1;
    int hour = 0, minute = 0;
    char suffix[8] = {0};
    if (std::sscanf(time.c_str(), "%2d:%2d%7s", &hour, &minute, suffix) < 2) return false;
    hour = hour % 12 + (std::strncmp(suffix, "pm", 2) == 0 ? 12 : 0);
    out.SetLocalTime(day, month, year, hour, minute, 0);
    return true;
}

// --------------------------------------------------------------------------- changes

bool gxVidmoorSchedulerDialogGlass::time_chosen(unsigned what, zRecord* message, zRecord* c0, zRecord* c1) {
    // The chosen half hour becomes the popup's title, which is what is read.
    std::vector<std::string> times;
    TimeMenu(times);
    for (const char* which : {"start", "end"}) {
        const int id = view(std::string("vidmoor_event_") + which + "_time");
        LockWrite();
        const int chosen = ScreenToData_Popup(id, -1);
        char buffer[64];
        const std::string title = ScreenToData_Title(id, "", &buffer);
        if (chosen >= 0 && size_t(chosen) < times.size() && message && zTable::Msg_RecordID(message) == id &&
            title != times[size_t(chosen)])
            DataToScreen_Title(id, times[size_t(chosen)].c_str());
        UnlockWrite();
    }
    return date_changed(what, message, c0, c1);
}

void gxVidmoorSchedulerDialogGlass::take_tags() {
    gxVidmoorFlatEventRec& flat = *fVars->flat;
    flat.ClearTags();
    char buffer[64];
    LockRead();
    const std::string text = ScreenToData_Text(fVars->tags, "", &buffer);
    UnlockRead();
    std::vector<std::string> tags;
    SplitTags(text.c_str(), tags);
    for (const std::string& tag : tags)
        flat.AddTag(tag.c_str());
}

void gxVidmoorSchedulerDialogGlass::date_view_changed(const char* which, int viewID) {
    take_tags();
    if (viewID && (viewID == fVars->startYear || viewID == fVars->endYear)) {
        LockRead();
        const int year = ScreenToData_TextInt32(viewID, 0);
        UnlockRead();
        if (year < 2000 || year > 9000) return;
    }
    gxVidmoorISO8601_Date date;
    if (!date_from_views(which, date)) return;
    if ((date.minute != 0 && date.minute != 30) || date.second != 0) return;
    if (std::strcmp(which, "start") == 0)
        fVars->flat->SetStartDate(date);
    else
        fVars->flat->SetEndDate(date);
    FillViews();
}

bool gxVidmoorSchedulerDialogGlass::date_changed(unsigned, zRecord* message, zRecord*, zRecord*) {
    // The view that changed says which date it belongs to.
    const int id = message ? zTable::Msg_RecordID(message) : 0;
    const char* which = "start";
    for (const char* part : {"_year", "_month", "_day", "_time"})
        if (id && id == view(std::string("vidmoor_event_end") + part)) which = "end";
    date_view_changed(which, id);
    return true;
}

bool gxVidmoorSchedulerDialogGlass::text_changed(unsigned, zRecord*, zRecord*, zRecord*) {
    char buffer[64];
    LockRead();
    const std::string title = ScreenToData_Text(fVars->title, "", &buffer);
    const std::string description = ScreenToData_Text(fVars->description, "", &buffer);
    UnlockRead();
    fVars->flat->SetTitle(title.c_str());
    fVars->flat->SetSummary(description.c_str());
    return true;
}

bool gxVidmoorSchedulerDialogGlass::tags_changed(unsigned, zRecord*, zRecord*, zRecord*) {
    take_tags();
    return true;
}

bool gxVidmoorSchedulerDialogGlass::privacy_changed(unsigned, zRecord*, zRecord*, zRecord*) {
    LockRead();
    const int privacy = ScreenToData_Popup(view("vidmoor_event_priv_stat"), 0);
    UnlockRead();
    fVars->flat->SetStatus(privacy);
    take_tags();
    FillViews();
    return true;
}

// --------------------------------------------------------------------------- commands

bool gxVidmoorSchedulerDialogGlass::validate(zString& message, zString& informative) {
    gxVidmoorFlatEventRec& flat = *fVars->flat;
    char buffer[64];
    LockRead();
    const bool endOn = ScreenToData_Checkbox(view("vidmoor_event_end_time_enabled"), false);
    const std::string startYear = ScreenToData_Text(fVars->startYear, "0", &buffer);
    const std::string endYear = ScreenToData_Text(fVars->endYear, "0", &buffer);
    const std::string title = ScreenToData_Text(fVars->title, "", &buffer);
    const std::string description = ScreenToData_Text(fVars->description, "", &buffer);
    UnlockRead();
    // Years are read as unsigned numbers: a negative year counts as far too late.
    const unsigned long start = std::strtoul(startYear.c_str(), nullptr, 10);
    const unsigned long end = std::strtoul(endYear.c_str(), nullptr, 10);
    gxVidmoorISO8601_Date current;
    now(current);
    gxVidmoorISO8601_Date latest = current;
    latest.year += 3;
    if (--latest.day < 1) {
        if (--latest.month < 1) {
            latest.month = 12;
            --latest.year;
        }
        latest.day = gxVidmoorISO8601_Date::days_in_month(latest.month, latest.year);
    }
    zString latestText;
    latest.ToHumanReadableString(latestText);
    const std::string tooLate = gxServiceTexts::Format("vidmoor_too_late_date_warning", {latestText.Str()});
    informative = "";
    if (start < 2000 || (endOn && end < 2000)) {
        message = "vidmoor_early_date_warning";
        return false;
    }
    if (start > 9000 || (endOn && end > 9000)) {
        message = tooLate.c_str();
        return false;
    }
    if (flat.StartDate() < current) {
        message = "vidmoor_early_date_warning";
        return false;
    }
    if (endOn && !(flat.StartDate() < flat.EndDate())) {
        message = "vidmoor_cant_set_date";
        informative = "vidmoor_end_needs_greater_start";
        return false;
    }
    if (!(flat.StartDate() < latest) || (endOn && !(flat.EndDate() < latest))) {
        message = tooLate.c_str();
        return false;
    }
    const struct {
        const std::string& text;
        size_t limit;
        const char* name;
    } lengths[] = {{title, kMaxTitleBytes, "vidmoor_event_title"},
                   {description, kMaxDescriptionBytes, "vidmoor_event_description_title"}};
    for (const auto& l : lengths) {
        if (l.text.size() <= l.limit) continue;
        std::string name = ePatois::Lookup(l.name) ? ePatois::Lookup(l.name) : l.name;
        if (!name.empty()) name.pop_back();
        std::string text = gxServiceTexts::Format("vidmoor_text_too_long_warning", {name.c_str()});
        const size_t at = text.find("%d");
        if (at != std::string::npos) text.replace(at, 2, std::to_string(l.limit));
        message = text.c_str();
        return false;
    }
    return true;
}

bool gxVidmoorSchedulerDialogGlass::save() {
    take_tags();
    zString message, informative;
    if (validate(message, informative)) {
        TriggerCloseWindow();
        return true;
    }
    eDialogOptions options(0, message.Str(), informative.Str() ? informative.Str() : "", true);
    show_alert(options);
    return false;
}

bool gxVidmoorSchedulerDialogGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_save") == 0) {
        save();
        return true;
    }
    if (std::strcmp(command, "cmd_cancel") == 0) {
        fVars->cancelled = true;
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_vidmoor_toggle_end_date") == 0) {
        gxVidmoorFlatEventRec& flat = *fVars->flat;
        LockRead();
        const bool on = ScreenToData_Checkbox(view("vidmoor_event_end_time_enabled"), false);
        UnlockRead();
        if (on && (!flat.HasEndDate() || flat.EndDate() < flat.StartDate())) {
            gxVidmoorISO8601_Date end = flat.StartDate();
            if (++end.hour > 23) {
                end.hour = 0;
                if (++end.day > gxVidmoorISO8601_Date::days_in_month(end.month, end.year)) {
                    end.day = 1;
                    if (++end.month > 12) {
                        end.month = 1;
                        ++end.year;
                    }
                }
            }
            flat.SetEndDate(end);
        }
        FillViews();
        return true;
    }
    if (std::strncmp(command, kCategoryCommand, std::strlen(kCategoryCommand)) == 0) {
        fVars->flat->SetCategoryID(command + std::strlen(kCategoryCommand));
        return true;
    }
    return eDialogGlass::HandleCommand(command);
}

zRecord* gxVidmoorSchedulerDialogGlass::BuildResultRecord() {
    zRecord* result = eDialog::BuildRecord(DialogID(), What(), fVars->cancelled ? 2 : 1, nullptr, false);
    if (!result || fVars->cancelled) return result;
    auto* event = new zRecord(fVars->event);
    LockRead();
    const bool endOn = ScreenToData_Checkbox(view("vidmoor_event_end_time_enabled"), false);
    UnlockRead();
    if (!endOn) event->RemoveVariable("scheduledEndTime");
    result->AddChild(event);
    return result;
}
