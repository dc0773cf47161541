// "*MAT_LIBRARY" and "*MAT_OBJECT": reading the command, fetching the card
// and appending its lines to the line list.
#include "core/input/material_cards.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/database/exit.h"
#include "core/database/fixed_format.h"
#include "core/database/pools.h"
#include "core/input/keyword_store.h"
#include "core/input/matlib_hooks.h"
#include "core/input/message_catalogue.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser_hooks.h"
#include "core/input/reader.h"
#include "core/input/units.h"

// Takes a card command's own lines apart, has a library supply the card text and queues that text
// in the line list between unit conversion marks. Both insert routines follow one path:
// read_card_command fills a CardCommand, the library call fills a text buffer, card_lines cuts it
// up and append_card stores the lines. The ID base is raised last, ready for the next card. Lines
// come through the shared line_source and object cards through object_fetch, both replaceable;
// marked IDs and the object count last until material_cards_reset. Invalid input ends the run
// instead of being returned to the caller.
std::int32_t library_material_ids[kLibraryMaterialSlots + 1] = {};
std::int32_t material_object_count = 0;

namespace {

constexpr int kNotEnoughMemory = 48;    // " Not enough memory allocated"
constexpr int kInvalidInputFormat = 119;  // " Invalid input format"
constexpr int kMissingInput = 245;      // " Missing input"
// Longest text accepted for one value on the name line, counted before the expression is
// evaluated.
constexpr std::size_t kValueTextLength = 20;
// Must match the 10-character unit name parameter of FetchObjectCard.
constexpr int kUnitNameField = 10;

CardLineSource default_source() {
  CardLineSource source;
  source.read = reader_read_line;
  source.peek = reader_peek_line;
  source.line_number = reader_line_number;
  return source;
}

CardLineSource line_source = default_source();

// Stands in while no object library is set. It gives capacity, mark, unit name and status defined
// values and leaves the text and the ID base alone; the nonzero status then makes
// insert_material_object stop the run.
void default_fetch_object_card(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t*,
                               std::int32_t* capacity, char*, std::int32_t* mark, char unit_system_name[10],
                               std::int32_t, const char (*)[kCardSlotLength], std::int32_t* status) {
  *capacity = 0;
  *mark = 0;
  std::fill(unit_system_name, unit_system_name + kUnitNameField, ' ');
  *status = kMatlibMaterialNotFound;
}

std::string default_object_status_text(std::int32_t status) { return matlib_status_text(status); }

FetchObjectCard object_fetch = default_fetch_object_card;
ObjectStatusText object_text = default_object_status_text;

// Callers use it as a guard and go straight on to index or copy, so it must not return.
[[noreturn]] void card_error(std::int32_t command, std::int32_t file_number, int message) {
  input_error(command, 1, file_number, line_source.line_number(), message, 1);
  end_run_after_input_error();  // not reached: severity 1 ends the run
}

// Positions (0-based) of the commas outside double quotes and of the first
// two double quotes of a line.
struct LineShape {
  std::vector<std::size_t> commas;
  std::size_t quote1 = std::string_view::npos;
  std::size_t quote2 = std::string_view::npos;
};

// Each double quote toggles the inside state, so after an unclosed quote no further comma counts.
// For the line "A,B", 7 with its quotes, the quotes are at 0 and 4 and the only comma recorded is
// the one at 5.
LineShape shape_of(std::string_view text) {
  LineShape shape;
  bool inside = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      inside = !inside;
      if (shape.quote1 == std::string_view::npos) {
        shape.quote1 = i;
      } else if (shape.quote2 == std::string_view::npos) {
        shape.quote2 = i;
      }
    } else if (text[i] == ',' && !inside) {
      shape.commas.push_back(i);
    }
  }
  return shape;
}

// Gives an empty string both when the closing quote is absent and when there is nothing but blanks
// between the quotes; callers treat the two alike.
std::string quoted_text(std::string_view text, const LineShape& shape) {
  if (shape.quote2 == std::string_view::npos) return {};
  return std::string(trim_right(text.substr(shape.quote1 + 1, shape.quote2 - shape.quote1 - 1)));
}

// One value of a card command: an expression rounded half away from zero.
double card_expression(std::string_view text, std::int32_t command, std::int32_t file_number) {
  const std::string_view trimmed = trim_blanks(text);
  if (trimmed.empty()) return 0.0;
  if (trimmed.size() > static_cast<std::size_t>(kLineLength)) card_error(command, file_number, kInvalidInputFormat);
  // Set before the evaluation, so that the message context names this command, file and line while
  // the expression is worked out.
  set_message_context(command, 1, file_number, line_source.line_number());
  InlineEvaluation result;
  eval_inline_expression(make_input_line(trimmed), 1, static_cast<int>(trimmed.size()), false, 0, result);
  return result.value;
}

