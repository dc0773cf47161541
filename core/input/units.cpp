// Unit systems, conversion factors, name rewriting and conversion blocks.
#include "core/input/units.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/input/messages.h"

namespace {

struct SystemRow {
  std::int32_t code;
  std::string_view name;
  std::string_view units[4];
  double base[4];  // M, L, T, THETA
};

constexpr SystemRow kSystems[] = {
#define QU_SYSTEM(code, name, mu, lu, tu, thu, m, l, t, th) {code, #name, {mu, lu, tu, thu}, {m, l, t, th}},
#define QU_QUANTITY(...)
#define QU_DATA_NAME(...)
#define QU_CARD_NAME(...)
#include "core/input/unit_systems.def"
#undef QU_SYSTEM
#undef QU_QUANTITY
#undef QU_DATA_NAME
#undef QU_CARD_NAME
};
static_assert(std::size(kSystems) == kUnitSystemCount);

struct QuantityRow {
  std::int32_t code;
  std::string_view name;
  int exponent[4];  // of M, 2 x of L, of T, of THETA
};

constexpr QuantityRow kQuantities[] = {
#define QU_SYSTEM(...)
#define QU_QUANTITY(code, name, m, l2, t, th) {code, name, {m, l2, t, th}},
#define QU_DATA_NAME(...)
#define QU_CARD_NAME(...)
#include "core/input/unit_systems.def"
#undef QU_SYSTEM
#undef QU_QUANTITY
#undef QU_DATA_NAME
#undef QU_CARD_NAME
};

struct NameCode {
  std::string_view name;
  std::int32_t code;
};

constexpr NameCode kDataNames[] = {
#define QU_SYSTEM(...)
#define QU_QUANTITY(...)
#define QU_DATA_NAME(name, code) {name, code},
#define QU_CARD_NAME(...)
#include "core/input/unit_systems.def"
#undef QU_SYSTEM
#undef QU_QUANTITY
#undef QU_DATA_NAME
#undef QU_CARD_NAME
};

constexpr NameCode kCardNames[] = {
#define QU_SYSTEM(...)
#define QU_QUANTITY(...)
#define QU_DATA_NAME(...)
#define QU_CARD_NAME(name, code) {name, code},
#include "core/input/unit_systems.def"
#undef QU_SYSTEM
#undef QU_QUANTITY
#undef QU_DATA_NAME
#undef QU_CARD_NAME
};

// base^|e| multiplied into the numerator (e > 0) or the denominator (e < 0).
void apply_power(double base, int e, double& numerator, double& denominator) {
  for (int k = 0; k < std::abs(e); ++k) (e > 0 ? numerator : denominator) *= base;
}

// Units of a system per SI unit of a quantity, written as one quotient of
// products (M / (L T^2) for a stress) so the factors come out as the
// formulas read.
double quantity_factor(const SystemRow& system, const QuantityRow& q) {
  double numerator = 1.0;
  double denominator = 1.0;
  apply_power(system.base[0], q.exponent[0], numerator, denominator);
  const int l2 = q.exponent[1];
  if (l2 % 2 == 0) {
    apply_power(system.base[1], l2 / 2, numerator, denominator);
  } else {
    // Half powers of the length (stress times square root of length).
    apply_power(std::sqrt(system.base[1]), l2, numerator, denominator);
  }
  apply_power(system.base[2], q.exponent[2], numerator, denominator);
  apply_power(system.base[3], q.exponent[3], numerator, denominator);
  return numerator / denominator;
}

UnitSystemTable build_unit_system_table() {
  UnitSystemTable table{};
  for (const SystemRow& system : kSystems) {
    UnitSystemRow& row = table.systems[system.code];
    for (int u = 0; u < 4; ++u) {
      std::fill(std::begin(row.unit_names[u]), std::end(row.unit_names[u]), ' ');
      std::copy_n(system.units[u].begin(), std::min<std::size_t>(system.units[u].size(), kUnitNameLength),
                  row.unit_names[u]);
    }
    for (const QuantityRow& q : kQuantities) row.factors[q.code] = quantity_factor(system, q);
  }
  std::copy(std::begin(table.systems[1].factors), std::end(table.systems[1].factors),
            table.model_unit_factors);
  return table;
}

bool is_word_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '%';
}

// True when `name` stands in `text` at index i as a whole word: it fits in
// the line, the character before it (if any) and the one after it (if any,
// for names that do not end in their own blank) are no word characters.
bool whole_word_at(std::string_view text, std::size_t i, std::string_view name) {
  if (i + name.size() > text.size()) return false;
  if (text.compare(i, name.size(), name) != 0) return false;
  if (i > 0 && is_word_character(text[i - 1])) return false;
  const std::size_t after = i + name.size();
  if (name.back() != ' ' && after < text.size() && is_word_character(text[after])) return false;
  return true;
}

bool columns_free(const std::uint8_t* protected_columns, std::size_t i, std::size_t n) {
  if (protected_columns == nullptr) return true;
  for (std::size_t k = i; k < i + n; ++k) {
    if (protected_columns[k] != 0) return false;
  }
  return true;
}

// One blank, the code's digits, then blanks to the name's width.
void write_code(InputLine& line, std::size_t i, std::size_t width, std::int32_t code) {
  const std::string digits = " " + std::to_string(code);
  for (std::size_t k = 0; k < width; ++k) line[i + k] = k < digits.size() ? digits[k] : ' ';
}

