#pragma once
// What the netcode client's log lines say, read back by the host: the block it writes for each
// message it parsed (at NETCODE_Log_Level 3 and above),
//
//   (C: 3855)   Parsed message:
//   PluginClassName: Tarvel
//   Sender: Alice
//   MessageContent: gg
//
// so that the trace can give the message's fields columns of their own. A pure function of the
// text: any plug-in's line that has that shape is read so.
#include <string_view>

namespace tarvel::netcode_host {

struct ParsedMessageFields {
    std::string_view pluginClass;
    std::string_view sender;   // the sender's name, or NULL for none
    std::string_view content;  // the rest of the text, line breaks and all
};

// The fields of a parsed-message block (views into `text`); false when `text` is no such block.
bool readParsedMessage(std::string_view text, ParsedMessageFields* fields);

}  // namespace tarvel::netcode_host
