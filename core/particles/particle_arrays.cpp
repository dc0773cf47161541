// Step 7 of the final set-up phase: the particle domains of the model and
// the allocation of every particle array between the counting and the
// filling pass of the particle-blast set-up.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/database/allocation.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/materials/material_properties.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_ledger.h"
#include "core/particles/element_particles.h"
#include "core/particles/particle_setup.h"
#include "core/particles/particle_routines.h"
#include "core/records/part_table.h"
#include "core/database/run_state.h"
#include "core/particles/particle_step.h"
#include "core/particles/powder_burn.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"

namespace {

void alloc_i(std::string_view name, std::int64_t n) {
  if (n > 0) db_extend_long(name, 1, n, "i");
}
void alloc_s(std::string_view name, std::int64_t n) {
  if (n > 0) db_extend_long(name, 1, n, "s");
}
void alloc_r(std::string_view name, std::int64_t n) {
  if (n > 0) db_extend_long(name, 1, n, "r");
}

// The per-particle arrays, sized from the counts of the counting pass. The
// structure contact keeps one copy of its sums (face impulses, nodal
// impulses and damping forces, part tallies): it folds them from one
// contact record per particle, so nothing grows with the thread count.
void allocate_particle_arrays(const ParticleBlastCounts& c, std::int64_t n) {
  const std::int64_t w = std::max(1, particle_run_state.collision_width);
  const std::int64_t df = c.faces;
  const std::int64_t nn = model_counts.node_count;
  const std::int64_t nf = model_counts.face_count;
  const std::int64_t p3 = c.kinds[2];
  const std::int64_t p4 = c.kinds[3];
  const bool cpu_particles = run_settings.gpu_particles <= 0;
  PoolMoveBatch batch;
  alloc_i("ip_scratch_1", 6 * n);
  alloc_i("ip_pdomain_node", c.nodes);
  alloc_i("ip_pdomain_face", df);
  alloc_i("ip_pdomain_face_g2c", particle_run_state.domain_count * nf);
  alloc_i("ip_pdomain_leak", n);
  alloc_i("ip_pdomain_type", n);
  alloc_i("ip_pdomain_ptr_pbuk", n + 1);
  alloc_i("ip_pdomain_pbuk", n);
  alloc_i("ip_pdomain_ptr_fbuk", df + 1);
  alloc_i("ip_pdomain_fbuk", 40 * df);
  alloc_i("ip_pdomain_collide", n);
  alloc_i("ip_pdomain_clamp", n);
  alloc_i("ip_pdomain_ptr_cell", n + 1);
  alloc_i("ip_pdomain_cell", n);
  alloc_i("ip_pdomain_active", n);
  if (cpu_particles) alloc_i("ip_pdomain_clist", w * n);
  alloc_i("ip_pdomain_facebuk", 6 * df);
  alloc_i("ip_pdomain_nearface", 20 * n);
  alloc_i("ip_pdomain_cflg", df);
  alloc_i("ip_pdomain_cflg2", n);
  alloc_i("ip_pdomain_element", 2 * n);
  alloc_i("ip_pdomain_fdet", n);
  alloc_i("ip_pdomain_xdet", 3 * n);
  alloc_s("ip_pdomain_coord", 8 * n);
  alloc_s("ip_pdomain_ini_coord", 3 * n);
  alloc_s("ip_pdomain_old_coord", 4 * n);
  alloc_s("ip_pdomain_velo", 8 * n);
  alloc_s("ip_pdomain_vout", 4 * n);
  alloc_s("ip_pdomain_bout", n);
  for (std::string_view name : {"ip_pdomain_force", "ip_pdomain_fforce", "ip_pdomain_dforce"}) alloc_s(name, 4 * n);
  for (std::string_view name : {"ip_pdomain_rad", "ip_pdomain_tinit", "ip_pdomain_tdeath"}) alloc_s(name, n);
  alloc_s("ip_pdomain_cinit", 5 * n);
  alloc_s("ip_pdomain_mass", n);
  alloc_s("ip_pdomain_bukpres", n);
  alloc_s("ip_pdomain_bukvelo", 4 * n);
  alloc_s("ip_pdomain_bukmass", 2 * n);
  for (std::string_view name : {"ip_pdomain_bukcvol", "ip_pdomain_bukrmax", "ip_pdomain_bukvmax", "ip_pdomain_xi",
                                "ip_pdomain_eint", "ip_pdomain_tsearch"})
    alloc_s(name, n);
  alloc_s("ip_pdomain_impulse", 3 * nn);
  alloc_s("ip_pdomain_eta", n);
  alloc_s("ip_pdomain_parloc", 4 * n);
  alloc_s("ip_pdomain_fdisp", 3 * n);
  alloc_s("ip_pdomain_edet", 5 * n);
  for (std::string_view name : {"ip_pdomain_tdet", "ip_pdomain_vdet", "ip_pdomain_temp"}) alloc_s(name, n);
  if (cpu_particles && p3 >= 1) {
    alloc_s("ip_pdomain_cdisp", 3 * w * n);
    alloc_s("ip_pdomain_mdisp", 3 * w * n);
  }
  alloc_s("ip_pdomain_pres", n);
  if (p4 >= 1) {
    alloc_s("ip_pdomain_hist", 10 * p4);
    for (std::string_view name : {"ip_pdomain_pres0", "ip_pdomain_dens", "ip_pdomain_dens0"}) alloc_s(name, n);
    alloc_s("ip_pdomain_vgrad", 9 * p4);
    alloc_s("ip_pdomain_stress", 6 * p4);
    alloc_s("ip_pdomain_cmat_sph", 2 * p4);
    alloc_s("ip_pdomain_depsv", p4);
    // What the neighbour lists of the SPH update were built from, so that a
    // continued run rebuilds the same lists: per local SPH number the
    // position at the build and the list radius (-1: not listed).
    alloc_s("ip_pdomain_sph_lref", 4 * p4);
    // The contact radius of the SPH-coupled particles: by local SPH number
    // for the serial structure contact, by particle for the distance field.
    if (run_settings.developer_reals[1] == 1.0) alloc_s("ip_pdomain_crad", p4);
  }
  if (run_settings.developer_reals[1] != 1.0 && particle_run_state.distance_grid_mode == 1 && p3 + p4 >= 1)
    alloc_s("ip_pdomain_crad", n);
  if (p3 >= 1) alloc_s("ip_pdomain_cmat_soil", 4 * p3);
  alloc_s("ip_pdomain_cont_fdp", 3 * n);
  alloc_s("ip_pdomain_cont_fdn", 3 * nn);
  alloc_r("ip_pdomain_face_imp", 6 * nf);
  // The soil and SPH-coupled share of the face impulses and of the nodes'
  // impulse stores, so that the work of those contacts is booked as their
  // impulses reach the nodes.
  if (p3 + p4 >= 1) {
    alloc_r("ip_pdomain_soil_fimp", 6 * nf);
    alloc_r("ip_pdomain_soil_nimp", 3 * nn);
  }
  alloc_s("ip_pdomain_vthermal", n);
  // The gas pressure of the result fields, by particle.
  alloc_s("ip_pdomain_pout", n);
}

}  // namespace

