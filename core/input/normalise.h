// Normalisation of data lines before they are stored: plain fields are
// upper-cased, and direction, entity, preset, unit-system and quantity words
// become the integer codes the commands expect. Quoted texts, expressions in
// square brackets, parameter references and the words "fcn" and "fld" are
// protected.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/input/input_line.h"

// One flag per column, 1 = protected.
using ProtectionMask = std::array<std::uint8_t, kLineLength>;

// Replaces the bracket expressions of a quoted text by their values; set by
// the expression layer. While none is set, quoted texts come back as written.
using BracketExpander = std::string (*)(std::string_view text);
void set_bracket_expander(BracketExpander expander);

// Builds the protection mask: double-quoted texts (quotes included; an
// unclosed quote protects the rest of the line), from every "[" and "%" up to
// and including the next "]" (or the end of the line), and every "fcn" and
// "fld". quoted_line is 1 when the line holds nothing but one double-quoted
// text; quoted_text is the text between the last pair of quotes (passed
// through the bracket expander for a quoted line).
void protect_line_fields(const InputLine& line, int& quoted_line, std::string& quoted_text, ProtectionMask& mask);

// Upper-cases the unprotected letters of the plain fields of columns 1 to
// length. Fields end at commas. A field is not plain when it holds "%", "("
// or "[", or outside column 1 "*", "/", or a "+" or "-" that does not follow
// an exponent letter. Returns the number of columns of the last field.
int upcase_plain_fields(InputLine& line, int length, const ProtectionMask& mask);

// The word replacements of a data line, in order: direction triples and pairs
// (XYZ -> 7, XY -> 4, XZ -> 6, YZ -> 5), analysis presets in the first
// columns, unit-system and quantity names (not on "~CONVERT" lines), ALL ->
// 100 and SPH -> -9, the two-letter words and the one-letter words. A quoted
// line is left alone. Only unprotected columns are rewritten, and presets,
// ALL, SPH and the one- and two-letter words only as whole words (bounded by
// the line's ends, blanks or commas).
void substitute_data_words(InputLine& line, const ProtectionMask& mask, int quoted_line);

// Protection, upper-casing of all 160 columns and word replacements.
void normalise_data_line(InputLine& line);
