#include "gxOutputErrors.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>

#include "ePatois.h"
#include "zRecord.h"

namespace {

enum class Kind {
    kKey,           // the key's text
    kPluginMessage, // the output plug-in's own message, looked up
    kPublishFailed, // the streaming service's advice or the general one
    kServerPort,    // the key's text filled with the internal server's port
    kPort,          // the key's text filled with the output's port
};

struct CodeEntry {
    int code;
    const char* key;
    Kind kind;
};

const CodeEntry kCodes[] = {
    {-61302, nullptr, Kind::kPluginMessage},
    {-61301, "virtual_camera_out_access_denied", Kind::kKey},
    {-4025, "flash_publish_timeout", Kind::kKey},
    {-4023, "flash_cannot_authenticate", Kind::kKey},
    {-4020, "flash_publish_failed", Kind::kPublishFailed},
    {-4019, "flash_publish_failed", Kind::kPublishFailed},
    {-4018, "flash_cannot_connect", Kind::kKey},
    {-1302, "flash_x264_out_of_memory", Kind::kKey},
    {-1301, "flash_dropped_connection", Kind::kKey},
    {-1253, "output_disk_full", Kind::kKey},
    {-1217, "wmv_server_connection_reset", Kind::kKey},
    {-1216, "wmv_server_timed_out", Kind::kKey},
    {-1215, "wmv_server_bad_request", Kind::kKey},
    {-1214, "wmv_server_busy", Kind::kKey},
    {-1213, "wmv_server_no_connection", Kind::kKey},
    {-1212, "wmv_server_resource_gone", Kind::kKey},
    {-1208, "wmv_server_invalid_push_point", Kind::kKey},
    {-1207, "wmv_server_not_found", Kind::kKey},
    {-1206, "wmv_server_push_cant_connect", Kind::kKey},
    {-1205, "wmv_server_incompat_push", Kind::kKey},
    {-1204, "wmv_server_no_resource", Kind::kKey},
    {-1203, "wmv_server_invalid_name", Kind::kKey},
    {-1202, "wmv_server_unavailable", Kind::kKey},
    {-1201, "wmv_access_denied", Kind::kKey},
    {-1200, "wmv_server_push_no_pull_sink", Kind::kKey},
    {-1115, "output_rtsp_bad_path", Kind::kKey},
    {-1114, "output_rtsp_send_failure", Kind::kKey},
    {-1112, "output_internal_server_port_err", Kind::kServerPort},
    {-1111, "output_internal_server_init_err", Kind::kKey},
    {-1110, "output_rtsp_forbidden", Kind::kKey},
    {-1107, "output_parse_error", Kind::kKey},
    {-1102, "output_authorize_failed", Kind::kKey},
    {-1101, "output_precondition_failed", Kind::kKey},
    {-1029, "p_destination_has_no_presets", Kind::kKey},
    {-1028, "p_replay_destination_folder_doesnt_exist", Kind::kKey},
    {-1006, "output_couldnt_create_file_access_denied", Kind::kKey},
    {-1002, "output_couldnt_open_packetizer", Kind::kKey},
    {-1001, "output_couldnt_create_file", Kind::kKey},
    {-21, "output_connection_refused", Kind::kPort},
    {-20, "output_couldnt_connect", Kind::kKey},
    {-19, "output_no_host_lookup", Kind::kKey},
    {-14, "output_connection_timedout", Kind::kKey},
};

// The port the built-in RTSP server listens on.
constexpr int kInternalServerPort = 7070;
constexpr int kDefaultRTSPPort = 554;

const CodeEntry* find_code(int code) {
    for (const CodeEntry& entry : kCodes)
        if (entry.code == code) return &entry;
    return nullptr;
}

// One argument of a localised format, in its own form.
struct Arg {
    Arg(const char* t) : text(t ? t : "") {}
    Arg(const std::string& t) : text(t) {}
    Arg(int n) : text(std::to_string(n)) {}
    std::string text;
};

// Localised texts are filled here, never handed to printf: a translation whose
// conversions do not match the arguments must not read past them. %s, %d, %i
// and %u (with an 'l' before the letter or not) each take the next argument,
// %% is a percent sign, and a conversion with no argument left stays as
// written.
std::string fill(const char* format, std::initializer_list<Arg> args) {
    std::string out;
    const Arg* next = args.begin();
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        const char* letter = p + 1;
        while (*letter == 'l')
            ++letter;
        if (*letter && std::strchr("sdiu", *letter) && next != args.end()) {
            out += next->text;
            ++next;
            p = letter;
            continue;
        }
        out += '%';
    }
    return out;
}

