#include "PanelDisplay.h"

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

bool isC0Control(unsigned char byte) {
    return byte < 0x20U || byte == 0x7FU;
}

// C1 controls are U+0080 to U+009F, written in UTF-8 as C2 80 to C2 9F.
bool isC1Control(std::string_view name, std::size_t at) {
    return static_cast<unsigned char>(name[at]) == 0xC2U && at + 1 < name.size() &&
           static_cast<unsigned char>(name[at + 1]) >= 0x80U &&
           static_cast<unsigned char>(name[at + 1]) <= 0x9FU;
}

void appendName(panelText* panel, std::string_view name) {
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (isC1Control(name, at)) {
            append(panel, "?");
            ++at;
        } else if (isC0Control(static_cast<unsigned char>(name[at]))) {
            append(panel, "?");
        } else {
            append(panel, name.substr(at, 1));
        }
    }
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