std::int32_t rounded_value(double value, std::int32_t command, std::int32_t file_number) {
  // Written as a negated "less than" so that NaN, for which every comparison is false, is refused
  // along with values too large for 32 bits. In range, 2.5 becomes 3 and -2.5 becomes -3.
  if (!(std::fabs(value) < 2.147483647e9)) card_error(command, file_number, kInvalidInputFormat);
  return static_cast<std::int32_t>(std::lround(value));
}

// The values after the first comma of the name line, read in free form.
void read_card_values(std::string_view text, const LineShape& shape, std::int32_t command,
                      std::int32_t file_number, CardCommand& card) {
  // The number of commas outside quotes limits how many values are taken. With "Steel", 7, 2 there
  // are two commas and two tokens, giving 7 and 2; with "Steel", 7 2 there is one comma, so only 7
  // is read. The caller must have found at least one comma, since front() is used next.
  const std::size_t wanted = shape.commas.size();
  std::vector<std::string_view> tokens;
  std::string_view rest = text.substr(shape.commas.front() + 1);
  std::size_t pos = 0;
  while (pos < rest.size()) {
    // Blanks and commas separate alike and runs of them collapse, so a value expression cannot
    // contain blanks and two adjacent commas do not produce a zero value.
    const std::size_t start = rest.find_first_not_of(" ,", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = rest.find_first_of(" ,", start);
    if (end == std::string_view::npos) end = rest.size();
    tokens.push_back(rest.substr(start, end - start));
    pos = end;
  }
  const std::size_t n = std::min(wanted, tokens.size());
  // Checked before the loop because values has room for kCardValues entries; entries without a
  // token keep the 0 set by read_card_command.
  if (n > static_cast<std::size_t>(kCardValues)) card_error(command, file_number, kInvalidInputFormat);
  for (std::size_t k = 0; k < n; ++k) {
    if (tokens[k].size() > kValueTextLength) card_error(command, file_number, kInvalidInputFormat);
    card.values[k] = rounded_value(card_expression(tokens[k], command, file_number), command, file_number);
  }
}

// A parameter line "key = expression[, more]": the key and "=", the value in
// free form, and from the comma on the rest of the line.
void read_card_parameter(const InputLine& line, std::int32_t command, std::int32_t file_number,
                         CardCommand& card) {
  // Tested before anything is written, as parameter_count is also the index of the next free slot.
  if (card.parameter_count == kCardParameters) card_error(command, file_number, kInvalidInputFormat);
  const std::string_view text = trim_right(line_view(line));
  // The caller passes only lines that contain "=", so the position is valid.
  const std::size_t equals = text.find('=');
  // The search starts behind "=", so a comma in the key stays part of the key, and the first comma
  // after "=" ends the expression.
  const std::size_t comma = text.find(',', equals + 1);
  const std::size_t expression_end = comma == std::string_view::npos ? text.size() : comma;
  const double value = card_expression(text.substr(equals + 1, expression_end - equals - 1), command, file_number);
  // Only the expression is replaced by its number. "E = 2*100, x" keeps "E =" and ", x", and the
  // text put_list_real gives for 200 goes between them without surrounding blanks.
  std::string parameter(text.substr(0, equals + 1));
  std::string number;
  put_list_real(number, value);
  parameter += trim_blanks(number);
  if (comma != std::string_view::npos) parameter += text.substr(comma);
  // One character of the slot is held back, so the zero fill below always leaves a terminating
  // zero after the copied text.
  if (parameter.size() > static_cast<std::size_t>(kCardSlotLength - 1)) {
    card_error(command, file_number, kInvalidInputFormat);
  }
  char* slot = card.parameters[card.parameter_count];
  std::fill(slot, slot + kCardSlotLength, '\0');
  std::memcpy(slot, parameter.data(), parameter.size());
  card.parameter_count += 1;
}

// Takes the first free slot from 1 upwards; slot 0 is not used. An ID marked twice occupies two
// slots, and when all slots are taken the ID is not recorded.
void record_library_material(std::int32_t material_id) {
  for (int k = 1; k <= kLibraryMaterialSlots; ++k) {
    if (library_material_ids[k] == 0) {
      library_material_ids[k] = material_id;
      return;
    }
  }
}

// One injected line of the line list: 160 characters, the card command's file
// and the line read last.
void append_card_line(std::string_view text, std::int32_t file_number) {
  store_input_line(make_input_line(text), file_number, line_source.line_number(), 1, 0);
}

// The card text cut into lines. A library card skips lines without any
// character above the line feed code; an object card keeps empty lines. A
// last line without a final line feed is kept by both. A line longer than a
// record is an input error.
std::vector<std::string> card_lines(const char* text, std::int32_t length, bool keep_empty, std::int32_t command,
                                    std::int32_t file_number) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A negative length is treated as an empty text.
  const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
  while (start < n) {
    std::size_t end = start;
    while (end < n && text[end] != '\n') ++end;
    std::string line(text + start, end - start);
    start = end + 1;
    // The carriage return goes first: its code is above the line feed's, so an empty line ending
    // in CR LF would otherwise pass the text test below. It also keeps the character out of the
    // length check.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A blank is above the line feed code too, so a line of blanks counts as text, whereas one
    // holding only tabs does not.
    const bool has_text = std::any_of(line.begin(), line.end(), [](char c) { return c > '\n'; });
    if (!has_text && !keep_empty) continue;
    if (line.size() > static_cast<std::size_t>(kLineLength)) card_error(command, file_number, kInvalidInputFormat);
    lines.push_back(std::move(line));
  }
  return lines;
}

