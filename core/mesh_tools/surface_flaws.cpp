/*
 * Draws a flaw size for each selected face beside an integration point and stores the largest
 * positive one, with its direction, as history of that point. Each command checks its parameters,
 * flags the nodes of its entity, turns these into face flags, walks the solid elements by type,
 * and ends with a report block. The commands share one random sequence, so the order of commands,
 * elements, points and faces, and the number of draws each takes, decide which number a face
 * receives. Where two commands give the same point a flaw, the later one overwrites the earlier.
 */
#include "core/mesh_tools/surface_flaws.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh_tools/face_access.h"
#include "core/records/setup_records.h"

namespace {

using namespace mesh_tools_access;

constexpr int kRecordInts = 3;
constexpr int kRecordReals = 4;
constexpr int kGlassMaterial = 47;

// Integration points visited per element type (the first ones of each).
constexpr int kPointsVisited[kSolidTypeCount] = {1, 8, 4, 8, 4, 8, 6, 6, 6};

// Message of an entity that does not exist, by entity type.
int missing_entity_message(int entity_type) {
  switch (entity_type) {
    case 6: return kMessageInvalidPartId;
    case 7: return kMessageInvalidPartSetId;
    case 8: return kMessageInvalidGeometrySetId;
    case 9: return kMessageInvalidGeometryId;
    default: return kMessageInvalidEntityId;
  }
}

// The parameters whose size decides whether the size law is defined: rho
// and A_jumbo positive with a product other than 1 (its logarithm divides),
// a_max positive, ac_ratio not negative (the glass model takes its power).
void check_parameters(int n, double rho, double a_jumbo, double a_max, double ac_ratio) {
  const int code = kFlawSurfaceRandom;
  // Written as !(x > 0) so that NaN fails too.
  if (!(rho > 0.0) || !std::isfinite(rho)) input_error(code, n, 2, 3, kMessageValueMustBePositive, 1);
  if (!(a_jumbo > 0.0) || !std::isfinite(a_jumbo)) input_error(code, n, 2, 4, kMessageValueMustBePositive, 1);
  // Two finite factors can still overflow, or underflow to 0: 1e200 times 1e200 is infinite, and
  // so is its logarithm.
  if (rho * a_jumbo == 1.0 || !std::isfinite(std::log(rho * a_jumbo)))
    input_error(code, n, 2, 3, kMessageInvalidValue, 1);
  if (!(a_max > 0.0) || !std::isfinite(a_max)) input_error(code, n, 2, 5, kMessageValueMustBePositive, 1);
  if (!(ac_ratio >= 0.0) || !std::isfinite(ac_ratio)) input_error(code, n, 2, 6, kMessageInvalidValue, 1);
}

}  // namespace

// Needs 0 < area < a_jumbo, which the caller ensures, since the divisor is log(1 - area /
// a_jumbo). With a_max 10, rho * a_jumbo 100 and area half of a_jumbo, u = 0.25 gives ratio 2 and
// size 10 - 10 / ln(100) * ln(2), about 8.5.
double surface_flaw_size(float u, double area, double rho, double a_jumbo, double a_max) {
  const double ln_u = static_cast<double>(std::log(u));
  const double ratio = ln_u / std::log(1.0 - area / a_jumbo);
  // For a product above 1 the max caps the size at a_max: in the same example any u of 0.5 or more
  // has a ratio of at most 1 and gives exactly 10.
  const double a = a_max - std::max(0.0, (a_max / std::log(rho * a_jumbo)) * std::log(ratio));
  return std::isnan(a) ? 0.0 : a;
}

// The result has unit length because n and t are perpendicular unit vectors; k = 0.5 gives t, k =
// 1 gives -n.
void surface_flaw_direction(const double* n, double k, double* d) {
  double t[3];
  perpendicular_unit_vector(n, t);
  const double theta = std::numbers::pi * k;
  for (int i = 0; i < 3; ++i) d[i] = std::cos(theta) * n[i] + std::sin(theta) * t[i];
}

