// Composition of messages: keyword names, headers, texts and error records.
#include "core/input/message_catalogue.h"

#include <cstdint>
#include <iterator>

#include "core/database/fixed_format.h"
#include "core/input/message_texts.h"
#include "core/input/messages.h"

namespace {

// Builds the parts of a message from a command code and a message number: a header with the
// location, the text, and a record with fields between "#" signs. compose_message does the work,
// drawing on the name table, the shared message context and the value slots. The words given to
// set_rejected_line_word and set_typed_command persist between calls and must be set before the
// message they belong to is composed.
struct NamedCode {
  int code;
  std::string_view name;
};

constexpr NamedCode kKeywordNames[] = {
#define QK_NAME(code, name) {code, name},
#include "core/input/command_names.def"
#undef QK_NAME
    {kParameterLineCommand, "PARAMETER"},
    {kIncludeCommand, "INCLUDE"},
    {kMatLibraryCommand, "MAT_LIBRARY"},
    {kElementSolidCommand, "ELEMENT_SOLID"},
    {kMatObjectCommand, "MAT_OBJECT"},
    {kTableRowCommand, "TABLE"},
};

// Limits the catalogue text together with an appended integer; a text value is added after the cut
// and can go beyond it.
constexpr int kTextWidth = 100;

// Decimal integer in 8 columns, asterisks when it does not fit.
std::string i8(std::int64_t value) {
  std::string out;
  put_i(out, value, 8);
  return out;
}

}  // namespace

std::string_view keyword_name(int code) {
  // The first entry with the code wins, so a code listed twice shows its earlier name; an unknown
  // code gives an empty name.
  for (const NamedCode& entry : kKeywordNames) {
    if (entry.code == code) return entry.name;
  }
  return {};
}

int parent_command(int code) {
  // Codes from 1001 to 9999, except full thousands, map to the entry of their thousands digit:
  // 3002 gives index 3 and so 54. Entry 0 only fills the place that no such code reaches.
  if (code > 1000 && code < 10000 && code % 1000 != 0) {
    constexpr int kFamilyCodes[] = {0, 9, 92, 54, 38, 111, 78, 133, 83, 61};
    return kFamilyCodes[code / 1000];
  }
  return code;
}

namespace {
// The command word of the line the registry rejects, as written.
std::string rejected_word;
}  // namespace

void set_rejected_line_word(std::string_view word) { rejected_word.assign(word); }

namespace {
// The command being read as written, where two command words share a code.
int typed_code = 0;
std::string typed_word;
}  // namespace

// The word is used only for messages with the same code, and an empty word brings back the table
// name.
void set_typed_command(int code, std::string_view word) {
  typed_code = code;
  typed_word.assign(word);
}

ComposedMessage compose_message(int command, int message, int id, int warning) {
  ComposedMessage out;
  MessageContext& context = message_context();
  // Command 0 stands for the command in the message context.
  const int code = command != 0 ? command : context.command;
  if (code == kSuppressedCommand) {
    out.suppressed = true;
    return out;
  }
  const std::string_view name = code == kRejectedLineCommand                ? std::string_view(rejected_word)
                                : code == typed_code && !typed_word.empty() ? std::string_view(typed_word)
                                                                            : keyword_name(code);
  const int mapped = parent_command(code);

  // Reached only with code 0, when neither the caller nor the context names a command. Only
  // messages 100 to 109 have a text here, and the keyword, file and line fields of the record stay
  // blank.
  if (mapped == 0) {
    out.with_command = false;
    std::string text;
    if (message >= 100 && message <= 109) {
      text = general_message_text(message);
      if (message == 100 || message == 102) text += adjust_left(i8(id));
    }
    out.text = std::string(trim_blanks(text));
    out.record = "#E# # # #" + out.text + "#";
    return out;
  }

  out.header = code == kRejectedLineCommand ? "Invalid command" : "Error in command *" + std::string(name);

  std::string file_name;
  int line_number = 0;
  int field_number = 0;
  // For commands below kParameterLineCommand the source line is looked up only when the context
  // holds a record.
  if (mapped >= kParameterLineCommand || context.record != 0) {
    out.location_known = message_source_line(mapped, file_name, line_number, field_number);
  }
  if (out.location_known) {
    out.file_name = file_name;
    out.line_number = line_number;
    out.field_number = field_number;
    out.header += " at line " + std::to_string(line_number);
    if (field_number != 0) out.header += "," + std::to_string(field_number);
    out.header += " in file " + std::string(trim_blanks(file_name));
  }

  std::string text(message_text(message).substr(0, kTextWidth));
  const int value = message_value_slot();
  // Two reserved slot values mean that there is no number to show; others follow the text in
  // brackets, as in " (7)".
  if (value != kNoMessageValue && value != kCaretMode) {
    text = std::string(trim_right(text)) + " (" + std::to_string(value) + ")";
    if (text.size() > kTextWidth) text.resize(kTextWidth);
  }
  if (!message_text_value_slot().empty()) text = std::string(trim_right(text)) + " " + message_text_value_slot();
  out.text = std::string(trim_blanks(text));

  out.record = error_file_record(warning == 1, name, out.location_known, file_name, line_number, field_number,
                                 out.text);
  return out;
}

// A full record looks like #E#TABLE#a.k#12,3#text#. An unknown location puts a single blank in
// both the file and the line field, so the number of separators stays the same; a blank file name
// with a known location blanks only the file field.
std::string error_file_record(bool warning, std::string_view keyword, bool location_known,
                              std::string_view file_name, int line_number, int field_number, std::string_view text) {
  std::string record = warning ? "#W#" : "#E#";
  record += trim_right(keyword);
  record += '#';
  const std::string_view file_field = trim_right(file_name);
  record += location_known && !file_field.empty() ? file_field : std::string_view(" ");
  record += '#';
  if (!location_known) {
    record += ' ';
  } else if (field_number == 0) {
    record += std::to_string(line_number);
  } else {
    record += std::to_string(line_number) + "," + std::to_string(field_number);
  }
  record += '#';
  record += trim_blanks(text);
  record += '#';
  return record;
}
