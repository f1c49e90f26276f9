#include "ONVIFClient.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/sha.h>

namespace ONVIF {

namespace {

std::string base64(const unsigned char* data, size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < size; i += 3) {
        const unsigned value =
            (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
        out += kDigits[(value >> 18) & 63];
        out += kDigits[(value >> 12) & 63];
        out += i + 1 < size ? kDigits[(value >> 6) & 63] : '=';
        out += i + 2 < size ? kDigits[value & 63] : '=';
    }
    return out;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text)
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    return out;
}

std::string uuid() {
    std::random_device random;
    char text[64];
    std::snprintf(text, sizeof(text), "%08x-%04x-4%03x-a%03x-%04x%08x", random(), random() & 0xffff,
                  random() & 0xfff, random() & 0xfff, random() & 0xffff, random());
    return text;
}

// The user name token: digest = base64(sha1(nonce + created + password)).
std::string securityHeader(const std::string& user, const std::string& password) {
    if (user.empty()) return "";
    unsigned char nonce[16];
    std::random_device random;
    for (unsigned char& byte : nonce)
        byte = static_cast<unsigned char>(random());
    char created[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(created, sizeof(created), "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string material(reinterpret_cast<char*>(nonce), sizeof(nonce));
    material += created;
    material += password;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest);
    return "<s:Header><Security s:mustUnderstand=\"1\" "
           "xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
           "<UsernameToken><Username>" +
           escaped(user) +
           "</Username><Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           base64(digest, sizeof(digest)) +
           "</Password><Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
           base64(nonce, sizeof(nonce)) +
           "</Nonce><Created xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-utility-1.0.xsd\">" +
           created + "</Created></UsernameToken></Security></s:Header>";
}

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

bool named(xmlNodePtr node, const char* localName) {
    return node && node->type == XML_ELEMENT_NODE && !xmlStrcmp(node->name, BAD_CAST localName);
}

// Depth-first: every element of that local name, whatever its namespace.
void findAll(xmlNodePtr node, const char* localName, std::vector<xmlNodePtr>& out) {
    for (; node; node = node->next) {
        if (named(node, localName)) out.push_back(node);
        findAll(node->children, localName, out);
    }
}

xmlNodePtr findFirst(xmlNodePtr node, const char* localName) {
    std::vector<xmlNodePtr> found;
    findAll(node, localName, found);
    return found.empty() ? nullptr : found.front();
}

std::string content(xmlNodePtr node) {
    if (!node) return "";
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    const size_t first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
}

xmlDocPtr parse(const std::string& text) {
    return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                         XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

int soapRequest(const std::string& url, const std::string& body, const std::string& user,
                const std::string& password, std::string& reply) {
    const std::string envelope = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                 "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">" +
                                 securityHeader(user, password) + "<s:Body>" + body +
                                 "</s:Body></s:Envelope>";
    CURL* curl = curl_easy_init();
    if (!curl) return kSoapFault;
    std::string received;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/soap+xml; charset=utf-8");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) return kSoapNoAnswer;
    if (status == 401 || status == 403) return kSoapNotAuthorized;
    xmlDocPtr document = parse(received);
    if (!document) return kSoapFault;
    xmlNodePtr root = xmlDocGetRootElement(document);
    int answer = kSoapOK;
    if (xmlNodePtr fault = findFirst(root, "Fault")) {
        const std::string text = content(fault);
        answer = text.find("NotAuthorized") != std::string::npos ||
                         text.find("FailedAuthentication") != std::string::npos
                     ? kSoapNotAuthorized
                     : kSoapFault;
    } else if (status >= 400) {
        answer = kSoapFault;
    } else if (findFirst(root, "Body")) {
        reply = received;
    } else {
        answer = kSoapFault;
    }
    xmlFreeDoc(document);
    return answer;
}

int MediaService::setAuthorizaton(const std::string& user, const std::string& password) {
    std::string reply;
    {
        std::lock_guard<std::mutex> hold(fLock);
        fUser = user;
        fPassword = password;
    }
    const int answer = soapRequest(fURL, "<GetProfiles xmlns=\"http://www.onvif.org/ver10/media/wsdl\"/>",
                                   user, password, reply);
    std::vector<MediaProfile> profiles;
    if (answer == kSoapOK) {
        xmlDocPtr document = parse(reply);
        if (!document) return kSoapFault;
        std::vector<xmlNodePtr> found;
        findAll(xmlDocGetRootElement(document), "Profiles", found);
        for (xmlNodePtr profile : found) {
            xmlChar* token = xmlGetProp(profile, BAD_CAST "token");
            std::string name;
            for (xmlNodePtr child = profile->children; child; child = child->next)
                if (named(child, "Name")) name = content(child);
            if (token) profiles.emplace_back(reinterpret_cast<const char*>(token), name);
            xmlFree(token);
        }
        xmlFreeDoc(document);
    }
    std::lock_guard<std::mutex> hold(fLock);
    if (answer == kSoapOK) fProfiles = profiles;
    return answer;
}

int MediaService::getProfileCount() const {
    std::lock_guard<std::mutex> hold(fLock);
    return static_cast<int>(fProfiles.size());
}

const MediaProfile* MediaService::getProfile(int index) const {
    std::lock_guard<std::mutex> hold(fLock);
    return index >= 0 && index < static_cast<int>(fProfiles.size()) ? &fProfiles[static_cast<size_t>(index)]
                                                                    : nullptr;
}

int MediaService::getStreamURI(std::string& uri, const std::string& profileToken) {
    std::string user, password, reply;
    {
        std::lock_guard<std::mutex> hold(fLock);
        user = fUser;
        password = fPassword;
    }
    const std::string body =
        "<GetStreamUri xmlns=\"http://www.onvif.org/ver10/media/wsdl\"><StreamSetup>"
        "<Stream xmlns=\"http://www.onvif.org/ver10/schema\">RTP-Unicast</Stream>"
        "<Transport xmlns=\"http://www.onvif.org/ver10/schema\"><Protocol>RTSP</Protocol></Transport>"
        "</StreamSetup><ProfileToken>" +
        escaped(profileToken) + "</ProfileToken></GetStreamUri>";
    const int answer = soapRequest(fURL, body, user, password, reply);
    if (answer != kSoapOK) return answer;
    xmlDocPtr document = parse(reply);
    if (!document) return kSoapFault;
    xmlNodePtr found = findFirst(xmlDocGetRootElement(document), "Uri");
    const std::string text = content(found);
    xmlFreeDoc(document);
    if (text.empty()) return kSoapFault;
    uri = text;
    return kSoapOK;
}

int DeviceManagement::getSystemDataAndTime(DateRecord& utc, DateRecord& local) {
    std::string reply;
    const int answer = soapRequest(
        fURL, "<GetSystemDateAndTime xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/>", "", "", reply);
    if (answer != kSoapOK) return answer;
    xmlDocPtr document = parse(reply);
    if (!document) return kSoapFault;
    auto read = [&](const char* which, DateRecord& out) {
        xmlNodePtr node = findFirst(xmlDocGetRootElement(document), which);
        if (!node) return;
        auto number = [&](const char* name) {
            const std::string text = content(findFirst(node->children, name));
            return text.empty() ? 0 : std::atoi(text.c_str());
        };
        out.year = number("Year");
        out.month = number("Month");
        out.day = number("Day");
        out.hour = number("Hour");
        out.minute = number("Minute");
        out.second = number("Second");
    };
    read("UTCDateTime", utc);
    read("LocalDateTime", local);
    xmlFreeDoc(document);
    return kSoapOK;
}

Discovery::Discovery() = default;

Discovery::~Discovery() {
    endDiscovery();
}

void Discovery::registerObserver(DiscoveryObserver* observer) {
    fObserver = observer;
}

void Discovery::setProbeTarget(const std::string& address, int port) {
    std::lock_guard<std::mutex> hold(fTargetLock);
    fTargetAddress = address;
    fTargetPort = port;
}

void Discovery::beginDiscovery() {
    if (fRunning) return;
    fRunning = true;
    fThread = std::make_unique<std::thread>([this] { run(); });
}

void Discovery::endDiscovery() {
    fRunning = false;
    if (fThread && fThread->joinable()) fThread->join();
    fThread.reset();
}

std::vector<Discovery::WSDevice> Discovery::parseProbeMatches(const std::string& message,
                                                              std::string* relatesTo) {
    std::vector<WSDevice> devices;
    if (relatesTo) relatesTo->clear();
    xmlDocPtr document = parse(message);
    if (!document) return devices;
    if (relatesTo) *relatesTo = content(findFirst(xmlDocGetRootElement(document), "RelatesTo"));
    std::vector<xmlNodePtr> matches;
    findAll(xmlDocGetRootElement(document), "ProbeMatch", matches);
    for (xmlNodePtr match : matches) {
        WSDevice device;
        std::string addresses, scopes, endpoint;
        for (xmlNodePtr child = match->children; child; child = child->next) {
            if (named(child, "XAddrs")) addresses = content(child);
            if (named(child, "Scopes")) scopes = content(child);
            if (named(child, "EndpointReference")) endpoint = content(child);
        }
        size_t at = 0;
        while (at < addresses.size()) {
            const size_t end = addresses.find_first_of(" \t\r\n", at);
            const std::string address =
                addresses.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!address.empty()) device.addresses.push_back(address);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        static const char kName[] = "onvif://www.onvif.org/name/";
        const size_t name = scopes.find(kName);
        if (name != std::string::npos) {
            const size_t start = name + std::strlen(kName);
            const size_t end = scopes.find_first_of(" \t\r\n", start);
            device.name = percentDecoded(
                scopes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        }
        if (device.name.empty()) device.name = endpoint;
        if (!device.addresses.empty()) devices.push_back(device);
    }
    xmlFreeDoc(document);
    return devices;
}

bool Discovery::relatesToProbe(const std::string& message, const std::vector<std::string>& probeIDs) {
    static const char kName[] = "RelatesTo";
    const size_t nameLength = sizeof kName - 1;
    auto nameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    };
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (size_t at = message.find(kName); at != std::string::npos; at = message.find(kName, at + 1)) {
        // A start tag: '<', an optional prefix and ':', the name, then '>' or attributes.
        size_t open = at;
        if (open > 0 && message[open - 1] == ':') {
            --open;
            while (open > 0 && nameChar(message[open - 1]))
                --open;
        }
        if (open == 0 || message[open - 1] != '<') continue;
        const size_t after = at + nameLength;
        if (after >= message.size() || (message[after] != '>' && !blank(message[after]))) continue;
        const size_t close = message.find('>', after);
        if (close == std::string::npos || message[close - 1] == '/') continue;
        const size_t end = message.find('<', close + 1);
        if (end == std::string::npos) return false;
        size_t first = close + 1, last = end;
        while (first < last && blank(message[first]))
            ++first;
        while (last > first && blank(message[last - 1]))
            --last;
        const std::string id = message.substr(first, last - first);
        if (!id.empty() && std::find(probeIDs.begin(), probeIDs.end(), id) != probeIDs.end()) return true;
    }
    return false;
}

namespace {

// Whether a datagram's sender lies in one of this machine's own IPv4 networks.
bool fromLocalNetwork(const in_addr& sender) {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return false;
    bool local = false;
    for (const ifaddrs* i = interfaces; i && !local; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
        const in_addr_t address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const in_addr_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        local = (address & mask) == (sender.s_addr & mask);
    }
    freeifaddrs(interfaces);
    return local;
}

} // namespace

void Discovery::run() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        fRunning = false;
        return;
    }
    const int ttl = 4;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl));
    // Answers count only when they name one of our latest probes: the socket takes datagrams
    // from anyone, and what it reads goes to the XML parser and on to the camera list.
    std::vector<std::string> probeIDs;
    while (fRunning) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        {
            std::lock_guard<std::mutex> hold(fTargetLock);
            target.sin_port = htons(static_cast<uint16_t>(fTargetPort));
            inet_pton(AF_INET, fTargetAddress.c_str(), &target.sin_addr);
        }
        probeIDs.push_back("uuid:" + uuid());
        if (probeIDs.size() > 4) probeIDs.erase(probeIDs.begin());
        const std::string probe =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
            "xmlns:w=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
            "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
            "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><e:Header><w:MessageID>" +
            probeIDs.back() +
            "</w:MessageID><w:To "
            "e:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To>"
            "<w:Action "
            "e:mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action>"
            "</e:Header><e:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></e:Body>"
            "</e:Envelope>";
        sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(fFrequency.load());
        while (fRunning && std::chrono::steady_clock::now() < until) {
            pollfd readable{fd, POLLIN, 0};
            if (poll(&readable, 1, 200) != 1) continue;
            std::string message(65536, '\0');
            sockaddr_in sender{};
            socklen_t senderSize = sizeof(sender);
            const ssize_t got = recvfrom(fd, message.data(), message.size(), 0,
                                         reinterpret_cast<sockaddr*>(&sender), &senderSize);
            if (got <= 0 || senderSize != sizeof(sender) || sender.sin_family != AF_INET) continue;
            if (sender.sin_addr.s_addr != target.sin_addr.s_addr && !fromLocalNetwork(sender.sin_addr))
                continue;
            message.resize(static_cast<size_t>(got));
            // The bytes must answer one of our probes before the parser sees them.
            if (!relatesToProbe(message, probeIDs)) continue;
            std::string relatesTo;
            std::vector<WSDevice> devices = parseProbeMatches(message, &relatesTo);
            if (std::find(probeIDs.begin(), probeIDs.end(), relatesTo) == probeIDs.end()) continue;
            for (WSDevice& device : devices)
                if (DiscoveryObserver* observer = fObserver.load()) observer->discoveredService(&device);
        }
    }
    close(fd);
}

} // namespace ONVIF
