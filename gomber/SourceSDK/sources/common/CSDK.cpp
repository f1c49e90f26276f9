#include "CSDK.h"

#include "foundation/fdURL.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace CSDK {

CommonSDKVariables* CommonSDKVariables::_instance = nullptr;
int CommonSDKVariables::_initCount = 0;

namespace {
std::mutex& instanceLock() {
    static std::mutex lock;
    return lock;
}
} // namespace

CommonSDKVariables* variables(bool make) {
    std::lock_guard<std::mutex> hold(instanceLock());
    if (!CommonSDKVariables::_instance && make) CommonSDKVariables::_instance = new CommonSDKVariables;
    return CommonSDKVariables::_instance;
}

void initialize() {
    std::lock_guard<std::mutex> hold(instanceLock());
    if (!CommonSDKVariables::_instance)
        CommonSDKVariables::_instance = new CommonSDKVariables;
    else
        ++CommonSDKVariables::_initCount;
}

bool isInitialized() {
    std::lock_guard<std::mutex> hold(instanceLock());
    return CommonSDKVariables::_instance != nullptr;
}

int uninitialize() {
    CommonSDKVariables* gone = nullptr;
    int count;
    {
        std::lock_guard<std::mutex> hold(instanceLock());
        if (CommonSDKVariables::_initCount == 0) {
            gone = CommonSDKVariables::_instance;
            CommonSDKVariables::_instance = nullptr;
        } else {
            --CommonSDKVariables::_initCount;
        }
        count = CommonSDKVariables::_initCount;
    }
    if (gone) {
        {
            std::lock_guard<std::recursive_mutex> localize(gone->localizeLock);
            gone->localize = nullptr;
        }
        {
            std::lock_guard<std::recursive_mutex> preferences(gone->preferenceLock);
            gone->getPreference = nullptr;
            gone->setPreference = nullptr;
            gone->preferenceContext = nullptr;
        }
        delete gone;
    }
    return count;
}

const char* TranslateString(const char* key) {
    CommonSDKVariables* common = variables(false);
    if (!common) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(common->localizeLock);
    if (!common->localize) return key;
    return common->localize(key);
}

bool isPreferencesRegistered() {
    CommonSDKVariables* common = variables(false);
    if (!common) return false;
    std::lock_guard<std::recursive_mutex> hold(common->preferenceLock);
    return common->getPreference && common->setPreference && common->preferenceContext;
}

bool getPreferences(const char* key, char*& value, int* length) {
    CommonSDKVariables* common = variables(false);
    if (!common || !key) return false;
    std::lock_guard<std::recursive_mutex> hold(common->preferenceLock);
    if (!common->getPreference || !common->setPreference || !common->preferenceContext) return false;
    int size = 0;
    common->getPreference(common->preferenceContext, key, nullptr, &size);
    if (size <= 0) return false;
    if (length) *length = size;
    char* buffer = static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1));
    if (!buffer) return false;
    int room = size;
    common->getPreference(common->preferenceContext, key, buffer, &room);
    buffer[size] = 0;
    value = buffer;
    return true;
}

bool setPreferences(const char* key, const char* value) {
    CommonSDKVariables* common = variables(false);
    if (!common || !key || !value) return false;
    std::lock_guard<std::recursive_mutex> hold(common->preferenceLock);
    if (!common->getPreference || !common->setPreference || !common->preferenceContext) return false;
    common->setPreference(common->preferenceContext, key, value);
    return true;
}

bool removePreferences(const char*) {
    return false;
}

bool getURLString(const std::string& url, std::string* scheme, std::string* host, std::string* path,
                  int* port, std::string* user, std::string* password) {
    if (url.empty()) return false;
    fdURLParts parts;
    if (fdURLSplit(url.c_str(), &parts) != 0 || !parts.scheme || !parts.host || parts.host->empty())
        return false;
    if (scheme) *scheme = *parts.scheme;
    if (host) *host = *parts.host;
    if (path) {
        *path = parts.path.empty() || parts.path[0] != '/' ? parts.path : parts.path.substr(1);
        const size_t query = url.find('?');
        if (query != std::string::npos) *path += url.substr(query);
    }
    if (port) *port = parts.port;
    if (user && parts.user) *user = *parts.user;
    if (password && parts.password) *password = *parts.password;
    return true;
}

bool resolveHostName(const std::string& host, std::string** addresses, unsigned& count) {
    if (!addresses) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    std::vector<std::string> list;
    for (addrinfo* at = found; at; at = at->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) &&
            std::find(list.begin(), list.end(), text) == list.end())
            list.push_back(text);
    }
    freeaddrinfo(found);
    if (list.empty()) return false;
    *addresses = new (std::nothrow) std::string[list.size()];
    if (!*addresses) return false;
    for (size_t i = 0; i < list.size(); ++i)
        (*addresses)[i] = list[i];
    count = static_cast<unsigned>(list.size());
    return true;
}

