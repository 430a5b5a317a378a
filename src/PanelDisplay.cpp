#include "PanelDisplay.h"

#include "ShownName.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Each label is 21 hyphens, the Korean text and spaces: 32 columns on a terminal where a
// Hangul syllable takes two, so every value starts in column 33.
constexpr std::string_view userLabel = "---------------------사용자     ";
constexpr std::string_view paperLabel = "---------------------남은 용지  ";
constexpr std::string_view inkLabel = "---------------------남은 잉크  ";
constexpr std::string_view waitingLabel = "---------------------대기 명수  ";
constexpr std::string_view stateLabel = "---------------------현재 상태  ";

struct valueField {
    char text[valueFieldSize];
    std::size_t length;
};

void formatNumber(std::int32_t value, valueField* field) {
    const auto result = std::to_chars(field->text, field->text + valueFieldSize, value);
    field->length = static_cast<std::size_t>(result.ptr - field->text);
}

void append(panelText* panel, std::string_view text) {
    std::memcpy(panel->bytes + panel->length, text.data(), text.size());
    panel->length += text.size();
}

void appendLine(panelText* panel, std::string_view label, const valueField* value) {
    append(panel, label);
    append(panel, std::string_view(value->text, value->length));
    append(panel, "\n");
}

void appendName(panelText* panel, std::string_view name) {
    panel->length += writeShownName(name, panel->bytes + panel->length);
}

} // namespace

void formatPanel(const printerStatus* status, const char* name, panelText* panel) {
    valueField paper{};
    valueField ink{};
    valueField waiting{};
    valueField state{};
    formatNumber(status->remainingPaper, &paper);
    formatNumber(status->remainingInk, &ink);
    formatNumber(status->waitingCount, &waiting);
    formatNumber(status->currentState, &state);

    panel->length = 0;
    append(panel, userLabel);
    appendName(panel, std::string_view(name, strnlen(name, userNameSize - 1)));
    append(panel, "\n");
    appendLine(panel, paperLabel, &paper);
    appendLine(panel, inkLabel, &ink);
    appendLine(panel, waitingLabel, &waiting);
    appendLine(panel, stateLabel, &state);
    append(panel, "\n");
}

void writePanel(std::FILE* out, const printerStatus* status, const char* name) {
    panelText panel;
    formatPanel(status, name, &panel);
    std::fwrite(panel.bytes, 1, panel.length, out);
}
