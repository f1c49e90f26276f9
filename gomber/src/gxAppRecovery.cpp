// Quitting when nobody can answer the save question: unsaved documents are
// kept as recovery copies beside the preferences instead of being asked about.
#include "gxApp.h"

#include "SourceSDKManager.h"
#include "eResources.h"
#include "eWindowManager.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zString.h"
#include "zTrace.h"

#include <string>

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

} // namespace

void gxApp::Quit_Unattended() {
    zTrace* trace = zTrace::Default();
    trace->TraceNote("quit without questions\n");
    if (SourceSDKManager* sdk = SourceSDKManager::Default()) sdk->SaveAllDynamicSourcesToCurrentDocument();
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
    // A quit already under way may be waiting on a question: it is agreed to.
    if (IsQuitting())
        Quit_Response(true);
    else
        Quit_Request();
}

void gxApp::Quit_StopEventLoop() {
    zTrace::Default()->TraceNote("quit held up: the event loop is stopped\n");
    if (WindowManager()) WindowManager()->QuitEventLoop();
    StopRunning();
}
