#include "netcode/client_log.h"

#include "netcode/messages.h"

namespace tarvel::netcode_host {

bool readParsedMessage(std::string_view text, ParsedMessageFields* fields) {
    // The heading ends the block's first line, after the client's timed prefix.
    const std::string_view heading = text::kParsedHeading;
    const std::size_t at = text.find(heading);
    if (at == std::string_view::npos)
        return false;
    std::string_view rest = text.substr(at + heading.size());
    // One field a line, in this order; the last one runs to the end.
    auto field = [&](std::string_view name, std::string_view* value, bool last) {
        if (!rest.starts_with(name))
            return false;
        rest.remove_prefix(name.size());
        const std::size_t end = last ? rest.size() : rest.find('\n');
        if (end == std::string_view::npos)
            return false;
        *value = rest.substr(0, end);
        rest.remove_prefix(last ? end : end + 1);
        return true;
    };
    ParsedMessageFields f;
    if (!field(text::kParsedClass, &f.pluginClass, false) ||
        !field(text::kParsedSender, &f.sender, false) ||
        !field(text::kParsedContent, &f.content, true)) {
        return false;
    }
    *fields = f;
    return true;
}

}  // namespace tarvel::netcode_host
