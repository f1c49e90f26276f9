#include "gxUSBDevicesGlass.h"

#include "eGridDataSource.h"
#include "eGridList_pi.h"
#include "ePurse.h"
#include "eView.h"
#include "gxUSBDevices.h"

#include <cstring>

namespace {

constexpr unsigned kWindowClassKey = z4CC("winC");
constexpr unsigned kDevice = z4CC("devi");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kColour = z4CC("colr");
constexpr unsigned kValue = z4CC("valu");
constexpr const char* kMarkPrefix = "cmd_mark_device_";

} // namespace

gxUSBDevicesGlass::gxUSBDevicesGlass(ePurse& purse, gxSourcesManager* sources, const char* markedName)
    : eDataGlass(purse), fSource(new eRecordDataSource), fMarked(markedName ? markedName : ""), fSources(sources),
      fFolder(gxUSBEntry::kDefaultRoot) {}

gxUSBDevicesGlass::~gxUSBDevicesGlass() {
    if (fGrid) fGrid->SetDataSource(nullptr);
    delete fSource;
}

void gxUSBDevicesGlass::InstallHandlers() {
    LockWrite();
    void* xi = nullptr;
    if (eView* view = ViewFindByName(kGridName); view && view->QueryInterface("ewGridList_XI", &xi) == 0 && xi) {
        fGrid = static_cast<eGridList_pi*>(xi);
        fGrid->Initialize(Purse() ? Purse()->drawCells : nullptr);
        if (fGrid->ColumnCount() == 0) {
            zRecord columns;
            const struct {
                unsigned id;
                int width;
            } kinds[] = {{kDevice, 300}, {z4CC("usbb"), 60}, {z4CC("sped"), 140}};
            for (const auto& k : kinds) {
                auto* column = new zRecord;
                eGridColumnRecord::SetColumnWidth(*column, k.width);
                eGridColumnRecord::SetColumnType(*column, z4CC("text"));
                eGridColumnRecord::SetDataID(*column, k.id);
                columns.AddChild(column);
            }
            fGrid->SetColumnInfo(columns);
        }
        fGrid->SetDataSource(fSource);
    }
    UnlockWrite();
    RefreshUSBDevices();
}

void gxUSBDevicesGlass::RemoveHandlers() {
    if (fGrid) fGrid->SetDataSource(nullptr);
    fGrid = nullptr;
}

void gxUSBDevicesGlass::GetWindowInformation(zRecord& info) {
    info.Set4CCCC(kWindowClassKey, kWindowClass);
}

bool gxUSBDevicesGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_refresh") == 0 || std::strcmp(command, "cmd_show_all_devices") == 0) {
        RefreshUSBDevices();
        return true;
    }
    if (std::strncmp(command, kMarkPrefix, std::strlen(kMarkPrefix)) == 0) {
        fMarked = command + std::strlen(kMarkPrefix);
        RefreshUSBDevices();
        return true;
    }
    return false;
}

void gxUSBDevicesGlass::RefreshUSBDevices() {
    fDevices.RemoveAndDeleteAllChildren();
    unsigned char bus = 0;
    bool showAll = false;
    if (Sash()) {
        LockRead();
        if (eView* box = ViewFindByName(kShowAllName)) showAll = box->AsBool(kValue, false);
        UnlockRead();
    }
    ScanUSBDevices(fDevices, fMarked.Str(), gxUSBEntry::Root(fFolder.c_str()), 0, bus, showAll, fSources);

    int marked = -1;
    for (int i = 0; i < fDevices.ChildCount() && marked < 0; ++i)
        if (fDevices.Child(unsigned(i))->AsInt32(kSelected, 0) == 1) marked = i;
    if (marked < 0 && fMarked.Length() > 0) {
        // Only the name's first word, when it has more than one.
        std::string part(fMarked.Str());
        const size_t blank = part.find(' ');
        if (blank != std::string::npos) part.resize(blank);
        for (int i = 0; i < fDevices.ChildCount(); ++i) {
            zRecord* line = fDevices.Child(unsigned(i));
            if (std::strstr(line->AsCString(kDevice, ""), part.c_str())) {
                line->SetColor(kColour, zColor(255, 0, 0, 255));
                marked = i;
                break;
            }
        }
    }
    fSource->SetRecord(fDevices);
    fSource->Select_DeselectAll();
    if (marked >= 0) {
        fSource->LockWrite();
        fSource->Select_Row(marked, true);
        fSource->UnlockWrite();
    }
    if (Sash()) {
        LockWrite();
        if (fGrid) fGrid->SetDataSource(fSource);
        UnlockWrite();
    }
}
