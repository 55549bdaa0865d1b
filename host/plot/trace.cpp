#include "plot/trace.h"

#include <charconv>

#include "core/messages.h"
#include "plot/messages.h"
#include "plot/speed_plot.h"

namespace tarvel::plot {
namespace {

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
    switch (row.kind) {
        case HistoryRow::Kind::Sample:
            if (!row.present)
                line_ += text::kTraceNoCar;
            break;
        case HistoryRow::Kind::Hit:
            line_ += text::kTraceHit;
            break;
        case HistoryRow::Kind::Boost:
            line_ += text::kTraceBoost;
            break;
        case HistoryRow::Kind::GameStart:
            appendField(line_, host::fill(text::kTraceGame, {{"kind", gameLabel(*row.gameMark)}}));
            break;
        case HistoryRow::Kind::Note:
            if (matchNote) {
                appendField(line_, host::fill(text::kTraceMatch, {{"text", row.note->text}}));
                break;
            }
            appendField(line_,
                        row.note->kind == sim::NoteKind::PluginLine
                            ? host::fill(text::kTracePluginLine,
                                         {{"plugin", row.note->plugin}, {"text", row.note->text}})
                            : noteLabel(*row.note));
            break;
    }
    line_ += '\n';
    file_.write(line_.data(), line_.size());
}

bool TraceWriter::finish(std::string* error) {
    return file_.commit(error);
}

}  // namespace tarvel::plot
