#include "core/input/keyword_codes.h"
// Transformation blocks: the lines between "*TRANSFORM" and "*TRANSFORM_END"
// are scaled, rotated, mirrored and moved, and the IDs they define and refer
// to are shifted by fixed offsets. Blocks nest; an inner block acts inside the
// outer one. The reader frames every include file with such a block.
//
// The keyword pass numbers every "*TRANSFORM" and "*TRANSFORM_END" line as an
// event; the number of the latest event is the transformation-block number of
// the current position (0 before the first). build_transform_record turns the
// event history into one composite record per event: a translation T and a
// matrix M (a point x maps to T + M x), five ID offsets and a mirror flag.
// Commands store the block number; set-up applies it through the accessors.
//
// Block data of "*TRANSFORM" (command code 74), record d of its keyword slot:
//   ip_ckey(74): the title, 80 characters;
//   ip_ikey(74): 6 integers: ID offsets of nodes, elements, parts, materials
//                and all other IDs, then the mirror flag (1 mirrors);
//   ip_rkey(74): 15 reals: scale factors sx, sy, sz (0 means 1), the point p
//                that is moved, the point q it is moved to, the direction a of
//                the block's x axis and b of its y axis.
// The block maps x to q + R S (x - p), S = diag(sx, sy, sz), R = [a' b' c']
// with a' and b' the normalised axes ((1,0,0) and (0,1,0) when zero) and
// c' = a' x b', negated when the block mirrors.
//
// Records: ip_transform_rdat holds 15 reals per record (T, M by columns, three
// zeros), ip_transform_idat 6 integers (the five offsets and the mirror flag).
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kTransformRealsPerRecord = 15;
inline constexpr int kTransformIntsPerRecord = 6;
inline constexpr int kTransformTitleLength = 80;
inline constexpr int kTransformNamePrefixLength = 160;
// Most "*TRANSFORM" and "*TRANSFORM_END" lines of one keyword pass.
inline constexpr std::int32_t kMaxTransformEvents = 100000;

// Starts a keyword pass: no events, no records built, no open blocks.
void transform_events_reset();

// A "*TRANSFORM" line: appends the begin event of block record k (the
// command's record number, counted from 1) and returns the new event number.
// The 100,001st event is an input error naming the line.
std::int32_t transform_event_begin(std::int32_t block_record, std::int32_t file_number, std::int32_t line_number);

// A "*TRANSFORM_END" line: appends the end event of the innermost open block
// (0 when none is open) and returns the new event number.
std::int32_t transform_event_end(std::int32_t file_number, std::int32_t line_number);

// Number of the latest event (0 before the first).
std::int32_t transform_block_number();

// Builds the records up to event n (each once, in event order) from the block
// data of code 74. Afterwards transform_current_offsets() holds the six
// integers of record n (zeros for n = 0) and, when record n was built now,
// transform_name_prefix() the titles of the blocks open at n.
void build_transform_record(std::int32_t n);

// The six integers of the latest record asked for by build_transform_record.
const std::int32_t* transform_current_offsets();

// Titles of the blocks open at the latest built position, outermost first,
// each trimmed and followed by "/" (blank titles left out); at most 160
// characters.
const std::string& transform_name_prefix();

// Number of records built.
std::int32_t transform_record_count();

// ------------------------------------------------------------- accessors
// Block k = 0 (and a block that was never built) changes nothing.

// x becomes T + M x.
void transform_point(double x[3], std::int32_t k);

// A length without a direction is scaled by the block's mean scale, the cube
// root of |det M|: exact for a block scaled alike along every axis, and the
// scale that keeps volumes when the factors differ per axis.
void transform_length(double& length, std::int32_t k);

// v becomes M v: rotated, mirrored and scaled like the block's geometry
// (without the translation).
void transform_vector(double v[3], std::int32_t k);

// The normal n of a plane becomes M^-T n, scaled back to its own length: it
// stays normal to the plane's image when the scale factors differ per axis,
// and points to the image of the side it pointed to (also through a mirror).
// Unchanged when M is singular.
void transform_normal(double n[3], std::int32_t k);

// A second-order tensor A (nine values, a 3x3 array by columns) becomes
// Q A Q^T, where the columns of Q are the normalised columns of M (the
// block's rotation and mirroring without its scaling). Unchanged when a
// column of M has length 0.
void transform_tensor(double a[9], std::int32_t k);

// Node, element and part ID offsets of block k (zeros for k = 0).
void transform_id_offsets(std::int32_t& node_offset, std::int32_t& element_offset, std::int32_t& part_offset,
                          std::int32_t k);

// The five ID offsets of block k (nodes, elements, parts, materials, all other
// IDs) that IDs inside expressions receive; zeros for k = 0.
void transform_expression_offsets(std::int32_t k, std::int32_t offsets[5]);

// Mirror flag of block k (0 for k = 0).
std::int32_t transform_mirror_flag(std::int32_t k);