void allocate_host_particle_step_arrays() {
  const ParticleRunState& s = particle_run_state;
  if (s.domain_count == 0 || s.particle_count <= 0) return;
  const std::int64_t n = s.particle_count;
  const std::int64_t w = std::max(1, s.collision_width);
  PoolMoveBatch batch;
  if (named_array_empty(POOL_I, named_slot::ip_pdomain_clist)) alloc_i("ip_pdomain_clist", w * n);
  if (s.kind_counts[2] >= 1) {
    if (named_array_empty(POOL_S, named_slot::ip_pdomain_cdisp)) alloc_s("ip_pdomain_cdisp", 3 * w * n);
    if (named_array_empty(POOL_S, named_slot::ip_pdomain_mdisp)) alloc_s("ip_pdomain_mdisp", 3 * w * n);
  }
}

void setup_particle_model() {
  ParticleRunState& s = particle_run_state;
  s.element_particle_mode = 0;
  run_flags.erosion_to_particles = 0;
  {
    PoolMoveBatch batch;
    alloc_i("ip_perode_idata", 100);
    alloc_r("ip_perode_rdata", 100);
  }
  setup_eroded_particle_domain();
  // The commands that need a domain are checked against the deck, before
  // set-up-only mode may skip the domain.
  const int deck_domains = setup_records::count(kCodeParticleDomainCommand);
  check_particle_commands(deck_domains);
  // The particles of eroded elements live in the particle domain: its box
  // and its structure contact come from the "*PARTICLE_DOMAIN" command.
  if (deck_domains == 0 && (s.element_particle_mode == 1 || parts_with_element_particles()))
    particle_input_error_text(setup_records::count(kCodePerode) >= 1 ? kCodePerode : kCodePart, 0,
                              "Particles from eroded elements (part real 44) need a *PARTICLE_DOMAIN command");
  if (setup_only_skips_particle_domains()) keyword_record_counts[kCodeParticleDomainCommand] = 0;
  const int domains = setup_records::count(kCodeParticleDomainCommand);
  s.domain_count = domains;
  if (setup_records::count(kCodeSph) >= 1)
    s.nodal_load_switch = -1;
  else if (s.domain_count != 0)
    s.nodal_load_switch = 1;
  s.subdomain_records = 0;
  s.extra_subdomains = 0;
  // The powder-burn command is checked before the domain reserves its gas
  // particles.
  powder_burn_gas_slots();
  if (s.domain_count == 0) {
    s.particle_count = 0;
    if (powder_burn_on() || setup_records::count(kCodePowderBurn) >= 1) setup_powder_burn_model();
    return;
  }
  const int ns = setup_records::count(kCodeParticleSubDomain);
  {
    PoolMoveBatch batch;
    alloc_i("ip_pdomain_idata", kDomainInts * std::int64_t{domains});
    alloc_s("ip_pdomain_rdata", kDomainReals * std::int64_t{domains});
    alloc_i("ip_pdomain_ptr_node", domains + 1);
    alloc_i("ip_pdomain_ptr_face", domains + 1);
    alloc_r("ip_pdomain_ascii", 20 * std::int64_t{model_counts.part_count});
    alloc_i("ip_pdomain_plist", model_counts.part_count);
    alloc_i("ip_pdomain_subid", 1000);
  }
  SubDomainSetupTables tables;
  for (int pass = 1; pass <= 2; ++pass) {
    if (setup_records::count(kCodeParticleDomainCommand) > 1) input_error(kCodeParticleDomainCommand, 2, 1, 0, kMessageOnlyOneGlobalDomainIsAllowed, 1);
    ParticleBlastCounts counts;
    setup_particle_blast(pass, tables, counts);
    const std::int64_t n = s.particle_count;
    if (pass == 1) {
      alloc_i("ip_pdomain_isph", std::int64_t{kSphGroupFields} * counts.sph_subdomains);
      alloc_s("ip_pdomain_rsph", std::int64_t{kSphGroupFields} * counts.sph_subdomains);
      alloc_i("ip_pdomain_ipart", kSubDomainFields * std::int64_t{ns + s.extra_subdomains} + 1000);
      db_extend_long("ip_pdomain_title", 1, 10000, "c");
      allocate_particle_arrays(counts, n);
      if (counts.distance_grid == 1) alloc_s("ip_pdomain_vdist", counts.distance_cells);
    } else {
      alloc_s("ip_pdomain_astress", 6 * n);
    }
  }
  setup_particle_domains(tables);
  // Eroded elements of the flagged parts become particles of their blocks.
  run_flags.erosion_to_particles = tables.reserves.empty() ? 0 : 1;
  tables.occupancy = {};
  // The grains and their reserved gas particles, parked before the removal
  // of particles inside elements.
  if (powder_burn_on() || setup_records::count(kCodePowderBurn) >= 1) setup_powder_burn_model();
  if (setup_records::count(kCodeInitialStatePblast) == 0) remove_particles_inside_elements();

  // The energies of the particle system at the start: the translational
  // energy of the particles in play, the rest of the set-up total internal.
  const double kinetic = particle_kinetic_energy(0, s.particle_count);
  energy_totals.particle_kinetic_energy = kinetic;
  energy_totals.particle_internal_energy = s.initial_energy - kinetic;
}
