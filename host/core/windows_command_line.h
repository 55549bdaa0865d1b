#pragma once
// A Windows command line, as every program there gets its arguments: one string that the C
// runtime (and CommandLineToArgvW) splits again. Whoever starts a program with CreateProcessW
// joins its arguments with this, so that each comes back whole, spaces, quotes and backslashes
// included.
#include <string>
#include <string_view>

namespace tarvel::host {

// One argument as CommandLineToArgvW reads it back: in quotes, its quotes and the backslashes
// before them (and before the closing quote) escaped.
inline std::wstring commandLineArgument(std::wstring_view arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace tarvel::host
