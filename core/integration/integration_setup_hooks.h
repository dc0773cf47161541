// Entity selectors of model set-up that the set-up routines of this library
// need. Set-up links this library (not the reverse), so the run start-up
// installs the real selectors here; a null hook selects nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct IntegrationSetupHooks {
  // Flags the nodes of an entity (type, ID) with 1; an unknown node set or
  // geometry set turns entity_id into -1.
  void (*mark_entity_nodes)(std::int32_t* node_flags, int& entity_type, int& entity_id, int command) = nullptr;
  // Flags the nodes of the part with this user ID.
  void (*mark_part_nodes)(int part_id, std::int32_t* node_flags) = nullptr;
  // Part user IDs of a part set (-100: all parts); set_id -1 when unknown.
  void (*part_set_members)(std::int32_t* list, int& count, int& set_id, int command, int capacity) = nullptr;
  // Number of members of a part set (all parts for -100); -1 when unknown.
  int (*part_set_size)(int set_id) = nullptr;
  // Nearest face (1-based position among the candidates) to a point, with
  // its distance; 0 when none qualifies.
  int (*nearest_external_face)(const double* point, const std::int32_t* list, int count, double& distance,
                               int use_list, int external_only, int use_direction, const double* direction) = nullptr;
};
// Installed by core/run/service_hooks.cpp (install_service_hooks).
extern IntegrationSetupHooks integration_setup_hooks;

// Display title of a command: the title and "(id)", or the ID alone for a
// blank title, padded with blanks to 160 characters.
std::string command_display_title(std::string_view title, int id);

// A report label: the text padded with blanks to w columns (the report
// writers right-align a shorter label in its field).
inline std::string padded_label(std::string_view text, int w) {
  std::string s(text);
  if (static_cast<int>(s.size()) < w) s.resize(static_cast<std::size_t>(w), ' ');
  return s;
}
// A heading line such as "[ ADD MASS ]", and a free line of the attention log.
void echo_report_heading(std::string_view text);
void att_line(std::string_view text);
