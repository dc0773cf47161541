// The keyword table look-up and the keyword pass over the stored lines.
#include "core/input/keyword_registry.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/input/field_rules.h"
#include "core/input/expression_hooks.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/message_catalogue.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/parser_hooks.h"
#include "core/input/repeats.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/input/units.h"

// Recognises the command words of the stored command-file lines and drives the pass that reads
// their data. A constant table holds each command as compact text; lookup_command finds the first
// row that fits a line and decodes its notation into a CommandDescription. parse_keywords walks
// the stored lines through the keyword store's cursor, handles conversion, parameter and repeat
// lines itself, and hands the other commands with their description to parse_data_lines. A line
// that fits nothing is refused, with the nearest known word as a hint when one is close. The reset
// calls at the start of the pass must come before the first line is taken.
std::int32_t restart_run = 0;

namespace {

constexpr int P = 0;  // match: the word's own columns only

// An empty family means that the word stands alone; otherwise the two together form the command.
// The formats, settings and kinds stay as text until describe_row decodes them. A row with a
// non-zero obsolete_message carries no description and serves to refuse the line with that
// message.
struct TableRow {
  std::int32_t code;
  std::int32_t subtype;
  std::string_view family;
  std::string_view word;
  // Above 0 it is the last column, counted from 1, that must be blank after the word. For a
  // four-letter word in columns 2-5 and a value of 10, columns 6-10 are tested.
  std::int32_t match;
  std::string_view formats;
  std::string_view settings;
  std::string_view kinds;
  std::int32_t obsolete_message;
};

// The order of the rows matters, because the look-up stops at the first match. A row with match 0
// accepts any line that begins with its word, so it would also take the lines of a longer word
// listed after it.
constexpr TableRow kTable[] = {
#define QK_PLAIN(code, word, match, formats, settings, kinds) {code, 0, "", word, match, formats, settings, kinds, 0},
#define QK_PLAIN_MEMBER(code, subtype, word, match, formats, settings, kinds) \
  {code, subtype, "", word, match, formats, settings, kinds, 0},
#define QK_MEMBER(code, subtype, family, member, match, formats, settings, kinds) \
  {code, subtype, family, member, match, formats, settings, kinds, 0},
#define QK_OBSOLETE(message, word, match) {0, 0, "", word, match, "", "", "", message},
#include "core/input/keyword_table.def"
#undef QK_PLAIN
#undef QK_PLAIN_MEMBER
#undef QK_MEMBER
#undef QK_OBSOLETE
};

constexpr int kTableSize = static_cast<int>(std::size(kTable));

constexpr int kObsoleteSphFluid = 251;    // " *SPH_FLUID is obsolete, please use *SPH"

// The length test comes first because compare throws when the start lies beyond the end of the
// text.
bool starts_with(std::string_view text, std::size_t at, std::string_view word) {
  return text.size() >= at + word.size() && text.compare(at, word.size(), word) == 0;
}

// An empty range counts as blank, as does the part of a range beyond the end of the text.
bool blank_range(std::string_view text, std::size_t from, std::size_t to) {
  for (std::size_t c = from; c < to && c < text.size(); ++c) {
    if (text[c] != ' ') return false;
  }
  return true;
}

// The word (after the "*" of column 1) matches the row.
bool row_matches(const TableRow& row, std::string_view text) {
  std::size_t at = 1;
  if (!row.family.empty()) {
    if (!starts_with(text, at, row.family)) return false;
    // A family ending in "_" brings its own separator; otherwise one column is stepped over for
    // it. With a three-letter family the member word then starts at index 1 + 3 + 1 = 5.
    at += row.family.size() + (row.family.back() == '_' ? 0 : 1);
    if (at > text.size()) return false;
  }
  if (!starts_with(text, at, row.word)) return false;
  if (row.match > 0) return blank_range(text, at + row.word.size(), static_cast<std::size_t>(row.match));
  return true;
}

// Writes the format lines of the row into the description; false when the
// notation does not fit 11 lines of 30 characters.
bool decode_row_formats(std::string_view formats, CommandDescription& d) {
  int line = 0;
  std::size_t pos = 0;
  // The last part sets pos to one past the size, which ends the loop. An empty notation gets one
  // pass, writes no line and so returns false.
  while (pos <= formats.size()) {
    std::size_t slash = formats.find('/', pos);
    if (slash == std::string_view::npos) slash = formats.size();
    std::string_view part = trim_blanks(formats.substr(pos, slash - pos));
    pos = slash + 1;
    if (part.empty()) continue;
    const std::size_t close = part.find(')');
    if (part.front() != '(' || close == std::string_view::npos) return false;
    const std::string_view format = part.substr(0, close + 1);
    std::string_view rest = trim_blanks(part.substr(close + 1));
    int copies = 1;
    bool repeats = false;
    // After the format come tokens in any order: "x3" writes the format three times and "repeats"
    // marks it as the repeating line. Any other token makes the row invalid.
    while (!rest.empty()) {
      const std::size_t blank = rest.find(' ');
      const std::string_view token = rest.substr(0, blank);
      rest = blank == std::string_view::npos ? std::string_view{} : trim_blanks(rest.substr(blank));
      if (token == "repeats") {
        repeats = true;
      } else if (token.size() >= 2 && token[0] == 'x') {
        std::int32_t n = 0;
        if (!read_list_int(token.substr(1), n) || n < 1) return false;
        copies = n;
      } else {
        return false;
      }
    }
    if (format.size() > static_cast<std::size_t>(kFormatLineLength)) return false;
    for (int k = 0; k < copies; ++k) {
      if (line == kFormatLines) return false;
      std::copy(format.begin(), format.end(), d.formats.begin() + line * kFormatLineLength);
      ++line;
    }
    if (repeats) d.repeat_line = line;
  }
  return line > 0;
}

// Reads tokens separated by blanks; an empty text is valid and leaves the defaults. "S3" sets
// subtype_field to 3 and "T2" sets transform_field to 2, while an unknown token fails the row.
bool decode_row_settings(std::string_view settings, CommandDescription& d) {
  std::size_t pos = 0;
  while (pos < settings.size()) {
    const std::size_t blank = settings.find(' ', pos);
    const std::string_view token = settings.substr(pos, blank == std::string_view::npos ? std::string_view::npos
                                                                                          : blank - pos);
    pos = blank == std::string_view::npos ? settings.size() : blank + 1;
    if (token.empty()) continue;
    std::int32_t n = 0;
    if (token == "N80") {
      d.name_width = 1;
    } else if (token == "N160") {
      d.name_width = 2;
    } else if (token == "ID") {
      d.leading_id = 1;
    } else if (token == "F") {
      d.keeps_function_refs = 1;
    } else if (token == "R") {
      d.allowed_on_restart = 1;
    } else if (token[0] == 'S' && read_list_int(token.substr(1), n)) {
      d.subtype_field = n;
    } else if (token[0] == 'T' && read_list_int(token.substr(1), n)) {
      d.transform_field = n;
    } else {
      return false;
    }
  }
  return true;
}

// The result 0 means "no such kind" and makes decode_row_kinds fail.
std::int32_t kind_of_letter(char c) {
  switch (c) {
    case 'n': return ID_NODE;
    case 'e': return ID_ELEMENT;
    case 'p': return ID_PART;
    case 'm': return ID_MATERIAL;
    case 'o': return ID_OTHER;
    case 't': return ID_BY_ENTITY_TYPE;
    default: return 0;
  }
}

// "field:kind", "first-last:kind" and "ID:kind" tokens; the leading ID takes
// entry 1 and field f entry f + leading_id.
bool decode_row_kinds(std::string_view kinds, CommandDescription& d) {
  std::size_t pos = 0;
  while (pos < kinds.size()) {
    const std::size_t blank = kinds.find(' ', pos);
    const std::string_view token =
        kinds.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos);
    pos = blank == std::string_view::npos ? kinds.size() : blank + 1;
    if (token.empty()) continue;
    const std::size_t colon = token.find(':');
    // Exactly one letter must follow the colon.
    if (colon == std::string_view::npos || colon + 2 != token.size()) return false;
    const std::int32_t kind = kind_of_letter(token[colon + 1]);
    if (kind == 0) return false;
    const std::string_view range = token.substr(0, colon);
    if (range == "ID") {
      // This relies on leading_id, so the settings must have been decoded before the kinds.
      if (d.leading_id != 1) return false;
      d.id_kinds[1] = kind;
      continue;
    }
    const std::size_t dash = range.find('-');
    std::int32_t first = 0, last = 0;
    if (!read_list_int(range.substr(0, dash), first)) return false;
    last = first;
    if (dash != std::string_view::npos && !read_list_int(range.substr(dash + 1), last)) return false;
    // The leading ID shifts the entries by one, so the limit applies to the shifted number. With a
    // leading ID, "2-4:n" fills entries 3 to 5; without one, entries 2 to 4.
    if (first < 1 || last < first || last + d.leading_id > kMaxRecordFields) return false;
    for (std::int32_t f = first; f <= last; ++f) d.id_kinds[f + d.leading_id] = kind;
  }
  return true;
}