// The two marks are written even when the card has no lines, so a conversion that is opened is
// also closed.
void append_card(const std::vector<std::string>& lines, std::string_view convert_line, std::string_view title,
                 std::int32_t file_number) {
  append_card_line(convert_line, file_number);
  for (const std::string& text : lines) {
    InputLine record = make_input_line(text);
    card_unit_names_to_numbers(record);
    store_input_line(record, file_number, line_source.line_number(), 1, 0);
    // The title has to follow its command line directly, hence the test after each stored line.
    // With the title Steel, a line starting with *MAT is followed by "Steel" in quotes; an empty
    // title adds no line.
    if (line_view(record).substr(0, 4) == "*MAT" && !title.empty()) {
      append_card_line("\"" + std::string(title) + "\"", file_number);
    }
  }
  append_card_line("~END_CONVERT", file_number);
}

// Adds record material_object_count + 1 of the material-object store; the
// reader gives the store its room before it reads.
void add_material_object(const CardCommand& card, std::int32_t file_number) {
  const SlotExtent ints = named_slot_extent("ip_object_idata", "i", 1);
  const SlotExtent chars = named_slot_extent("ip_object_cdata", "c", 1);
  // Held in 64 bits so that the products with the record sizes cannot overflow before they are
  // compared with the room.
  const std::int64_t k = material_object_count + 1;
  // Both stores are checked before either is written, so a record is never half present.
  if (k * kObjectRecordInts > ints.length || k * kObjectRecordChars > chars.length) {
    card_error(kMatObjectCommand, file_number, kNotEnoughMemory);
  }
  // Records lie back to back: for the third one, k is 3, the integers start 20 past the first slot
  // and the characters 320 past it.
  std::int32_t* record = pool_i + ints.first + (k - 1) * kObjectRecordInts;
  std::fill(record, record + kObjectRecordInts, 0);
  // The kind that find_material_object compares with its first argument.
  record[0] = 1;
  record[1] = card.values[0];
  // An omitted or negative calibration or revision is stored as 1. insert_material_object still
  // hands the values to the library as they were read.
  record[2] = std::max(card.values[1], 1);
  record[3] = std::max(card.values[2], 1);
  char* text = pool_c + chars.first + (k - 1) * kObjectRecordChars;
  std::string object_id = card.name;
  // Pads or cuts to exactly 80 characters, so the copies below fill both halves of the
  // 160-character record; a longer object ID is kept only up to there.
  object_id.resize(80, ' ');
  std::string title = card.title;
  title.resize(80, ' ');
  std::memcpy(text, object_id.data(), 80);
  std::memcpy(text + 80, title.data(), 80);
  // Raised last, once the record is complete, because searches run up to this count.
  material_object_count = static_cast<std::int32_t>(k);
}

}  // namespace

void set_card_line_source(const CardLineSource& source) {
  // Starting from the defaults drops members of an earlier source that the new one leaves null.
  line_source = default_source();
  if (source.read != nullptr) line_source.read = source.read;
  if (source.peek != nullptr) line_source.peek = source.peek;
  if (source.line_number != nullptr) line_source.line_number = source.line_number;
}

