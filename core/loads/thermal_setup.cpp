// Set-up of the thermal solution: the heat-flux element and face lists,
// "*LOAD_THERMAL_SURFACE", "*LOAD_THERMAL_BODY", "*BC_TEMPERATURE" and
// "*INITIAL_TEMPERATURE", their reports and the title tables of
// "load_thermal_surface.out" and "prescribed_thermal.out".
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/loads/load_setup.h"
#include "core/loads/thermal.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/output/result_files.h"
#include "core/stages/time_step.h"
#include "core/records/entity_selection.h"
#include "core/records/geometry_selection.h"
#include "core/records/part_data.h"
#include "core/records/part_table.h"
#include "core/loads/thermal_setup.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"

namespace {

// The heat-flux set-up lists elements of this type even when their conductivity is 0 and no curve
// is given, and does not pass them to check_thermal_properties.
constexpr int kMaterialTrip = 48;  // "*MAT_TRIP" type code


constexpr int kParmDensity = 1, kParmHeatCapacity = 72, kParmConductivity = 73;
// These two parameters name curves. curve_index_of turns them into a curve index, and an index of
// 0 is treated as no curve given, in which case the constant parameters 72 and 73 apply.
constexpr int kParmCapacityCurve = 78, kParmConductivityCurve = 79;

// A count of 0 skips the call, so an empty list leaves its named array as it was. Callers multiply
// in 64 bits, because record size times record count can exceed 32 bits.
void extend(const char* name, std::int64_t n, const char* letter) {
  if (n > 0) db_extend_long(name, 0, n, letter);
}

void write_or_stop(int unit, std::string_view line) {
  if (!write_line(unit, line)) result_file_io_error(unit, unit_path(unit), "the title table cannot be written");
}

// Writes the table head as rule, caption, rule. An existing file of that name is replaced, so this
// may run only once per table; the callers do it at their first command in pass 1.
void open_table(int unit, std::string_view name, std::string_view rule, std::string_view caption) {
  const std::string path = output_path(name);
  std::string error;
  if (!open_unit(unit, path, UnitOptions{UnitStatus::replace}, &error)) result_file_io_error(unit, path, error);
  write_or_stop(unit, rule);
  write_or_stop(unit, caption);
  write_or_stop(unit, rule);
}

// Cuts or fills the text to exactly the given width, so that the columns after it stay aligned.
// With width 5, "abcdefg" becomes "abcde" and "ab" gets three blanks.
std::string padded(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, std::min(width, text.size())));
  s.resize(width, ' ');
  return s;
}

// The part indices of a part (6), part set (7) or all parts (100) entity;
// errors against the command's data line, field 2 (field 1 for the type).
std::vector<int> entity_parts(int code, int k, int line, int entity_type, int entity_id) {
  // The result holds internal part indices in the order of the input and keeps duplicates.
  // for_each_part_element then visits an element once per duplicate, while the surface loads list
  // a face only once.
  std::vector<int> parts;
  if (entity_type == ENTITY_PART) {
    const int p = part_u2i(entity_id, 0);
    if (p == 0) input_error(code, k, line, 2, kMessageInvalidPartId, 1);
    parts.push_back(p);
  } else if (entity_type == ENTITY_PART_SET || entity_type == ENTITY_ALL) {
    int id = entity_type == ENTITY_ALL ? kAllParts : entity_id;
    // The size is asked for before part_set_members runs, because that call can overwrite id with
    // -1 to report an unknown set. The lower limit of 1 gives the buffer an element even for an
    // empty set.
    const int capacity = std::max(1, std::max(part_set_size(id), model_counts.part_count));
    std::vector<std::int32_t> list(static_cast<std::size_t>(capacity), 0);
    int count = 0;
    part_set_members(list.data(), count, id, 0, capacity);
    if (id == -1) input_error(code, k, line, 2, kMessageInvalidPartSetId, 1);
    for (int i = 0; i < count; ++i) parts.push_back(part_u2i(list[i], 0));
  } else {
    input_error(code, k, line, 1, kMessageInvalidEntityType, 1);
  }
  return parts;
}

// Calls fn(e, type) for every solid element in the order of the element
// user IDs whose material carries a temperature, once for every listed part
// equal to its part.
template <typename Fn>
void for_each_part_element(const std::vector<int>& parts, Fn fn) {
  for_each_element_id([&](std::int32_t id) {
    int e = 0, type = 0;
    element_u2i(id, e, type);
    // Three kinds of ID are passed over: those that resolve to no element, those of elements that
    // are not solids, and those whose material has no place for a temperature in its history
    // (position 0). Callbacks may therefore use temperature_position without testing it for 0.
    if (e <= 0 || !is_solid_type(type) || temperature_position(e, type) == 0) return;
    const int part = element_part(e, type);
    for (const int p : parts)
      if (p == part) fn(e, type);
  });
}

// A heated element needs a thermal mass: density and heat capacity (or a
// capacity curve) that are finite and not 0; and a conductivity (unless a
// curve gives it) that is finite and not negative, since heat flowing from
// cold to hot would leave the conduction without a stable time step.
// Reported against the element's "*PART" command, field 2 (the material).
void check_thermal_properties(int e, int type) {
  // A curve replaces only its own constant: with a capacity curve the constant heat capacity may
  // hold any value, but the density is still tested. A conductivity of 0 passes, so an element
  // that takes a body load without conducting is accepted.
  const int m = element_mat(e, type);
  const double rho = material_parameter(m, kParmDensity);
  const double c = material_parameter(m, kParmHeatCapacity);
  const double k = material_parameter(m, kParmConductivity);
  const bool c_curve = curve_index_of(material_parameter(m, kParmCapacityCurve)) != 0;
  const bool k_curve = curve_index_of(material_parameter(m, kParmConductivityCurve)) != 0;
  // A NaN fails the comparison and an infinity fails isfinite, so both are rejected along with 0
  // and negative values.
  const bool density_ok = rho > 0.0 && std::isfinite(rho);
  const bool capacity_ok = c_curve || (c > 0.0 && std::isfinite(c));
  const bool conductivity_ok = k_curve || (k >= 0.0 && std::isfinite(k));
  if (density_ok && capacity_ok && conductivity_ok) return;
  // The part's command and its data line are looked up only for the error.
  const int part = part_command_index(part_i2u(element_part(e, type)));
  // Only one message is given per element, and the density goes first: if density and capacity are
  // both bad, the density message is the one reported.
  input_error(kCodePart, part, part_data_line(part), 2, density_ok ? kMessageInvalidValue : kMessageInvalidDensity, 1);
}

