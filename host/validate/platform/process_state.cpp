// Process-wide state (process_state.h): what every platform reads alike (the locales, the
// floating-point environment, the standard streams, the handlers) and comparing readings. The
// platform's own pieces: process_state_platform.h.
//
// Index of this file:
// [SECTION] The quick reading
// [SECTION] Changes between two readings
#include <cfenv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "validate/platform/process_state.h"
#include "validate/platform/process_state_platform.h"

namespace tarvel::validate::state {

namespace {

std::string hex(std::uintptr_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

Quick::Stream streamState(const std::ios& s) {
    Quick::Stream out;
    out.flags = static_cast<long>(s.flags());
    out.precision = static_cast<long>(s.precision());
    out.width = static_cast<long>(s.width());
    out.fill = static_cast<unsigned char>(s.fill());
    out.exceptions = static_cast<int>(s.exceptions());
    out.state = static_cast<int>(s.rdstate());
    out.buffer = s.rdbuf();
    out.tie = s.tie();
    out.locale = s.getloc();
    return out;
}

std::string roundingName(std::uint32_t mxcsr) {
    static const char* const names[] = {"to nearest", "down", "up", "toward zero"};
    return names[(mxcsr >> 13) & 3];
}

std::string flagsText(long flags) {
    static const std::pair<std::ios::fmtflags, const char*> names[] = {
        {std::ios::boolalpha, "boolalpha"},
        {std::ios::dec, "dec"},
        {std::ios::fixed, "fixed"},
        {std::ios::hex, "hex"},
        {std::ios::internal, "internal"},
        {std::ios::left, "left"},
        {std::ios::oct, "oct"},
        {std::ios::right, "right"},
        {std::ios::scientific, "scientific"},
        {std::ios::showbase, "showbase"},
        {std::ios::showpoint, "showpoint"},
        {std::ios::showpos, "showpos"},
        {std::ios::skipws, "skipws"},
        {std::ios::unitbuf, "unitbuf"},
        {std::ios::uppercase, "uppercase"}};
    std::string out;
    for (const auto& [flag, name] : names) {
        if (flags & flag)
            addTo(out, " ", name);
    }
    return out.empty() ? "none" : out;
}

std::string stateText(int state) {
    std::string out;
    if (state & std::ios::badbit)
        out += "bad ";
    if (state & std::ios::failbit)
        out += "fail ";
    if (state & std::ios::eofbit)
        out += "eof ";
    if (out.empty())
        return "good";
    out.pop_back();
    return out;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The quick reading
//-----------------------------------------------------------------------------

bool Quick::operator==(const Quick& o) const {
    auto sameStream = [](const Stream& a, const Stream& b) {
        return a.flags == b.flags && a.precision == b.precision && a.width == b.width &&
               a.fill == b.fill && a.exceptions == b.exceptions && a.state == b.state &&
               a.buffer == b.buffer && a.tie == b.tie && a.locale == b.locale;
    };
    for (int i = 0; i < 4; ++i) {
        if (!sameStream(streams[i], o.streams[i]))
            return false;
    }
    return std::strcmp(cLocale, o.cLocale) == 0 && cxxLocale == o.cxxLocale &&
           stdioModes[0] == o.stdioModes[0] && stdioModes[1] == o.stdioModes[1] &&
           terminateHandler == o.terminateHandler && newHandler == o.newHandler &&
           environment == o.environment;
}

Quick readQuick() {
    Quick q;
    if (const char* name = std::setlocale(LC_ALL, nullptr))
        std::snprintf(q.cLocale, sizeof q.cLocale, "%s", name);
    q.thread.threadLocale = platform::threadLocale();
#if defined(__x86_64__) || defined(__i386__)
    std::uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    q.thread.fpControl = control;
    q.thread.mxcsr = _mm_getcsr() & ~0x3fu;
#else
    q.thread.fpControl = static_cast<std::uint32_t>(std::fegetround());
#endif
    q.streams[0] = streamState(std::cout);
    q.streams[1] = streamState(std::cerr);
    q.streams[2] = streamState(std::clog);
    q.streams[3] = streamState(std::cin);
    q.stdioModes[0] = platform::stdioMode(stdout);
    q.stdioModes[1] = platform::stdioMode(stderr);
    q.terminateHandler = reinterpret_cast<const void*>(std::get_terminate());
    q.newHandler = reinterpret_cast<const void*>(std::get_new_handler());
    q.environment = platform::environmentDigest();
    return q;
}

Items items(const Quick& q) {
    Items out;
    out.push_back({"the C locale", quotedText(q.cLocale)});
    out.push_back({"the C++ global locale", quotedText(q.cxxLocale.name())});
    static const char* const streams[] = {"std::cout", "std::cerr", "std::clog", "std::cin"};
    for (int i = 0; i < 4; ++i) {
        const Quick::Stream& s = q.streams[i];
        const std::string name = streams[i];
        out.push_back({name + " format flags", flagsText(s.flags)});
        out.push_back({name + " precision", std::to_string(s.precision)});
        out.push_back({name + " width", std::to_string(s.width)});
        std::string fill = "'";
        fill += static_cast<char>(s.fill);
        fill += '\'';
        out.push_back({name + " fill", fill});
        out.push_back({name + " exceptions", stateText(s.exceptions)});
        out.push_back({name + " state", stateText(s.state)});
        out.push_back({name + " buffer", hex(reinterpret_cast<std::uintptr_t>(s.buffer))});
        out.push_back({name + " tie", hex(reinterpret_cast<std::uintptr_t>(s.tie))});
        out.push_back({name + " locale", quotedText(s.locale.name())});
    }
    static const char* const modes[] = {"full", "line", "none"};
    out.push_back({"stdout buffering", modes[q.stdioModes[0]]});
    out.push_back({"stderr buffering", modes[q.stdioModes[1]]});
    out.push_back(
        {"the terminate handler (std::set_terminate)", platform::codeName(q.terminateHandler)});
    out.push_back({"the new handler (std::set_new_handler)", platform::codeName(q.newHandler)});
    for (const auto& [name, value] : platform::environment())
        out.push_back({"environment " + name, value});
    return out;
}

Items items(const ThreadQuick& t) {
    Items out;
    out.push_back(
        {"the thread's locale", t.threadLocale ? "a locale of its own" : "the global one"});
#if defined(__x86_64__) || defined(__i386__)
    out.push_back({"the rounding mode (MXCSR)", roundingName(t.mxcsr)});
    out.push_back({"flush-to-zero (MXCSR)", (t.mxcsr & 0x8000) ? "on" : "off"});
    out.push_back({"denormals-are-zero (MXCSR)", (t.mxcsr & 0x40) ? "on" : "off"});
    out.push_back({"the floating-point exception masks (MXCSR)", hex((t.mxcsr >> 7) & 0x3f)});
    out.push_back({"the x87 control word", hex(t.fpControl)});
#else
    out.push_back({"the rounding mode", std::to_string(t.fpControl)});
#endif
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Changes between two readings
//-----------------------------------------------------------------------------

std::vector<Change> changes(const Items& before, const Items& now) {
    std::map<std::string, const std::string*> was;
    for (const Item& item : before)
        was[item.name] = &item.value;
    std::map<std::string, const std::string*> is;
    for (const Item& item : now)
        is[item.name] = &item.value;
    std::vector<Change> out;
    static const std::string none = "(none)";
    for (const Item& item : before) {
        auto it = is.find(item.name);
        const std::string& after = it == is.end() ? none : *it->second;
        if (after != item.value)
            out.push_back({item.name, item.value, after});
    }
    for (const Item& item : now) {
        if (!was.count(item.name))
            out.push_back({item.name, none, item.value});
    }
    return out;
}

}  // namespace tarvel::validate::state
