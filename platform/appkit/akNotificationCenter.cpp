#include "appkit/akNotificationCenter.h"

akNotificationCenter& akNotificationCenter::Default() {
    static akNotificationCenter* center = new akNotificationCenter; // used until the process ends
    return *center;
}

void akNotificationCenter::AddObserver(const void* observer, const char* name, const void* object,
                                       std::function<void(const akNotification&)> callback) {
    if (!observer || !name || !callback) return;
    std::lock_guard<std::mutex> hold(fLock);
    fEntries.push_back(
        Entry{observer, name, object,
              std::make_shared<std::function<void(const akNotification&)>>(std::move(callback)),
              std::make_shared<bool>(true)});
}

void akNotificationCenter::RemoveObserver(const void* observer) {
    std::lock_guard<std::mutex> hold(fLock);
    for (auto it = fEntries.begin(); it != fEntries.end();) {
        if (it->observer == observer) {
            *it->alive = false; // a delivery already under way skips it
            it = fEntries.erase(it);
        } else {
            ++it;
        }
    }
}

void akNotificationCenter::Post(const akNotification& notification) {
    std::vector<Entry> targets;
    {
        std::lock_guard<std::mutex> hold(fLock);
        for (const Entry& e : fEntries)
            if (e.name == notification.name && (!e.object || e.object == notification.object))
                targets.push_back(e);
    }
    for (const Entry& e : targets) {
        bool alive;
        {
            std::lock_guard<std::mutex> hold(fLock);
            alive = *e.alive;
        }
        if (alive) (*e.callback)(notification);
    }
}

void akNotificationCenter::Post(const char* name, const void* object,
                                std::map<std::string, std::shared_ptr<akObject>> userInfo) {
    if (!name) return;
    akNotification n;
    n.name = name;
    n.object = object;
    n.userInfo = std::move(userInfo);
    Post(n);
}
