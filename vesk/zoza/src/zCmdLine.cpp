#include "zCmdLine.h"

#include "zRecord.h"

#include <cstring>

namespace {

const char kPSNPrefix[] = "-psn_";
constexpr int kPSNPrefixLength = sizeof(kPSNPrefix) - 1;

bool IsBlank(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Separators of a command-line text (a carriage return is not one).
bool IsSeparator(char c) {
    return c == '\t' || c == '\n' || c == ' ';
}

} // namespace

int zCmdLine::Parse(zRecord& record, int count, const char* const* arguments, bool skipFirst) {
    make_empty(record);
    if (!arguments) return -1;
    bool skip = skipFirst;
    for (int i = 0; i < count; ++i)
        add_arg(record, arguments[i], skip);
    return 0;
}

int zCmdLine::Parse(zRecord& record, const char* line, bool skipFirst) {
    make_empty(record);
    if (!line) return -1;
    bool skip = skipFirst;
    bool quoted = false;
    const char* start = line;
    const char* p = line;
    for (; *p; ++p) {
        if (*p == '"') {
            if (quoted) add_arg(record, start, static_cast<int>(p - start), skip);
            // Opening a quote drops what stood before it since the last separator.
            quoted = !quoted;
            start = p + 1;
        } else if (!quoted && IsSeparator(*p)) {
            add_arg(record, start, static_cast<int>(p - start), skip);
            start = p + 1;
        }
    }
    if (p > start) add_arg(record, start, static_cast<int>(p - start), skip);
    return 0;
}

void zCmdLine::add_arg(zRecord& record, const char* text, bool& skip) {
    add_arg(record, text, text ? static_cast<int>(std::strlen(text)) : 0, skip);
}

void zCmdLine::add_arg(zRecord& record, const char* text, int length, bool& skip) {
    if (!text || length <= 0) return;
    if (length >= kPSNPrefixLength && std::strncmp(text, kPSNPrefix, kPSNPrefixLength) == 0) return;
    if (is_only_whitespace(text, length)) return;
    if (skip) {
        skip = false;
        return;
    }
    unsigned id = static_cast<unsigned>(record.VariableCount()) + 1;
    record.SetText(id, text, static_cast<unsigned>(length), 2);
}

void zCmdLine::make_empty(zRecord& record) {
    // An argument record holds nothing but its arguments.
    record.MakeEmpty();
}

bool zCmdLine::ignore_argument(const char* text) {
    return text && std::strncmp(text, kPSNPrefix, kPSNPrefixLength) == 0;
}

bool zCmdLine::is_only_whitespace(const char* text, int length) {
    if (!text) return true;
    for (int i = 0; length < 0 || i < length; ++i) {
        if (!text[i]) return true;
        if (!IsBlank(text[i])) return false;
    }
    return true;
}

const char* zCmdLine::Arg_IdxAsCString(const zRecord& record, int index, const char* def) {
    if (index < 0) return def;
    const char* arg = get_arg1(record, index + 1);
    return arg ? arg : def;
}

const char* zCmdLine::get_arg1(const zRecord& record, int id) {
    if (id < 1) return nullptr;
    return record.AsCString(static_cast<unsigned>(id), nullptr);
}

int zCmdLine::find_arg(const zRecord& record, const char* name) {
    if (!name) return -1;
    for (int id = 1;; ++id) {
        const char* arg = get_arg1(record, id);
        if (!arg) return -1;
        if (std::strcmp(arg, name) == 0) return id + 1;
    }
}

const char* zCmdLine::Arg_AsCString(const zRecord& record, const char* name, const char* def) {
    const char* value = get_arg1(record, find_arg(record, name));
    return value ? value : def;
}

int zCmdLine::Arg_AsInt32(const zRecord& record, const char* name, int def) {
    int id = find_arg(record, name);
    if (id < 1) return def;
    return record.AsInt32(static_cast<unsigned>(id), def);
}

bool zCmdLine::SwitchExists(const zRecord& record, char letter, bool) {
    if (!letter) return false;
    for (int id = 1;; ++id) {
        const char* arg = get_arg1(record, id);
        if (!arg) return false;
        if (arg[0] != '-') continue;
        const char* next = get_arg1(record, id + 1);
        if (next && next[0] != '-') continue; // an option with its value
        if (std::strchr(arg + 1, letter)) return true;
    }
}