// Plain field of a card line: none of "(", "[", "%", and "*", "/", "+", "-"
// only in column 1 or, for the signs, right after an exponent letter.
bool plain_card_field(std::string_view line, std::size_t begin, std::size_t end) {
  for (std::size_t k = begin; k < end; ++k) {
    const char c = line[k];
    if (c == '(' || c == '[' || c == '%') return false;
    if (k == 0) continue;
    if (c == '*' || c == '/') return false;
    if ((c == '+' || c == '-') && line[k - 1] != 'e' && line[k - 1] != 'E') return false;
  }
  return true;
}

}  // namespace

UnitSystemTable unit_system_table = build_unit_system_table();
std::int32_t model_unit_system = 0;
ConvertBlockStack convert_blocks;

void fill_unit_system_table() {
  unit_system_table = build_unit_system_table();
  const int system = (model_unit_system >= 1 && model_unit_system <= kUnitSystemCount) ? model_unit_system : 1;
  std::copy(std::begin(unit_system_table.systems[system].factors),
            std::end(unit_system_table.systems[system].factors), unit_system_table.model_unit_factors);
}

bool quantity_has_factor(std::int32_t quantity) {
  return quantity >= 1 && quantity <= kQuantitySlots && unit_system_table.systems[1].factors[quantity] != 0.0;
}

double unit_convert(double value, std::int32_t quantity, std::int32_t from_system) {
  std::int32_t model = model_unit_system;
  if (model < 2 || model > kUnitSystemCount) model = 1;
  if (quantity == 0 || from_system == 0 || from_system == model) return value;
  if (quantity < 0 || quantity > kQuantitySlots) return value;
  if (from_system < 0 || from_system > kUnitSystemCount) return value;
  const double to_factor = unit_system_table.systems[model].factors[quantity];
  const double from_factor = unit_system_table.systems[from_system].factors[quantity];
  if (to_factor == 0.0 || from_factor == 0.0) return value;
  const double c = to_factor / from_factor;
  if (quantity == 8) {
    if (c > 1.0) return value * c - 459.67;
    if (c < 1.0) return value * c + 255.37;
  }
  return value * c;
}

std::string quantity_name(std::int32_t quantity) {
  std::string name = "unknown";
  for (const QuantityRow& q : kQuantities) {
    if (q.code == quantity) name = std::string(q.name);
  }
  name.resize(20, ' ');
  return name;
}

std::string_view unit_system_name(std::int32_t system) {
  for (const SystemRow& row : kSystems) {
    if (row.code == system) return row.name;
  }
  return {};
}

void unit_names_to_numbers(InputLine& line, const std::uint8_t* protected_columns) {
  for (std::size_t i = 0; i < 80; ++i) {
    for (const NameCode& entry : kDataNames) {
      // The line changes as names are replaced; later names see the result.
      const std::string_view text = line_view(line);
      if (whole_word_at(text, i, entry.name) && columns_free(protected_columns, i, entry.name.size())) {
        write_code(line, i, entry.name.size(), entry.code);
      }
    }
  }
}

void card_unit_names_to_numbers(InputLine& line) {
  InputLine copy = line;
  const std::string_view view = line_view(copy);
  std::size_t begin = 0;
  for (std::size_t k = 0; k <= copy.size(); ++k) {
    if (k == copy.size() || copy[k] == ',') {
      if (plain_card_field(view, begin, k)) {
        for (std::size_t j = begin; j < k; ++j) {
          copy[j] = static_cast<char>(std::toupper(static_cast<unsigned char>(copy[j])));
        }
      }
      begin = k + 1;
    }
  }
  for (std::size_t i = 0; i < 80; ++i) {
    const char c = copy[i];
    if (c == '#' || c == '"' || c == '*') break;
    for (const NameCode& entry : kCardNames) {
      if (whole_word_at(view, i, entry.name)) write_code(line, i, entry.name.size(), entry.code);
    }
  }
}

std::int32_t unit_system_code(const InputLine& line) {
  // Only the name's own characters count: "SI   old data" names SI.
  const std::string_view rest = line_view(line).substr(14);
  std::int32_t code = 0;
  for (const SystemRow& row : kSystems) {
    if (rest.substr(0, row.name.size()) == row.name) code = row.code;
  }
  return code;
}

void convert_blocks_reset() { convert_blocks = ConvertBlockStack{}; }

bool handle_convert_line(const InputLine& line, std::int32_t file_number, std::int32_t line_number) {
  const std::string_view text = line_view(line);
  // Lines the keyword registry cannot place are reported as command 30000,
  // which names the file and line of the line itself.
  constexpr int kRejectedLine = 30000;
  constexpr int kInvalidUnitSystem = 22;
  constexpr int kInvalidInputFormat = 119;
  if (text.substr(0, 13) == "~CONVERT_FROM") {
    // No name opens a block without conversion (a material-object card whose
    // library names no system); a name that is none of the systems is a typing
    // error that would leave the block's values unconverted.
    const std::int32_t code = unit_system_code(line);
    if (code == 0 && !trim_blanks(text.substr(14)).empty()) {
      input_error(kRejectedLine, 1, file_number, line_number, kInvalidUnitSystem, 1);
    }
    if (convert_blocks.depth >= kConvertBlockDepth) {
      input_error(kRejectedLine, 1, file_number, line_number, kInvalidInputFormat, 1);
      return true;
    }
    convert_blocks.depth += 1;
    convert_blocks.code[convert_blocks.depth] = code;
    return true;
  }
  if (text.substr(0, 12) == "~END_CONVERT") {
    if (convert_blocks.depth <= 0) {
      input_error(kRejectedLine, 1, file_number, line_number, kInvalidInputFormat, 1);
      return true;
    }
    convert_blocks.code[convert_blocks.depth] = 0;
    convert_blocks.depth -= 1;
    return true;
  }
  return false;
}

std::int32_t current_convert_system() {
  return convert_blocks.depth > 0 ? convert_blocks.code[convert_blocks.depth] : 0;
}
