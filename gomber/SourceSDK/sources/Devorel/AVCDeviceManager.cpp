#include "AVCDeviceManager.h"

#include "AVLog.h"

#include <libavc1394/avc1394.h>
#include <libavc1394/rom1394.h>
#include <libraw1394/raw1394.h>

namespace AV {

namespace {

constexpr uint32_t kFormatDV = 0x00;
constexpr uint32_t kFormatMPEG2TS = 0x20;

class Raw1394Bus : public AVCBus {
public:
    ~Raw1394Bus() override {
        if (fHandle) raw1394_destroy_handle(fHandle);
    }
    int open() override {
        fHandle = raw1394_new_handle();
        if (!fHandle) return 1;
        const int ports = raw1394_get_port_info(fHandle, nullptr, 0);
        if (ports <= 0 || raw1394_set_port(fHandle, 0) != 0) {
            raw1394_destroy_handle(fHandle);
            fHandle = nullptr;
            return 2;
        }
        return 0;
    }
    std::vector<Node> nodes() override {
        std::vector<Node> out;
        if (!fHandle) return out;
        const int count = raw1394_get_nodecount(fHandle);
        for (int i = 0; i < count && i < 63; ++i) {
            const nodeid_t id = nodeid_t(0xffc0 | i);
            rom1394_directory directory;
            if (rom1394_get_directory(fHandle, id, &directory) < 0) continue;
            Node node;
            node.node = id;
            node.guid = rom1394_get_guid(fHandle, id);
            node.avc = rom1394_get_node_type(&directory) == ROM1394_NODE_TYPE_AVC;
            rom1394_free_directory(&directory);
            out.push_back(node);
        }
        return out;
    }
    std::vector<uint32_t> transaction(int node, const std::vector<uint32_t>& request) override {
        std::vector<uint32_t> out;
        if (!fHandle || request.empty()) return out;
        std::vector<quadlet_t> copy(request.begin(), request.end());
        unsigned length = 0;
        quadlet_t* response =
            avc1394_transaction_block2(fHandle, nodeid_t(node), copy.data(), int(copy.size()), &length, 2);
        if (response) out.assign(response, response + length);
        avc1394_transaction_block_close(fHandle);
        return out;
    }

private:
    raw1394handle_t fHandle = nullptr;
};

} // namespace

std::unique_ptr<AVCBus> NewRaw1394Bus() {
    return std::make_unique<Raw1394Bus>();
}

std::vector<uint32_t> AVCDeviceManager::SignalFormatRequest() {
    // Plug 0; the format and its FDF bytes all "don't know" (0xff) in a status question.
    return {AVC1394_CTYPE_STATUS | AVC1394_SUBUNIT_TYPE_UNIT | AVC1394_SUBUNIT_ID_IGNORE |
                AVC1394_COMMAND_OUTPUT_PLUG_SIGNAL_FORMAT | 0x00,
            0xffffffffu};
}

bool AVCDeviceManager::ReadSignalFormat(const std::vector<uint32_t>& response, bool& dv, bool& mpegTS) {
    dv = mpegTS = false;
    if (response.size() < 2 || AVC1394_MASK_RESPONSE(response[0]) != AVC1394_RESPONSE_IMPLEMENTED)
        return false;
    const uint32_t opcode = (response[0] >> 8) & 0xff;
    if (opcode != AVC1394_CMD_OUTPUT_PLUG_SIGNAL_FORMAT) return false;
    // The first operand byte after the plug is "1 0" and the six-bit FMT.
    const uint32_t format = response[1] >> 24;
    if ((format & 0xc0) != 0x80) return false;
    dv = (format & 0x3f) == kFormatDV;
    mpegTS = (format & 0x3f) == kFormatMPEG2TS;
    return true;
}

AVCDeviceManager::AVCDeviceManager(std::unique_ptr<AVCBus> bus) : fBus(std::move(bus)) {
    const int status = fBus ? fBus->open() : 1;
    fHasController = status == 0;
    if (!fHasController) {
        AV_LOG(3, "wiDeviceManager_avs::init_controller() - couldnt create controller 0x%x",
               unsigned(status));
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
    for (const AVCBus::Node& node : fBus->nodes()) {
        if (!node.avc || node.guid == 0) continue;
        AVCDevice device;
        device.guid = node.guid;
        device.node = node.node;
        ReadSignalFormat(fBus->transaction(node.node, SignalFormatRequest()), device.dvFormat,
                         device.mpegTSFormat);
        // A later record of the same GUID replaces the earlier.
        fDevices[device.guid] = device;
    }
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
    return device && !device->dvFormat && device->mpegTSFormat;
}

} // namespace AV