// Both arguments count from 1, while the records are filled through 0-based pointers. hflux_int(n,
// 4) therefore reads what was stored as ii[3], the conductivity curve of heat-flux element n.
int hflux_int(int i, int j) { return pool_i[ip_hflux_ielement + std::int64_t{i - 1} * kHfluxElementInts + j - 1]; }

}  // namespace

// ------------------------------------------------------- heat-flux lists

void setup_heat_flux_lists(int pass) {
  // Pass 1 checks the materials and counts elements and faces; pass 2 repeats the same walk and
  // fills the arrays sized from those counts. Every test that decides whether something is counted
  // must give the same answer in both passes, or pass 2 would write outside its arrays or leave
  // gaps. The counters restart from 0 each time.
  ThermalState& st = thermal_state;
  // Heat-flux element number by entry of the element ID maps.
  const ElementIdMap map = element_id_map();
  // Indexed by map entry from 1, hence the extra element. A value of 0 marks an entry that is not
  // a heat-flux element, which the face loop below relies on.
  std::vector<std::int32_t> number(static_cast<std::size_t>(map.entries) + 1, 0);
  st.n_hflux_elements = 0;
  st.n_hflux_faces = 0;
  for (std::int64_t j = 1; j <= map.entries; ++j) {
    // A repeated ID would resolve to the same element again and list it twice, so only its first
    // entry counts.
    if (!map.first_of_id(j)) continue;
    int e = 0, type = 0;
    element_u2i(map.id(j), e, type);
    if (e <= 0 || !is_solid_type(type)) continue;
    const int m = element_mat(e, type);
    const double k = material_parameter(m, kParmConductivity);
    const int k_curve = curve_index_of(material_parameter(m, kParmConductivityCurve));
    const int c_curve = curve_index_of(material_parameter(m, kParmCapacityCurve));
    const int position = temperature_position(e, type);
    const bool trip = element_mat_type(e, type) == kMaterialTrip;
    // An element takes part if it can conduct, by constant, curve or material type, and has a
    // temperature. The test is for exactly 0, so a negative or NaN conductivity is still listed
    // and then reported by the check in pass 1 instead of being dropped silently.
    if ((k == 0.0 && k_curve == 0 && !trip) || position == 0) continue;
    // The number is assigned in both passes, since the face loop needs it in pass 1 as well to
    // count the faces.
    number[static_cast<std::size_t>(j)] = ++st.n_hflux_elements;
    if (pass != 2) {
      if (!trip) check_thermal_properties(e, type);
      continue;
    }
    // Layout of the integer record, from 0: element, type, temperature position, conductivity
    // curve and capacity curve in 0 to 4; number of linked faces in 9; up to six face numbers in
    // 10 to 15 and the matching local face numbers in 16 to 21. The face loop fills the part from
    // 9 on.
    std::int32_t* ii = pool_i + ip_hflux_ielement + std::int64_t{st.n_hflux_elements - 1} * kHfluxElementInts;
    double* rr = pool_r + ip_hflux_relement + std::int64_t{st.n_hflux_elements - 1} * kHfluxRecordSize;
    ii[0] = e;
    ii[1] = type;
    ii[2] = position;
    ii[3] = k_curve;
    ii[4] = c_curve;
    const double rho = material_parameter(m, kParmDensity);
    const double volume = element_volume_(&e, &type);
    rr[0] = k;
    // Without a capacity curve this is the full heat capacity of the element; with one it is only
    // the mass. For density 8000, capacity 500 and volume 0.001 the stored value is 4000 without a
    // curve and 8 with one, so a reader must look at ii[4] before using it.
    rr[1] = c_curve != 0 ? rho * volume : rho * material_parameter(m, kParmHeatCapacity) * volume;
  }

  // A face joins two heat-flux elements: without any there is none.
  if (st.n_hflux_elements == 0) return;
  // The array of split-face partners is optional, so its presence is tested once before any
  // element of it is read.
  const bool split = !named_array_empty(POOL_I, named_slot::ip_split_face_neigh);
  for (int f = 1; f <= model_counts.face_count; ++f) {
    // ip_face_2 holds the start of each face's element list in ip_face_3, and the next start ends
    // it. Starts of 5 and 7 give two (element, type) pairs, records 5 and 6; the first and the
    // last record are the two sides.
    const int first = pool_i[ip_face_2 + f - 1];
    const int pairs = pool_i[ip_face_2 + f] - first;
    int ea = 0, ta = 0, eb = 0, tb = 0, fb = f;
    if (pairs >= 2) {
      const std::int64_t a = element_position(ip_face_3, first, 2);
      const std::int64_t b = element_position(ip_face_3, first + pairs - 1, 2);
      ea = pool_i[a], ta = pool_i[a + 1], eb = pool_i[b], tb = pool_i[b + 1];
    } else if (pairs == 1 && split && pool_i[ip_split_face_neigh + f - 1] > 0) {
      // A face with a single element can have a partner face g across a split. The second element
      // then comes from the first pair of g, and fb is set to g because that element knows the
      // face by this number when its local face is looked up.
      const int g = pool_i[ip_split_face_neigh + f - 1];
      const std::int64_t a = element_position(ip_face_3, first, 2);
      const int gfirst = pool_i[ip_face_2 + g - 1];
      if (pool_i[ip_face_2 + g] - gfirst < 1) continue;
      const std::int64_t b = element_position(ip_face_3, gfirst, 2);
      ea = pool_i[a], ta = pool_i[a + 1], eb = pool_i[b], tb = pool_i[b + 1];
      fb = g;
    } else {
      continue;
    }
    if (!is_solid_type(ta) || !is_solid_type(tb)) continue;
    // Faces store internal element numbers, while the heat-flux numbers are indexed by entries of
    // the ID map, so the way leads through the user ID. An entry of 0 means the ID is not in the
    // map.
    const int ua = element_i2u_(&ea, &ta), ub = element_i2u_(&eb, &tb);
    const std::int64_t ja = map.entry(ua), jb = map.entry(ub);
    if (ja == 0 || jb == 0) continue;
    const int na = number[static_cast<std::size_t>(ja)], nb = number[static_cast<std::size_t>(jb)];
    // Both sides must be heat-flux elements. A face between a conducting and a non-conducting
    // element is left out, so no heat crosses it through this list.
    if (na == 0 || nb == 0) continue;
    const int face_number = ++st.n_hflux_faces;
    if (pass != 2) continue;
    // The local numbers count from 1 and stay 0 if the element does not name the face. The faces
    // buffer is reused for the second element, and its count keeps the search from reading entries
    // left by the first.
    int faces[8] = {};
    int local_a = 0, local_b = 0;
    const int fa_count = element_faces(ea, ta, faces);
    for (int j = 0; j < fa_count; ++j)
      if (faces[j] == f) local_a = j + 1;
    const int fb_count = element_faces(eb, tb, faces);
    for (int j = 0; j < fb_count; ++j)
      if (faces[j] == fb) local_b = j + 1;
    std::int32_t* fi = pool_i + ip_hflux_iface + std::int64_t{face_number - 1} * kHfluxRecordSize;
    double* fr = pool_r + ip_hflux_rface + std::int64_t{face_number - 1} * kHfluxRecordSize;
    fi[0] = f;
    fi[1] = na;
    fi[2] = nb;
    fi[3] = hflux_int(na, 4);
    fi[4] = hflux_int(nb, 4);
    const double ka = pool_r[ip_hflux_relement + std::int64_t{na - 1} * kHfluxRecordSize];
    const double kb = pool_r[ip_hflux_relement + std::int64_t{nb - 1} * kHfluxRecordSize];
    // Harmonic mean of the two conductivities, which is that of two equal layers in series: 10 and
    // 40 give 2 * 10 * 40 / 50 = 16. If one side is 0 the result is 0, and the test avoids 0 / 0
    // when both are, as can happen when curves supply the values. The curve indices are kept
    // beside it in fi[3] and fi[4].
    fr[0] = (ka > 0.0 || kb > 0.0) ? 2.0 * ka * kb / (ka + kb) : 0.0;
    // Links the face to both of its elements, each time in the first slot that still holds 0. Face
    // numbers start at 1, so 0 can mean free, but the slots must be 0 before pass 2 begins. The
    // slot number also serves as the running count in ii[9].
    for (const auto& [n, local] : {std::pair{na, local_a}, std::pair{nb, local_b}}) {
      std::int32_t* ii = pool_i + ip_hflux_ielement + std::int64_t{n - 1} * kHfluxElementInts;
      for (int slot = 0; slot < 6; ++slot) {
        if (ii[10 + slot] != 0) continue;
        ii[10 + slot] = face_number;
        ii[16 + slot] = local;
        ii[9] = slot + 1;
        break;
      }
    }
  }
}