// Starts from a default description so that nothing of an earlier row remains. The && chain keeps
// the needed order, settings before kinds, and stops at the first failure, which leaves the
// description partly filled.
bool describe_row(const TableRow& row, CommandDescription& d) {
  d = CommandDescription{};
  d.code = row.code;
  d.subtype = row.subtype;
  return decode_row_formats(row.formats, d) && decode_row_settings(row.settings, d) &&
         decode_row_kinds(row.kinds, d);
}

// The refusal goes to standard output in every case, and to the report when echoing is on and its
// unit is open. Both are flushed before the program ends with status 1.
[[noreturn]] void refuse_on_restart(const InputLine& line) {
  constexpr std::string_view kRefusal = " Error: command not allowed during restart";
  const std::string command = " " + std::string(line_view(line));
  std::printf("%s\n%s\n", command.c_str(), std::string(kRefusal).c_str());
  std::fflush(stdout);
  if (echo_enabled == 1 && unit_is_open(kReportUnit)) {
    write_line(kReportUnit, kRefusal);
    flush_unit(kReportUnit);
  }
  exit_program(1);
}

// Edit distance of two words (insertions, deletions, substitutions and
// exchanges of two neighbouring letters count 1 each).
int edit_distance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  // Three rows of the distance table are enough: row is being filled, last belongs to the prefix
  // one letter shorter, and before to the one two letters shorter, which an exchange needs.
  std::vector<int> before(m + 1), last(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) last[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      // An exchange covers two letters of both words at once, so it adds 1 to the distance two
      // rows and two columns back. "NDOE" against "NODE" gives 1 instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // The swaps rotate the rows without copying. The finished row is then in last, which is why
    // the result is read from there, also when the first word is empty.
    before.swap(last);
    last.swap(row);
  }
  return last[m];
}

