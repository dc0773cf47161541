// Node, element, face and geometry sets.
//
// Node sets ("*SET_NODE", code 12) and geometry sets ("*SET_GEOMETRY", 91)
// stay in the keyword store and are resolved on every use; element sets
// ("*SET_ELEMENT", 14) and face sets ("*SET_FACE", 13) become index tables
// once at set-up:
//   ip_element_set_id / _ptr / _list  per set its ID, its range of
//                                     (element index, element type) pairs
//   ip_face_set_id / _ptr / _list     per set its ID, its range of global
//                                     face indices
// A stored set record is the set ID, the members (0 for an empty field) and
// the end-of-record marker; its text record is the 80-character title. A set
// is found by its first integer only, so a member never matches a set ID.
//
// Every check ends the run; an empty node, element or part set is only noted
// in "quentar.att" and the attention summary.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/records/two_pass.h"

inline constexpr int kKeywordSetPart = 11;
inline constexpr int kKeywordSetNode = 12;
inline constexpr int kKeywordSetFace = 13;
inline constexpr int kKeywordSetElement = 14;
inline constexpr int kKeywordSetGeometry = 91;
inline constexpr int kSetTitleLength = 80;

// Records of the side file "quentar.bnfo".
inline constexpr int kBnfoNodeSet = 2001;
inline constexpr int kBnfoFaceSet = 2002;
inline constexpr int kBnfoElementSet = 2003;
inline constexpr int kBnfoPartSet = 2004;

// Title (80 characters) of stored set command k (from 1) of a set keyword.
std::string_view set_record_title(int code, int k);
// Positions (from 1, in the code's integer slot) of the set ID of command k
// and of its last member; returns the position of the set ID.
std::int64_t set_record_range(int code, int k, std::int64_t& last);
// Integer at a position of the code's integer slot.
std::int32_t& set_int(int code, std::int64_t position);

// Locates set `set_id` of a set keyword: its members are positions first ..
// last of the code's integer slot (first > last for a record without
// members). An unknown set becomes -1 with first = last = 0. For node sets
// every non-zero member must be a node (" Invalid node ID" with the ID), and
// a record without any member field is " Empty set".
void find_set_in_keywords(int& set_id, int code, std::int64_t& first, std::int64_t& last);

// Resolves a stored set (unknown: set_id -1, nothing written):
//   code 12 node flags (output[n - 1] = 1; a member that is no node is
//           " Invalid node ID")
//   code 13 face flags of the faces with the members' corners
//   code 14 (element index, element type) pairs appended to output; a member
//           that is no element is " Invalid element ID"
//   code 11 existence only
// Returns the number of pairs written (code 14), else 0.
int mark_set_nodes(int& set_id, int code, std::int32_t* output);

// Appends the node indices of the members of node set set_id that are nodes
// (as mark_set_nodes flags them; a node named twice comes twice); nothing
// for an unknown set.
void set_member_nodes(int set_id, std::vector<std::int32_t>& nodes);

// Drops the record positions kept per set keyword; the next lookup scans
// the stored commands again. Called when a set-up starts.
void forget_set_record_index();

// Node IDs that a mesh generator made members of stored node-set command k
// (from 1): the nodes it generated on faces and edges whose corners all
// belong to the set. They count as members wherever the set resolves to
// nodes (mark_set_nodes, set_member_nodes); the typed record stays as it was
// read, so a path of the set's nodes in their typed order keeps it. The
// lists are dropped when a set-up starts.
void add_generated_set_members(int k, const std::vector<std::int32_t>& node_ids);
const std::vector<std::int32_t>& generated_set_members(int k);
void forget_generated_set_members();

// Two commands of the code with the same set ID: " Set defined more then
// once" for the later one.
void check_duplicate_set_ids(int code);

// Element sets: pass 1 counts the members (sizes[0]), pass 2 fills the list.
// ip_element_set_id and ip_element_set_ptr are allocated before pass 1.
// Members outside the element IDs are left out; two sets with one ID are
// " Multiply defined element set ID".
void build_element_sets(int pass, PassCounts<1>& sizes);
int element_set_count();

// Face sets: pass 1 counts the faces (sizes[0]), pass 2 maps every group of
// four corner-node IDs (a zero fourth for a triangle) to its global face and
// prints "[ FACE SETS ]". A group that names no face writes "Invalid face
// with nodes:" with the IDs and ends the run with status 1.
void build_face_sets(int pass, PassCounts<1>& sizes);
int face_set_count();

// "[ NODE SETS ]" / "[ ELEMENT SETS ]" (when such commands exist), with the
// member records of "quentar.bnfo".
void report_node_sets();
void report_element_sets();

// Duplicate set IDs and unknown member geometries of "*SET_GEOMETRY", then
// "[ GEOMETRY SETS ]".
void check_and_report_geometry_sets();
