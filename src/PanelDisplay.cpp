#include "PanelDisplay.h"

#include "ShownName.h"

#include <charconv>
#include <cstring>

namespace {

// Each number's decimal text is made in a field of its own before the first line is
// written; the field has room to spare for the widest.
constexpr std::size_t numberFieldSize = 32;
static_assert(numberFieldSize >= widestNumberLength);

struct numberField {
    char text[numberFieldSize];
    std::size_t length;
};

void formatNumber(std::int32_t value, numberField* field) {
    const auto result = std::to_chars(field->text, field->text + numberFieldSize, value);
    field->length = static_cast<std::size_t>(result.ptr - field->text);
}

std::size_t roomLeft(const panelText* panel) {
    return panelCapacity - panel->length;
}

// The capacity holds the longest panel, so the text always fits; the check only makes sure
// that a mistake in the capacity could not write past the buffer. A text that does not fit
// is left out whole: cut to the room left, every label's copy would become a call.
void append(panelText* panel, std::string_view text) {
    if (text.size() > roomLeft(panel)) {
        return;
    }
    std::memcpy(panel->bytes + panel->length, text.data(), text.size());
    panel->length += text.size();
}

void appendLine(panelText* panel, std::string_view label, const numberField* value) {
    append(panel, label);
    append(panel, std::string_view(value->text, value->length));
    append(panel, "\n");
}

// A shown name takes at most as many bytes as the name.
void appendName(panelText* panel, std::string_view name) {
    panel->length += writeShownName(name.substr(0, roomLeft(panel)), panel->bytes + panel->length);
}

} // namespace

void formatPanel(const printerStatus* status, const char* name, panelText* panel) {
    numberField paper{};
    numberField ink{};
    numberField waiting{};
    numberField state{};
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
