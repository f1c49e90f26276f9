#include "WowzaDestinationGlass.h"

#include "eFilePanel.h"
#include "ePatois.h"

#include <cstring>

WowzaDestinationGlass::WowzaDestinationGlass(ePurse& purse) : RTMPDestinationGlass(purse, false) {
    initialize();
}

const char* WowzaDestinationGlass::DestinationName() {
    return ePatois::Lookup("p_output_wowza_name");
}

bool WowzaDestinationGlass::HandleCommand(const char* command) {
    if (command && std::strcmp(command, "cmd_open_wowza_config_file") == 0) {
        ScreenToData();
        open_file_panel(kOpenWowzaReply);
        return true;
    }
    return RTMPDestinationGlass::HandleCommand(command);
}

bool WowzaDestinationGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0,
                                           zRecord* child1) {
    if (what != kOpenWowzaReply) return RTMPDestinationGlass::handle_Default(what, message, child0, child1);
    const char* path = message ? eFilePanelRecord::GetFile(*message, 0, nullptr) : nullptr;
    if (path && ImportProfile(path, "encoder_profile", nullptr, true)) {
        DataToScreen();
        SendChangeNotification();
    }
    return true;
}
