// Powder-burn grains: the set-up that finds them and the command's report
// (powder_burn.h); the burn and the rigid motion of the step are in
// powder_burn_step.cpp.
//
// Everything runs on the main thread in grain and particle order, so a run
// gives the same result for any thread count.
#include "core/particles/powder_burn.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_state.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/functions.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/nodal_masses.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_setup.h"
#include "core/particles/powder_burn_internal.h"
#include "core/records/random_draws.h"

namespace {

using powder_burn_detail::dot3;
using powder_burn_detail::kGrainCurve;
using powder_burn_detail::sburn_data;
using powder_burn_detail::vec3;

constexpr int kLabelWidth = 30;
constexpr std::int32_t kMaxGasSlots = 100000000;

// The grains found in the mesh: per grain its material, nodal mass, nodes
// (ascending) and elements (ascending user ID, as index and type).
struct Grain {
  std::int32_t material = 0;
  double mass = 0.0;
  std::vector<std::int32_t> nodes;
  std::vector<std::int32_t> elements;  // index, type pairs
};

// Flood fill over the corner nodes of the powder-burn elements: a grain is
// every corner node reached from its seed through the powder-burn elements attached
// to the nodes found so far, keeping the nodes that carry a powder-burn
// mark. Elements of other materials touching a grain (a casing, a wall)
// never join it. Seeds are taken in ascending node order.
std::vector<Grain> find_grains() {
  const std::int32_t nn = model_counts.node_count;
  std::vector<std::int32_t> material_of_node(static_cast<std::size_t>(nn) + 1, 0);
  std::vector<std::int32_t> grain_of_node(static_cast<std::size_t>(nn) + 1, 0);
  std::vector<std::int32_t> grain_of_element[kSolidTypeCount];
  int nodes[kMaxElementNodes];
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const std::int32_t count = model_counts.element_type_counts[type - 1];
    grain_of_element[type - 1].assign(static_cast<std::size_t>(std::max(count, 0)) + 1, 0);
    for (std::int32_t e = 1; e <= count; ++e) {
      if (element_mat_type(e, type) != MAT_POWDER_BURN) continue;
      element_nodes_(&e, &type, nodes);
      const int m = element_mat(e, type);
      for (int k = 0; k < kTypeCorners[type - 1]; ++k)
        if (nodes[k] >= 1 && nodes[k] <= nn) material_of_node[nodes[k]] = m;
    }
  }
  std::vector<Grain> grains;
  std::vector<std::int32_t> front, next;
  const double* mass = pool_r + ip_node_mass;
  for (std::int32_t seed = 1; seed <= nn; ++seed) {
    if (material_of_node[seed] == 0 || grain_of_node[seed] != 0) continue;
    const std::int32_t g = static_cast<std::int32_t>(grains.size()) + 1;
    Grain grain;
    grain.material = material_of_node[seed];
    grain_of_node[seed] = g;
    grain.mass = mass[seed - 1];
    front.assign(1, seed);
    while (!front.empty()) {
      next.clear();
      for (const std::int32_t n : front) {
        for (std::int32_t s = pool_i[ip_node_ccon1 + n - 1]; s < pool_i[ip_node_ccon1 + n]; ++s) {
          const std::int64_t pair = element_position(ip_node_ccon2, s, 2);
          std::int32_t e = pool_i[pair];
          int type = pool_i[pair + 1];
          if (!is_solid_type(type) || e < 1 || e > model_counts.element_type_counts[type - 1]) continue;
          if (element_mat_type(e, type) != MAT_POWDER_BURN) continue;
          grain_of_element[type - 1][static_cast<std::size_t>(e)] = g;
          element_nodes_(&e, &type, nodes);
          for (int k = 0; k < kTypeNodes[type - 1]; ++k) {
            const std::int32_t m = nodes[k];
            if (m >= 1 && m <= nn && grain_of_node[m] == 0 && material_of_node[m] != 0) next.push_back(m);
          }
        }
      }
      std::sort(next.begin(), next.end());
      next.erase(std::unique(next.begin(), next.end()), next.end());
      for (const std::int32_t m : next) {
        grain_of_node[m] = g;
        grain.mass += mass[m - 1];
      }
      front.swap(next);
    }
    grains.push_back(std::move(grain));
  }
  // An element belongs to the last grain whose sweep reached it; each grain
  // lists its elements by ascending user ID.
  std::vector<std::vector<std::array<std::int32_t, 3>>> members(grains.size());  // user ID, index, type
  for (int type = 1; type <= kSolidTypeCount; ++type)
    for (std::int32_t e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      const std::int32_t g = grain_of_element[type - 1][static_cast<std::size_t>(e)];
      if (g != 0) members[static_cast<std::size_t>(g - 1)].push_back({element_i2u_(&e, &type), e, type});
    }
  for (std::size_t g = 0; g < grains.size(); ++g) {
    std::sort(members[g].begin(), members[g].end());
    for (const auto& m : members[g]) {
      grains[g].elements.push_back(m[1]);
      grains[g].elements.push_back(m[2]);
    }
  }
  // The grains connect through corner nodes, but every node of a grain's
  // elements (the edge, face and body nodes of higher-order elements too)
  // moves with it and holds part of its mass.
  for (int type = 1; type <= kSolidTypeCount; ++type)
    for (std::int32_t e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      const std::int32_t g = grain_of_element[type - 1][static_cast<std::size_t>(e)];
      if (g == 0) continue;
      element_nodes_(&e, &type, nodes);
      for (int k = kTypeCorners[type - 1]; k < kTypeNodes[type - 1]; ++k) {
        const std::int32_t m = nodes[k];
        if (m < 1 || m > nn || grain_of_node[m] != 0) continue;
        grain_of_node[m] = g;
        grains[static_cast<std::size_t>(g - 1)].mass += mass[m - 1];
      }
    }
  for (std::int32_t n = 1; n <= nn; ++n)
    if (grain_of_node[n] != 0) grains[static_cast<std::size_t>(grain_of_node[n] - 1)].nodes.push_back(n);
  return grains;
}

