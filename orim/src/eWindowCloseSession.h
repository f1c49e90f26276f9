#pragma once

#include "zList.h"

// One pass of close questions over a set of windows: the windows still to
// ask (a stack: requests go to the front entry), those that agreed (in the
// order of their answers) and those that refused. A quit is a session over
// all windows.
class eWindowCloseSession {
public:
    explicit eWindowCloseSession(bool quit) : fQuit(quit) {}

    bool IsQuitRequest() const { return fQuit; }
    void AddWindowToRequestCloseFor(int windowID);
    // 0 with the front id (it stays in the list), -1 when none is left.
    int GetNextWindowToRequestClose(int& windowID) const;
    // Drops the id from the ids to ask (without an answer).
    void DropWindow(int windowID);
    // The window's answer: -1 when it was not waiting in this session.
    int WindowCloseRequestComplete(int windowID, bool agreed);
    bool AnyWindowsStoppedClosing() const { return !fRefused.IsEmpty(); }
    int GetWindowOKList(zList<int>& out) const;
    int GetWindowFailList(zList<int>& out) const;

private:
    bool fQuit;
    zList<int> fToAsk;
    zList<int> fAgreed;
    zList<int> fRefused;
};
