#include "eWindowCloseSession.h"

void eWindowCloseSession::AddWindowToRequestCloseFor(int windowID) {
    fToAsk.Prepend(windowID);
}

int eWindowCloseSession::GetNextWindowToRequestClose(int& windowID) const {
    if (fToAsk.IsEmpty()) return -1;
    windowID = fToAsk.First();
    return 0;
}

void eWindowCloseSession::DropWindow(int windowID) {
    fToAsk.RemoveEntry(fToAsk.FindEntry(windowID));
}

int eWindowCloseSession::WindowCloseRequestComplete(int windowID, bool agreed) {
    zList<int>::Entry* entry = fToAsk.FindEntry(windowID);
    if (!entry) return -1;
    fToAsk.RemoveEntry(entry);
    (agreed ? fAgreed : fRefused).Append(windowID);
    return 0;
}

int eWindowCloseSession::GetWindowOKList(zList<int>& out) const {
    for (int id : fAgreed)
        out.Append(id);
    return 0;
}

int eWindowCloseSession::GetWindowFailList(zList<int>& out) const {
    for (int id : fRefused)
        out.Append(id);
    return 0;
}