// The reals of the command: per data line centre x, y, z, radius and
// temperature (8 reals a line); the lines end at the record separator.
std::vector<double> ignition_lines() {
  const KeywordData d = keyword_data(kCodePowderBurn);
  std::vector<double> lines;
  for (std::int64_t at = 0; at + 8 <= d.real_count; at += 8) {
    if (pool_r[d.reals + at] == kRecordSeparatorReal) break;
    for (int j = 0; j < 5; ++j) lines.push_back(pool_r[d.reals + at + j]);
  }
  return lines;
}

void check_ignition_lines(const std::vector<double>& lines) {
  for (std::size_t k = 0; k < lines.size(); k += 5) {
    for (int j = 0; j < 5; ++j)
      if (!std::isfinite(lines[k + j]))
        particle_input_error_text(kCodePowderBurn, 1,
                                  "Ignition sphere " + std::to_string(k / 5 + 1) + ": field " + std::to_string(j + 1) +
                                      " is not a finite number");
    if (!(lines[k + 3] >= 0.0))
      particle_input_error_text(kCodePowderBurn, 1,
                                "Ignition sphere " + std::to_string(k / 5 + 1) + ": the radius (field 4) must not be negative");
  }
}

// The parameters of the grains' materials that the burn divides by or takes
// roots of: density, cv and cvol positive, gamma above 1, e0 not negative.
void check_grain_materials() {
  for (int m = 1; m <= model_counts.material_count; ++m) {
    if (pool_i[ip_mat_type + m - 1] != MAT_POWDER_BURN) continue;
    struct Rule {
      int slot;
      const char* name;
      bool ok;
      const char* need;
    };
    const double rho = material_parameter(m, 1), cv = material_parameter(m, 7), gamma = material_parameter(m, 8);
    const double e0 = material_parameter(m, 9), cvol = material_parameter(m, 10);
    const Rule rules[] = {{1, "Density", rho > 0.0 && std::isfinite(rho), "positive"},
                          {7, "cv", cv > 0.0 && std::isfinite(cv), "positive"},
                          {8, "gamma", gamma > 1.0 && std::isfinite(gamma), "larger than 1"},
                          {9, "e0", e0 >= 0.0 && std::isfinite(e0), "not negative"},
                          {10, "cvol", cvol > 0.0 && std::isfinite(cvol), "positive"}};
    for (const Rule& r : rules)
      if (!r.ok)
        particle_input_error_text(material_command(MAT_POWDER_BURN), 0,
                                  "Material " + std::to_string(pool_i[ip_mat_i2u + m - 1]) + ": " + r.name + " must be " +
                                      r.need + " for powder burn");
  }
}