void reset_card_line_source() { line_source = default_source(); }

// The two functions fall back independently, so a library may come without status texts of its
// own.
void set_object_library(FetchObjectCard fetch, ObjectStatusText status_text) {
  object_fetch = fetch != nullptr ? fetch : default_fetch_object_card;
  object_text = status_text != nullptr ? status_text : default_object_status_text;
}

// Works in three stages: title lines up to the first line with a comma outside quotes, that line
// as the name line, then parameter lines. If the lines run out first, the name stays empty and the
// insert routines report missing input.
void read_card_command(std::int32_t command, std::int32_t file_number, CardCommand& card) {
  card.title.assign(kCardSlotLength, ' ');
  card.name.clear();
  std::fill(std::begin(card.values), std::end(card.values), 0);
  card.parameter_count = 0;

  InputLine line;
  bool name_line = false;
  while (line_source.read(line)) {
    const std::string_view text = line_view(line);
    const LineShape shape = shape_of(text);
    if (!shape.commas.empty()) {
      name_line = true;
      break;
    }
    const std::string title = quoted_text(text, shape);
    // Written over the front of the blank-padded title, which keeps the padding behind a short
    // text.
    if (!title.empty()) card.title.replace(0, title.size(), title);
  }
  if (!name_line) return;

  const std::string_view text = line_view(line);
  const LineShape shape = shape_of(text);
  // Taken before any parameter line is read, since the counter moves on with each line and later
  // messages refer to the name's line.
  card.name_line = line_source.line_number();
  card.name = quoted_text(text, shape);
  // The name is later copied into a zero-filled buffer of kCardSlotLength characters and needs one
  // left for the terminator.
  if (card.name.size() > static_cast<std::size_t>(kCardSlotLength - 1)) {
    card_error(command, file_number, kInvalidInputFormat);
  }
  if (!card.name.empty()) read_card_values(text, shape, command, file_number, card);

  InputLine next;
  // Peeking first leaves the line that ends the parameters unread, so it is still there for the
  // reader.
  while (line_source.peek(next) && line_view(next).find('=') != std::string_view::npos) {
    line_source.read(next);
    read_card_parameter(next, command, file_number, card);
  }
}

void insert_library_material(std::int32_t file_number, std::int32_t, std::int32_t& id_base) {
  // The parameter slots alone take 100 times 160 characters, so the structure is kept on the heap.
  const auto card = std::make_unique<CardCommand>();
  read_card_command(kMatLibraryCommand, file_number, *card);
  if (card->name.empty() || card->values[0] == 0) card_error(kMatLibraryCommand, file_number, kMissingInput);

  std::vector<char> text(kLibraryCardCapacity);
  // Goes in as the room of the buffer and comes back as the number of characters returned.
  std::int32_t capacity = kLibraryCardCapacity;
  std::int32_t mark = 0, unit_system = 1, status = 0;
  matlib_run_command(card->name.data(), static_cast<std::int32_t>(card->name.size()), card->values[0], id_base,
                     capacity, text.data(), mark, unit_system, status);
  if (status != 0) {
    // The catalogue's text of the status (175 + status) at the line of the
    // card's name, with the name: the user sees which card of which command
    // the library refused. A status without a text of its own reads as a
    // critical error.
    const bool known = (status >= 1 && status <= 7) || (status >= 9 && status <= 12);
    input_error_text_value(kMatLibraryCommand, 1, file_number, card->name_line,
                           kMessageMassScalingTimeStepSizeCan + (known ? status : 1), 1, "\"" + card->name + "\"");
    end_run_after_input_error();  // not reached: severity 1 ends the run
  }
  if (mark == 1) record_library_material(card->values[0]);

  // The returned count comes from the library, so it is kept within the buffer: 120000 would
  // become 100000 and -5 would become 0.
  const std::int32_t length = std::clamp(capacity, 0, kLibraryCardCapacity);
  const std::vector<std::string> lines = card_lines(text.data(), length, false, kMatLibraryCommand, file_number);
  // A unit system outside 1 to 5 is read as system 1.
  const std::int32_t system = unit_system >= 1 && unit_system <= 5 ? unit_system : 1;
  append_card(lines, "~CONVERT_FROM_" + std::string(unit_system_name(system)), card->name, file_number);
  // Added to whatever base the library left: from 4000 the next card gets 6000.
  id_base += kCardIdStep;
}

