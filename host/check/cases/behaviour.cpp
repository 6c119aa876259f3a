// The behaviours of a run, from its trace and the module's hit counters.
#include "check/cases/behaviour.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "check/child/case_result.h"
#include "formats/command_reader.h"

namespace mivo_host_emu {
namespace {

constexpr std::size_t most_value_bytes = 40;

std::uint64_t fnv1a(char family, std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    };
    mix(static_cast<unsigned char>(family));
    for (const char c : text) mix(static_cast<unsigned char>(c));
    return hash;
}

// How often a branch was taken, as the power of two it reaches (1, 2, 3, 4-7 ...).
int count_class(unsigned char count) {
    if (count <= 3) return count;
    int bucket = 3;
    for (unsigned value = count >> 2; value > 0; value >>= 1) ++bucket;
    return bucket;
}

std::string cut(std::string_view text) { return std::string(text.substr(0, most_value_bytes)); }

}  // namespace

std::string text_shape(const std::string& text) {
    read_command command;
    std::string error;
    if (!split_command_text(text, command, error)) return "?";
    std::string shape(command.word);
    for (const text_field& field : command.fields) {
        std::int32_t number = 0;
        shape += field.quoted ? " q" : parse_number_field(field.text, number) ? " n" : " w";
    }
    return shape;
}

void behaviour_signature::add(char family, std::string_view text) {
    const std::uint64_t hash = fnv1a(family, text);
    if (!seen_.insert(hash).second) return;
    order_.push_back(hash);
    events_.push_back(event_);
}

void behaviour_signature::take(const trace_event& event) {
    std::visit(
        [this](const auto& body) {
            using kind = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<kind, send_event>) {
                if (body.code == 0) add('s', body.text != nullptr ? text_shape(body.text) : "null");
                else add('c', std::to_string(body.code));
            } else if constexpr (std::is_same_v<kind, state_event>) {
                add('v', std::string(body.panel) + '\x1f' + std::string(body.control) + '\x1f' +
                             std::string(body.command) + '\x1f' + cut(body.value));
            } else if constexpr (std::is_same_v<kind, timer_event>) {
                add('t', std::to_string(body.id) + ' ' + std::to_string(static_cast<int>(body.change)));
            } else if constexpr (std::is_same_v<kind, answer_event>) {
                add('a', body.answer != nullptr ? cut(breach_kind(body.answer)) : "null");
            } else if constexpr (std::is_same_v<kind, note_event>) {
                add('w', cut(breach_kind(std::string(body.note))));
            } else if constexpr (std::is_same_v<kind, refusal_event>) {
                add('r', cut(breach_kind(std::string(body.message))));
            } else if constexpr (std::is_same_v<kind, breach_event>) {
                add('b', breach_kind(std::string(body.message)));
            }
        },
        event.body);
}

void behaviour_signature::add_counters(const unsigned char* table, unsigned size) {
    if (table == nullptr) return;
    classes_.resize(std::max<std::size_t>(classes_.size(), size));
    for (unsigned i = 0; i < size; ++i) {
        // Most of the table is untouched: eight bytes at a time.
        std::uint64_t eight = 1;
        while (size - i >= 8 && (std::memcpy(&eight, table + i, sizeof eight), eight == 0)) i += 8;
        if (i >= size || table[i] == 0) continue;
        const int now = count_class(table[i]);
        if (now == classes_[i]) continue;
        if (classes_[i] == 0) ++branches_;
        classes_[i] = static_cast<unsigned char>(now);
        add('p', std::to_string(i) + ' ' + std::to_string(now));
    }
}

}  // namespace mivo_host_emu
