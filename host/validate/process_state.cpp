// Comparing readings of process-wide state (process_state.h); the readings themselves are the
// platform's (process_state_posix.cpp).
#include <map>

#include "validate/process_state.h"

namespace tarvel::validate::state {

std::vector<Change> changes(const Items& before, const Items& now) {
    // Both maps point into the argument lists instead of copying the text, so they are valid only
    // while those lists stay unchanged, which holds for this call.
    std::map<std::string, const std::string*> was;
    for (const Item& item : before)
        was[item.name] = &item.value;
    std::map<std::string, const std::string*> is;
    for (const Item& item : now)
        is[item.name] = &item.value;
    std::vector<Change> out;
    static const std::string none = "(none)";
    // Finds altered and vanished items. With umask 022 and X 1 before, and umask 077 and Y 2 now,
    // this loop reports umask 022 to 077 and X 1 to (none); the next loop adds Y, (none) to 2.
    for (const Item& item : before) {
        auto it = is.find(item.name);
        const std::string& after = it == is.end() ? none : *it->second;
        if (after != item.value)
            out.push_back({item.name, item.value, after});
    }
    for (const Item& item : now) {
        // Names known from before were already handled above, so only new ones are added here.
        if (!was.count(item.name))
            out.push_back({item.name, none, item.value});
    }
    return out;
}

}  // namespace tarvel::validate::state
