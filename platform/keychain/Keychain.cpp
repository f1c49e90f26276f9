#include "Keychain.h"

#include <libsecret/secret.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hkeychain {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {"org.halvane.GenericPassword",
                                   SECRET_SCHEMA_NONE,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

const char kHeader[] = "Halvane keychain 1";

// ---- The Secret Service ----

bool secret_service_answers() {
    // Without a bus address GIO would try to start a bus of its own.
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0') return false;
        struct stat st;
        if (stat((std::string(runtime) + "/bus").c_str(), &st) != 0) return false;
    }
    gchar* busAddress = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (busAddress == nullptr) return false;
    {
        // The service's connection is kept between calls: drop it when the
        // session's bus is another one now.
        static std::mutex lock;
        static std::string last;
        std::lock_guard<std::mutex> guard(lock);
        if (!last.empty() && last != busAddress) secret_service_disconnect();
        last = busAddress;
    }
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        busAddress,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(busAddress);
    if (bus == nullptr) return false;
    bool owned = false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    if (reply != nullptr) {
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        owned = has;
        g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return owned;
}

bool secret_find(const std::string& service, const std::string& account, std::string& password) {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error != nullptr) g_error_free(error);
    if (value == nullptr) return false;
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    password.assign(data, length);
    secret_value_unref(value);
    return true;
}

bool secret_set(const std::string& service, const std::string& account, const std::string& password) {
    GError* error = nullptr;
    SecretValue* value = secret_value_new(password.data(), gssize(password.size()), "text/plain");
    std::string label = service + " (" + account + ")";
    gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                        value, nullptr, &error, "service", service.c_str(),
                                                        "account", account.c_str(), nullptr);
    secret_value_unref(value);
    if (error != nullptr) g_error_free(error);
    return stored;
}

bool secret_delete(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return true;
}

// ---- The file ----
//
// A header line, then one line per item: service, account and password, each
// in base64, separated by single spaces. Lines that cannot be read are kept as
// they stand when the file is written again.

struct Entry {
    std::string service, account, password;
    std::string raw; // a line that could not be read, kept as it was
    bool valid = false;
};

std::mutex gFileLock;

std::string config_folder() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

std::string folder() {
    return config_folder() + "/Halvane";
}

bool make_folders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_base64(const std::string& text) {
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '/' || (c == '=' && i + 2 >= text.size());
        if (!ok) return false;
    }
    return true;
}

bool decode(const std::string& text, std::string& out) {
    if (!is_base64(text)) return false;
    if (text.empty()) {
        out.clear();
        return true;
    }
    gsize length = 0;
    guchar* data = g_base64_decode(text.c_str(), &length);
    out.assign(reinterpret_cast<const char*>(data), length);
    g_free(data);
    return true;
}

std::string encode(const std::string& text) {
    if (text.empty()) return {};
    gchar* data = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string out(data);
    g_free(data);
    return out;
}

Entry parse_line(const std::string& line) {
    Entry e;
    e.raw = line;
    size_t a = line.find(' ');
    size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos || line.find(' ', b + 1) != std::string::npos) return e;
    e.valid = decode(line.substr(0, a), e.service) && decode(line.substr(a + 1, b - a - 1), e.account) &&
              decode(line.substr(b + 1), e.password);
    return e;
}

// Holds the file's lock (between processes) while alive.
class FileLock {
public:
    FileLock() : fFD(-1) {
        if (make_folders(folder()))
            fFD =
                open((folder() + "/keychain.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fFD >= 0 && flock(fFD, LOCK_EX) != 0) {
            close(fFD);
            fFD = -1;
        }
    }
    ~FileLock() {
        if (fFD >= 0) close(fFD);
    }
    bool held() const { return fFD >= 0; }

private:
    int fFD;
};

enum class ReadResult { ok, missing, failed };

// The entries of the file. A file whose first line is not ours is moved aside
// (to "keychain.damaged") so the user's store works again and nothing is lost.
ReadResult read_file(std::vector<Entry>& entries) {
    std::string path = FallbackFilePath();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? ReadResult::missing : ReadResult::failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return ReadResult::failed;
    }
    if ((st.st_mode & 077) != 0) fchmod(fd, 0600);
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return ReadResult::failed;
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
    }
    close(fd);
    size_t end = text.find('\n');
    if (text.compare(0, end, kHeader) != 0) {
        rename(path.c_str(), (path + ".damaged").c_str());
        return ReadResult::missing;
    }
    for (size_t start = end; start != std::string::npos && start + 1 < text.size(); start = end) {
        end = text.find('\n', start + 1);
        std::string line =
            text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        if (!line.empty()) entries.push_back(parse_line(line));
    }
    return ReadResult::ok;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Replaces the file by one holding the entries, at once (a new file renamed
// over the old one), readable and writable by the user alone.
bool write_file(const std::vector<Entry>& entries) {
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& e : entries)
        text +=
            (e.valid ? encode(e.service) + " " + encode(e.account) + " " + encode(e.password) : e.raw) + "\n";
    std::string path = FallbackFilePath();
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC); // created with mode 0600
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0600) == 0 && write_all(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(name.data(), path.c_str()) == 0) return true;
    unlink(name.data());
    return false;
}

Entry* find_entry(std::vector<Entry>& entries, const std::string& service, const std::string& account) {
    for (Entry& e : entries)
        if (e.valid && e.service == service && e.account == account) return &e;
    return nullptr;
}

bool file_find(const std::string& service, const std::string& account, std::string& password) {
    std::lock_guard<std::mutex> guard(gFileLock);
    FileLock lock;
    std::vector<Entry> entries;
    if (!lock.held() || read_file(entries) != ReadResult::ok) return false;
    Entry* e = find_entry(entries, service, account);
    if (e == nullptr) return false;
    password = e->password;
    return true;
}

bool file_set(const std::string& service, const std::string& account, const std::string& password) {
    std::lock_guard<std::mutex> guard(gFileLock);
    FileLock lock;
    std::vector<Entry> entries;
    if (!lock.held() || read_file(entries) == ReadResult::failed) return false;
    if (Entry* e = find_entry(entries, service, account)) {
        e->password = password;
    } else {
        Entry added;
        added.service = service;
        added.account = account;
        added.password = password;
        added.valid = true;
        entries.push_back(added);
    }
    return write_file(entries);
}

bool file_delete(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> guard(gFileLock);
    FileLock lock;
    std::vector<Entry> entries;
    if (!lock.held()) return false;
    ReadResult r = read_file(entries);
    if (r != ReadResult::ok) return r == ReadResult::missing;
    size_t before = entries.size();
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i].valid && entries[i].service == service && entries[i].account == account)
            entries.erase(entries.begin() + long(i));
    return entries.size() == before || write_file(entries);
}

} // namespace

bool UsesSecretService() {
    return secret_service_answers();
}

std::string FallbackFilePath() {
    return folder() + "/keychain";
}

bool FindGenericPassword(const std::string& service, const std::string& account, std::string& password) {
    return UsesSecretService() ? secret_find(service, account, password)
                               : file_find(service, account, password);
}

bool SetGenericPassword(const std::string& service, const std::string& account, const std::string& password) {
    return UsesSecretService() ? secret_set(service, account, password)
                               : file_set(service, account, password);
}

bool DeleteGenericPassword(const std::string& service, const std::string& account) {
    return UsesSecretService() ? secret_delete(service, account) : file_delete(service, account);
}

} // namespace hkeychain
