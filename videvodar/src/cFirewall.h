#pragma once

// Whether the system's firewall blocks incoming TCP connections on a port.
// On Linux the host firewall's own configuration files are read (the ufw
// front end: "etc/ufw/ufw.conf", "etc/default/ufw", "etc/ufw/user.rules");
// rule sets held only in the kernel cannot be read without privileges, so
// where nothing can be read the answer is "not blocked".
class cFirewall {
public:
    static void Startup();
    static void Shutdown();

    static bool IsTCPPortFirewalled(int port);
    // The same check on the configuration files below `root` ("/" for the system's own).
    static bool IsTCPPortFirewalled(int port, const char* root);
};