bool getIPAddresses(const std::string& url, std::string** addresses, unsigned& count) {
    std::string host;
    if (!getURLString(url, nullptr, &host, nullptr, nullptr, nullptr, nullptr)) return false;
    return resolveHostName(host, addresses, count);
}

void freeResolvedIP_Addresses(std::string*& addresses) {
    delete[] addresses;
    addresses = nullptr;
}

bool compareIPAddress(const std::string& url1, const std::string& url2) {
    std::string* first = nullptr;
    std::string* second = nullptr;
    unsigned firstCount = 0, secondCount = 0;
    const bool one = getIPAddresses(url1, &first, firstCount);
    const bool two = getIPAddresses(url2, &second, secondCount);
    bool same = one && two && firstCount == secondCount && firstCount > 0;
    for (unsigned i = 0; same && i < firstCount; ++i) {
        bool found = false;
        for (unsigned j = 0; j < secondCount && !found; ++j)
            found = first[i] == second[j];
        same = found;
    }
    freeResolvedIP_Addresses(first);
    freeResolvedIP_Addresses(second);
    return same;
}

bool macAddressFromTable(const std::string& table, const std::string& ip, std::string& mac) {
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, flags, hardware;
        if (!(fields >> address >> type >> flags >> hardware) || address != ip) continue;
        unsigned bytes[6];
        char tail = 0;
        if (std::sscanf(hardware.c_str(), "%x:%x:%x:%x:%x:%x%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                        &bytes[4], &bytes[5], &tail) != 6)
            continue;
        bool empty = true;
        for (unsigned byte : bytes)
            empty = empty && byte == 0;
        if (empty) continue; // an entry still being resolved
        char text[32];
        std::snprintf(text, sizeof(text), "%x:%x:%x:%x:%x:%x", bytes[0] & 0xff, bytes[1] & 0xff,
                      bytes[2] & 0xff, bytes[3] & 0xff, bytes[4] & 0xff, bytes[5] & 0xff);
        mac = text;
        return true;
    }
    return false;
}

bool ipAddressToMacAdress(const std::string& ip, std::string& mac) {
    std::ifstream file("/proc/net/arp");
    if (!file) return false;
    std::stringstream table;
    table << file.rdbuf();
    return macAddressFromTable(table.str(), ip, mac) && !mac.empty();
}

std::string getMacAddress(const std::string& url) {
    std::string* addresses = nullptr;
    unsigned count = 0;
    std::string mac;
    if (getIPAddresses(url, &addresses, count))
        for (unsigned i = 0; i < count && mac.empty(); ++i)
            ipAddressToMacAdress(addresses[i], mac);
    freeResolvedIP_Addresses(addresses);
    return mac;
}

bool isAddressReachable(const std::string& ip, short port, int seconds) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, ip.c_str(), &peer.sin_addr) != 1) return false;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    bool reachable = false;
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) >= 0) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) == 0) {
            reachable = true;
        } else if (errno == EINPROGRESS) {
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(fd, &writable);
            timeval wait{seconds > 0 ? seconds : 0, 0};
            if (select(fd + 1, nullptr, &writable, nullptr, &wait) == 1) {
                int error = -1;
                socklen_t size = sizeof(error);
                reachable = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            }
        }
    }
    close(fd);
    return reachable;
}

bool isHostReachable(const std::string& host, short port, int seconds) {
    std::string* addresses = nullptr;
    unsigned count = 0;
    bool reachable = false;
    if (resolveHostName(host, &addresses, count))
        for (unsigned i = 0; i < count && !reachable; ++i)
            reachable = isAddressReachable(addresses[i], port, seconds);
    freeResolvedIP_Addresses(addresses);
    return reachable;
}

bool isURLReachable(const std::string& url, short port, int seconds) {
    std::string host;
    if (!getURLString(url, nullptr, &host, nullptr, nullptr, nullptr, nullptr)) return false;
    return isHostReachable(host, port, seconds);
}

const char* sprintf(std::string* out, const char* format, ...) {
    if (!out) return nullptr;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    out->assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(out->data(), out->size() + 1, format, args);
    va_end(args);
    return out->c_str();
}

bool convertUTF8toUnicode(std::string&) {
    return false;
}

void giveText(const std::string& text, char* buffer, int* length, int extra) {
    if (!length) return;
    const int reported = int(text.size()) + extra;
    if (!buffer) {
        *length = reported;
        return;
    }
    if (*length <= 0) return;
    const size_t room = *length >= reported ? text.size() + 1 : size_t(*length);
    const size_t n = std::min(text.size(), room - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

} // namespace CSDK
