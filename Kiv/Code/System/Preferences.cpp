#include "Preferences.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

// A preference file is a handful of keys; anything larger is not ours.
constexpr off_t kMaximumFileSize = 1 << 20;

struct Token {
    enum Kind { End, Error, Start, Finish, Text } kind = End;
    std::string name;   // element name, or the decoded text
    bool empty = false; // <name/>
};

void AppendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Character data with the predefined and numeric entities resolved; an
// entity we do not know stays as written.
std::string DecodeText(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        if (raw[i] != '&') {
            out += raw[i++];
            continue;
        }
        const size_t semicolon = raw.find(';', i);
        if (semicolon == std::string::npos || semicolon - i > 10) {
            out += raw[i++];
            continue;
        }
        const std::string entity = raw.substr(i + 1, semicolon - i - 1);
        static const struct {
            const char* name;
            char value;
        } named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool done = false;
        for (const auto& n : named)
            if (entity == n.name) {
                out += n.value;
                done = true;
            }
        if (!done && entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const char* digits = entity.c_str() + (hex ? 2 : 1);
            char* end = nullptr;
            errno = 0;
            const unsigned long code = strtoul(digits, &end, hex ? 16 : 10);
            if (*digits != '\0' && *end == '\0' && errno == 0 && code > 0 && code <= 0x10FFFF) {
                AppendUtf8(out, code);
                done = true;
            }
        }
        if (done) {
            i = semicolon + 1;
        } else {
            out += raw[i++];
        }
    }
    return out;
}

class Scanner {
public:
    explicit Scanner(const std::string& text) : text(text) {}

    Token Next() {
        Token token;
        if (position >= text.size()) return token;
        if (text[position] != '<') {
            const size_t end = std::min(text.find('<', position), text.size());
            token.kind = Token::Text;
            token.name = DecodeText(text.substr(position, end - position));
            position = end;
            return token;
        }
        token.kind = Token::Error;
        if (text.compare(position, 4, "<!--") == 0) return SkipPast("-->") ? Next() : token;
        if (text.compare(position, 9, "<![CDATA[") == 0) {
            const size_t end = text.find("]]>", position + 9);
            if (end == std::string::npos) return token;
            token.kind = Token::Text;
            token.name = text.substr(position + 9, end - position - 9);
            position = end + 3;
            return token;
        }
        if (text.compare(position, 2, "<?") == 0) return SkipPast("?>") ? Next() : token;
        if (text.compare(position, 2, "<!") == 0) {
            // A document type declaration, perhaps with an internal subset.
            const size_t stop = text.find_first_of("[>", position);
            if (stop == std::string::npos) return token;
            if (text[stop] == '[') {
                position = stop;
                if (!SkipPast("]")) return token;
            }
            return SkipPast(">") ? Next() : token;
        }
        // A start or end tag; quoted attribute values may hold '>'.
        size_t i = position + 1;
        char quote = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= text.size()) return token;
        std::string inside = text.substr(position + 1, i - position - 1);
        position = i + 1;
        bool finish = false;
        if (!inside.empty() && inside[0] == '/') {
            finish = true;
            inside.erase(0, 1);
        } else if (!inside.empty() && inside.back() == '/') {
            token.empty = true;
            inside.pop_back();
        }
        const size_t nameEnd = inside.find_first_of(" \t\r\n");
        token.name = inside.substr(0, nameEnd);
        if (token.name.empty()) return token;
        token.kind = finish ? Token::Finish : Token::Start;
        return token;
    }

    // The next token that is not white space between elements.
    Token NextMarkup() {
        for (;;) {
            Token token = Next();
            if (token.kind != Token::Text || token.name.find_first_not_of(" \t\r\n") != std::string::npos)
                return token;
        }
    }

private:
    bool SkipPast(const char* marker) {
        const size_t found = text.find(marker, position);
        if (found == std::string::npos) return false;
        position = found + strlen(marker);
        return true;
    }

    const std::string& text;
    size_t position = 0;
};

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool ParseInteger(const std::string& raw, int& value) {
    const std::string text = Trim(raw);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (magnitude < (1LL << 40)) // enough to saturate, no overflow
            magnitude = magnitude * base + digit;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int>(std::clamp<long long>(signedValue, INT_MIN, INT_MAX));
    return true;
}

