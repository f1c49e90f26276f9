#include "eCocoaApp.h"

#include <syslog.h>

#include "appkit/akAlert.h"
#include "appkit/akLocale.h"
#include "eApp.h"
#include "eMenuItemActionProxy.h"
#include "ePatois.h"
#include "eWindowManager.h"
#include "zTrace.h"

namespace {

const char* localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text ? text : key;
}

} // namespace

eCocoaApp* eCocoaApp::Shared() {
    return dynamic_cast<eCocoaApp*>(akApplication::Shared());
}

void eCocoaApp::hideDockAndMenu() {
    SetPresentationOptions(PresentationOptions() | kHideDockAndMenu);
}

void eCocoaApp::showDockAndMenu() {
    SetPresentationOptions(PresentationOptions() ^ kHideDockAndMenu);
}

bool eCocoaApp::SendAction(akMenuItem* item, akMenuTarget* target) {
    if (dynamic_cast<eMenuItemActionProxy*>(target) && _appInstance) {
        // A menu command closes the popup windows first.
        eWindowManager* manager = _appInstance->WindowManager();
        if (manager) {
            int id = manager->FirstWindowID();
            while (id != 0) {
                int next = manager->NextWindowID(id);
                if (manager->GetWindowStyle(id) & 0x1000) manager->TriggerCloseWindow(id);
                id = next;
            }
        }
    }
    return akApplication::SendAction(item, target);
}

void eCocoaApp::ReportException(const std::string& name, const std::string& reason,
                                const std::vector<StackFrame>& stack) {
    zTrace* trace = zTrace::Default();
    std::string when = akLocale::ShortDateTimeNow();
    trace->TraceNote("COCOA EXCEPTION CAUGHT on %s: %s, %s\n", when.c_str(), name.c_str(), reason.c_str());
    trace->TraceNote("Backtrace:\n");
    for (const StackFrame& frame : stack) {
        trace->TraceNote("0x%016llX %s\n", frame.address, frame.symbol.c_str());
        syslog(LOG_ERR, "0x%016llX %s\n", frame.address, frame.symbol.c_str());
    }
    if (!_appInstance) return;
    akAlert alert;
    alert.SetMessageText(localised("cocoa_exception_title"));
    alert.SetInformativeText(localised("cocoa_exception_message"));
    alert.AddButton(localised("cocoa_exception_send_report"));
    alert.AddButton(localised("cocoa_exception_dont_send"));
    if (alert.RunModal() == akAlert::kFirstButtonReturn) _appInstance->HandleCommand("cmd_send_support_info");
}
