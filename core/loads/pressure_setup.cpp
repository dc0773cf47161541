// Set-up of "*LOAD_PRESSURE" and "*LOAD_SHEAR" into face-load records.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/loads/load_records.h"
#include "core/loads/load_setup.h"
#include "core/loads/shadowing.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/records/entity_selection.h"
#include "core/records/part_data.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"

namespace {

// The same length goes to first_data_line and to text_at, so the line number used in messages and
// the title used in reports rest on one layout.
constexpr int kTitleLength = 80;

// Message numbers.

// A face with exactly one owning element.
bool single_owner(int f) { return pool_i[ip_face_2 + f] - pool_i[ip_face_2 + f - 1] == 1; }

// The faces of an entity, in face-index order (see the selection rules of
// the pressure and shear commands). Errors are reported against the
// command's data line `line`, field 2 (field 1 for the entity type).
std::vector<std::int32_t> select_faces(int code, int k, int line, int entity_type, int entity_id) {
  // Face indices run from 1, and since f only climbs, no face is listed twice. Both set-ups call
  // this in pass 1 and again in pass 2 and rely on an identical list, because the first call sizes
  // what the second fills.
  const int faces = model_counts.face_count;
  std::vector<std::int32_t> list;
  switch (entity_type) {
    case ENTITY_FACE_SET: {
      std::vector<std::int32_t> flags(static_cast<std::size_t>(faces), 0);
      // mark_set_nodes signals an unknown set by turning its ID argument into -1, so it gets a
      // local copy.
      int id = entity_id;
      mark_set_nodes(id, kCodeSetFace, flags.data());
      if (id == -1) input_error(code, k, line, 2, kMessageInvalidFaceSetId, 1);
      // A face set is taken as given: without the single_owner filter of the other cases, a face
      // shared by two elements stays in.
      for (int f = 1; f <= faces; ++f)
        if (flags[f - 1] != 0) list.push_back(f);
      return list;
    }
    case ENTITY_PART:
    case ENTITY_PART_SET:
    case ENTITY_ALL: {
      std::vector<std::int32_t> parts;
      if (entity_type == ENTITY_PART) {
        if (part_u2i(entity_id, 0) == 0) input_error(code, k, line, 2, kMessageInvalidPartId, 1);
        parts.push_back(entity_id);
      } else {
        int id = entity_type == ENTITY_ALL ? kAllParts : entity_id;
        const int capacity = std::max(1, model_counts.part_count);
        parts.resize(static_cast<std::size_t>(capacity));
        int count = 0;
        part_set_members(parts.data(), count, id, 0, capacity);
        if (id == -1) input_error(code, k, line, 2, kMessageInvalidPartSetId, 1);
        // Trimming has to come before the sort, since unused slots hold 0 and would move in front
        // of the real IDs.
        parts.resize(static_cast<std::size_t>(count));
      }
      // binary_search below needs ascending IDs; a selection held as 7, 3 would otherwise miss
      // parts.
      std::sort(parts.begin(), parts.end());
      for (int f = 1; f <= faces; ++f) {
        if (!single_owner(f)) continue;
        // The owner is an internal part index while the list holds user IDs, hence part_i2u. A
        // face whose owner index is not above 0 is dropped.
        const int part = face_owner_part(f);
        if (part > 0 && std::binary_search(parts.begin(), parts.end(), part_i2u(part))) list.push_back(f);
      }
      return list;
    }
    case ENTITY_GEOMETRY_SET:
    case ENTITY_GEOMETRY:
    case ENTITY_EXPRESSION: {
      std::vector<std::int32_t> flags(static_cast<std::size_t>(faces), 0);
      int id = entity_id;
      mark_entity_faces(flags.data(), entity_type, id, 0);
      if (id == -1) input_error(code, k, line, 2, missing_entity_message(entity_type), 1);
      // The marks may include faces between two elements; the owner test keeps only the outer
      // ones.
      for (int f = 1; f <= faces; ++f)
        if (flags[f - 1] != 0 && single_owner(f)) list.push_back(f);
      return list;
    }
    default:
      input_error(code, k, line, 1, kMessageInvalidEntityType, 1);
  }
  return list;
}

void echo_entity_line(int entity_type, int entity_id) {
  // Parts, part sets, whole-model and expression selections print no line here.
  if (entity_type == ENTITY_FACE_SET) echo_load_int("Face set ID", entity_id);
  if (entity_type == ENTITY_GEOMETRY_SET) echo_load_int("Geometry set ID", entity_id);
  if (entity_type == ENTITY_GEOMETRY) echo_load_int("Geometry ID", entity_id);
}

// For pass 2 only, once the record arrays have been extended. The counter moves first because
// records are numbered from 1. Integers 8 and 9 and reals 3 and 6 to 9 (from 0) stay as
// clear_face_load_record leaves them.
void write_face_record(int face, int curve, int mode, int skip, const int velocity_curves[3], int row, double scale,
                       double start, double end, double shadow, double relaxation) {
  ++load_state.face_load_count;
  const FaceLoadSlot slot = clear_face_load_record(load_state.face_load_count);
  std::int32_t* ii = slot.ints;
  double* rr = slot.reals;
  ii[0] = face;
  ii[1] = curve;
  // Pressure passes 0 and shear -1, which tells the two kinds of record apart.
  ii[2] = mode;
  ii[3] = skip;
  for (int d = 0; d < 3; ++d) ii[4 + d] = velocity_curves[d];
  ii[7] = row;
  rr[0] = scale;
  rr[1] = start;
  rr[2] = end;
  rr[4] = shadow;
  rr[5] = relaxation;
}

}  // namespace