bool ParseReal(const std::string& raw, int& value) {
    const std::string text = Trim(raw);
    if (text.empty()) return false;
    char* end = nullptr;
    const double number = strtod(text.c_str(), &end);
    if (*end != '\0' || std::isnan(number)) return false;
    if (number >= static_cast<double>(INT_MAX))
        value = INT_MAX;
    else if (number <= static_cast<double>(INT_MIN))
        value = INT_MIN;
    else
        value = static_cast<int>(number);
    return true;
}

// Collects the character data of a leaf element up to its end tag.
bool ReadLeaf(Scanner& scanner, const std::string& name, std::string& content) {
    for (;;) {
        Token token = scanner.Next();
        if (token.kind == Token::Text)
            content += token.name;
        else if (token.kind == Token::Finish && token.name == name)
            return true;
        else
            return false;
    }
}

// Skips the rest of an array or dictionary whose start tag was just read.
bool SkipElement(Scanner& scanner) {
    int depth = 1;
    while (depth > 0) {
        Token token = scanner.Next();
        if (token.kind == Token::End || token.kind == Token::Error) return false;
        if (token.kind == Token::Start && !token.empty)
            ++depth;
        else if (token.kind == Token::Finish)
            --depth;
    }
    return true;
}

std::string UserPreferencesFolder() {
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return config;
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const struct passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] == '\0') return std::string();
    return std::string(home) + "/.config";
}

bool ReadSmallFile(const std::string& path, std::string& contents) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info = {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaximumFileSize;
    if (ok) {
        contents.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < contents.size()) {
            const ssize_t got = read(fd, contents.data() + done, contents.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        contents.resize(done);
    }
    close(fd);
    return ok;
}

} // namespace

bool Preferences::ParsePropertyList(const std::string& text, std::map<std::string, Value>& values) {
    Scanner scanner(text);
    Token token = scanner.NextMarkup();
    if (token.kind == Token::Start && token.name == "plist" && !token.empty) token = scanner.NextMarkup();
    if (token.kind != Token::Start || token.name != "dict") return false;
    if (token.empty) return true;
    for (;;) {
        token = scanner.NextMarkup();
        if (token.kind == Token::Finish && token.name == "dict") return true;
        if (token.kind != Token::Start || token.name != "key") return false;
        std::string key;
        if (!token.empty && !ReadLeaf(scanner, "key", key)) return false;
        token = scanner.NextMarkup();
        if (token.kind != Token::Start) return false;
        Value value;
        if (token.name == "array" || token.name == "dict") {
            if (!token.empty && !SkipElement(scanner)) return false;
        } else {
            std::string content;
            if (!token.empty && !ReadLeaf(scanner, token.name, content)) return false;
            if (token.name == "integer") {
                if (ParseInteger(content, value.number)) value.kind = Value::Number;
            } else if (token.name == "real") {
                if (ParseReal(content, value.number)) value.kind = Value::Number;
            } else if (token.name == "string") {
                value.kind = Value::Text;
                value.text = content;
            }
        }
        values[key] = value;
    }
}

Preferences::Preferences(const char* domain, bool currentUser)
    : domain(domain != nullptr ? domain : ""), currentUser(currentUser) {}

Preferences::~Preferences() {
    Synchronize();
}

std::string Preferences::GetPath() const {
    if (domain.empty() || domain == "." || domain == ".." || domain.find('/') != std::string::npos)
        return std::string();
    const std::string folder = currentUser ? UserPreferencesFolder() : std::string("/etc/xdg");
    if (folder.empty()) return std::string();
    return folder + "/" + domain + ".plist";
}

void Preferences::Synchronize() {
    loaded = false;
    values.clear();
}

void Preferences::Load() {
    if (loaded) return;
    loaded = true;
    values.clear();
    const std::string path = GetPath();
    std::string contents;
    if (!path.empty() && ReadSmallFile(path, contents)) ParsePropertyList(contents, values);
}

int Preferences::GetInteger(const char* key, int defaultValue) {
    if (key == nullptr) return defaultValue;
    Load();
    const auto found = values.find(key);
    if (found == values.end() || found->second.kind != Value::Number) return defaultValue;
    return found->second.number;
}

bool Preferences::GetString(const char* key, std::string& value) {
    if (key == nullptr) return false;
    Load();
    const auto found = values.find(key);
    if (found == values.end() || found->second.kind != Value::Text) return false;
    value = found->second.text;
    return true;
}

} // namespace Orvelle::Kiv
