#include "gxGlimmerpost.h"

#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "gxDocument.h"
#include "bLauncher.h"
#include "cXMLRPC.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eResources.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zString.h"
#include "zTrace.h"
#include "zXMLRPC.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

long long now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool gxGlimmerpost::IsAddressLocal(const char* url) {
    if (!url) return false;
    if (std::strstr(url, DefaultURL())) return true;
    zString address;
    return zSocket::GetLocalIPAddress(nullptr, address) == 0 && address.Length() > 0 &&
           std::strstr(url, address.Str());
}

bool gxGlimmerpost::call(cXMLRPC& client, const zRecord& request, zRecord& answer) {
    // The companion's calls are few and far between, and it closes a
    // connection after a quiet minute: a connection kept open here would wait
    // half-closed (CLOSE-WAIT) from then on.
    client.SetKeepAlive(false);
    zBuffer response;
    bool ok = client.Request_Begin(&response, request, true) == 0 && client.Request_BlockForResponse() &&
              client.Request_ResponseAsXML(&answer) == 0;
    if (ok) ok = !zXMLRPC(static_cast<const zRecord&>(answer)).IsFault();
    client.Request_End();
    return ok;
}

bool gxGlimmerpost::IsAcceptedVersion(const char* version) {
    if (!version) return false;
    int major = 0, minor = 0, patch = 0;
    char extra = 0;
    if (std::sscanf(version, "%d.%d.%d%c", &major, &minor, &patch, &extra) < 3) return false;
    if (major >= 2) return true;
    if (major < 1) return false;
    return minor >= 1 || (minor == 0 && patch >= 5);
}

bool gxGlimmerpost::IsRunning(cXMLRPC& client, double timeoutSeconds) {
    const long long start = now_us();
    for (;;) {
        zRecord request, answer;
        zXMLRPC(request).SetMethod("CheckConnection");
        if (call(client, request, answer)) {
            zString version;
            if (zXMLRPC(static_cast<const zRecord&>(answer)).GetStringParam(0, &version) != 0) return false;
            return IsAcceptedVersion(version.Str());
        }
        if (double(now_us() - start) / 1e6 > timeoutSeconds) return false;
        usleep(333333);
    }
}

bool gxGlimmerpost::GetMenus(cXMLRPC& client, zRecord& out) {
    zRecord request, answer;
    zXMLRPC(request).SetMethod("GetMenus");
    if (!call(client, request, answer)) return false;
    return zXMLRPC(static_cast<const zRecord&>(answer)).GetZRecordParam(0, &out) == 0;
}

bool gxGlimmerpost::SetSourceFromMenuItem(cXMLRPC& client, const zRecord& item) {
    zRecord request, answer;
    zXMLRPC rpc(request);
    rpc.SetMethod("SetSourceFromMenuItem");
    rpc.AppendZRecordParam(item);
    return call(client, request, answer);
}

void gxGlimmerpost::BuildPopup(zRecord& menus, zRecord& out, const char* commandPrefix, bool includeRegion) {
    int number = 0;
    eMenuRecord popup(out);
    for (zRecord* menu : menus.ChildList()) {
        if (!menu->HasChildren()) continue;
        const bool screenDevice = std::strcmp(menu->AsCString("id", ""), kScreenDeviceMenu) == 0;
        auto* sub = new zRecord;
        eMenuRecord items(*sub);
        for (zRecord* item : menu->ChildList()) {
            if (screenDevice && !includeRegion && item->AsInt32("options", 0) == kRegionOption) continue;
            char command[256];
            std::snprintf(command, sizeof command, "%s%d", commandPrefix ? commandPrefix : "", ++number);
            const char* title = item->AsCString("title", nullptr);
            items.Item_Add(title ? title : localised("p_db_menu_NO_TITLE"), item->AsBool("checked", false),
                           command, nullptr);
            item->SetCString(kCommand, command);
        }
        if (items.ItemCount() == 0) {
            delete sub;
            continue;
        }
        const char* title = menu->AsCString("title", nullptr);
        eMenuRecord(*sub).SetTitle(title ? title : localised("p_db_menu_NO_TITLE"));
        eMenuRecord(*sub).SetChecked(menu->AsBool("checked", false));
        out.AddChild(sub);
    }
    (void)popup;
}

int gxGlimmerpost::AssetIDForBasket(gxBasket& basket) {
    gxDocument* document = basket.document;
    bAssetManager* assets = document ? document->AssetManager() : nullptr;
    if (!assets) return 0;
    int id = assets->FindAssetForURL(DefaultURL());
    zString address;
    if (id <= 0 && zSocket::GetLocalIPAddress(nullptr, address) == 0 && address.Length() > 0) {
        const std::string url = std::string("http://") + address.Str() + ":7272";
        id = assets->FindAssetForURL(url.c_str());
    }
    if (id > 0) return id;
    int quality = 0, fps = 0;
    if (gxAppFunctions* app = basket.AppFunctions()) app->GetPresenterSettings(quality, fps);
    int added = 0;
    if (bAssetUtils::AddRPCAsset(assets, DefaultURL(), nullptr, &added, quality, fps) == 0 && added > 0) {
        assets->SetAssetPrettyName(added, localised("p_dp_pretty_name"));
        return added;
    }
    return 0;
}

std::string gxGlimmerpost::ProgramPath() {
    zString path;
    eResources* resources = eResources::Default();
    if (!resources || resources->GetResourcePath("Glimmerpost.app", path) != 0) return std::string();
    // The application folder's program.
    const std::string program = std::string(path.Str()) + "/Contents/Linux/Glimmerpost";
    return access(program.c_str(), X_OK) == 0 ? program : std::string();
}

void gxGlimmerpost::EnsureRunning(gxBasket&) {
    cXMLRPC client(DefaultURL(), 1.0);
    if (IsRunning(client, 1.0)) return;
    const std::string program = ProgramPath();
    if (program.empty()) {
        zTrace::Default()->TraceNote("the companion program is not installed\n");
        return;
    }
    // A copy that does not answer is ended first, so the new one can take its
    // port; only this program's own copies, never another program of its name.
    if (!bLauncher::CloseProgram(program.c_str(), 5.0))
        zTrace::Default()->TraceNote("an earlier companion program did not end\n");
    if (bLauncher::OpenAppWithArguments(program.c_str(), {}, 0) != 0)
        zTrace::Default()->TraceNote("the companion program did not start: %s\n", program.c_str());
}