// --------------------------------------------------- thermal surface loads

namespace {

const std::string kSurfaceRule =
    "#------------------------------------------------------------------------------------------------------|--------|";
const std::string kSurfaceCaption =
    "#                                                title                                                 |   id   |";

// Outer faces of the command's entity (face-index order).
std::vector<int> thermal_surface_faces(int k, int entity_type, int entity_id) {
  // Each branch goes through the faces in index order and adds a face at most once, so the list
  // has no duplicates even when the entity names a part twice. Both passes of the caller depend on
  // getting the same list.
  const int faces = model_counts.face_count;
  std::vector<int> list;
  auto outer = [](int f) { return pool_i[ip_face_ext + f - 1] != 0; };
  switch (entity_type) {
    case ENTITY_FACE_SET: {
      // One flag per face, in spite of the name of the function that sets them. The extra element
      // keeps the buffer valid when there are no faces. An unknown set comes back as id -1.
      std::vector<std::int32_t> flags(static_cast<std::size_t>(faces) + 1, 0);
      int id = entity_id;
      mark_set_nodes(id, kCodeSetFace, flags.data());
      if (id == -1) input_error(kCodeSurfaceThermalLoad, k, 1, 3, kMessageInvalidFaceSetId, 1);
      for (int f = 1; f <= faces; ++f)
        if (flags[f - 1] != 0 && outer(f)) list.push_back(f);
      return list;
    }
    case ENTITY_PART:
    case ENTITY_PART_SET:
    case ENTITY_ALL: {
      std::vector<int> parts = entity_parts(kCodeSurfaceThermalLoad, k, 1, entity_type, entity_id);
      // binary_search below needs the parts in ascending order; duplicates do no harm to it.
      std::sort(parts.begin(), parts.end());
      for (int f = 1; f <= faces; ++f) {
        if (!outer(f)) continue;
        const std::int64_t pair = element_position(ip_face_3, pool_i[ip_face_2 + f - 1], 2);
        const int part = element_part(pool_i[pair], pool_i[pair + 1]);
        // Parts count from 1, so the test for a positive part keeps an unresolved part index of 0
        // from matching an element without a part.
        if (part > 0 && std::binary_search(parts.begin(), parts.end(), part)) list.push_back(f);
      }
      return list;
    }
    case ENTITY_GEOMETRY_SET:
    case ENTITY_GEOMETRY: {
      std::vector<std::int32_t> nodes(static_cast<std::size_t>(model_counts.node_count) + 1, 0);
      int id = entity_id;
      if (entity_type == ENTITY_GEOMETRY_SET) {
        mark_nodes_in_geometry_set(id, nodes.data(), 0);
        if (id == -1) input_error(kCodeSurfaceThermalLoad, k, 1, 3, kMessageInvalidGeometrySetId, 1);
      } else {
        mark_nodes_in_geometry(id, nodes.data(), 0);
        if (id == -1) input_error(kCodeSurfaceThermalLoad, k, 1, 3, kMessageInvalidGeometryId, 1);
      }
      for (int f = 1; f <= faces; ++f) {
        if (!outer(f)) continue;
        // A face is taken only if each of its corners is marked; one unmarked corner drops it.
        // Corner entries of 0 are unused and not tested, so a face with corners 3, 7, 9, 0 needs
        // just the nodes 3, 7 and 9.
        const std::int32_t* corners = pool_i + ip_face_1 + 6 * std::int64_t{f - 1};
        bool inside = true;
        for (int c = 0; c < 4 && inside; ++c)
          if (corners[c] > 0 && nodes[static_cast<std::size_t>(corners[c] - 1)] == 0) inside = false;
        if (inside) list.push_back(f);
      }
      return list;
    }
    default: input_error(kCodeSurfaceThermalLoad, k, 1, 2, kMessageInvalidEntityType, 1);
  }
  return list;
}

}  // namespace

