#pragma once

#include <string>

// The desktop's list of recently used documents: the XBEL file
// "recently-used.xbel" in the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share), which file choosers and launchers read.
namespace hsys {

// The list's file as the environment names it now; empty without a home folder.
std::string RecentDocumentsFile();

// Records that this program used the document at the path (made absolute):
// its entry is added, or its modified and visited times are renewed and its
// count for this program raised. mimeType may be null ("application/octet-stream").
// The file is replaced atomically; a file that is there but cannot be read or
// parsed is left as it is. 0, or -1 with the file untouched.
int NoteRecentDocument(const char* path, const char* mimeType);

} // namespace hsys