// The known command word nearest to the word of a command line that names
// none, when it is close (about one typing slip in four letters); empty
// otherwise.
std::string nearest_command(std::string_view text) {
  std::string_view word = text.substr(1, std::min<std::size_t>(text.size() - 1, 79));
  word = word.substr(0, word.find_first_of(" ,"));
  if (word.empty()) return {};
  // Words of up to 7 letters may differ by 1, those of 8 to 11 by 2 and longer ones by 3.
  const int allowed = std::min(3, std::max(1, static_cast<int>(word.size()) / 4));
  std::string best;
  // Starting one above the limit rejects every candidate that is too far away. As the comparison
  // is strict, the first of several equally near words wins.
  int best_distance = allowed + 1;
  const auto consider = [&](const std::string& candidate) {
    const int d = edit_distance(word, candidate);
    if (d < best_distance) {
      best_distance = d;
      best = candidate;
    }
  };
  for (const TableRow& row : kTable) {
    // An obsolete word is not suggested, since using it would be refused as well.
    if (row.obsolete_message != 0) continue;
    if (row.family.empty()) {
      consider(std::string(row.word));
    } else {
      std::string full(row.family);
      if (!row.word.empty() && row.family.back() != '_') full += '_';
      consider(full + std::string(row.word));
    }
  }
  // parse_keywords treats these words itself, so they are offered in addition to the table's rows.
  for (const char* other : {"END", "KEYWORD", "INCLUDE", "PARAMETER", "PARAMETER_GLOBAL", "PARAMETER_DEFAULT"})
    consider(other);
  return best.empty() ? best : "*" + best;
}

