#include "HalvaneTestPrelude.h"

#include <cstring>
#include <typeinfo>

namespace halvane_test {
namespace {

bool AnyTestOfFileRuns(const char* file) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            if (info.should_run() && std::strcmp(info.file(), file) == 0)
                return true;
        }
    }
    return false;
}

class FileEnvironment;

// The environments set up in this run. One kind of environment registered by several files (a
// shared header's) is set up once.
std::vector<const FileEnvironment*>& ActiveEnvironments() {
    static std::vector<const FileEnvironment*> active;
    return active;
}

class FileEnvironment : public testing::Environment {
public:
    FileEnvironment(testing::Environment* inner, const char* file) : fInner(inner), fFile(file) {}

    void SetUp() override {
        if (!AnyTestOfFileRuns(fFile))
            return;
        for (const FileEnvironment* other : ActiveEnvironments())
            if (typeid(*other->fInner) == typeid(*fInner))
                return;
        fActive = true;
        ActiveEnvironments().push_back(this);
        fInner->SetUp();
    }
    void TearDown() override {
        if (!fActive)
            return;
        fInner->TearDown();
        std::erase(ActiveEnvironments(), this);
        fActive = false;
    }

private:
    std::unique_ptr<testing::Environment> fInner;
    const char* fFile;
    bool fActive = false;
};

} // namespace

testing::Environment* ScopedToFile(testing::Environment* environment, const char* file) {
    return new FileEnvironment(environment, file);
}

} // namespace halvane_test
