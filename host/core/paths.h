#pragma once
// Paths as text, the same way on every platform. Text in this host is UTF-8: the command line,
// scripts, console lines, the log. Windows keeps paths in UTF-16, and its C++ library reads a
// narrow string as the ANSI code page, which holds no "日本". So text becomes a path, and a path
// becomes text for a message, only through these two.
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvel::host {

// The path that a UTF-8 text names.
inline std::filesystem::path pathFromText(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A path as UTF-8 text, with the platform's own separator between all of its names: on Windows
// "C:\games\host\plugins\Tarvel.dll", never "C:/games/host\plugins\Tarvel.dll" from a folder
// given with slashes and the names joined to it.
inline std::string pathText(const std::filesystem::path& path) {
    std::filesystem::path shown = path;
    shown.make_preferred();
    const std::u8string text = shown.u8string();
    return std::string(text.begin(), text.end());
}

// UTF-8 text as the UTF-16 that Windows' wide calls take (a command line, an environment
// block), and back. What holds paths goes through these too: `std::filesystem::path(text)` of a
// narrow string would read it in the ANSI code page there.
inline std::wstring wideFromText(std::string_view text) {
    return pathFromText(text).wstring();
}
inline std::string textFromWide(std::wstring_view wide) {
    const std::u8string text = std::filesystem::path(std::wstring(wide)).u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace tarvel::host
