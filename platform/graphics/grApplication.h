#pragma once

// Qt loads fonts and lays out text only while a QGuiApplication exists. Every
// part of the graphics layer that needs one calls this first: an application
// the program made itself (the GUI layer's QApplication) is used as it is;
// otherwise one is made on first use, on the offscreen platform when no
// display is reachable, and lives until the process ends. Safe from any
// thread. True when an application exists afterwards.
bool grEnsureGuiApplication();