// The reserved gas slots wait outside the domain box, out of play.
void park_gas_slots(std::int32_t n) {
  float park[3];
  for (int d = 0; d < 3; ++d) park[d] = static_cast<float>(2.0 * domain_real(4 + d) - domain_real(1 + d) + 1.0);
  for (std::int32_t p = 1; p <= n; ++p) {
    const std::int64_t i = p - 1;
    pool_i[ip_pdomain_leak + i] = 2;
    pool_i[ip_pdomain_active + i] = 0;
    pool_i[ip_pdomain_type + i] = 0;
    pool_s[ip_pdomain_mass + i] = 0.0f;
    pool_s[ip_pdomain_eint + i] = 0.0f;
    pool_s[ip_pdomain_tdeath + i] = 1.0e20f;
    for (int d = 0; d < 4; ++d) pool_s[ip_pdomain_velo + 4 * i + d] = 0.0f;
    for (int d = 0; d < 3; ++d) {
      pool_s[ip_pdomain_coord + 4 * i + d] = park[d];
      pool_s[ip_pdomain_old_coord + 4 * i + d] = park[d];
      pool_s[ip_pdomain_ini_coord + 3 * i + d] = park[d];
    }
  }
}


}  // namespace

std::int32_t& grain_int(std::int32_t g, int k) {
  return pool_i[ip_sburn_igrain + std::int64_t{g - 1} * kGrainInts + (k - 1)];
}
double& grain_real(std::int32_t g, int k) {
  return pool_r[ip_sburn_rgrain + std::int64_t{g - 1} * kGrainReals + (k - 1)];
}

bool powder_burn_on() { return material_flags.powder_burn == 1; }

namespace {

// The number of gas slots of the command, checked once.
std::int32_t checked_gas_slots() {
  const int commands = keyword_record_counts[kCodePowderBurn];
  if (commands == 0) return 0;
  if (commands > 1) particle_input_error_text(kCodePowderBurn, 2, "Only one *POWDER_BURN command is allowed");
  const KeywordData d = keyword_data(kCodePowderBurn);
  const std::int32_t n = d.int_count >= 1 ? pool_i[d.ints] : 0;
  if (n < 1 || n > kMaxGasSlots)
    particle_input_error_text(kCodePowderBurn, 1,
                              "The number of gas particles (line 1, field 1) must be 1 to 100000000, not " +
                                  std::to_string(n));
  if (keyword_record_counts[kCodeParticleDomainCommand] == 0)
    particle_input_error_text(kCodePowderBurn, 1,
                              "Powder burn needs a particle domain (*PARTICLE_DOMAIN) to hold its " + std::to_string(n) +
                                  " gas particles");
  return n;
}

}  // namespace

// The command is read and checked at its first use in the set-up; later
// uses take the kept number.
std::int32_t powder_burn_gas_slots() {
  static const std::int32_t n = checked_gas_slots();
  return n;
}

