#include "system/SysRecentDocuments.h"

#include <glib.h>

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace hsys {

namespace {

std::string home_folder() {
    const char* h = std::getenv("HOME");
    if (h && *h) return h;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// The program's own file, for the entry's command line.
std::string program_file() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    buffer[n] = 0;
    return buffer;
}

} // namespace

std::string RecentDocumentsFile() {
    // Read each time: GLib's own user folders are fixed at their first use.
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (data && data[0] == '/') {
        folder = data;
    } else {
        const std::string h = home_folder();
        if (h.empty()) return {};
        folder = h + "/.local/share";
    }
    return folder + "/recently-used.xbel";
}

int NoteRecentDocument(const char* path, const char* mimeType) {
    if (!path || !*path) return -1;
    const std::string file = RecentDocumentsFile();
    if (file.empty()) return -1;
    gchar* absolute = g_canonicalize_filename(path, nullptr);
    gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
    g_free(absolute);
    if (!uri) return -1;

    int result = -1;
    GBookmarkFile* list = g_bookmark_file_new();
    GError* error = nullptr;
    bool usable = g_bookmark_file_load_from_file(list, file.c_str(), &error);
    // No list yet starts one; a list that is there but unreadable stays as it is.
    if (!usable && error && error->domain == G_FILE_ERROR && error->code == G_FILE_ERROR_NOENT) usable = true;
    g_clear_error(&error);
    if (usable) {
        const std::string program = program_file();
        const char* slash = std::strrchr(program.c_str(), '/');
        const std::string name = slash ? slash + 1 : (program.empty() ? "halvane" : program.c_str());
        gchar* quoted = g_shell_quote(program.empty() ? name.c_str() : program.c_str());
        const std::string exec = std::string(quoted) + " %u";
        g_free(quoted);
        g_bookmark_file_set_mime_type(list, uri,
                                      mimeType && *mimeType ? mimeType : "application/octet-stream");
        g_bookmark_file_add_application(list, uri, name.c_str(), exec.c_str());
        GDateTime* now = g_date_time_new_now_utc();
        g_bookmark_file_set_modified_date_time(list, uri, now);
        g_bookmark_file_set_visited_date_time(list, uri, now);
        g_date_time_unref(now);
        gchar* folder = g_path_get_dirname(file.c_str());
        g_mkdir_with_parents(folder, 0700);
        g_free(folder);
        // Written to a temporary file beside it and renamed over it.
        if (g_bookmark_file_to_file(list, file.c_str(), &error)) result = 0;
        g_clear_error(&error);
    }
    g_bookmark_file_free(list);
    g_free(uri);
    return result;
}

} // namespace hsys