void setup_load_pressure(int pass) {
  using namespace setup_records;
  const int count = load_state.pressure_count;
  const std::int64_t si = int_stride(kCodeLoadPressure, 6);
  const std::int64_t sr = real_stride(kCodeLoadPressure, 4);
  const bool report = echo_enabled != 0;
  // Cleared in both passes: pass 1 leaves the number of records needed, pass 2 climbs to it again
  // while writing. Because of this reset, setup_load_shear, which appends at the current count in
  // pass 2, must run after this routine.
  load_state.face_load_count = 0;
  if (pass == 1) load_state.pressure_relaxation_count = 0;
  // In set-up-only mode an error of one command leaves the others to be
  // checked.
  for (int k = 1; k <= count; ++k) passing_input_errors([&] {
    const int id = int_at(kCodeLoadPressure, si, k, 1);
    // The first data line follows the name line and the ID line when given.
    const int line = first_data_line(kCodeLoadPressure, kTitleLength, k);
    const int entity_type = int_at(kCodeLoadPressure, si, k, 2);
    const int entity_id = int_at(kCodeLoadPressure, si, k, 3);
    const int curve_id = int_at(kCodeLoadPressure, si, k, 4);
    const int shadow_id = int_at(kCodeLoadPressure, si, k, 5);
    // A record stored with fewer than six integers has no such slot, and reading it would run into
    // the next command's data; the default is 0. The fourth real is guarded the same way.
    const int skip_merged = si >= 6 ? int_at(kCodeLoadPressure, si, k, 6) : 0;
    double scale = real_at(kCodeLoadPressure, sr, k, 1);
    const double start = real_at(kCodeLoadPressure, sr, k, 2);
    double end = real_at(kCodeLoadPressure, sr, k, 3);
    const double relaxation = sr >= 4 ? real_at(kCodeLoadPressure, sr, k, 4) : 0.0;
    // Counts commands, not faces, and only in pass 1; adding in pass 2 as well would double the
    // number.
    if (relaxation != 0.0 && pass == 1) ++load_state.pressure_relaxation_count;
    // An end time of 0 stands for no end, and 1e20 lets later time comparisons work without a
    // special case.
    if (end == 0.0) end = 1e20;
    // A factor of 0 counts as not given, so it cannot be used to switch a load off.
    if (scale == 0.0) scale = 1.0;
    const int effective_id = id != 0 ? id : k;
    // Pressure rows follow the nodal load rows in the shared table: with force_count 3, the second
    // pressure command gets row 5 and its ID goes to offset 4 * kLoadRecordSize.
    const int row = load_state.force_count + k;
    pool_i[ip_load_ioutput + std::int64_t{kLoadRecordSize} * (row - 1)] = effective_id;
    // Limited to pass 1 so that the attention lines appear once.
    if (pass == 1) check_curve_range("*LOAD_PRESSURE", curve_id, end);
    const std::string_view title = text_at(kCodeLoadPressure, kTitleLength, k);
    const std::string display = title_with_id(title, effective_id);
    int csys = 0;
    if (shadow_id != 0) {
      csys = csys_u2i(shadow_id, 0);
      if (csys == 0) input_error(kCodeLoadPressure, k, line, 7, kMessageInvalidCoordinateSystemIdSpelled, 1);
    }
    const int curve = curve_u2i(curve_id, 0);
    if (curve == 0) input_error(kCodeLoadPressure, k, line, 3, kCodePart, 1);
    std::vector<std::int32_t> list = select_faces(kCodeLoadPressure, k, line, entity_type, entity_id);
    if (list.empty()) input_error(kCodeLoadPressure, k, line, 2, kCodeWaterEntry, 1);
    double shadow_distance = 0.0;
    // Runs in both passes, because the signs it sets in the list decide how many records are
    // counted and written. The zero direction makes shadow_faces aim its grid at the centroid of
    // the faces; reflection and the grazing shift are off.
    if (shadow_id != 0) {
      double viewpoint[3] = {0.0, 0.0, 0.0};
      double direction[3] = {0.0, 0.0, 0.0};
      double nearest = 1e20;
      shadow_faces(csys, viewpoint, list.data(), static_cast<int>(list.size()), nearest, 0, nullptr, direction, 0.0);
      shadow_distance = nearest;
    }
    if (pass == 1 && report) {
      if (k == 1) open_load_title_table(kLoadPressureOutUnit, "load_pressure.out");
      write_load_title_line(kLoadPressureOutUnit, display, effective_id);
      if (k == count) close_load_title_table(kLoadPressureOutUnit);
    }
    // Hidden faces come back negated, so the reported number and area cover just the faces that
    // carry load. Without shadowing that is the whole list.
    int visible = 0;
    double area = 0.0;
    for (std::int32_t f : list)
      if (f > 0) {
        ++visible;
        area += pool_r[ip_face_area + f - 1];
      }
    if (pass == 2 && report) {
      if (k == 1) {
        echo_int("[ LOAD PRESSURE ]", 0, 17, 0);
        echo_blank_line();
      }
      echo_load_int("DEFINITION", k);
      echo_load_int("COMMAND ID", effective_id);
      echo_load_text("TITLE", report_title(title, "not defined"));
      echo_entity_line(entity_type, entity_id);
      echo_load_int("Number of faces", visible);
      echo_load_int("Pressure curve ID", curve_id);
      echo_load_real("Pressure curve scale factor", scale);
      echo_load_real("Start time", start);
      echo_load_real("End time", end);
      echo_load_real("Initial area", area);
      if (shadow_id != 0)
        echo_load_int("Shadowing ID", shadow_id);
      else
        echo_load_text("Shadowing ID", "not active");
      echo_blank_line();
    }
    const int no_velocity[3] = {0, 0, 0};
    for (std::int32_t f : list) {
      // Must skip the same faces in both passes, or pass 2 would write more or fewer records than
      // pass 1 counted.
      if (f <= 0) continue;
      if (pass == 2)
        write_face_record(f, curve, 0, skip_merged, no_velocity, row, scale, start, end, shadow_distance, relaxation);
      else
        ++load_state.face_load_count;
    }
  });
}