void setup_load_thermal_surface(int pass) {
  using namespace setup_records;
  // Pass 1 checks the curve ranges, writes the title table and counts the loaded faces; pass 2
  // writes the report and fills the face records. The face counter is reset here so that pass 2
  // numbers the records from 1 again.
  ThermalState& st = thermal_state;
  const int count = st.n_thermal_surface_loads;
  const std::int64_t si = int_stride(kCodeSurfaceThermalLoad, 4);
  const std::int64_t sr = real_stride(kCodeSurfaceThermalLoad, 3);
  const bool report = echo_enabled != 0;
  st.n_thermal_surface_faces = 0;
  if (pass == 2 && count >= 1 && report) {
    echo_int("[ LOAD THERMAL SURFACE ]", 0, 24, 0);
    echo_blank_line();
  }
  for (int k = 1; k <= count; ++k) {
    const int id = int_at(kCodeSurfaceThermalLoad, si, k, 1);
    const int entity_type = int_at(kCodeSurfaceThermalLoad, si, k, 2);
    const int entity_id = int_at(kCodeSurfaceThermalLoad, si, k, 3);
    const int function_id = int_at(kCodeSurfaceThermalLoad, si, k, 4);
    double scale = real_at(kCodeSurfaceThermalLoad, sr, k, 1);
    const double start = real_at(kCodeSurfaceThermalLoad, sr, k, 2);
    double end = real_at(kCodeSurfaceThermalLoad, sr, k, 3);
    // A 0 in the input stands for a default: a scale of 1 and an end time of 1e20, in effect no
    // end. A scale of 0 therefore cannot be used to switch a load off.
    if (scale == 0.0) scale = 1.0;
    if (end == 0.0) end = 1e20;
    pool_i[ip_load_itsurf + std::int64_t{kHfluxRecordSize} * (k - 1)] = id;
    if (pass == 1) check_curve_range("*LOAD_THERMAL_SURFACE", function_id, end);
    const std::string_view title = text_at(kCodeSurfaceThermalLoad, 160, k).substr(0, 80);
    if (pass == 1 && report) {
      if (k == 1) open_table(kLoadThermalSurfaceOutUnit, "load_thermal_surface.out", kSurfaceRule, kSurfaceCaption);
      std::string line = "#%" + padded(title_with_id(title, id), 100);
      put_i(line, id, 10);
      write_or_stop(kLoadThermalSurfaceOutUnit, line);
      if (k == count) write_or_stop(kLoadThermalSurfaceOutUnit, "#");
    }
    const int curve = curve_u2i(function_id, 0);
    if (curve == 0) input_error(kCodeSurfaceThermalLoad, k, 1, 4, kMessageInvalidCurveId, 1);
    // The default end is already in place here, so a start of 5 with an end left at 0 is accepted,
    // while a start of 5 with an end of 3 is an error. Equal times pass.
    if (start > end) input_error(kCodeSurfaceThermalLoad, k, 1, 7, kMessageTerminationTimeOccursBeforeActivationTime, 1);
    const std::vector<int> faces = thermal_surface_faces(k, entity_type, entity_id);
    if (pass == 2 && report) {
      // The reported area and number of faces cover the whole entity, including faces whose
      // element has no temperature; the loop below leaves those out of the load records.
      double area = 0.0;
      for (const int f : faces) area += pool_r[ip_face_area + f - 1];
      echo_load_int("DEFINITION", k);
      if (id != 0) {
        echo_load_int("COMMAND ID", id);
      } else {
        echo_load_text("COMMAND ID", "not defined");
      }
      echo_load_text("TITLE", report_title(title, "not defined"));
      if (entity_type == ENTITY_FACE_SET) echo_load_int("Face set ID", entity_id);
      if (entity_type == ENTITY_GEOMETRY_SET) echo_load_int("Geometry set ID", entity_id);
      if (entity_type == ENTITY_GEOMETRY) echo_load_int("Geometry ID", entity_id);
      echo_load_int("Number of faces", static_cast<std::int32_t>(faces.size()));
      echo_load_int("Function ID", function_id);
      echo_load_real("Function scale factor", scale);
      echo_load_real("Start time", start);
      echo_load_real("End time", end);
      echo_load_real("Initial area", area);
      echo_blank_line();
    }
    for (const int f : faces) {
      // An outer face is loaded through the first element in its list.
      const std::int64_t pair = element_position(ip_face_3, pool_i[ip_face_2 + f - 1], 2);
      const int e = pool_i[pair], type = pool_i[pair + 1];
      const int position = temperature_position(e, type);
      if (position == 0) continue;
      const int n = ++st.n_thermal_surface_faces;
      // Pass 1 ends here, after counting; the arrays for the face records are extended only once
      // that count is known.
      if (pass != 2) continue;
      std::int32_t* ii = pool_i + ip_load_therm_iface + std::int64_t{kHfluxRecordSize} * (n - 1);
      double* rr = pool_r + ip_load_therm_rface + std::int64_t{kHfluxRecordSize} * (n - 1);
      int local[8] = {};
      const int nf = element_faces(e, type, local);
      int local_face = 0;
      for (int j = 0; j < nf; ++j)
        if (local[j] == f) local_face = j + 1;
      ii[0] = f;
      ii[1] = e;
      ii[2] = type;
      ii[3] = curve;
      ii[4] = position;
      ii[5] = local_face;
      ii[6] = k;
      rr[0] = scale;
      rr[1] = start;
      rr[2] = end;
    }
  }
}

