#include "zXPath.h"

#include "zRecord.h"
#include "zStringID.h"
#include "zXML.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// A record's element name; one without a tag reads "xx".
std::string_view TagOf(const zRecord& record, char (&buffer)[64]) {
    return record.AsCString(zXML::kTagID, "xx", &buffer);
}

struct Step {
    std::string_view name;
    bool hasPredicate = false;
    unsigned attribute = 0; // the predicate's variable id, 0 when nobody ever named it
    std::string_view value;
};

// Reads the predicate @name='value'; false when it is malformed.
bool ReadPredicate(std::string_view predicate, Step& step) {
    if (predicate.empty() || predicate[0] != '@') return false;
    const size_t equals = predicate.find('=');
    if (equals == std::string_view::npos || equals == 1) return false;
    const std::string name(predicate.substr(1, equals - 1));
    std::string_view rest = predicate.substr(equals + 1);
    if (rest.empty() || rest[0] != '\'') return false;
    const size_t close = rest.find('\'', 1);
    if (close == std::string_view::npos || close == 1) return false;
    step.value = rest.substr(1, close - 1);
    step.hasPredicate = true;
    // A name nobody registered cannot be a variable of any record.
    step.attribute = static_cast<unsigned>(zStringID::Default()->IDForString(name.c_str(), true));
    return true;
}

bool Matches(const zRecord& child, const Step& step) {
    char buffer[64];
    if (step.name != "*" && TagOf(child, buffer) != step.name) return false;
    if (!step.hasPredicate) return true;
    if (step.attribute == 0) return false;
    const char* value = child.AsCString(step.attribute, nullptr, &buffer);
    return value && step.value == value;
}

const zRecord* Search(const zRecord& start, const char* path) {
    if (!path || path[0] != '/') return &start;
    const zRecord* current = &start;
    bool first = true;
    std::string_view rest(path);
    while (!rest.empty() && rest[0] == '/') {
        rest.remove_prefix(1);
        const size_t end = rest.find('/');
        const std::string_view text = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

        Step step;
        std::string predicate; // the step's value is a view into it
        const size_t open = text.find('[');
        step.name = text.substr(0, open);
        if (step.name.size() > size_t(zXPath::kMaxPart)) return nullptr;
        if (open != std::string_view::npos) {
            for (char c : text.substr(open + 1))
                if (c != ']') predicate += c;
            if (predicate.size() > size_t(zXPath::kMaxPart)) return nullptr;
            if (!ReadPredicate(predicate, step)) return nullptr;
        }

        const zRecord* match = nullptr;
        char buffer[64];
        if (first && (step.name == "*" || TagOf(*current, buffer) == step.name)) {
            match = current;
        } else {
            for (const zRecord* child : current->ChildList()) {
                if (Matches(*child, step)) {
                    match = child;
                    break;
                }
            }
        }
        if (!match) return nullptr;
        current = match;
        first = false;
    }
    return current;
}

} // namespace

zRecord* zXPath::Exact(zRecord& record, const char* path) {
    return const_cast<zRecord*>(Search(record, path));
}

const zRecord* zXPath::Exact(const zRecord& record, const char* path) {
    return Search(record, path);
}
