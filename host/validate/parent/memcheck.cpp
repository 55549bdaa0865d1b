// Running a child under memcheck and reading what it found (memcheck.h).
#include "validate/parent/memcheck.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "validate/parent/messages.h"
#include "validate/platform/process.h"

#if !defined(_WIN32)
#include <unistd.h>
#include <pugixml.hpp>
#endif

namespace tarvel::validate::memcheck {

namespace fs = std::filesystem;

std::optional<std::string> unavailable() {
#if defined(_WIN32)
    return std::string(text::kMemcheckNotOnWindows);
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return std::string(text::kMemcheckNotSanitized);
#else
    return std::nullopt;
#endif
}

std::vector<std::string> command(const fs::path& valgrind, const fs::path& suppressions,
                                 const fs::path& xml, int exitCodeOnError) {
    std::vector<std::string> words = {
        valgrind.string(),
        "--tool=memcheck",
        "--suppressions=" + suppressions.string(),
        // A plug-in's module is closed at its unload: its frames must still read as its.
        "--keep-debuginfo=yes",
        // Leaks: the blocks nobody can free any more.
        "--leak-check=full",
        "--show-leak-kinds=definite",
        "--errors-for-leak-kinds=definite",
        // What a plug-in starts (a helper process) is not the host.
        "--trace-children=no",
        "--child-silent-after-fork=yes",
        // Memcheck runs one thread at a time; without fair scheduling the thread that gives the
        // panel's turn away takes it straight back, and the turn waits out its bound each frame
        // (a settings-panel check of minutes, its length set by chance).
        "--fair-sched=yes",
        // The host's own log lines stay the host's; memcheck's go to the XML file.
        "--quiet",
    };
    if (!xml.empty()) {
        words.push_back("--xml=yes");
        words.push_back("--xml-file=" + xml.string());
    }
    if (exitCodeOnError != 0)
        words.push_back("--error-exitcode=" + std::to_string(exitCodeOnError));
    return words;
}

fs::path findValgrind() {
#if defined(_WIN32)
    return {};
#else
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty())
            continue;
        const fs::path candidate = fs::path(folder) / "valgrind";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
#endif
}

fs::path suppressionFile(const fs::path& executable) {
    return executable.parent_path().parent_path() / "lib" / "tarvel-host" / "memcheck.supp";
}

std::vector<Error> pluginErrors(const fs::path& xml, const fs::path& pluginsFolder) {
    std::vector<Error> out;
#if !defined(_WIN32)
    pugi::xml_document document;
    if (!document.load_file(xml.c_str()))
        return out;
    std::error_code ec;
    const fs::path plugins = fs::weakly_canonical(pluginsFolder, ec);
    std::optional<std::size_t> line;  // the last the child told of
    for (const pugi::xml_node node : document.child("valgrindoutput").children()) {
        if (std::string_view(node.name()) == "clientmsg") {
            const std::string_view said = node.child_value("text");
            const std::size_t at = said.find(process::kMemcheckLineMark);
            if (at != std::string_view::npos)
                line = static_cast<std::size_t>(std::strtoull(
                    said.data() + at + std::strlen(process::kMemcheckLineMark), nullptr, 10));
            continue;
        }
        if (std::string_view(node.name()) != "error")
            continue;
        const pugi::xml_node error = node;
        const std::string kind = error.child_value("kind");
        // A leak's words are in <xwhat><text>, every other error's in <what>.
        std::string what = error.child_value("what");
        if (what.empty()) {
            what = error.child("xwhat").child_value("text");
            // "... lost in loss record 3 of 4": the record's number counts every block the host
            // itself still holds at its end, which says nothing about the plug-in's leak.
            if (const std::size_t at = what.find(" in loss record "); at != std::string::npos)
                what.erase(at);
        }
        for (const pugi::xml_node frame : error.child("stack").children("frame")) {
            const fs::path object = frame.child_value("obj");
            if (object.empty() || fs::weakly_canonical(object.parent_path(), ec) != plugins)
                continue;
            Error found;
            found.kind = kind;
            found.what = what;
            found.plugin = object.stem().string();
            found.function = frame.child_value("fn");
            if (found.function.empty())
                found.function = "??";
            found.file = frame.child_value("file");
            found.line = frame.child("line").text().as_int();
            found.atExit = kind.starts_with("Leak_");
            if (!found.atExit)
                found.scriptLine = line;
            out.push_back(std::move(found));
            break;
        }
    }
#else
    (void)xml;
    (void)pluginsFolder;
#endif
    return out;
}

}  // namespace tarvel::validate::memcheck