// The order of the steps matters. ip_load_itsurf must be extended first because pass 1 already
// writes the command IDs to it, and the face arrays can be sized only after pass 1 has counted the
// faces.
void setup_thermal_surface_loads() {
  ThermalState& st = thermal_state;
  st.n_thermal_surface_loads = setup_records::count(kCodeSurfaceThermalLoad);
  st.n_thermal_surface_faces = 0;
  if (st.n_thermal_surface_loads < 1) return;
  const std::int64_t n = st.n_thermal_surface_loads;
  extend("ip_load_itsurf", kHfluxRecordSize * n, "i");
  extend("ip_load_rtsurf", kHfluxRecordSize * n, "r");
  setup_load_thermal_surface(1);
  extend("ip_load_therm_iface", kHfluxRecordSize * std::int64_t{st.n_thermal_surface_faces}, "i");
  extend("ip_load_therm_rface", kHfluxRecordSize * std::int64_t{st.n_thermal_surface_faces}, "r");
  setup_load_thermal_surface(2);
}

// ------------------------------------------------------ thermal body loads

void setup_load_thermal_body(int pass) {
  using namespace setup_records;
  // Pass 1 checks, reports and counts the loaded elements; pass 2 fills one entry per element.
  // Entries of one command are consecutive, which lets each command describe its entries by a
  // first and a last number.
  ThermalState& st = thermal_state;
  const int count = st.n_thermal_body_loads;
  const std::int64_t si = int_stride(kCodeLoadThermalBody, 5);
  const std::int64_t sr = real_stride(kCodeLoadThermalBody, 3);
  const bool report = echo_enabled != 0;
  st.n_thermal_body_entries = 0;
  for (int k = 1; k <= count; ++k) {
    const int id = int_at(kCodeLoadThermalBody, si, k, 1);
    int entity_type = int_at(kCodeLoadThermalBody, si, k, 2);
    int entity_id = int_at(kCodeLoadThermalBody, si, k, 3);
    const int function_id = int_at(kCodeLoadThermalBody, si, k, 4);
    // The total power function is the fifth integer of a record. Records stored with fewer
    // integers have none, and reading it would run into the next record.
    const int power_id = si >= 5 ? int_at(kCodeLoadThermalBody, si, k, 5) : 0;
    double scale = real_at(kCodeLoadThermalBody, sr, k, 1);
    const double start = real_at(kCodeLoadThermalBody, sr, k, 2);
    double end = real_at(kCodeLoadThermalBody, sr, k, 3);
    if (scale == 0.0) scale = 1.0;
    if (end == 0.0) end = 1e20;
    std::string title;
    int blank = 0;
    copy_title(text_at(kCodeLoadThermalBody, 80, k), title, blank);
    if (pass == 1) {
      check_curve_range("*LOAD_THERMAL_BODY", function_id, end);
      if (power_id != 0) check_curve_range("*LOAD_THERMAL_BODY", power_id, end);
    }
    // The record holds the first entry, the last entry and the power curve index, or 0 for none.
    // Commands with 8, 3 and 0 elements get the ranges 1 to 8, 9 to 11 and 12 to 11, so an empty
    // one shows as last below first. Both passes write it, so the array must exist before pass 1.
    std::int32_t* record = pool_i + ip_load_therm_data + std::int64_t{kHfluxRecordSize} * (k - 1);
    record[0] = st.n_thermal_body_entries + 1;
    if (pass == 1 && report) {
      if (k == 1) {
        echo_int("[ THERMAL BODY LOAD ]", 0, 21, 0);
        echo_blank_line();
      }
      char name[21] = {};
      entity_type_name(entity_type, name);
      echo_load_int("COMMAND ID", id);
      echo_load_text("TITLE", std::string_view(title).substr(0, std::min<std::size_t>(30, title.size())));
      echo_load_text("Entity type", std::string_view(name, 20));
      echo_load_int("Entity ID", entity_id);
      echo_load_int("Heat distribution function", function_id);
      echo_load_real("Function scale factor", scale);
      echo_load_real("Activation time", start);
      echo_load_real("Deactivation time", end);
      echo_load_int("Total power function", power_id);
      echo_blank_line();
    }
    // Done after the report, so that the report shows the entity type and ID as they were entered.
    if (entity_type == ENTITY_ALL) {
      entity_type = ENTITY_PART_SET;
      entity_id = kAllParts;
    }
    if (start > end) input_error(kCodeLoadThermalBody, k, 1, 7, kMessageTerminationTimeOccursBeforeActivationTime, 1);
    const int function = curve_u2i(function_id, 0);
    if (function == 0) input_error(kCodeLoadThermalBody, k, 1, 4, kMessageInvalidCurveId, 1);
    const int power = power_id != 0 ? curve_u2i(power_id, 0) : 0;
    if (power_id != 0 && power == 0) input_error(kCodeLoadThermalBody, k, 1, 8, kMessageInvalidCurveId, 1);
    const std::vector<int> parts = entity_parts(kCodeLoadThermalBody, k, 1, entity_type, entity_id);
    for_each_part_element(parts, [&](int e, int type) {
      const int n = ++st.n_thermal_body_entries;
      // The body loads need this check of their own, because an element with a conductivity of 0
      // can be heated here without being in the heat-flux list.
      if (pass == 1) check_thermal_properties(e, type);
      if (pass != 2) return;
      std::int32_t* ii = pool_i + ip_load_itherm + std::int64_t{kThermalBodyEntrySize} * (n - 1);
      double* rr = pool_r + ip_load_rtherm + std::int64_t{kThermalBodyEntrySize} * (n - 1);
      ii[0] = k;
      ii[1] = e;
      ii[2] = type;
      ii[3] = function;
      ii[4] = temperature_position(e, type);
      rr[0] = scale;
      rr[1] = start;
      rr[2] = end;
    });
    record[1] = st.n_thermal_body_entries;
    record[2] = power;
  }
}