void setup_random_surface_flaws(const MeshEditServices& services) {
  const int code = kFlawSurfaceRandom;
  const int commands = keyword_record_counts[code];
  if (commands <= 0) return;
  // A stored record length that is not positive falls back to the constant. The 64-bit type keeps
  // the offset (n - 1) * si from overflowing int.
  const std::int64_t si = keyword_record_ints[code] > 0 ? keyword_record_ints[code] : kRecordInts;
  const std::int64_t sr = keyword_record_reals[code] > 0 ? keyword_record_reals[code] : kRecordReals;
  const int nodes = model_counts.node_count;
  const int faces = model_counts.face_count;
  std::vector<std::int32_t> node_flags;
  std::vector<std::int8_t> face_flags(static_cast<std::size_t>(faces));
  // The run's random sequence starts (seed and discarded draws) at the
  // first flaw draw of the run, not before: a command that draws nothing
  // leaves it to the features after it.
  bool sequence_started = false;

  for (int n = 1; n <= commands; ++n) {
    const std::int32_t* iv = pool_i + ip_ikey[code] + (n - 1) * si;
    const double* rv = pool_r + ip_rkey[code] + (n - 1) * sr;
    const double rho = rv[0], a_jumbo = rv[1], a_max = rv[2], ac_ratio = rv[3];
    check_parameters(n, rho, a_jumbo, a_max, ac_ratio);

    node_flags.assign(static_cast<std::size_t>(nodes), 0);
    // The marking call works on copies: -1 found in them afterwards means a bad field, while iv
    // still holds the entered values for the messages and the report.
    int entity_type = iv[1], entity_id = iv[2];
    services.mark_entity_nodes(node_flags.data(), entity_type, entity_id);
    // Both fields lie on the data line after the command-ID line.
    if (entity_type == -1) input_error_value(code, n, 2, 1, kMessageInvalidEntityType, 1, iv[1]);
    if (entity_id == -1) input_error_value(code, n, 2, 2, missing_entity_message(iv[1]), 1, iv[2]);

    // A corner slot of 0 is skipped, so a face with three corners is judged by those three; one
    // unflagged corner drops the face.
    for (int f = 1; f <= faces; ++f) {
      const std::int32_t* c = face_rec(f);
      bool on = pool_i[ip_face_ext + f - 1] != 0;
      for (int k = 0; k < 4 && on; ++k)
        if (c[k] != 0 && node_flags[c[k] - 1] == 0) on = false;
      face_flags[f - 1] = on ? 1 : 0;
    }

    double total_area = 0.0;
    int flaws = 0;
    for (int type = 1; type <= kSolidTypeCount; ++type) {
      const int count = model_counts.element_type_counts[type - 1];
      for (int e = 1; e <= count; ++e) {
        const int material = element_mat_type(e, type);
        for (int k = 1; k <= kPointsVisited[type - 1]; ++k) {
          int beside[3];
          double shares[3];
          ip_external_faces(e, type, k, beside, shares);
          double best = 0.0;
          double direction[3] = {0.0, 0.0, 0.0};
          for (int dir = 0; dir < 3; ++dir) {
            const int f = beside[dir];
            if (f <= 0 || f > faces || face_flags[f - 1] == 0) continue;
            // Tested only at a selected face, so elements of other materials may exist elsewhere
            // in the mesh.
            if (material != kGlassMaterial) input_error(code, n, 2, 1, kMessageInvalidMaterialType, 1);
            // The point's share is a third of the face for an odd face type and a quarter for an
            // even one: area 12 gives 4 or 3.
            const double area = pool_r[ip_face_area + f - 1] / (4 - face_type(f) % 2);
            // A share as large as A_jumbo leaves the size law undefined.
            if (!(area < a_jumbo)) input_error(code, n, 2, 4, kMessageInvalidValue, 1);
            total_area += area;
            if (!sequence_started) {
              services.random_first_draw();
              sequence_started = true;
            }
            // Drawn before the area test, so a face without area still uses up one number of the
            // sequence.
            const float u = services.random_uniform();
            // A face without area gets no flaw (the law has no value there).
            if (!(area > 0.0)) continue;
            const double a = surface_flaw_size(u, area, rho, a_jumbo, a_max);
            // The strict comparison against a start of 0 rejects sizes of 0 or less and keeps the
            // first of equal sizes. A direction is drawn only for a new largest size: sizes 2, 5,
            // 3 take five numbers, two each for the first two faces and one for the last.
            if (a > best) {
              best = a;
              const double draw = static_cast<double>(services.random_uniform());
              surface_flaw_direction(pool_r + ip_face_norm + 3 * std::int64_t{f - 1}, draw, direction);
            }
          }
          // Counts points, not faces: a point beside three selected faces adds at most one flaw.
          // Without one, its history stays untouched.
          if (best > 0.0) {
            ++flaws;
            set_ip_history(e, type, k, 8, best);
            for (int i = 0; i < 3; ++i) set_ip_history(e, type, k, 9 + i, direction[i]);
            set_ip_history(e, type, k, 12, ac_ratio);
          }
        }
      }
    }

    if (n == 1) {
      echo_heading("[ RANDOM SURFACE FLAWS ]");
      echo_blank_line();
    }
    char type_name[20];
    entity_type_name(iv[1], type_name);
    echo_int(report_label("COMMAND ID"), n, 30, 1);
    echo_text(report_label("Entity type"), std::string_view(type_name, sizeof type_name), 30);
    echo_int(report_label("Entity ID"), iv[2], 30, 1);
    echo_real(report_label("Total area"), total_area, 30);
    echo_int(report_label("Number of flaws"), flaws, 30, 1);
    echo_real(report_label("rho"), rho, 30);
    echo_real(report_label("A_jumbo"), a_jumbo, 30);
    echo_real(report_label("a_max"), a_max, 30);
    echo_real(report_label("ac_ratio"), ac_ratio, 30);
    echo_blank_line();
  }
}