// The command word of a line starting with "*": up to the first blank or comma.
std::string_view command_word(std::string_view text) {
  const std::string_view word = trim_right(text.substr(1, 79));
  // Without a blank or comma both searches give npos, and substr then keeps the whole word.
  return word.substr(0, std::min(word.find(' '), word.find(',')));
}

// In parse_keywords each call comes after set_rejected_line_word has been given the word of the
// line, or an empty one for a line that is no command.
[[noreturn]] void reject_line(const StoredLinePosition& position, int message) {
  input_error(kRejectedLineCommand, 1, position.file_number, position.line_number, message, 1);
  end_run_after_input_error();  // not reached: severity 1 ends the run
}

}  // namespace

// Gives the subtypes of some codes message numbers of their own: code 54 with subtype 2 becomes
// 3002, and code 38 with subtype 0 becomes 4001. For the remaining codes all subtypes share the
// plain code.
std::int32_t message_command_id(std::int32_t code, std::int32_t subtype) {
  switch (code) {
    case 9: return 1000 + subtype;
    case 92: return 2000 + subtype;
    case 54: return 3000 + subtype;
    case 38: return 4001 + subtype;
    // The bare form (subtype 0) keeps the plain code, under which its
    // messages find the command's name and data lines.
    case 111: return subtype == 0 ? code : 5000 + subtype;
    case 78: return 6000 + subtype;
    case 133: return 7000 + subtype;
    case 83: return 8000 + subtype;
    case 61: return 9000 + subtype;
    default: return code;
  }
}

// message is non-zero only for an obsolete command. description is written only when a command is
// found; otherwise it keeps what the caller had in it.
LookupResult lookup_command(const InputLine& line, CommandDescription& description, int& message) {
  const std::string_view text = line_view(line);
  message = 0;
  for (const TableRow& row : kTable) {
    if (!row_matches(row, text)) continue;
    if (row.obsolete_message != 0) {
      message = row.obsolete_message;
      return LookupResult::obsolete;
    }
    describe_row(row, description);
    return LookupResult::found;
  }
  return LookupResult::not_found;
}

int keyword_table_size() { return kTableSize; }

// k counts from 0 and must be below keyword_table_size(); it is not checked here.
KeywordTableRow keyword_table_row(int k) {
  const TableRow& row = kTable[k];
  return {row.code, row.subtype, row.family, row.word, row.match, row.obsolete_message};
}

CommandDescription keyword_table_description(int k) {
  CommandDescription d;
  // A code of -1 tells the caller that the row's notation could not be decoded.
  if (!describe_row(kTable[k], d)) d.code = -1;
  return d;
}

