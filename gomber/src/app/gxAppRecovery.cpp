// Quitting when nobody can answer the save question: unsaved documents are
// kept as recovery copies beside the preferences instead of being asked about.
#include "gxApp.h"

#include "SourceSDKManager.h"
#include "eResources.h"
#include "eSash.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "zDirectory.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zString.h"
#include "zTrace.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr e_domain kUserDomain = 0;

// A file name from the document's name: no folder separators, no hidden file.
std::string file_name_for(const char* name) {
    std::string out = name && *name ? name : "Untitled";
    for (char& c : out)
        if (c == '/' || c == '\0') c = '-';
    if (out[0] == '.') out[0] = '_';
    return out;
}

// Saves the document under a new path without making it the document's file.
int save_copy(gxDocument& document, const char* path) {
    zString own;
    const bool hasFile = document.Filename(own) == 0;
    const int saved = document.SaveAs(path);
    document.SetFilename(hasFile ? own.Str() : nullptr);
    return saved;
}

// Stops whatever the document sends out; a stop finishes its files before it returns.
void stop_outputs(gxBasket& basket, zTrace& trace) {
    gxActions* actions = basket.Actions();
    if (!actions) return;
    using Kind = gxActionsInterface::gx_output_type;
    for (Kind kind : {gxActionsInterface::gx_output_disk, gxActionsInterface::gx_output_broadcast,
                      gxActionsInterface::gx_output_virtual_camera, gxActionsInterface::gx_output_sdk,
                      gxActionsInterface::gx_output_replay}) {
        if (!actions->IsOutputting(kind)) continue;
        zRecord error;
        const int stopped = actions->StopOutputting(kind, error, nullptr);
        trace.TraceNote("outputs of kind %d of \"%s\" stopped (%d)\n", int(kind), basket.PrettyName(),
                        stopped);
    }
}

} // namespace

void gxApp::Quit_Unattended() {
    zTrace* trace = zTrace::Default();
    trace->TraceNote("quit without questions\n");
    fQuitUnattended = true;
    for (gxBasket* basket : fBaskets)
        if (basket) stop_outputs(*basket, *trace);
    if (SourceSDKManager* sdk = SourceSDKManager::Default()) sdk->SaveAllDynamicSourcesToCurrentDocument();
    // The copies this run opened live on in their documents, which are copied anew below.
    remove_recovered_copies();
    for (gxBasket* basket : fBaskets) {
        gxDocument* document = basket ? basket->document : nullptr;
        if (!document || !document->IsDirty()) continue;
        zString folder;
        if (eResources::Default()->GetDataDirectory(folder, kUserDomain, kRecoveryFolder) != 0) {
            trace->TraceNote("no recovery folder: unsaved changes of \"%s\" are lost\n",
                             basket->PrettyName());
            continue;
        }
        const std::string base = file_name_for(basket->PrettyName());
        const char* extension = document->get_save_document_extension();
        const std::string suffix = std::string(".") + (extension && *extension ? extension : "hlvd");
        // An earlier recovery copy of the same name is kept.
        std::string path;
        for (int n = 1; n < 1000 && (path.empty() || zFileStream::Exists(path.c_str())); ++n) {
            std::string name = n == 1 ? base : base + " " + std::to_string(n);
            name += suffix;
            zFSPath file(folder);
            file.GoChild(name.c_str());
            path = file.Str();
        }
        const int saved = save_copy(*document, path.c_str());
        if (saved == 0)
            trace->TraceNote("recovery copy of \"%s\": %s\n", basket->PrettyName(), path.c_str());
        else
            trace->TraceNote("recovery copy of \"%s\" not written (%d): %s\n", basket->PrettyName(), saved,
                             path.c_str());
        // Nobody is there to answer the save question, so none is asked.
        document->SetDirty(false);
    }
    quit_once_no_dialogs_are_open();
}

void gxApp::quit_once_no_dialogs_are_open() {
    // Questions on the screen are let go first: a window whose dialog is open
    // would hold the close up. They go away with the next turns of the loop.
    bool open = false;
    if (eWindowManager* windows = WindowManager()) {
        std::vector<int> ids;
        for (eWindow* window : windows->Windows())
            if (window && window->Sash() && window->Sash()->AnyWindowDialogsActive())
                ids.push_back(window->WindowID());
        for (int id : ids)
            if (eWindow* window = windows->WindowByID(id)) window->CloseDialogs();
        open = !ids.empty();
    }
    if (open) {
        OneShot_Start(kQuitOneShot, 50000);
        return;
    }
    // A quit already under way may be waiting on a question: it is agreed to.
    if (IsQuitting())
        Quit_Response(true);
    else
        Quit_Request();
}

void gxApp::OneShot_Fire(int id) {
    if (id == kQuitOneShot && fQuitUnattended) quit_once_no_dialogs_are_open();
}

void gxApp::Quit_StopEventLoop() {
    zTrace::Default()->TraceNote("quit held up: the event loop is stopped\n");
    if (WindowManager()) WindowManager()->QuitEventLoop();
    StopRunning();
}

int gxApp::open_recovered_documents() {
    zString folder;
    if (eResources::Default()->GetDataDirectory(folder, kUserDomain, kRecoveryFolder) != 0) return 0;
    std::unique_ptr<zDirectory> listing(zDirectory::Factory());
    if (!listing || listing->Open(folder.Str()) != 0) return 0;
    std::vector<std::string> names;
    zString name;
    unsigned attributes = 0;
    while (listing->GetNextFile(name, &attributes, false) == 0) {
        if (attributes & zDirectory::kIsDirectory || !name.Str() || name.Str()[0] == '.') continue;
        zFSPath file(name.Str());
        const char* extension = file.GetExtension();
        if (extension && strcasecmp(extension, "hlvd") == 0) names.push_back(name.Str());
    }
    listing->Close();
    // Looking made the folder: a run with nothing to recover leaves none behind.
    if (names.empty()) rmdir(folder.Str());
    std::sort(names.begin(), names.end());
    int opened = 0;
    for (const std::string& entry : names) {
        zFSPath file(folder);
        file.GoChild(entry.c_str());
        const std::string path = file.Str();
        const std::string shown = entry.substr(0, entry.size() - std::strlen(".hlvd"));
        if (open_document(path.c_str(), shown.c_str()) == 0) {
            zTrace::Default()->TraceNote("recovered document opened: %s\n", path.c_str());
            fRecoveredCopies.push_back(path);
            ++opened;
        } else {
            zTrace::Default()->TraceNote("recovered document not opened, kept: %s\n", path.c_str());
        }
    }
    return opened;
}

void gxApp::remove_recovered_copies() {
    for (const std::string& path : fRecoveredCopies)
        if (std::remove(path.c_str()) == 0)
            zTrace::Default()->TraceNote("recovery copy removed: %s\n", path.c_str());
    // The folder goes with its last copy (rmdir leaves a folder that still holds any).
    if (!fRecoveredCopies.empty()) {
        zFSPath folder(fRecoveredCopies.front().c_str());
        folder.GoParent();
        rmdir(folder.Str());
    }
    fRecoveredCopies.clear();
}