void setup_load_shear(int pass, std::int64_t& record_count) {
  using namespace setup_records;
  const int count = load_state.shear_count;
  const std::int64_t si = int_stride(kCodeLoadShear, 7);
  const std::int64_t sr = real_stride(kCodeLoadShear, 2);
  const bool report = echo_enabled != 0;
  // Pass 2 leaves the count from pass 1 untouched; the records themselves are numbered through
  // load_state.face_load_count.
  if (pass == 1) record_count = 0;
  for (int k = 1; k <= count; ++k) {
    const int id = int_at(kCodeLoadShear, si, k, 1);
    // The data line follows the name line and the ID line when given.
    const int line = first_data_line(kCodeLoadShear, kTitleLength, k);
    const int entity_type = int_at(kCodeLoadShear, si, k, 2);
    const int entity_id = int_at(kCodeLoadShear, si, k, 3);
    const int curve_id = int_at(kCodeLoadShear, si, k, 4);
    int velocity_ids[3];
    // The three velocity curve IDs sit in integers 5 to 7, one for each axis, and 0 means none for
    // that axis.
    for (int d = 0; d < 3; ++d) velocity_ids[d] = int_at(kCodeLoadShear, si, k, 5 + d);
    const double start = real_at(kCodeLoadShear, sr, k, 1);
    double end = real_at(kCodeLoadShear, sr, k, 2);
    if (end == 0.0) end = 1e20;
    if (pass == 1) {
      check_curve_range("*LOAD_SHEAR", curve_id, end);
      for (int d = 0; d < 3; ++d)
        if (velocity_ids[d] != 0) check_curve_range("*LOAD_SHEAR", velocity_ids[d], end);
    }
    const int curve = curve_u2i(curve_id, 0);
    if (curve == 0) input_error(kCodeLoadShear, k, line, 3, kCodePart, 1);
    int velocity_curves[3] = {0, 0, 0};
    for (int d = 0; d < 3; ++d) {
      // Without an ID the index stays 0 and no error is raised, unlike the traction curve, which
      // is required.
      if (velocity_ids[d] == 0) continue;
      velocity_curves[d] = curve_u2i(velocity_ids[d], 0);
      // The ID occupies integer 1 of the record, so data-line field n is integer n + 1: the y
      // curve, integer 6, is reported as field 5.
      if (velocity_curves[d] == 0) input_error(kCodeLoadShear, k, line, 4 + d, kCodePart, 1);
    }
    const std::vector<std::int32_t> list = select_faces(kCodeLoadShear, k, line, entity_type, entity_id);
    // Selection and curve checks above have run by now, so pass 1 ends here with nothing written
    // or reported.
    if (pass == 1) {
      record_count += static_cast<std::int64_t>(list.size());
      continue;
    }
    if (report) {
      if (k == 1) {
        echo_int("[ LOAD SHEAR ]", 0, 14, 0);
        echo_blank_line();
      }
      echo_load_int("DEFINITION", k);
      // No ID is made up from k here, unlike for pressure.
      if (id != 0)
        echo_load_int("COMMAND ID", id);
      else
        echo_load_text("COMMAND ID", "not defined");
      const std::string_view title = text_at(kCodeLoadShear, kTitleLength, k);
      echo_load_text("TITLE", report_title(title, "not defined"));
      echo_entity_line(entity_type, entity_id);
      echo_load_int("Number of faces", static_cast<std::int32_t>(list.size()));
      echo_load_int("Traction curve ID", curve_id);
      echo_load_int("x-velocity curve ID", velocity_ids[0]);
      echo_load_int("y-velocity curve ID", velocity_ids[1]);
      echo_load_int("z-velocity curve ID", velocity_ids[2]);
      echo_load_real("Start time", start);
      echo_load_real("End time", end);
      echo_blank_line();
    }
    // Row 0 marks a record without a row in the load table, whose rows start at 1. Shear has no
    // scale factor, shadowing or relaxation, so 1.0 and zeros go in.
    for (std::int32_t f : list) write_face_record(f, curve, -1, 0, velocity_curves, 0, 1.0, start, end, 0.0, 0.0);
  }
}