// Takes one line or command per turn of the loop; each branch must leave the next untreated line
// in state.line and its origin in state.position.
void parse_keywords() {
  forget_range_errors();
  forget_lines_before_data();
  transform_events_reset();
  bracket_expansion_enabled = 1;
  keyword_store.cursor = 0;
  convert_blocks_reset();
  set_parameter_count(1);

  ParseState state;
  state.progress = 2;
  state.position = next_stored_line(state.line);
  // Set-up-only mode lists the errors of every command: after an error of a
  // command line, its data lines are passed over up to the next command.
  const PassInputErrors pass;
  // The try block lies inside the loop, so after a passed error the handler finds the next command
  // and the loop goes on with it.
  for (;;) try {
    const std::string_view text = line_view(state.line);
    // Comes before the test for "*", so a line taken here is not refused as stray text.
    if (handle_convert_line(state.line, state.position.file_number, state.position.line_number)) {
      state.position = next_stored_line(state.line);
      continue;
    }
    // Between commands, comment and blank lines are passed over; any other text belongs to no
    // command and is refused.
    if (text[0] != '*') {
      if (text[0] == '$' || text[0] == '#' || trim_blanks(text).empty()) {
        state.position = next_stored_line(state.line);
        continue;
      }
      set_rejected_line_word("");
      reject_line(state.position, kMessageWithoutText);
    }

    const int parameter_kind = parameter_command_kind(text);
    if (parameter_kind >= 0) {
      set_message_context(kSuppressedCommand, 1, state.position.file_number, state.position.line_number);
      read_parameter_block(state.line, current_convert_system(), parameter_kind);
      // The block reader has advanced the list itself and left the line that ended the block in
      // state.line. Only the position is renewed from the cursor; fetching another line here would
      // lose that command.
      const StoredLineInfo info = stored_line_info(kLineListSlot, keyword_store.cursor);
      state.position = {info.file_number, info.line_number, info.extra_records};
      continue;
    }

    CommandDescription description;
    int message = 0;
    const LookupResult found = lookup_command(state.line, description, message);
    set_rejected_line_word(command_word(text));
    if (found == LookupResult::obsolete) reject_line(state.position, message);
    if (found == LookupResult::not_found) {
      // Any line beginning with "*KEYWORD" is passed over, but "*INCLUDE" needs a blank in column
      // 9, so a longer word starting that way is not taken for it.
      if (starts_with(text, 1, "KEYWORD") || (starts_with(text, 1, "INCLUDE") && text[8] == ' ')) {
        state.position = next_stored_line(state.line);
        continue;
      }
      // This break is the loop's normal way out, and the lines after "*END" are not treated. The
      // blank required in column 5 keeps longer words from ending the pass.
      if (starts_with(text, 1, "END") && text[4] == ' ') break;
      if (starts_with(text, 1, "REPEAT_CYCLE")) {
        apply_repeat_marker(state.line);
        state.position = next_stored_line(state.line);
        continue;
      }
      if (trim_right(text.substr(1, 79)) == "SPH_FLUID") reject_line(state.position, kObsoleteSphFluid);
      const std::string nearest = nearest_command(text);
      if (!nearest.empty()) {
        input_error_text_value(kRejectedLineCommand, 1, state.position.file_number, state.position.line_number,
                               kMessageUnknownCommand, 1, nearest);
      }
      reject_line(state.position, kMessageWithoutText);
    }

    if (description.code == kCodeTransform) {
      // The event is opened before the data lines are read, so the record is numbered one above
      // the present count.
      transform_event_begin(keyword_record_counts[kCodeTransform] + 1, state.position.file_number,
                            state.position.line_number);
    } else if (description.code == kCodeTransformEnd) {
      transform_event_end(state.position.file_number, state.position.line_number);
    }
    if (restart_run == 1 && description.allowed_on_restart != 1) refuse_on_restart(state.line);

    state.unit_system = current_convert_system();
    // Kept in the state because build_transform_record needs the same number once the data lines
    // have been read.
    state.transform_block = transform_block_number();
    set_typed_command(description.code, command_word(text));
    parse_data_lines(description, state);
    set_typed_command(0, "");
    if (description.code == kCodeTransform) build_transform_record(state.transform_block);
  } catch (const InputErrorPassed&) {
    // An exception skips the normal reset after parse_data_lines, so the typed command is cleared
    // here too.
    set_typed_command(0, "");
    for (;;) {
      state.position = next_stored_line(state.line);
      const char c = state.line[0];
      if (c != '*' && c != '~') continue;
      std::int32_t level = 0, cycle = 0;
      // Repeat markers among the skipped lines are still applied, so that the cycle state is right
      // for the next command. The first "*" or "~" line that is no marker ends the search and goes
      // back to the main loop.
      if (!read_repeat_marker(state.line, level, cycle)) break;
      apply_repeat_marker(state.line);
    }
  }

  // A seed of exactly 0 asks for a different random sequence in every run.
  const double seed = parameter_value("seed");
  // Done after the loop, when the parameter blocks of the whole pass have been read and may have
  // set the seed.
  if (seed == 0.0) define_input_parameter("seed", seconds_since_midnight());
}