// ------------------------------------------------ prescribed temperatures

namespace {

const std::string kBcRule = "#------------------------------------------|--------|";
const std::string kBcCaption = "#                  title                   |   id   |";

// Points of an element that correspond to element nodes under a face.
constexpr int kFacePointNodes[9] = {1, 8, 4, 27, 4, 64, 6, 6, 6};

}  // namespace

void setup_bc_temperature(int pass, std::int64_t& total) {
  using namespace setup_records;
  // The records are sorted by element type with a counting sort. Pass 1 counts the records per
  // type in ptr and turns the counts into running sums; pass 2 uses these sums to place each
  // record. Pass 2 must therefore follow pass 1 directly, with ptr untouched in between.
  ThermalState& st = thermal_state;
  const int count = st.n_bc_temperatures;
  const std::int64_t si = int_stride(kCodeBcTemperature, 3);
  const std::int64_t sr = real_stride(kCodeBcTemperature, 3);
  const bool report = echo_enabled != 0;
  std::int32_t* ptr = pool_i + ip_pre_temp_ptr;
  // Cleared in pass 1 only, since pass 2 starts from the sums that pass 1 left here.
  if (pass == 1) std::fill_n(ptr, kPrescribedPointerCount, 0);
  auto add_record = [&](int e, int type, int curve, int k, int point, double start, double end, double scale) {
    if (pass == 1) {
      ++ptr[type - 1];
      return;
    }
    // Each type is filled from its last record down, so later commands get lower numbers. With 3
    // records of type 1 and 2 of type 3 the sums are 3, 3, 5, 5; after pass 2 they are 0, 3, 3, 5.
    // The records of a type then run from ptr[type - 1] + 1 to ptr[type]: 1 to 3 for type 1, none
    // for type 2, 4 to 5 for type 3.
    const int n = ptr[type - 1]--;
    std::int32_t* ii = pool_i + ip_pre_temp_idata + std::int64_t{kHfluxRecordSize} * (n - 1);
    double* rr = pool_r + ip_pre_temp_rdata + std::int64_t{kHfluxRecordSize} * (n - 1);
    ii[0] = e;
    ii[1] = curve;
    ii[2] = temperature_position(e, type);
    ii[3] = k;
    // Point 0 stands for an element chosen through its part; points chosen through a face carry
    // their number from 1.
    ii[4] = point;
    rr[0] = start;
    rr[1] = end;
    rr[2] = scale;
  };
  for (int k = 1; k <= count; ++k) {
    int entity_type = int_at(kCodeBcTemperature, si, k, 1);
    int entity_id = int_at(kCodeBcTemperature, si, k, 2);
    const int curve_id = int_at(kCodeBcTemperature, si, k, 3);
    double scale = real_at(kCodeBcTemperature, sr, k, 1);
    const double start = real_at(kCodeBcTemperature, sr, k, 2);
    double end = real_at(kCodeBcTemperature, sr, k, 3);
    if (scale == 0.0) scale = 1.0;
    if (end == 0.0) end = 1e20;
    if (start > end) input_error(kCodeBcTemperature, k, 1, 6, kMessageTerminationTimeOccursBeforeActivationTime, 1);
    if (entity_type == ENTITY_ALL) {
      entity_type = ENTITY_PART_SET;
      entity_id = kAllParts;
    }
    const std::string_view title = text_at(kCodeBcTemperature, 80, k);
    if (pass == 1) {
      check_curve_range("*BC_THERMAL", curve_id, end);
      if (report) {
        if (k == 1) {
          echo_int("[ BC TEMPERATURE ]", 0, 18, 0);
          echo_blank_line();
        }
        char name[21] = {};
        entity_type_name(entity_type, name);
        echo_load_text("TITLE", report_title(title, "not defined"));
        echo_load_text("Entity type", std::string_view(name, 20));
        echo_load_int("Entity ID", entity_id);
        echo_load_int("Curve ID", curve_id);
        echo_load_real("Curve scale factor", scale);
        echo_load_real("Start time", start);
        echo_load_real("End time", end);
        echo_blank_line();
        if (k == 1) open_table(kPrescribedThermalOutUnit, "prescribed_thermal.out", kBcRule, kBcCaption);
        std::string line = "#%" + padded(title, 40);
        put_i(line, k, 10);
        write_or_stop(kPrescribedThermalOutUnit, line);
      }
    }
    const int curve = curve_u2i(curve_id, 0);
    if (curve == 0) input_error(kCodeBcTemperature, k, 1, 3, kMessageInvalidCurveId, 1);
    if (entity_type == ENTITY_PART || entity_type == ENTITY_PART_SET) {
      const std::vector<int> parts = entity_parts(kCodeBcTemperature, k, 1, entity_type, entity_id);
      for_each_part_element(parts, [&](int e, int type) { add_record(e, type, curve, k, 0, start, end, scale); });
      continue;
    }
    // Elements under the outer faces of a node set, geometry set or
    // geometry: the points numbered like the element nodes that lie on a
    // flagged face.
    if (entity_type != ENTITY_NODE_SET && entity_type != ENTITY_GEOMETRY_SET && entity_type != ENTITY_GEOMETRY)
      input_error(kCodeBcTemperature, k, 1, 1, kMessageInvalidEntityType, 1);
    const int faces = model_counts.face_count;
    std::vector<std::int32_t> flags(static_cast<std::size_t>(faces) + 1, 0);
    int id = entity_id;
    mark_entity_faces(flags.data(), entity_type, id, kCodeBcTemperature);
    if (id == -1) input_error(kCodeBcTemperature, k, 1, 2, missing_entity_message(entity_type), 1);
    // One 64-bit mask per element, with a bit for each point. A node shared by two flagged faces
    // of an element sets the same bit twice and so yields one record, where adding records
    // directly in the face loop would give two.
    std::vector<std::vector<std::uint64_t>> marks(kSolidTypeCount);
    for (int t = 1; t <= kSolidTypeCount; ++t)
      marks[t - 1].assign(static_cast<std::size_t>(model_counts.element_type_counts[t - 1]), 0);
    for (int f = 1; f <= faces; ++f) {
      if (flags[f - 1] == 0 || pool_i[ip_face_ext + f - 1] == 0) continue;
      const std::int64_t pair = element_position(ip_face_3, pool_i[ip_face_2 + f - 1], 2);
      int e = pool_i[pair], type = pool_i[pair + 1];
      if (e <= 0 || !is_solid_type(type)) continue;
      // Unused places stay 0 and are skipped in the comparison, so faces with different numbers of
      // nodes can share this buffer.
      int face_node_list[16] = {};
      face_nodes(f, face_node_list);
      int nodes[kMaxElementNodes] = {};
      element_nodes_(&e, &type, nodes);
      // The place of the node in the element's node list is taken as the point number: a match at
      // place 5 sets bit 4. kFacePointNodes is at most 64, which keeps the shift within the mask.
      for (int l = 1; l <= kFacePointNodes[type - 1]; ++l)
        for (const int n : face_node_list)
          if (n != 0 && n == nodes[l - 1]) marks[type - 1][static_cast<std::size_t>(e - 1)] |= std::uint64_t{1} << (l - 1);
    }
    for (int t = 1; t <= kSolidTypeCount; ++t)
      for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
        // Elements without a temperature are dropped here and not in the face loop, so they may
        // have bits set but never reach add_record.
        const std::uint64_t m = marks[t - 1][static_cast<std::size_t>(e - 1)];
        if (m == 0 || temperature_position(e, t) == 0) continue;
        for (int l = 1; l <= kFacePointNodes[t - 1]; ++l)
          if ((m >> (l - 1)) & 1U) add_record(e, t, curve, k, l, start, end, scale);
      }
  }
  if (pass == 1) {
    // Turns the counts into running sums, so that ptr[t] becomes the last record number of type t
    // + 1 and the final sum is the total used to size the arrays.
    for (int t = 1; t < kPrescribedPointerCount; ++t) ptr[t] += ptr[t - 1];
    total = ptr[kPrescribedPointerCount - 1];
  }
}

