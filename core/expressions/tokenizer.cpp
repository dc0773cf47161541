/*
 * Scans a column range of one line from left to right and turns each lexical unit into a numeric
 * code with a value, an ID and its starting column. One static name table drives the recognition
 * of functions and model variables and also answers the later questions about a code's form and
 * name. A short-lived scanner object holds references to the caller's token list, line and level,
 * so results appear there directly. All tokens pass through one append step, which also drives the
 * small state machine that decides whether a number is an entity ID to be shifted. Shifted IDs go
 * into a private copy of the line, which replaces the caller's text only after the scan, so
 * columns stay valid meanwhile. Faults do not return to the caller but end in an error call.
 */
#include "core/expressions/tokenizer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/database/fixed_format.h"
#include "core/expressions/expression_errors.h"
#include "core/expressions/parameter_table.h"
#include "core/input/keyword_store.h"

namespace {

using F = IntrinsicForm;

// What a name sets besides its token.
enum NameFlag : std::uint8_t {
  kNoFlag = 0,
  // The kRequest flags switch on global entries of expression_request_flags, whereas the kNeed
  // flags mark the caller's needs array for this one expression.
  kRequestWork,
  kRequestAcceleration,
  kRequestImpulse,
  kRequestSetDamage,
  kNeedPlasticStrain,
  kNeedStrainRate,
  kNeedTemperature,
};

// ID offset that the text rewriting adds to the first argument.
enum OffsetKind : std::uint8_t { kNoOffset = 0, kNodeOffset = 1, kPartOffset = 3, kOtherOffset = 5 };

// One row per spelling. Aliases are separate rows with the same code, for example "log" and "ln"
// with 218, and they must agree in form because the form is looked up by code alone.
struct ExpressionName {
  std::string_view name;
  std::int32_t code;
  std::int8_t level;  // -1: leaves the level unchanged
  OffsetKind offset;
  IntrinsicForm form;
  NameFlag flag;
};

// Negative levels are markers that read_name intercepts; they are not context levels.
constexpr std::int8_t kKeep = -1;
// "crv" and "fcn" raise the level to 2 unless the caller exempts them.
constexpr std::int8_t kCurveLevel = -2;

// Matching is exact and case-sensitive, so "t" and "T" are different variables. Row order matters
// for shared codes, since expression_code_name returns the first match: 235 is reported as "crv",
// not "fcn". A name starting with a capital G, P or N would not be found from this table, because
// run() takes those letters as entity prefixes first.
constexpr ExpressionName kNames[] = {
    // Intrinsic functions and model quantities.
    {"sin", 200, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"cos", 201, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"exp", 202, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"xn", 203, 2, kNoOffset, F::in_place, kNoFlag},
    {"yn", 204, 2, kNoOffset, F::in_place, kNoFlag},
    {"zn", 205, 2, kNoOffset, F::in_place, kNoFlag},
    {"vxn", 206, 2, kNodeOffset, F::in_place, kNoFlag},
    {"vyn", 207, 2, kNodeOffset, F::in_place, kNoFlag},
    {"vzn", 208, 2, kNodeOffset, F::in_place, kNoFlag},
    {"vn", 209, 2, kNoOffset, F::in_place, kNoFlag},
    {"fxc", 210, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fyc", 211, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fzc", 212, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fc", 213, 2, kNoOffset, F::in_place, kNoFlag},
    {"min", 214, kKeep, kNoOffset, F::list, kNoFlag},
    {"max", 215, kKeep, kNoOffset, F::list, kNoFlag},
    {"sign", 216, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"H", 217, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"log", 218, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"ln", 218, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"abs", 219, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"erf", 220, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"wip", 221, 2, kNoOffset, F::in_place, kRequestWork},
    {"wkp", 222, 2, kNoOffset, F::in_place, kRequestWork},
    {"vxp", 223, 2, kPartOffset, F::in_place, kNoFlag},
    {"vyp", 224, 2, kPartOffset, F::in_place, kNoFlag},
    {"vzp", 225, 2, kPartOffset, F::in_place, kNoFlag},
    {"volfs", 226, 2, kNoOffset, F::in_place, kNoFlag},
    {"vol_fs", 226, 2, kNoOffset, F::in_place, kNoFlag},
    {"sqrt", 227, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"smooth_d", 228, 1, kNoOffset, F::list, kNoFlag},
    {"smooth_v", 229, 1, kNoOffset, F::list, kNoFlag},
    {"smooth_a", 230, 1, kNoOffset, F::list, kNoFlag},
    {"fxr", 231, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fyr", 232, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fzr", 233, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fr", 234, 2, kNoOffset, F::in_place, kNoFlag},
    {"crv", 235, kCurveLevel, kOtherOffset, F::list, kNoFlag},
    {"fcn", 235, kCurveLevel, kOtherOffset, F::list, kNoFlag},
    {"tanh", 236, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"airy_vp", 237, 3, kNoOffset, F::list, kNoFlag},
    {"airy", 238, 1, kNoOffset, F::list, kNoFlag},
    {"airy_vn", 239, 3, kNoOffset, F::list, kNoFlag},
    {"mine_dry", 240, 3, kNoOffset, F::list, kRequestImpulse},
    {"dist_surf", 242, 3, kNoOffset, F::list, kNoFlag},
    {"fld", 243, 1, kNoOffset, F::list, kNoFlag},
    {"dxp", 244, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"dyp", 245, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"dzp", 246, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"rnd", 247, 2, kNoOffset, F::name_value, kNoFlag},
    {"we", 248, 1, kNoOffset, F::name_value, kRequestWork},
    {"wk", 249, 1, kNoOffset, F::name_value, kRequestWork},
    {"wi", 250, 1, kNoOffset, F::name_value, kRequestWork},
    {"amax", 251, 3, kNoOffset, F::name_value, kRequestAcceleration},
    {"tan", 252, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"sig_eff", 253, 3, kNoOffset, F::in_place, kNoFlag},
    {"vol_geo", 254, 2, kNoOffset, F::list, kNoFlag},
    {"vol_geo0", 255, 2, kNoOffset, F::list, kNoFlag},
    {"T_sensor", 256, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"sinr", 257, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"cosr", 258, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"tanr", 259, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"floor", 260, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"round", 261, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"dfcn", 262, 2, kOtherOffset, F::list, kNoFlag},
    {"dvol_geo", 263, 2, kNoOffset, F::in_place, kNoFlag},
    {"map", 264, kKeep, kNoOffset, F::list, kNoFlag},
    {"table", 265, 2, kNoOffset, F::list, kNoFlag},
    {"normalize", 266, kKeep, kNoOffset, F::gather, kNoFlag},
    {"dot", 267, kKeep, kNoOffset, F::gather, kNoFlag},
    {"cross", 268, kKeep, kNoOffset, F::gather, kNoFlag},
    {"matmul", 269, kKeep, kNoOffset, F::array, kNoFlag},
    {"transp", 270, kKeep, kNoOffset, F::array, kNoFlag},
    {"rotmat", 271, kKeep, kNoOffset, F::array, kNoFlag},
    {"inv", 272, kKeep, kNoOffset, F::array, kNoFlag},
    {"asin", 273, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"acos", 274, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"atan", 275, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"asinr", 276, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"acosr", 277, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"atanr", 278, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"log10", 279, kKeep, kNoOffset, F::in_place, kNoFlag},
    {"d", 280, 1, kNoOffset, F::list, kNoFlag},
    {"mod", 303, kKeep, kNoOffset, F::list, kNoFlag},
    {"axs", 401, 2, kOtherOffset, F::in_place, kNoFlag},
    {"ays", 402, 2, kOtherOffset, F::in_place, kNoFlag},
    {"azs", 403, 2, kOtherOffset, F::in_place, kNoFlag},
    {"vxs", 404, 2, kOtherOffset, F::in_place, kNoFlag},
    {"vys", 405, 2, kOtherOffset, F::in_place, kNoFlag},
    {"vzs", 406, 2, kOtherOffset, F::in_place, kNoFlag},
    {"dxs", 407, 2, kOtherOffset, F::in_place, kNoFlag},
    {"dys", 408, 2, kOtherOffset, F::in_place, kNoFlag},
    {"dzs", 409, 2, kOtherOffset, F::in_place, kNoFlag},
    {"xs", 410, 2, kOtherOffset, F::in_place, kNoFlag},
    {"ys", 411, 2, kOtherOffset, F::in_place, kNoFlag},
    {"zs", 412, 2, kOtherOffset, F::in_place, kNoFlag},
    {"xs_old", 413, 2, kOtherOffset, F::in_place, kNoFlag},
    {"ys_old", 414, 2, kOtherOffset, F::in_place, kNoFlag},
    {"zs_old", 415, 2, kOtherOffset, F::in_place, kNoFlag},
    {"epsps", 419, 2, kNoOffset, F::in_place, kNoFlag},
    {"depsps", 420, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fxj", 421, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fyj", 422, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fzj", 423, 2, kOtherOffset, F::in_place, kNoFlag},
    {"txj", 424, 2, kOtherOffset, F::in_place, kNoFlag},
    {"tyj", 425, 2, kOtherOffset, F::in_place, kNoFlag},
    {"tzj", 426, 2, kOtherOffset, F::in_place, kNoFlag},
    {"rxj", 427, 2, kOtherOffset, F::in_place, kNoFlag},
    {"ryj", 428, 2, kOtherOffset, F::in_place, kNoFlag},
    {"rzj", 429, 2, kOtherOffset, F::in_place, kNoFlag},
    {"rxp", 430, 2, kPartOffset, F::in_place, kNoFlag},
    {"ryp", 431, 2, kPartOffset, F::in_place, kNoFlag},
    {"rzp", 432, 2, kPartOffset, F::in_place, kNoFlag},
    {"mpp", 433, 2, kPartOffset, F::in_place, kNoFlag},
    {"mpa", 434, 2, kPartOffset, F::in_place, kNoFlag},
    {"dmg_es", 435, 2, kOtherOffset, F::in_place, kRequestSetDamage},
    {"sigxxs", 436, 2, kOtherOffset, F::in_place, kNoFlag},
    {"sigyys", 437, 2, kOtherOffset, F::in_place, kNoFlag},
    {"sigzzs", 438, 2, kOtherOffset, F::in_place, kNoFlag},
    {"specimen", 439, 2, kNoOffset, F::list, kNoFlag},
    {"txr", 440, 2, kOtherOffset, F::in_place, kNoFlag},
    {"tyr", 441, 2, kOtherOffset, F::in_place, kNoFlag},
    {"tzr", 442, 2, kOtherOffset, F::in_place, kNoFlag},
    {"sxj", 443, 2, kOtherOffset, F::in_place, kNoFlag},
    {"syj", 444, 2, kOtherOffset, F::in_place, kNoFlag},
    {"szj", 445, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fxsec", 446, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fysec", 447, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fzsec", 448, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fsec", 449, 2, kOtherOffset, F::in_place, kNoFlag},
    {"txsec", 450, 2, kOtherOffset, F::in_place, kNoFlag},
    {"tysec", 451, 2, kOtherOffset, F::in_place, kNoFlag},
    {"tzsec", 452, 2, kOtherOffset, F::in_place, kNoFlag},
    {"tsec", 453, 2, kOtherOffset, F::in_place, kNoFlag},
    {"fuser", 454, 2, kOtherOffset, F::gather, kNoFlag},
    {"ps", 455, 2, kOtherOffset, F::in_place, kNoFlag},
    {"hist", 456, 3, kNoOffset, F::gather, kNoFlag},
    {"sig1s", 461, 2, kOtherOffset, F::in_place, kNoFlag},
    {"dmgs", 462, 2, kOtherOffset, F::in_place, kNoFlag},
    {"slabx", 481, 2, kNoOffset, F::list, kNoFlag},
    {"slaby", 482, 2, kNoOffset, F::list, kNoFlag},
    {"slabz", 483, 2, kNoOffset, F::list, kNoFlag},
    {"xmaxp", 484, 2, kNoOffset, F::list, kNoFlag},
    {"thicks", 485, 2, kOtherOffset, F::in_place, kNoFlag},
    {"epsp_part", 486, 2, kNoOffset, F::list, kNoFlag},
    // Model variables (no argument list).
    {"p", 3151, 1, kNoOffset, F::none, kNoFlag},
    {"pres", 3151, 3, kNoOffset, F::none, kNoFlag},
    {"x", 3152, 3, kNoOffset, F::none, kNoFlag},
    {"y", 3153, 3, kNoOffset, F::none, kNoFlag},
    {"z", 3154, 3, kNoOffset, F::none, kNoFlag},
    {"vx", 3155, 3, kNoOffset, F::none, kNoFlag},
    {"vy", 3156, 3, kNoOffset, F::none, kNoFlag},
    {"vz", 3157, 3, kNoOffset, F::none, kNoFlag},
    {"vnorm", 3158, 3, kNoOffset, F::none, kNoFlag},
    {"xnorm", 3159, 3, kNoOffset, F::none, kNoFlag},
    {"ynorm", 3160, 3, kNoOffset, F::none, kNoFlag},
    {"znorm", 3161, 3, kNoOffset, F::none, kNoFlag},
    {"epsp", 3162, kKeep, kNoOffset, F::none, kNeedPlasticStrain},
    {"sigy0", 3163, 3, kNoOffset, F::none, kNoFlag},
    {"dt", 3164, 2, kNoOffset, F::none, kNoFlag},
    {"t", 3165, 1, kNoOffset, F::none, kNoFlag},
    {"term", 3166, kKeep, kNoOffset, F::none, kNoFlag},
    {"dist", 3167, 3, kNoOffset, F::none, kNoFlag},
    {"T", 3168, kKeep, kNoOffset, F::none, kNeedTemperature},
    {"vtang", 3169, 3, kNoOffset, F::none, kNoFlag},
    {"rate", 3170, kKeep, kNoOffset, F::none, kNeedStrainRate},
    {"dmg", 3171, 3, kNoOffset, F::none, kNoFlag},
    {"egeo", 3172, 3, kNoOffset, F::none, kNoFlag},
    {"dnorm", 3173, 3, kNoOffset, F::none, kNoFlag},
    {"R", 3174, 3, kNoOffset, F::none, kNoFlag},
    {"theta", 3175, 3, kNoOffset, F::none, kNoFlag},
    {"X", 3176, 3, kNoOffset, F::none, kNoFlag},
    {"Y", 3177, 3, kNoOffset, F::none, kNoFlag},
    {"Z", 3178, 3, kNoOffset, F::none, kNoFlag},
    {"vabs", 3179, 3, kNoOffset, F::none, kNoFlag},
    {"thetax", 3179, 2, kNoOffset, F::none, kNoFlag},
    {"thetay", 3180, 2, kNoOffset, F::none, kNoFlag},
    {"thetaz", 3181, 2, kNoOffset, F::none, kNoFlag},
    {"spinx", 3182, 3, kNoOffset, F::none, kNoFlag},
    {"spiny", 3183, 3, kNoOffset, F::none, kNoFlag},
    {"spinz", 3184, 3, kNoOffset, F::none, kNoFlag},
    {"fnorm", 3185, 2, kNoOffset, F::none, kNoFlag},
    {"ftang", 3186, 2, kNoOffset, F::none, kNoFlag},
    {"dispx", 3187, 2, kNoOffset, F::none, kNoFlag},
    {"dispy", 3188, 2, kNoOffset, F::none, kNoFlag},
    {"dispz", 3189, 2, kNoOffset, F::none, kNoFlag},
    {"eint", 3190, 3, kNoOffset, F::none, kNoFlag},
    {"sigxx", 3191, 3, kNoOffset, F::none, kNoFlag},
    {"sigyy", 3192, 3, kNoOffset, F::none, kNoFlag},
    {"sigzz", 3193, 3, kNoOffset, F::none, kNoFlag},
    {"sigxy", 3194, 3, kNoOffset, F::none, kNoFlag},
    {"sigyx", 3194, 3, kNoOffset, F::none, kNoFlag},
    {"sigyz", 3195, 3, kNoOffset, F::none, kNoFlag},
    {"sigzy", 3195, 3, kNoOffset, F::none, kNoFlag},
    {"sigzx", 3196, 3, kNoOffset, F::none, kNoFlag},
    {"sigxz", 3196, 3, kNoOffset, F::none, kNoFlag},
    {"Wkin", 3197, 2, kNoOffset, F::none, kNoFlag},
    {"Wms", 3198, 2, kNoOffset, F::none, kNoFlag},
    {"epsc", 3199, kKeep, kNoOffset, F::none, kNeedPlasticStrain},
};

// Length of "normalize", "dist_surf" and "epsp_part". It must grow with any longer name added to
// the table, as find_name and read_name both reject longer runs by it.
constexpr std::size_t kLongestName = 9;

// Form per code 200..486, filled from the name table.
struct FormTable {
  // Indexed directly by code, hence 486 + 1 entries. Codes without a row, such as 241, keep the
  // zero value IntrinsicForm::none.
  IntrinsicForm form[487] = {};
  constexpr FormTable() {
    for (const ExpressionName& n : kNames) {
      // The bounds test skips the model variables, whose codes from 3151 up lie far outside the
      // array.
      if (n.code >= 200 && n.code <= 486) form[n.code] = n.form;
    }
  }
};
constexpr FormTable kForms;

// Linear search for a whole run of characters; a prefix does not match, so "sin" is not found
// inside "sinr". Returns null for an unknown name, which run() finally turns into a caret error.
const ExpressionName* find_name(std::string_view run) {
  if (run.size() > kLongestName) return nullptr;
  for (const ExpressionName& n : kNames) {
    if (n.name == run) return &n;
  }
  return nullptr;
}

// Characters that end a name. Digits, the underscore and the dot are absent, so "log10" stays one
// run and is not split into "log" and 10.
bool is_delimiter(char c) {
  switch (c) {
    case ' ': case '&': case '(': case ')': case '*': case '+': case ',': case '-':
    case '/': case ';': case '<': case '=': case '>': case '[': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// State of one tokenisation.
class Tokenizer {
 public:
  // An end beyond the line is cut to kLineLength without an error. Tokens, text and level are held
  // by reference and must outlive the object, while local_ starts as a copy of the line. Only the
  // value 1 of rewrite_ids turns the rewriting on.
  Tokenizer(std::int32_t start, std::int32_t end, TokenList& tokens, InputLine& text, std::int32_t& level,
            std::int32_t* needs, std::int32_t curve_exempt, const std::int32_t* id_offsets, std::int32_t rewrite_ids)
      : start_(start),
        end_(std::min<std::int32_t>(end, kLineLength)),
        tokens_(tokens),
        text_(text),
        level_(level),
        needs_(needs),
        curve_exempt_(curve_exempt),
        offsets_(id_offsets),
        rewrite_(rewrite_ids == 1),
        local_(text) {}

  void run();

 private:
  // Character at column p of the range; blank outside it.
  char at(std::int32_t p) const { return p >= start_ && p <= end_ ? text_[p - 1] : ' '; }
  // Columns outside the range read as blank and so count as delimiters; a name that ends exactly
  // at end_ therefore needs no special case.
  bool delimiter_at(std::int32_t p) const { return is_delimiter(at(p)); }

  // Does not return, so callers use the checked values directly afterwards. The end of the range
  // handed on is never left of the marked column.
  [[noreturn]] void caret(std::int32_t column, int message = 49) const {
    expression_caret_error(message, line_view(text_), column, std::max(end_, column));
  }

  // Takes the maximum with the level the caller passed in, so the result can accumulate over
  // several calls.
  void raise(std::int32_t level) { level_ = std::max(level_, level); }
  void append(std::int32_t code, std::int32_t column, double value = 0.0, std::int32_t id = 0);

  // The read_ methods get the scan column by reference and leave it on the first column they did
  // not consume. The two that return bool leave it untouched on false, so that the next one can
  // try the same text.
  void read_entity(std::int32_t& i, std::int32_t code, std::int32_t prefix_length);
  void read_number(std::int32_t& i);
  void read_parameter(std::int32_t& i);
  bool read_python(std::int32_t& i);
  bool read_name(std::int32_t& i);
  void rewrite_id(std::int32_t first, std::int32_t last, double value);

  // Both ends are 1-based and inclusive; the character of column p is text_[p - 1].
  std::int32_t start_, end_;
  TokenList& tokens_;
  InputLine& text_;
  std::int32_t& level_;
  std::int32_t* needs_;
  std::int32_t curve_exempt_;
  // Five entries, indexed by OffsetKind minus 1: a part offset (3) is read from offsets_[2].
  const std::int32_t* offsets_;
  bool rewrite_;
  InputLine local_;      // the line with rewritten IDs
  std::int32_t added_ = 0;  // characters inserted into local_ so far
  // Open brackets not yet closed. Round and square brackets share this one counter, so their kinds
  // are not matched against each other.
  std::int32_t depth_ = 0;
  // Pending entity-ID offset: 1 after a name with an offset, 2 after its "(".
  int pending_state_ = 0;
  // Meaningful only while pending_state_ is not 0; it is not cleared when the state drops.
  std::int32_t pending_offset_ = 0;
};

// The limit is tested before anything is written, so count never exceeds kSlotPositions. For
// "vxn(12" the state goes to 1 after the name, to 2 after the bracket and back to 0 after the
// literal. In "vxn(-12" the minus already resets it, so 12 is not shifted.
void Tokenizer::append(std::int32_t code, std::int32_t column, double value, std::int32_t id) {
  if (tokens_.count >= kSlotPositions) caret(column);  // more tokens than a slot holds
  const std::int32_t n = tokens_.count++;
  tokens_.code[n] = code;
  tokens_.value[n] = value;
  tokens_.id[n] = id;
  tokens_.column[n] = column;
  // A pending ID offset applies only to a literal that is the first argument
  // itself: name, "(", literal. Any other token drops it, so that no number
  // other than the entity's ID is shifted.
  pending_state_ = pending_state_ == 1 && code == kTokenOpen ? 2 : 0;
}

// The loop has no increment of its own: every branch must move i forward or raise an error, or the
// scan would not end. Branch order matters, since the capitals G, P and N are taken before names
// are tried. For other letters a Python call is tried before the name table, and when both
// decline, the text falls through to the final caret error.
void Tokenizer::run() {
  for (std::int32_t i = start_; i <= end_;) {
    const char c = at(i);
    const char next = at(i + 1);
    const std::int32_t column = i;
    if (c == '(' || c == '[') {
      raise(1);
      ++depth_;
      append(kTokenOpen, column);
      ++i;
    } else if (c == ')' || c == ']') {
      raise(1);
      // Testing at each closing bracket catches ")(", whose total count would balance at the end
      // of the range.
      if (--depth_ < 0) caret(column, 132);
      append(kTokenClose, column);
      ++i;
    } else if (c == '&' || c == '|' || c == '=' || c == '>' || c == '<') {
      raise(1);
      append(c == '&' ? kTokenAnd : c == '|' ? kTokenOr : c == '=' ? kTokenEqual : c == '>' ? kTokenGreater : kTokenLess,
             column);
      ++i;
    } else if (c == '!' && next == '=') {
      // "!" is accepted only directly before "="; alone it reaches the error branch.
      raise(1);
      append(kTokenNotEqual, column);
      i += 2;
    } else if (c == 'G') {
      read_entity(i, 9, 1);
    } else if (c == 'P') {
      // The second letter has to be looked at first, otherwise "PS12" would be read as "P" without
      // digits and be rejected.
      next == 'S' ? read_entity(i, 7, 2) : read_entity(i, 6, 1);
    } else if (c == 'N') {
      next == 'S' ? read_entity(i, 11, 2) : read_entity(i, 10, 1);
    } else if (c == '+') {
      append(kTokenPlus, column);
      ++i;
    } else if (c == '-') {
      append(kTokenMinus, column);
      ++i;
    } else if (c == '*') {
      // A minus directly after "*" is fused with it, so "2*-3" gives three tokens: 2, "*-", 3.
      // With a blank between, "2* -3" gives four, with a separate minus.
      append(next == '-' ? kTokenTimesMinus : kTokenTimes, column);
      i += next == '-' ? 2 : 1;
    } else if (c == '/') {
      append(next == '-' ? kTokenDivideMinus : kTokenDivide, column);
      i += next == '-' ? 2 : 1;
    } else if (c == '^') {
      append(kTokenPower, column);
      ++i;
    } else if (c == '.' && next == '.') {
      // In "1..5" read_number stops in front of the first dot, and this branch then picks up both
      // dots as the range operator.
      raise(1);
      append(kTokenRange, column);
      i += 2;
    } else if (c == ',' || c == ';') {
      raise(1);
      append(c == ',' ? kTokenComma : kTokenRowSeparator, column);
      ++i;
    } else if (is_digit(c) || (c == '.' && next >= '0')) {
      read_number(i);
    } else if (c == '%') {
      read_parameter(i);
    } else if (is_letter(c) && (read_python(i) || read_name(i))) {
      // token appended
    } else if (c == ' ' || c == '\t') {
      ++i;
    } else {
      // Any other character is a fault of the expression, wherever it stands.
      caret(column);
    }
  }
  // Copied back only now because at() and the token columns refer to the unshifted text_ during
  // the scan. Text right of a widened ID moves, even beyond end_, so column numbers a caller keeps
  // for that part no longer fit afterwards.
  if (rewrite_) text_ = local_;
  if (depth_ != 0) caret(end_, 132);
}

// Reads the digits that must follow the prefix without a blank. "PS12" at column 5 skips two
// letters, reads columns 7 and 8, stores ID 12 with column 5 and leaves i at 9. The digits are
// counted rather than the ID tested, so "N0" passes as ID 0. Transform offsets are not applied to
// these references.
void Tokenizer::read_entity(std::int32_t& i, std::int32_t code, std::int32_t prefix_length) {
  const std::int32_t column = i;
  std::int32_t p = i + prefix_length;
  std::int64_t id = 0;
  std::int32_t digits = 0;
  while (p <= end_ && is_digit(at(p))) {
    // Caps the ID at INT32_MAX at each digit. The 64-bit product of a capped value and 10 cannot
    // overflow, so arbitrarily long digit strings are harmless here and the final cast fits.
    id = std::min<std::int64_t>(id * 10 + (at(p) - '0'), INT32_MAX);
    ++p;
    ++digits;
  }
  if (digits == 0) caret(column, 119);
  raise(1);
  append(code, column, 0.0, static_cast<std::int32_t>(id));
  i = p;
}

// Collects the longest run that has the shape of a real number, then leaves the conversion to
// parse_real_token. "2.5e-3+1" yields the literal "2.5e-3" and stops at the plus. A second dot, a
// dot after the exponent or a second exponent is marked at its own column.
void Tokenizer::read_number(std::int32_t& i) {
  const std::int32_t first = i;
  std::int32_t p = i;
  bool dot = false, exponent = false;
  while (p <= end_) {
    const char c = at(p);
    if (is_digit(c)) {
      ++p;
    } else if (c == '.') {
      // Looks one column ahead so that "1..5" gives 1, the range operator and 5 instead of a fault
      // for the second dot.
      if (at(p + 1) == '.') break;  // a range operator follows
      if (dot || exponent) caret(p);
      dot = true;
      ++p;
    } else if (c == 'E' || c == 'e') {
      if (exponent) caret(p);
      exponent = true;
      ++p;
      // The sign directly after the exponent letter belongs to the number; left out, it would
      // become an operator token of its own.
      if (at(p) == '+' || at(p) == '-') ++p;
    } else {
      break;
    }
  }
  // Taken from text_, not local_, because first and p are unshifted columns. The subtraction of 1
  // converts the 1-based column to a buffer index.
  const std::string literal(text_.data() + first - 1, static_cast<std::size_t>(std::min(p, end_ + 1) - first));
  double value = 0.0;
  if (!parse_real_token(literal, value)) {
    expression_console_error({"Error: Invalid expression", "       Expression " + literal});
  }
  // Has to come before append, which resets pending_state_. State 2 means that the previous token
  // was the opening bracket of a name with an offset.
  if (pending_state_ == 2) {
    rewrite_id(first, p - 1, value);
  }
  // The token keeps the number as it was written; the offset goes only into the rewritten text.
  append(kTokenLiteral, first, value);
  i = p;
}

// Replaces the literal in local_ by its rounded value plus the offset, widening the field when
// needed. With offset 1000, "vxn(12)" becomes "vxn(1012)": old width 2, new width 4, so the rest
// of the line moves two columns right. Without rewriting, or with a zero offset, the text stays
// exactly as typed.
void Tokenizer::rewrite_id(std::int32_t first, std::int32_t last, double value) {
  const std::int32_t offset = pending_offset_;
  if (!rewrite_ || offset == 0) return;
  // Rounds to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  const double rounded = value >= 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
  const std::int64_t shifted = static_cast<std::int64_t>(rounded) + offset;
  const std::int32_t old_width = last - first + 1;
  const std::string digits = std::to_string(shifted);
  // The lower bound of 1 keeps log10 away from zero when the shifted ID is 0.
  const double magnitude = std::max(1.0, std::fabs(static_cast<double>(shifted)));
  // A width estimate that can exceed the digit count by one: 5000 gives round(1 + 3.699) = 5 for
  // four digits, and the field then starts with a blank.
  const std::int32_t by_size = static_cast<std::int32_t>(std::round(1.0 + std::log10(magnitude)));
  const std::int32_t width =
      std::max({old_width, by_size, static_cast<std::int32_t>(digits.size())});
  // Never negative, because the old width takes part in the maximum. A short ID in a wide literal
  // is padded and the line does not shrink.
  const std::int32_t grow = width - old_width;
  // Earlier insertions have moved this literal in local_. In "vxn(12)+vxn(7)" with offset 1000 the
  // 7 stands in column 13 of text_ but, after the first ID grew by 2, in column 15 of local_.
  const std::int32_t local_first = first + added_;  // 1-based column in local_
  if (grow > 0) {
    // The rest of the line moves right; text pushed past column 160 is lost,
    // so that is refused.
    for (std::int32_t c = kLineLength - grow; c < kLineLength; ++c) {
      if (local_[c] != ' ') caret(first);
    }
    // Runs from the right end down so that each character is read before its place is overwritten.
    // The last one moved is the character directly after the old literal.
    for (std::int32_t c = kLineLength - 1; c >= local_first - 1 + width; --c) local_[c] = local_[c - grow];
  }
  // The digits are right-aligned behind blanks. Blanks are skipped by run(), so reading the
  // rewritten line again finds the same number.
  std::string field(static_cast<std::size_t>(width - digits.size()), ' ');
  field += digits;
  std::copy(field.begin(), field.end(), local_.begin() + (local_first - 1));
  // Must be updated after every rewrite, or the next ID on the line would be written at the wrong
  // column.
  added_ += grow;
}

// Reads the letters, digits and underscores after "%". An empty, overlong or unresolved name is
// marked at the "%" sign, not at the character where reading stopped.
void Tokenizer::read_parameter(std::int32_t& i) {
  const std::int32_t column = i;
  std::int32_t p = i + 1;
  std::string name;
  while (p <= end_) {
    const char c = at(p);
    if (!(is_letter(c) || is_digit(c) || c == '_')) break;
    // Tested before the character is added, so a name of exactly kParameterNameLength characters
    // is still accepted.
    if (name.size() == kParameterNameLength) caret(column);
    name += c;
    ++p;
  }
  // Index 0 stands for "not found" and cannot be a valid parameter, because kTokenLiteral + 0
  // already means a plain number.
  const std::int32_t k = name.empty() ? 0 : resolve_parameter(make_parameter_name(name), keyword_store.current_scope);
  if (k == 0) caret(column);
  // Parameter 3 becomes code 4003. Only the reference is stored; the token's value stays 0.
  append(kTokenLiteral + k, column);
  // Set after append, so count - 1 is the token just added. The bracket must follow directly: "%a
  // (" with a blank is not flagged.
  if (at(p) == '(') tokens_.indexed[tokens_.count - 1] = 1;
  i = p;
}

// Tries the text as a call of a registered Python function. Without a registration function it
// declines at once, and the name table is tried next.
bool Tokenizer::read_python(std::int32_t& i) {
  const PythonRegisterFn register_fn = python_register_function();
  if (register_fn == nullptr) return false;
  // The opening bracket must lie within 40 columns counted from the first letter, which limits the
  // name to 39 columns.
  const std::int32_t window_end = std::min(end_, i + 39);
  std::int32_t paren = 0;
  for (std::int32_t p = i; p <= window_end; ++p) {
    if (at(p) == '(') {
      paren = p;
      break;
    }
  }
  // Columns start at 1, so 0 can serve as "no bracket found".
  if (paren == 0) return false;
  bool dot = false;
  for (std::int32_t p = i; p < paren; ++p) dot = dot || at(p) == '.';
  bool closed = false;
  for (std::int32_t p = paren + 1; p <= end_; ++p) closed = closed || at(p) == ')';
  // A dot before the bracket and some closing bracket after it are required, but this is only a
  // coarse filter. Starting at the x of "x+1.5*sin(2)" it passes as well, and the registration
  // function is then asked for "x+1.5*sin". Its false return is what sends such text on to
  // read_name.
  if (!dot || !closed) return false;
  const std::string_view name = trim_right(std::string_view(text_.data() + i - 1, static_cast<std::size_t>(paren - i)));
  std::int32_t number = 0;
  if (!register_fn(name, number)) return false;
  append(kTokenPython + number, i);
  // Stops on the bracket itself, so that run() adds the opening token and counts the depth.
  i = paren;
  return true;
}

// Reads one run up to the next delimiter and handles, in this order, the constant, the repeat
// counters and the name table. The first two become plain literals and leave the context level
// alone.
bool Tokenizer::read_name(std::int32_t& i) {
  std::int32_t p = i;
  while (p <= end_ && !delimiter_at(p) && p - i < static_cast<std::int32_t>(kLongestName) + 1) ++p;
  const std::string_view run(text_.data() + i - 1, static_cast<std::size_t>(p - i));
  // The loop above takes at most ten characters. If the next one is still no delimiter, the run is
  // too long for the table; a run of exactly ten is refused by find_name.
  if (!delimiter_at(p) && p <= end_) return false;  // longer than any name
  if (run == "pi") {
    append(kTokenLiteral, i, kExpressionPi);
    i = p;
    return true;
  }
  // "r1" to "r6" are replaced by the counter's value at the time of tokenising, so a later change
  // of the counter does not reach these tokens. The value passes through float and carries single
  // precision at most.
  if (run.size() == 2 && run[0] == 'r' && run[1] >= '1' && run[1] <= '6') {
    const double counter = static_cast<double>(static_cast<float>(repeat_counters()[run[1] - '1']));
    append(kTokenLiteral, i, counter);
    i = p;
    return true;
  }
  const ExpressionName* name = find_name(run);
  if (name == nullptr) return false;
  if (name->level == kCurveLevel) {
    // An exempt caller keeps its level for "crv" and "fcn". "dfcn" has a fixed level 2 in the
    // table and is not covered by the exemption.
    if (curve_exempt_ == 0) raise(2);
  } else if (name->level != kKeep) {
    raise(name->level);
  }
  // Flags are only ever set here. The global requests therefore add up over all expressions, and
  // the caller has to initialise the needs array itself.
  switch (name->flag) {
    case kRequestWork: expression_request_flags.work_quantities = 1; break;
    case kRequestAcceleration: expression_request_flags.max_acceleration = 1; break;
    case kRequestImpulse: expression_request_flags.nodal_impulse = 1; break;
    case kRequestSetDamage: expression_request_flags.element_set_damage = 1; break;
    case kNeedPlasticStrain: needs_[0] = 1; break;
    case kNeedStrainRate: needs_[1] = 1; break;
    case kNeedTemperature: needs_[2] = 1; break;
    case kNoFlag: break;
  }
  append(name->code, i);
  // Must follow append, which would otherwise reset the state to 0 at once. The offset is latched
  // here and used when the first argument turns out to be a literal.
  if (name->offset != kNoOffset) {
    pending_state_ = 1;
    pending_offset_ = offsets_[name->offset - 1];
  }
  i = p;
  return true;
}

}  // namespace

IntrinsicForm intrinsic_form(std::int32_t code) {
  // Codes in this range without a table row still return none, from the zero-filled entries.
  if (code >= 200 && code <= 486) return kForms.form[code];
  // Both bounds are exclusive, so calls with the numbers 1 to 1000 (codes 2001 to 3000) count as
  // Python functions.
  if (code > kTokenPython && code < kTokenVariableFirst) return IntrinsicForm::gather;
  return IntrinsicForm::none;
}

// For codes with several spellings the table order decides: 218 gives "log" and 3151 gives "p".
// The view points into the static table and stays valid for the whole run.
std::string_view expression_code_name(std::int32_t code) {
  for (const ExpressionName& n : kNames) {
    if (n.code == code) return n.name;
  }
  return {};
}

void tokenize_expression(std::int32_t start, std::int32_t end, TokenList& tokens, InputLine& text, std::int32_t& level,
                         std::int32_t needs[kExpressionNeeds], std::int32_t curve_exempt,
                         const std::int32_t id_offsets[5], std::int32_t rewrite_ids) {
  // Columns are used as p - 1 into the line, so a start below 1 would read before its beginning.
  // The message shows the line up to end, clamped to the line length.
  if (start < 1) {
    const std::int32_t shown = std::clamp<std::int32_t>(end, 0, kLineLength);
    expression_console_error(
        {"Error: Invalid expression", "       " + std::string(text.data(), static_cast<std::size_t>(shown))});
  }
  // The full arrays are cleared, not just the used part, so slots behind the last token hold
  // kTokenEmpty and nothing from an earlier expression. Level and needs are left as passed in.
  std::fill(std::begin(tokens.code), std::end(tokens.code), 0);
  std::fill(std::begin(tokens.id), std::end(tokens.id), 0);
  std::fill(std::begin(tokens.value), std::end(tokens.value), 0.0);
  std::fill(std::begin(tokens.indexed), std::end(tokens.indexed), 0);
  std::fill(std::begin(tokens.column), std::end(tokens.column), 0);
  tokens.count = 0;
  // With end before start the loop does not run: the result is an empty token list, not an error.
  Tokenizer(start, end, tokens, text, level, needs, curve_exempt, id_offsets, rewrite_ids).run();
}