void insert_material_object(std::int32_t file_number, std::int32_t, std::int32_t& id_base) {
  const auto card = std::make_unique<CardCommand>();
  read_card_command(kMatObjectCommand, file_number, *card);
  if (card->name.empty() || card->values[0] == 0) card_error(kMatObjectCommand, file_number, kMissingInput);
  // The record is stored before the library is asked; a refused card ends the run, so no record
  // outlives a failure.
  add_material_object(*card, file_number);

  char name[kCardSlotLength] = {};
  std::memcpy(name, card->name.data(), card->name.size());
  std::vector<char> text(kObjectCardCapacity);
  std::int32_t capacity = kObjectCardCapacity;
  std::int32_t mark = 0, status = 0;
  char unit_name[kUnitNameField];
  std::fill(std::begin(unit_name), std::end(unit_name), ' ');
  fetch_object_card(name, card->values[1], card->values[2], card->values[0], id_base, capacity, text.data(), mark,
                    unit_name, card->parameter_count, card->parameters, status);
  if (status != 0) {
    // Unlike a library card, a refused object is reported as plain text on standard output,
    // flushed before the program ends with code 1.
    std::string message = object_status_text(status);
    if (message.size() > 255) message.resize(255);
    std::printf(" %s\n", message.c_str());
    std::fflush(stdout);
    exit_program(1);
  }
  if (mark == 1) record_library_material(card->values[0]);

  std::string convert = "~CONVERT_FROM_";
  const char* nul = std::find(std::begin(unit_name), std::end(unit_name), '\0');
  // The unit name counts only if a zero byte ends it within the field: SI and a zero give
  // ~CONVERT_FROM_SI, while an untouched blank field adds nothing.
  if (nul != std::end(unit_name)) convert.append(unit_name, static_cast<std::size_t>(nul - unit_name));
  const std::int32_t length = std::clamp(capacity, 0, kObjectCardCapacity);
  const std::vector<std::string> lines = card_lines(text.data(), length, true, kMatObjectCommand, file_number);
  append_card(lines, convert, trim_right(card->title), file_number);
  id_base += kCardIdStep;
}

void install_material_card_hooks() {
  MaterialCardHooks hooks;
  // Reads the status at each call, so a matlib_load that runs after the hooks are installed is
  // still seen.
  hooks.library_load_status = [] { return matlib_load_status; };
  hooks.insert_library_material = insert_library_material;
  hooks.insert_material_object = insert_material_object;
  set_material_card_hooks(hooks);
}

std::int32_t find_material_object(std::int32_t kind, std::int32_t material_id, std::int32_t& calibration,
                                  std::int32_t& revision, std::string& object_id, std::string& title) {
  // Without records the store's slots are not looked up at all.
  if (material_object_count <= 0) return 0;
  const SlotExtent ints = named_slot_extent("ip_object_idata", "i", 1);
  const SlotExtent chars = named_slot_extent("ip_object_cdata", "c", 1);
  for (std::int32_t k = 1; k <= material_object_count; ++k) {
    const std::int32_t* record = pool_i + ints.first + std::int64_t{k - 1} * kObjectRecordInts;
    if (record[0] != kind || record[1] != material_id) continue;
    calibration = record[2];
    revision = record[3];
    const char* text = pool_c + chars.first + std::int64_t{k - 1} * kObjectRecordChars;
    // Both texts come back at their full 80 characters, blank padding included.
    object_id.assign(text, 80);
    title.assign(text + 80, 80);
    return k;
  }
  return 0;
}

void fetch_object_card(const char* name, std::int32_t calibration, std::int32_t revision, std::int32_t material_id,
                       std::int32_t& id_base, std::int32_t& capacity, char* text, std::int32_t& mark,
                       char unit_system_name[10], std::int32_t parameter_count,
                       const char (*parameters)[kCardSlotLength], std::int32_t& status) {
  object_fetch(name, calibration, revision, material_id, &id_base, &capacity, text, &mark, unit_system_name,
               parameter_count, parameters, &status);
}

std::string object_status_text(std::int32_t status) {
  return status == kMatlibCriticalError ? object_text(status) : matlib_status_text(status);
}

// Old records stay in the pools; with the count at 0 they are out of reach and later ones
// overwrite them.
void material_cards_reset() {
  std::fill(std::begin(library_material_ids), std::end(library_material_ids), 0);
  material_object_count = 0;
  reset_card_line_source();
  set_object_library(nullptr, nullptr);
}
