#include "AVCDeviceManager.h"

#include "AVLog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace AV {

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// The unit directories of a node: AV/C units carry the 1394 Trade Association's specifier id
// 0x00a02d and the AV/C command set's version 0x010001. Whether a unit records HDV is not in its
// configuration ROM (it takes AV/C commands to the tape subunit), so no unit counts as HDV.
void readUnits(const std::string& node, AVCDeviceManager::AVCDevice& device) {
    DIR* folder = opendir(node.c_str());
    if (!folder) return;
    const std::string base = node.substr(node.find_last_of('/') + 1);
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.rfind(base + ".", 0) != 0) continue;
        const std::string unit = node + "/" + name;
        const unsigned long specifier = std::strtoul(readText(unit + "/specifier_id").c_str(), nullptr, 0);
        const unsigned long version = std::strtoul(readText(unit + "/version").c_str(), nullptr, 0);
        if (specifier == 0x00a02d && version == 0x010001) device.isAVC = true;
    }
    closedir(folder);
}

} // namespace

AVCDeviceManager::AVCDeviceManager(std::string busFolder) : fBusFolder(std::move(busFolder)) {
    struct stat info;
    fHasController = stat(fBusFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!fHasController) {
        AV_LOG(3, "wiDeviceManager_avs::init_controller() - couldnt create controller 0x%x",
               2u); // no such bus
        return;
    }
    refreshDeviceList();
}

AVCDeviceManager::~AVCDeviceManager() {
    fDevices.clear();
}

void AVCDeviceManager::refreshDeviceList() {
    fDevices.clear();
    if (!fHasController) return;
    DIR* folder = opendir(fBusFolder.c_str());
    if (!folder) return;
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.rfind("fw", 0) != 0 || name.find('.') != std::string::npos) continue;
        const std::string node = fBusFolder + "/" + name;
        const std::string guid = readText(node + "/guid");
        if (guid.empty()) continue;
        char* end = nullptr;
        AVCDevice device;
        device.guid = std::strtoull(guid.c_str(), &end, 16);
        if (end == guid.c_str() || device.guid == 0) continue;
        readUnits(node, device);
        if (device.isAVC) fDevices[device.guid] = device;
    }
    closedir(folder);
}

bool AVCDeviceManager::hasDeviceWithUID(uint64_t guid) {
    refreshDeviceList();
    return fDevices.count(guid) != 0;
}

const AVCDeviceManager::AVCDevice* AVCDeviceManager::deviceWithUID(uint64_t guid) {
    auto it = fDevices.find(guid);
    return it == fDevices.end() ? nullptr : &it->second;
}

bool AVCDeviceManager::isDeviceHDV(uint64_t guid) {
    const AVCDevice* device = deviceWithUID(guid);
    return device && device->isHDV;
}

} // namespace AV