// ------------------------------------------------- initial temperatures

void apply_initial_temperature() {
  using namespace setup_records;
  const int count = setup_records::count(kCodeInitialTemperature);
  const std::int64_t si = int_stride(kCodeInitialTemperature, 3);
  const std::int64_t sr = real_stride(kCodeInitialTemperature, 1);
  const double t = run_clock.time;
  for (int k = 1; k <= count; ++k) {
    int entity_type = int_at(kCodeInitialTemperature, si, k, 1);
    int entity_id = int_at(kCodeInitialTemperature, si, k, 2);
    const int curve_id = int_at(kCodeInitialTemperature, si, k, 3);
    const double value = real_at(kCodeInitialTemperature, sr, k, 1);
    // An index of 0 means that the constant value applies. With a curve, the part branch below
    // takes the temperature from the curve alone and does not use the value as a factor.
    int curve = 0;
    if (curve_id != 0) {
      curve = curve_u2i(curve_id, 0);
      if (curve == 0) input_error(kCodeInitialTemperature, k, 1, 3, kMessageInvalidCurveId, 1);
    }
    if (entity_type == ENTITY_ALL) {
      entity_type = ENTITY_PART_SET;
      entity_id = kAllParts;
    }
    if (entity_type == ENTITY_PART || entity_type == ENTITY_PART_SET) {
      const std::vector<int> parts = entity_parts(kCodeInitialTemperature, k, 1, entity_type, entity_id);
      for_each_part_element(parts, [&](int e, int type) {
        const int position = temperature_position(e, type);
        for (int p = 1; p <= kTypePoints[type - 1]; ++p) {
          double v = value;
          if (curve != 0) {
            double x[3], x0[3];
            ip_coord_(&e, &type, &p, x);
            ip_initial_coord(e, type, p, x0);
            // The current and initial coordinates of the point must be set before the curve is
            // evaluated, since its expression may depend on position. That is why the curve is
            // evaluated again for each point and not once per command.
            set_position_variables(x, x0);
            v = load_curve(curve, t);
          }
          set_ip_history(e, type, p, position, v);
        }
      });
    } else if (entity_type == ENTITY_NODE) {
      const int node = node_u2i(entity_id, 0);
      if (node == 0) input_error_value(kCodeInitialTemperature, k, 1, 2, kMessageInvalidNodeId, 1, entity_id);
      // Goes through the elements attached to the node: ip_node_ccon1 holds the start of each
      // node's list and ip_node_ccon2 the (element, type) pairs.
      for (int j = pool_i[ip_node_ccon1 + node - 1]; j < pool_i[ip_node_ccon1 + node]; ++j) {
        const std::int64_t pair = element_position(ip_node_ccon2, j, 2);
        int e = pool_i[pair], type = pool_i[pair + 1];
        if (!is_solid_type(type)) continue;
        const int position = temperature_position(e, type);
        if (position == 0) continue;
        // For this type the value goes to point 1 whichever corner the node is. If several nodes
        // of the same element are given, the last command wins.
        if (type == ELEMENT_TETL) {
          set_ip_history(e, type, 1, position, value);
          continue;
        }
        int nodes[kMaxElementNodes] = {};
        element_nodes_(&e, &type, nodes);
        // Point numbers are matched to corner numbers, so only the point at the node's own corner
        // changes. A node that is not a corner of the element sets nothing in it.
        for (int j2 = 1; j2 <= kTypeCorners[type - 1]; ++j2)
          if (nodes[j2 - 1] == node) set_ip_history(e, type, j2, position, value);
      }
    } else {
      input_error(kCodeInitialTemperature, k, 1, 1, kMessageInvalidEntityType, 1);
    }
  }
}