std::string text_of(const zRecord& record, const char* name) {
    char buffer[64];
    const char* text = record.AsCString(name, "", &buffer);
    return text ? text : "";
}

std::mutex gPrefixMutex;
bool gPrefixesSet = false;
std::string gPrefixes[2];

void set_prefixes_locked(const char* first, const char* second) {
    gPrefixes[0] = first ? first : "";
    gPrefixes[1] = second ? second : "";
    gPrefixesSet = first || second;
}

bool is_service_publish_point(const std::string& destination) {
    std::lock_guard<std::mutex> hold(gPrefixMutex);
    if (!gPrefixesSet) {
        // Blank-separated addresses of the deployment's setting.
        std::string found[2];
        if (const char* value = std::getenv("HALVANE_LIVE_SERVICE_PUBLISH_PREFIXES")) {
            const char* blanks = " \t";
            const std::string list(value);
            size_t at = list.find_first_not_of(blanks);
            for (std::string& prefix : found) {
                if (at == std::string::npos) break;
                const size_t end = list.find_first_of(blanks, at);
                prefix = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
                at = end == std::string::npos ? end : list.find_first_not_of(blanks, end);
            }
        }
        gPrefixes[0] = found[0];
        gPrefixes[1] = found[1];
        gPrefixesSet = true;
    }
    // An empty prefix would match every destination.
    for (const std::string& prefix : gPrefixes)
        if (!prefix.empty() && destination.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

} // namespace

void gxOutputErrors::SetServicePublishPrefixes(const char* first, const char* second) {
    std::lock_guard<std::mutex> hold(gPrefixMutex);
    set_prefixes_locked(first, second);
}

void gxOutputErrors::FillErrorRecordForCode(int code, zRecord& record) {
    // Copies: the texts a record hands out move when variables are added.
    const int port = record.AsInt32("port", kDefaultRTSPPort);
    const std::string destination = text_of(record, "destination");
    const bool hasDestination = !destination.empty();

    std::string first;
    if (const CodeEntry* entry = find_code(code)) {
        std::string message;
        switch (entry->kind) {
        case Kind::kKey:
            message = ePatois::Lookup(entry->key);
            break;
        case Kind::kPluginMessage: {
            // A plug-in that gave an empty message gave none.
            std::string own = text_of(record, "output_sdk_error");
            if (own.empty()) own = "Unknown Error";
            message = ePatois::Lookup(own.c_str());
            break;
        }
        case Kind::kPublishFailed:
            message = ePatois::Lookup(hasDestination && is_service_publish_point(destination)
                                          ? "flash_publish_failed_mogulus"
                                          : entry->key);
            break;
        case Kind::kServerPort:
            message = fill(ePatois::Lookup(entry->key), {kInternalServerPort});
            break;
        case Kind::kPort:
            message = fill(ePatois::Lookup(entry->key), {port});
            break;
        }
        first = fill("%s [%d]", {message, code});
    } else {
        const int status = record.AsInt32("rtsp:error_code", 0);
        if (status != 0 && record.ExistsName("rtsp:error_message"))
            first = fill(ePatois::Lookup("output_rtsp_err"), {text_of(record, "rtsp:error_message"), status});
        else
            first = fill(ePatois::Lookup("output_unknown_err"), {code});
    }

    const std::string second = hasDestination ? fill(ePatois::Lookup("destination_error_msg"), {destination})
                                              : fill(ePatois::Lookup("error_code_msg"), {code});

    record.SetCString("first_error", first.c_str());
    record.SetCString("second_error", second.c_str());
}
