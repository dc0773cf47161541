// Material cards supplied by outside libraries: "*MAT_LIBRARY" names a
// material of the material library (matlib_hooks.h), "*MAT_OBJECT" a material
// object (object ID, calibration and revision number) of the material-object
// library. The reader hands either command to these routines, which read the
// command's own lines, obtain the card text and append its lines to the line
// list between "~CONVERT_FROM_<system>" and "~END_CONVERT", with the title
// line of the material after each material command of the card.
//
// Data lines of a card command: optional title lines (quoted text, no comma
// outside quotes), the name line (quoted name, then after a comma the values:
// material ID; for objects also calibration and revision number), optional
// parameter lines "key = expression[, more]".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/input/input_line.h"

// Room of the caller of read_card_command.
inline constexpr int kCardValues = 5;
inline constexpr int kCardParameters = 100;
inline constexpr int kCardSlotLength = 160;  // name buffer and parameter slots
// Card text buffers.
inline constexpr std::int32_t kLibraryCardCapacity = 100000;
inline constexpr std::int32_t kObjectCardCapacity = 1000000;
// Each card raises the ID base by this much, so that the objects of
// successive cards get ID ranges of their own.
inline constexpr std::int32_t kCardIdStep = 2000;
// Material-object store: 10 integers and 160 characters per record.
inline constexpr int kObjectRecordInts = 10;
inline constexpr int kObjectRecordChars = 160;
inline constexpr int kLibraryMaterialSlots = 100;

// Material IDs marked by the libraries (slots 1 to 100, 0 = free).
extern std::int32_t library_material_ids[kLibraryMaterialSlots + 1];
// Records of the material-object store.
extern std::int32_t material_object_count;

// Where read_card_command takes the command's lines: the reader's line
// routines while it reads (default), or other sources in tests.
struct CardLineSource {
  bool (*read)(InputLine& line) = nullptr;  // the next line; false at the end of the file
  bool (*peek)(InputLine& line) = nullptr;  // the next line without consuming it
  std::int32_t (*line_number)() = nullptr;  // lines of the file read so far
};
void set_card_line_source(const CardLineSource& source);  // null members: the reader's
void reset_card_line_source();

struct CardCommand {
  std::string title;        // 160 characters, blank-padded
  std::string name;         // the name without trailing blanks
  std::int32_t values[kCardValues] = {};
  std::int32_t parameter_count = 0;
  // Parameter texts, each 160 characters (ended by a zero character).
  char parameters[kCardParameters][kCardSlotLength] = {};
  std::int32_t name_line = 0;  // line number of the line holding the name
};

// Reads the data lines of a card command; `command` is the message command
// id (MAT_LIBRARY or MAT_OBJECT) under which errors are reported with the
// file and the line read last.
void read_card_command(std::int32_t command, std::int32_t file_number, CardCommand& card);

void insert_library_material(std::int32_t file_number, std::int32_t line_number, std::int32_t& id_base);
void insert_material_object(std::int32_t file_number, std::int32_t line_number, std::int32_t& id_base);

// Hands the card routines and the library's load status to the reader.
void install_material_card_hooks();

// The first material-object record of that kind and material ID: its index
// (from 1), or 0 when there is none (the outputs are then not written).
std::int32_t find_material_object(std::int32_t kind, std::int32_t material_id, std::int32_t& calibration,
                                  std::int32_t& revision, std::string& object_id, std::string& title);

// The material-object library (outside the solver). Status 0 is success;
// without a library every card reports status 4.
using FetchObjectCard = void (*)(const char* name, std::int32_t calibration, std::int32_t revision,
                                 std::int32_t material_id, std::int32_t* id_base, std::int32_t* capacity, char* text,
                                 std::int32_t* mark, char unit_system_name[10], std::int32_t parameter_count,
                                 const char (*parameters)[kCardSlotLength], std::int32_t* status);
using ObjectStatusText = std::string (*)(std::int32_t status);
void set_object_library(FetchObjectCard fetch, ObjectStatusText status_text);

void fetch_object_card(const char* name, std::int32_t calibration, std::int32_t revision, std::int32_t material_id,
                       std::int32_t& id_base, std::int32_t& capacity, char* text, std::int32_t& mark,
                       char unit_system_name[10], std::int32_t parameter_count,
                       const char (*parameters)[kCardSlotLength], std::int32_t& status);
// The text of a status of the object library: its own text for status 1,
// the material library's texts for the others.
std::string object_status_text(std::int32_t status);

// Start state: no marked materials, no object records, the reader's lines.
void material_cards_reset();
