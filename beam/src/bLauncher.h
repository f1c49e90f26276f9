#pragma once

#include <string>
#include <vector>

// Opens applications, addresses and files through the system and asks other
// applications to quit. 0 on success, -1 on failure.
class bLauncher {
public:
    // An executable is started detached; anything else is opened with its
    // default application. The flags (not in front, hidden) have no meaning here.
    static int OpenApp(const char* path, unsigned flags, const char* unused);
    static int OpenAppWithArguments(const char* path, const std::vector<std::string>& args, unsigned unused);
    static int OpenURL(const char* url);
    static int OpenPath(const char* path);
    // Shows the folder that holds the file.
    static int RevealPath(const char* path);
    // Asks this user's processes of that exact name to quit.
    static void CloseApp(const char* name);
    // Asks the processes of this user that run the program file at the path
    // to quit, and waits up to the seconds for them to end: false when some
    // still run then. Programs of the same name elsewhere are left alone.
    static bool CloseProgram(const char* path, double seconds);
};
