#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "appkit/akTypes.h"

struct akNotification {
    std::string name;
    const void* object = nullptr;
    std::map<std::string, std::shared_ptr<akObject>> userInfo;
};

// Named notifications delivered at once, on the posting thread, to every
// observer registered for the name (and, when given, the object). An
// observer is any address that stands for the registration; removing it
// drops all of its registrations. Safe from any thread; a callback may add
// and remove observers.
class akNotificationCenter {
public:
    static akNotificationCenter& Default();

    void AddObserver(const void* observer, const char* name, const void* object,
                     std::function<void(const akNotification&)> callback);
    void RemoveObserver(const void* observer);
    void Post(const akNotification& notification);
    void Post(const char* name, const void* object,
              std::map<std::string, std::shared_ptr<akObject>> userInfo = {});

private:
    struct Entry {
        const void* observer;
        std::string name;
        const void* object;
        std::shared_ptr<std::function<void(const akNotification&)>> callback;
        std::shared_ptr<bool> alive;
    };
    std::mutex fLock;
    std::vector<Entry> fEntries;
};