void setup_powder_burn(std::int32_t& grain_count_out, std::int32_t& node_count, std::int32_t& element_count, int pass) {
  const std::vector<Grain> grains = find_grains();
  const std::int32_t G = static_cast<std::int32_t>(grains.size());
  const std::int32_t N = powder_burn_gas_slots();
  node_count = element_count = 0;
  for (const Grain& g : grains) {
    node_count += static_cast<std::int32_t>(g.nodes.size());
    element_count += static_cast<std::int32_t>(g.elements.size() / 2);
  }
  grain_count_out = G;
  if (pass == 1) return;

  // Particle shares by nodal mass, rounded down; the last grain takes the
  // remainder. A grain whose share rounds to 0 takes one particle from the
  // largest share (the first of equal ones): every grain burns (N >= G).
  double M = 0.0;
  for (const Grain& g : grains) M += g.mass;
  std::vector<std::int32_t> share_of(static_cast<std::size_t>(G), 0);
  std::int32_t given = 0;
  for (std::int32_t g = 1; g < G; ++g) {
    const double share = M > 0.0 ? grains[g - 1].mass / M * N : 0.0;
    const std::int32_t n =
        std::isfinite(share) ? static_cast<std::int32_t>(std::clamp(share, 0.0, static_cast<double>(N - given))) : 0;
    share_of[static_cast<std::size_t>(g - 1)] = n;
    given += n;
  }
  share_of[static_cast<std::size_t>(G - 1)] = N - given;
  for (std::int32_t& n : share_of) {
    if (n >= 1) continue;
    const auto largest = std::max_element(share_of.begin(), share_of.end());
    if (*largest < 2) break;
    --*largest;
    n = 1;
  }
  std::int32_t last = 0;
  for (std::int32_t g = 1; g <= G; ++g) {
    grain_int(g, 1) = grains[g - 1].material;
    grain_int(g, 2) = last + 1;
    grain_int(g, 3) = last + share_of[static_cast<std::size_t>(g - 1)];
    last = grain_int(g, 3);
    grain_real(g, 8) = grains[g - 1].mass;
    // The material set-up holds the record index of the burn-rate curve.
    grain_int(g, kGrainCurve) = nint(material_parameter(grains[g - 1].material, 11));
  }
  sburn_data(1) = G;
  sburn_data(2) = N;

  echo_int(fitted_report_label("[ POWDER BURN ]").substr(2), 0, kLabelWidth, 0);
  echo_blank_line();
  echo_int(fitted_report_label("Number of grains"), G, kLabelWidth, 1);
  echo_int(fitted_report_label("Number of particles"), N, kLabelWidth, 1);
  echo_blank_line();

  double unburned = 0.0;
  std::int32_t nodes_so_far = 0, elements_so_far = 0;
  pool_i[ip_sburn_ptr_element] = 1;
  pool_i[ip_sburn_ptr_node] = 1;
  for (std::int32_t g = 1; g <= G; ++g) {
    const Grain& grain = grains[g - 1];
    for (std::size_t j = 0; j < grain.elements.size(); j += 2) {
      const std::int32_t e = grain.elements[j], type = grain.elements[j + 1];
      pool_i[ip_sburn_element + 2 * std::int64_t{elements_so_far}] = e;
      pool_i[ip_sburn_element + 2 * std::int64_t{elements_so_far} + 1] = type;
      ++elements_so_far;
      const int m = element_mat(e, type);
      if (m > 0) unburned += material_parameter(m, 9) * element_mass(e, type);
    }
    pool_i[ip_sburn_ptr_element + g] = elements_so_far + 1;
    for (const std::int32_t n : grain.nodes) pool_i[ip_sburn_node + nodes_so_far++] = n;
    pool_i[ip_sburn_ptr_node + g] = nodes_so_far + 1;
  }
  energy_totals.unburned_energy = unburned;

  // Ignition spheres: a grain node strictly inside ignites the grain; a
  // later sphere sets the temperature again.
  const std::vector<double> lines = ignition_lines();
  check_ignition_lines(lines);
  for (std::size_t k = 0; k < lines.size(); k += 5) {
    const double* c = lines.data() + k;
    for (std::int32_t g = 1; g <= G; ++g) {
      bool inside = false;
      for (const std::int32_t n : grains[g - 1].nodes) {
        const double* x = vec3(ip_node_coord, n);
        const double r[3] = {x[0] - c[0], x[1] - c[1], x[2] - c[2]};
        if (std::sqrt(dot3(r, r)) < c[3]) {
          inside = true;
          break;
        }
      }
      if (!inside) continue;
      grain_int(g, 5) = 1;
      grain_real(g, 9) = c[4];
    }
  }
}

void setup_powder_burn_model() {
  const std::int32_t N = powder_burn_gas_slots();
  {
    PoolMoveBatch batch;
    db_extend_long("ip_sburn_idata", 1, 100, "i");
    db_extend_long("ip_sburn_rdata", 1, 100, "r");
  }
  std::int32_t G = 0, nodes = 0, elements = 0;
  setup_powder_burn(G, nodes, elements, 1);
  if (G == 0 && N > 0)
    particle_input_error_text(kCodePowderBurn, 1,
                              "No element of a powder-burn material (*MAT_POWDER_BURN) forms a grain to burn");
  if (G > 0 && N == 0)
    particle_input_error_text(kCodePowderBurn, 0,
                              "The " + std::to_string(G) +
                                  " powder-burn grains need the *POWDER_BURN command with their number of gas particles");
  if (N < G)
    particle_input_error_text(kCodePowderBurn, 1,
                              "The number of gas particles (" + std::to_string(N) + ") is smaller than the number of grains (" +
                                  std::to_string(G) + "): every grain needs one");
  if (G == 0) return;
  check_grain_materials();
  // The particle domain reserved the first N gas slots for the grains.
  {
    PoolMoveBatch batch;
    db_extend_long("ip_sburn_igrain", 1, std::int64_t{kGrainInts} * G, "i");
    db_extend_long("ip_sburn_rgrain", 1, std::int64_t{kGrainReals} * G, "r");
    db_extend_long("ip_sburn_node", 1, std::max(nodes, 1), "i");
    db_extend_long("ip_sburn_ptr_node", 1, G + 1, "i");
    db_extend_long("ip_sburn_element", 1, 2 * std::int64_t{std::max(elements, 1)}, "i");
    db_extend_long("ip_sburn_ptr_element", 1, G + 1, "i");
  }
  setup_powder_burn(G, nodes, elements, 2);
  park_gas_slots(N);
}
