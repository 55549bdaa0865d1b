#include "plot/trace.h"

#include <charconv>

#include "core/messages.h"
#include "netcode/client_log.h"
#include "plot/messages.h"
#include "plot/speed_plot.h"
#include "sim/game.h"

namespace tarvel::plot {
namespace {

// The value keeps its own type: a float widened to double would print extra digits. If the
// conversion fails, nothing is appended and the column stays empty.
template <typename Number>
void appendNumber(std::string& line, Number value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec == std::errc())
        line.append(buffer, end);
}

void appendField(std::string& line, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line.append(field);
        return;
    }
    line += '"';
    for (char c : field) {
        // A quote inside the field is doubled, so a,"b is written as "a,""b".
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

}  // namespace

bool isCsvName(const std::filesystem::path& file) {
    return files::namedAs(file, ".csv");
}

bool TraceWriter::open(const std::filesystem::path& file, std::string* error) {
    if (!isCsvName(file)) {
        *error = text::kTraceNotCsv;
        return false;
    }
    if (!file_.open(file, error))
        return false;
    line_ = text::kTraceHeader;
    line_ += '\n';
    file_.write(line_.data(), line_.size());
    return true;
}

void TraceWriter::add(const HistoryRow& row) {
    line_.clear();
    appendNumber(line_, row.time);
    line_ += ',';
    appendNumber(line_, row.game);
    line_ += ',';
    // player, team, speed
    const bool matchNote =
        row.kind == HistoryRow::Kind::Note && row.note->kind == sim::NoteKind::Match;
    if (row.player) {
        appendField(line_, row.player->name);
        line_ += ',';
        appendNumber(line_, static_cast<int>(row.player->team));
    } else if (matchNote && !row.note->player.empty()) {
        // A player's summary at the match's end.
        appendField(line_, row.note->player);
        line_ += ',';
        if (row.note->team >= 0)
            appendNumber(line_, row.note->team);
    } else {
        line_ += ',';
    }
    line_ += ',';
    if (row.player && row.present)
        appendNumber(line_, row.speed);
    line_ += ',';
    // event, caller, plugin, text, class, sender, content
    std::string_view event, caller, plugin, logged;
    netcode_host::ParsedMessageFields message;
    bool parsed = false;
    std::string game;
    switch (row.kind) {
        case HistoryRow::Kind::Sample:
            if (!row.present)
                event = text::kTraceNoCar;
            break;
        case HistoryRow::Kind::Hit:
            event = text::kTraceHit;
            if (row.hit)
                caller = row.hit->caller;
            break;
        case HistoryRow::Kind::Boost:
            event = text::kTraceBoost;
            if (row.boost)
                plugin = row.boost->writer;
            break;
        case HistoryRow::Kind::GameStart:
            game = host::fill(text::kTraceGame, {{"kind", gameLabel(*row.gameMark)}});
            event = game;
            break;
        case HistoryRow::Kind::Note:
            plugin = row.note->plugin;
            switch (row.note->kind) {
                case sim::NoteKind::Countdown:
                    event = text::kTraceCountdown;
                    break;
                case sim::NoteKind::Hooked:
                    event = text::kTraceHooked;
                    break;
                case sim::NoteKind::Unhooked:
                    event = text::kTraceUnhooked;
                    break;
                case sim::NoteKind::PluginLine:
                    event = text::kTraceLog;
                    logged = row.note->text;
                    parsed = netcode_host::readParsedMessage(logged, &message);
                    break;
                case sim::NoteKind::Match:
                    event = text::kTraceMatch;
                    logged = row.note->text;
                    break;
            }
            break;
    }
    appendField(line_, event);
    line_ += ',';
    appendField(line_, caller);
    line_ += ',';
    appendField(line_, plugin);
    line_ += ',';
    appendField(line_, logged);
    line_ += ',';
    if (parsed) {
        appendField(line_, message.pluginClass);
        line_ += ',';
        appendField(line_, message.sender);
        line_ += ',';
        appendField(line_, message.content);
    } else {
        line_ += ",,";
    }
    line_ += '\n';
    file_.write(line_.data(), line_.size());
}

bool TraceWriter::finish(std::string* error) {
    return file_.commit(error);
}

}  // namespace tarvel::plot