// --------------------------------------------------------------- the stage

void setup_heat_conduction(std::int32_t& heat_elements) {
  // Each list is built in the same way: a counting pass, the extension of its arrays, a filling
  // pass. The set-up functions take raw pointers into the pools, so the extensions are made
  // between their calls and not within them.
  ThermalState& st = thermal_state;
  setup_heat_flux_lists(1);
  extend("ip_hflux_ielement", kHfluxElementInts * std::int64_t{st.n_hflux_elements}, "i");
  extend("ip_hflux_relement", kHfluxRecordSize * std::int64_t{st.n_hflux_elements}, "r");
  extend("ip_hflux_iface", kHfluxRecordSize * std::int64_t{st.n_hflux_faces}, "i");
  extend("ip_hflux_rface", kHfluxRecordSize * std::int64_t{st.n_hflux_faces}, "r");
  setup_heat_flux_lists(2);
  heat_elements = st.n_hflux_elements;

  st.n_thermal_body_loads = setup_records::count(kCodeLoadThermalBody);
  if (st.n_thermal_body_loads > 0) {
    // Extended before pass 1, which already writes the entry range of each command; the
    // per-element arrays have to wait for the count.
    extend("ip_load_therm_data", kHfluxRecordSize * std::int64_t{st.n_thermal_body_loads}, "i");
    setup_load_thermal_body(1);
    extend("ip_load_itherm", kThermalBodyEntrySize * std::int64_t{st.n_thermal_body_entries}, "i");
    extend("ip_load_rtherm", kThermalBodyEntrySize * std::int64_t{st.n_thermal_body_entries}, "r");
    setup_load_thermal_body(2);
  }

  st.n_bc_temperatures = setup_records::count(kCodeBcTemperature);
  st.n_prescribed_temperatures = 0;
  if (st.n_bc_temperatures > 0) {
    extend("ip_bc_rtherm", 2 * std::int64_t{st.n_bc_temperatures}, "r");
    std::int64_t total = 0;
    setup_bc_temperature(1, total);
    // The total can be 0 when no element under the entities has a temperature; the arrays are then
    // not extended and pass 2 writes no record.
    extend("ip_pre_temp_idata", kHfluxRecordSize * total, "i");
    extend("ip_pre_temp_rdata", kHfluxRecordSize * total, "r");
    setup_bc_temperature(2, total);
    st.n_prescribed_temperatures = static_cast<std::int32_t>(total);
  }

  // The conditional operator binds more loosely than the || chain, so the whole chain is its
  // condition.
  st.thermal_analysis = st.n_bc_temperatures > 0 || st.n_thermal_body_loads > 0 || st.n_hflux_elements > 0 ? 1 : 0;
  st.trip_materials = 0;
  // One material of this type in the model is enough to set the flag, whether or not an element
  // uses it.
  for (int m = 1; m <= model_counts.material_count; ++m)
    if (pool_i[ip_mat_type + m - 1] == kMaterialTrip) st.trip_materials = 1;
  st.thermal_time_acc = 0.0;
  st.thermal_step_count = 0;
  // Narrower than thermal_analysis: a model with a body load but no conducting element has a
  // thermal analysis and no heat conduction in the time step.
  time_step_state.heat_conduction = st.n_hflux_elements > 0 ? 1 : 0;
  install_thermal_hooks();
}
