/*
 * Runs the SPH force phase, integration and fragment search on one GPU, over device arrays that
 * live as long as the object. A step uploads the host arrays, gathers cell-ordered copies,
 * launches the kernels and downloads the results. Fluid models call force_phase and then
 * integrate, which finds the rates still on the device; solid models do both in solid_step, after
 * add_solid has made their arrays. The parameter structs arrive with host pointers, and each
 * method copies them and swaps in device pointers before a launch. Timer scopes split the time
 * into send, compute and receive.
 */
#include "ext/module_sph/cplus/sph_device_step.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "ext/module_sph/cplus/sph_device_launch.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/quentar_solver.h"

namespace sph_module {

int choose_sph_device() {
  const GpuSolver* solver = gpu_solver_object();
  return solver != nullptr ? solver->particle_device() : -1;
}

namespace {
// Starts the timer slot on construction and records it on destruction, so the braces around a
// scope decide what is counted. The slot is dereferenced at the end and therefore must not be
// null.
struct SendScope {
  TimerSlot* slot;
  explicit SendScope(ModuleTiming& t) : slot(t.send_timer) { module_timer_start(slot); }
  ~SendScope() { timer_stop_record(*slot); }
};
// Kernel launches only queue work, so a block under this scope ends with device_synchronize;
// without that wait the slot would count the queuing and not the kernels' run time.
struct ComputeScope {
  TimerSlot* slot;
  explicit ComputeScope(ModuleTiming& t) : slot(t.compute_timer) { module_timer_start(slot); }
  ~ComputeScope() { timer_stop_record(*slot); }
};
struct ReceiveScope {
  TimerSlot* slot;
  explicit ReceiveScope(ModuleTiming& t) : slot(t.receive_timer) { module_timer_start(slot); }
  ~ReceiveScope() { timer_stop_record(*slot); }
};
}  // namespace

// Rounds a count of 0 up to one element, so an empty model or a law without history columns still
// gets a real block. The byte total uses the same rounding: 0 floats count as 4 bytes. Blocks
// recorded here stay until the destructor frees them, so a block that is replaced during the run
// must not come from here.
void* SphDeviceStep::alloc(std::int64_t count, int size) {
  void* p = gpu_malloc_device(std::max<std::int64_t>(count, 1), size, __FILE__, __LINE__);
  blocks_.push_back(p);
  bytes_ += std::max<std::int64_t>(count, 1) * size;
  return p;
}

void SphDeviceStep::upload(void* to, const void* from, std::int64_t bytes) {
  // Callers rely on this early return: with zero bytes neither pointer is touched, so a null host
  // array is acceptable, as with the history of a model that has no columns.
  if (bytes <= 0) return;
  check_cuda_call(qgpu::memcpy(to, from, static_cast<std::size_t>(bytes), qgpu::CopyKind::HostToDevice), __FILE__,
                  __LINE__);
}

void SphDeviceStep::download(void* to, const void* from, std::int64_t bytes) {
  if (bytes <= 0) return;
  check_cuda_call(qgpu::memcpy(to, from, static_cast<std::size_t>(bytes), qgpu::CopyKind::DeviceToHost), __FILE__,
                  __LINE__);
}

SphDeviceStep::SphDeviceStep(int device, std::int32_t n, const std::vector<PartNumerics>& numerics,
                             const std::vector<float>& rho0, const std::vector<float>& bulk,
                             const std::vector<float>& sound, const std::vector<float>& floor)
    : device_(device), n_(n) {
  // Selecting the device first puts every block below on it. The other public methods that touch
  // device memory select it again, since the caller's current device may have changed in between.
  gpu_select_device(device_);
  // The part count comes from numerics alone, so the other four vectors must hold at least as many
  // entries, or the uploads read past their ends.
  const std::int64_t np = static_cast<std::int64_t>(numerics.size());
  numerics_ = static_cast<PartNumerics*>(alloc(np, sizeof(PartNumerics)));
  rho0_ = static_cast<float*>(alloc(np, 4));
  bulk_ = static_cast<float*>(alloc(np, 4));
  sound_ = static_cast<float*>(alloc(np, 4));
  floor_ = static_cast<float*>(alloc(np, 4));
  upload(numerics_, numerics.data(), np * static_cast<std::int64_t>(sizeof(PartNumerics)));
  upload(rho0_, rho0.data(), 4 * np);
  upload(bulk_, bulk.data(), 4 * np);
  upload(sound_, sound.data(), 4 * np);
  upload(floor_, floor.data(), 4 * np);
  const std::int64_t m = n;
  spos_ = static_cast<float*>(alloc(4 * m, 4));
  svel_ = static_cast<float*>(alloc(4 * m, 4));
  srho_ = static_cast<float*>(alloc(m, 4));
  spres_ = static_cast<float*>(alloc(m, 4));
  ssound_ = static_cast<float*>(alloc(m, 4));
  svolume_ = static_cast<float*>(alloc(m, 4));
  sterm_ = static_cast<float*>(alloc(m, 4));
  spart_ = static_cast<std::int32_t*>(alloc(m, 4));
  order_ = static_cast<std::int32_t*>(alloc(m, 4));
  rates_ = static_cast<ParticleRates*>(alloc(m, sizeof(ParticleRates)));
  coord_ = static_cast<float*>(alloc(4 * m, 4));
  velo_ = static_cast<float*>(alloc(4 * m, 4));
  force_ = static_cast<float*>(alloc(4 * m, 4));
  density_ = static_cast<float*>(alloc(m, 4));
  eint_ = static_cast<float*>(alloc(m, 4));
  pres_ = static_cast<float*>(alloc(m, 4));
  surface_ = static_cast<float*>(alloc(m, 4));
  fail_ = static_cast<std::int32_t*>(alloc(m, 4));
  geo_ = static_cast<std::int32_t*>(alloc(m, 4));
  accel_ = static_cast<double*>(alloc(3 * m, 8));
  dt_particle_ = static_cast<double*>(alloc(m, 8));
  dissipation_ = static_cast<double*>(alloc(m, 8));
  gravity_work_ = static_cast<double*>(alloc(m, 8));
  // One block of 4 doubles per particle holds two arrays: entries 0 to 3n-1 are the drift
  // remainders and 3n to 4n-1 the density remainders. With n = 10 the density part starts at entry
  // 30.
  drift_rest_ = static_cast<double*>(alloc(4 * m, 8));
}

SphDeviceStep::~SphDeviceStep() {
  // A run that ends early (an error, a kill) destroys the GPU solver object
  // first, whose device reset has released every block: nothing is left to
  // free, and a free now would fail.
  if (!gpu_solver_exists()) return;
  gpu_select_device(device_);
  for (void* p : blocks_)
    if (p != nullptr) gpu_free_device(p, __FILE__, __LINE__);
  // The cell table is freed on its own because reserve_cells replaces it as the grid grows; it is
  // never entered in blocks_, so it is not freed twice.
  if (cell_start_ != nullptr) gpu_free_device(cell_start_, __FILE__, __LINE__);
}

// Growing discards the old contents and can move the table, so callers upload the cell starts
// afterwards and take the cell_start_ pointer only after this call.
void SphDeviceStep::reserve_cells(std::int64_t cells) {
  // The cell starts index the particles with 32-bit numbers.
  if (cells < 1 || cells >= std::numeric_limits<std::int32_t>::max()) {
    std::fprintf(stderr, "\n Error: the SPH neighbour grid needs %lld cells, more than the device cell table holds\n",
                 static_cast<long long>(cells));
    std::fflush(stderr);
    check_cuda_call(qgpu::kErrorInvalidValue, __FILE__, __LINE__);
  }
  // One entry more than the cell count is needed, for the end of the last cell. For 1000 cells the
  // table gets 1001 + 500 = 1501 entries, and the next growth comes at 1501 cells. The cap at the
  // 32-bit maximum still leaves room, since the check above keeps cells + 1 within it.
  if (cells + 1 > cell_capacity_) {
    // The table grows by half again, so a box that widens slowly does not
    // reallocate every step.
    if (cell_start_ != nullptr) gpu_free_device(cell_start_, __FILE__, __LINE__);
    // The old size must leave the byte total before cell_capacity_ changes; on the first call it
    // is 0 and nothing is subtracted.
    bytes_ -= 4 * cell_capacity_;
    cell_capacity_ = std::min<std::int64_t>(cells + 1 + cells / 2, std::numeric_limits<std::int32_t>::max());
    cell_start_ = static_cast<std::int32_t*>(gpu_malloc_device(cell_capacity_, 4, __FILE__, __LINE__));
    bytes_ += 4 * cell_capacity_;
  }
}

// Byte counts per particle follow the layout: 16 is four floats, 24 three doubles, 32 four
// doubles. Whole arrays go over for all n particles, while the cell order covers just the active
// ones, which may not exceed n because order_ holds n entries.
void SphDeviceStep::send_particles(const FluidSortParams& sort, const std::int32_t* cell_start,
                                  const FluidIntegrateParams& inputs, std::int32_t active, std::int64_t cells) {
  reserve_cells(cells);
  const std::int64_t a = active, m = n_;
  upload(coord_, inputs.coord, 16 * m);
  upload(velo_, inputs.velo, 16 * m);
  upload(density_, inputs.density, 4 * m);
  upload(eint_, inputs.eint, 4 * m);
  upload(pres_, inputs.pres, 4 * m);
  upload(fail_, inputs.fail, 4 * m);
  upload(geo_, inputs.geo, 4 * m);
  upload(accel_, inputs.accel_prev, 24 * m);
  // Optional host arrays are sent only when present. The remainders go as one block, so the host
  // array must hold 4n doubles with the density part behind the drift part.
  if (inputs.drift_rest != nullptr) upload(drift_rest_, inputs.drift_rest, 32 * m);
  if (inputs.force != nullptr) upload(force_, inputs.force, 16 * m);
  if (inputs.mark_surface != 0) upload(surface_, inputs.free_surface, 4 * m);
  upload(order_, sort.order, 4 * a);
  upload(cell_start_, cell_start, 4 * (cells + 1));
}

// Starts from a copy of the host parameters so that the scalars carry over, then redirects the
// arrays. The particle arrays, order_ and the cell-ordered outputs are all device memory, so
// send_particles must have run first.
void SphDeviceStep::gather_sorted(const FluidSortParams& sort, std::int32_t active) {
  FluidSortParams s = sort;
  s.coord = coord_;
  s.velo = velo_;
  s.density = density_;
  s.pres = pres_;
  s.accel_prev = accel_;
  s.geo = geo_;
  s.order = order_;
  s.sound = sound_;
  s.spos = spos_;
  s.svel = svel_;
  s.srho = srho_;
  s.spres = spres_;
  s.ssound = ssound_;
  s.svolume = svolume_;
  s.sterm = sterm_;
  s.spart = spart_;
  launch_kernel_sph_fluid_sort(s, active);
}

// Collects pointers and copies no data, so the result is valid only until reserve_cells replaces
// the cell table. Later writes to the arrays, such as the velocities after the kick, show through
// it.
SortedParticles SphDeviceStep::device_sorted() const {
  SortedParticles sp;
  sp.pos = spos_;
  sp.vel = svel_;
  sp.rho = srho_;
  sp.pres = spres_;
  sp.sound = ssound_;
  sp.volume = svolume_;
  sp.pressure_term = sterm_;
  sp.part = spart_;
  sp.cell_start = cell_start_;
  return sp;
}

void SphDeviceStep::force_phase(const FluidSortParams& sort, const FluidForceParams& force,
                                const FluidIntegrateParams& inputs, std::int32_t active, std::int64_t cells,
                                ModuleTiming& timing) {
  gpu_select_device(device_);
  {
    SendScope t(timing);
    send_particles(sort, force.sp.cell_start, inputs, active, cells);
  }
  ComputeScope t(timing);
  gather_sorted(sort, active);
  FluidForceParams p = force;
  p.mp.parts = numerics_;
  p.sp = device_sorted();
  p.order = order_;
  p.rates = rates_;
  // The force kernel reads what the gather kernel writes. Both are queued on the same stream and
  // run in order, so one wait after the second is enough.
  launch_kernel_sph_fluid_force(p, active);
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
}

void SphDeviceStep::add_solid(const std::vector<char>& strength, const std::vector<SolidLawConstants>& laws,
                              const std::vector<SphEosPart>& eos, std::int32_t nhist, bool artificial) {
  gpu_select_device(device_);
  solid_ = true;
  // The clamp bounds both the allocation and later transfers: a request for 7 columns gives 5, and
  // a negative one gives 0.
  history_columns_ = std::clamp<std::int32_t>(nhist, 0, 5);
  const std::int64_t np = static_cast<std::int64_t>(strength.size()), m = n_;
  strength_ = static_cast<char*>(alloc(np, 1));
  laws_ = static_cast<SolidLawConstants*>(alloc(np, sizeof(SolidLawConstants)));
  upload(strength_, strength.data(), np);
  upload(laws_, laws.data(), np * static_cast<std::int64_t>(sizeof(SolidLawConstants)));
  eos_ = static_cast<SphEosPart*>(alloc(np, sizeof(SphEosPart)));
  upload(eos_, eos.data(), np * static_cast<std::int64_t>(sizeof(SphEosPart)));
  solid_state_ = static_cast<double*>(alloc(kSolidStateStride * m, 8));
  stress_ = static_cast<float*>(alloc(6 * m, 4));
  history_ = static_cast<float*>(alloc(history_columns_ * m, 4));
  stress_term_ = static_cast<float*>(alloc(6 * m, 4));
  share_ = static_cast<float*>(alloc(m, 4));
  // Without artificial stress the pointer stays null. The step methods choose between it and null
  // by whether the host struct carries such an array, so a host array needs this flag set here.
  if (artificial) artificial_ = static_cast<float*>(alloc(6 * m, 4));
  solid_rates_ = static_cast<SolidRates*>(alloc(m, sizeof(SolidRates)));
  refused_ = static_cast<std::int32_t*>(alloc(m, 4));
  grad_ = static_cast<float*>(alloc(9 * m, 4));
}

// Serves the force phase and the gradient pass alike; both see the same cell-ordered arrays, and
// the results land in solid_rates_, which the integration reads.
SolidForceParams SphDeviceStep::device_force(const SolidForceParams& host) const {
  SolidForceParams p = host;
  p.mp.parts = numerics_;
  p.sp = device_sorted();
  p.ss.stress_term = stress_term_;
  p.ss.artificial_term = host.ss.artificial_term != nullptr ? artificial_ : nullptr;
  p.ss.viscosity_share = share_;
  p.order = order_;
  p.strength = strength_;
  p.rates = solid_rates_;
  return p;
}

void SphDeviceStep::solid_step(const FluidSortParams& sort, const SolidStressParams& stress,
                               const SolidForceParams& force, const SolidIntegrateParams& ip,
                               const FluidIntegrateParams& inputs, std::int32_t active, std::int64_t cells,
                               ModuleTiming& force_timing, ModuleTiming& integrate_timing) {
  gpu_select_device(device_);
  const std::int64_t m = n_;
  // Transfers the smaller of the columns allocated here and those the host carries, so neither
  // array is overrun. With 5 allocated and 3 on the host, 12 bytes per particle move each way; a
  // null host history gives 0 and both transfers are skipped.
  const std::int64_t columns = ip.history != nullptr ? std::min(history_columns_, ip.history_columns) : 0;
  {
    SendScope t(force_timing);
    send_particles(sort, force.sp.cell_start, inputs, active, cells);
    upload(solid_state_, ip.solid_state, 8 * kSolidStateStride * m);
    if (ip.stress != nullptr) upload(stress_, ip.stress, 24 * m);
    upload(history_, ip.history, 4 * columns * m);
  }
  {
    ComputeScope t(force_timing);
    gather_sorted(sort, active);
    SolidStressParams st = stress;
    st.order = order_;
    st.density = density_;
    st.pres = pres_;
    st.geo = geo_;
    st.solid_state = solid_state_;
    st.strength = strength_;
    st.stress_term = stress_term_;
    st.share = share_;
    st.artificial = stress.artificial != nullptr ? artificial_ : nullptr;
    // The stress terms must be complete before the force kernel, which takes them through
    // device_force.
    launch_kernel_sph_solid_stress(st, active);
    launch_kernel_sph_solid_force(device_force(force), active);
    check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  }
  {
    ComputeScope t(integrate_timing);
    SolidIntegrateParams p = ip;
    // Sets the pointers shared with the fluid integration; the solid-only ones follow. Optional
    // arrays keep the host's choice, so a null stress or force stays null on the device.
    point_integration_at_device(p, ip);
    p.rates = solid_rates_;
    p.strength = strength_;
    p.laws = laws_;
    p.eos = eos_;
    p.solid_state = solid_state_;
    p.stress = ip.stress != nullptr ? stress_ : nullptr;
    p.history = columns > 0 ? history_ : nullptr;
    p.history_columns = static_cast<std::int32_t>(columns);
    // The device has no field table: set-up refuses damage properties that
    // read field values on the GPU.
    p.fields = nullptr;
    p.refused = refused_;
    p.grad = grad_;
    // The order of these four launches is fixed. The kick changes velo_, the velocity pass copies
    // it into svel_ in cell order, the gradient pass works on svel_ among neighbours, and the
    // update comes last because it needs that gradient. Launching the gradient pass earlier would
    // use the velocities from before the kick.
    launch_kernel_sph_solid_kick(p, m);
    SolidVelocityParams vp;
    vp.order = order_;
    vp.velo = velo_;
    vp.svel = svel_;
    launch_kernel_sph_solid_velocity(vp, active);
    launch_kernel_sph_solid_gradient(device_force(force), active);
    launch_kernel_sph_solid_update(p, m);
    check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  }
  ReceiveScope t(integrate_timing);
  fetch_integration(ip, m);
  download(ip.fail, fail_, 4 * m);
  download(ip.solid_state, solid_state_, 8 * kSolidStateStride * m);
  if (ip.stress != nullptr) download(ip.stress, stress_, 24 * m);
  download(ip.history, history_, 4 * columns * m);
  download(ip.refused, refused_, 4 * m);
}

// Relies on a preceding force_phase for the same step: it uploads nothing itself and works on the
// particle copies and rates left on the device.
void SphDeviceStep::integrate(const FluidIntegrateParams& host, ModuleTiming& timing) {
  gpu_select_device(device_);
  const std::int64_t m = n_;
  {
    ComputeScope t(timing);
    FluidIntegrateParams p = host;
    point_integration_at_device(p, host);
    p.rates = rates_;
    p.drift_rest = host.drift_rest != nullptr ? drift_rest_ : nullptr;
    // Points into the second part of the remainder block, so the single download of 32 bytes per
    // particle below brings back both kinds of remainder.
    p.density_rest = host.density_rest != nullptr ? drift_rest_ + 3 * m : nullptr;
    launch_kernel_sph_fluid_integrate(p, m);
    check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  }
  ReceiveScope t(timing);
  fetch_integration(host, m);
  if (host.drift_rest != nullptr) download(host.drift_rest, drift_rest_, 32 * m);
}

// Gives each particle its own index as label and lets neighbours pull it down until nothing
// changes. It overwrites the device copies of the positions, states, cell order and cell starts,
// which the next step sends afresh before use.
void SphDeviceStep::fragment_roots(const FragmentSearchInput& in, std::vector<std::int32_t>& root,
                                   ModuleTiming& timing) {
  gpu_select_device(device_);
  const std::int64_t m = n_;
  root.resize(static_cast<std::size_t>(m));
  for (std::int64_t i = 0; i < m; ++i) root[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(i);
  // In these cases root keeps the identity, so each particle is a group of its own. The solid_
  // test also guards strength_, which exists only after add_solid.
  if (m <= 0 || in.grid == nullptr || in.n != n_ || !solid_) return;
  if (cell_ == nullptr) {
    cell_ = static_cast<std::int32_t*>(alloc(m, 4));
    label_[0] = static_cast<std::int32_t*>(alloc(m, 4));
    label_[1] = static_cast<std::int32_t*>(alloc(m, 4));
    changed_ = static_cast<std::int32_t*>(alloc(1, 4));
  }
  const SphGrid& g = *in.grid;
  // The first factor is widened so the product is formed in 64 bits: 2000 cells along each axis
  // make 8,000,000,000, which reserve_cells can then refuse instead of seeing a wrapped value.
  const std::int64_t cells = std::int64_t{g.count[0]} * g.count[1] * g.count[2];
  const FragmentReach reach = sph_fragment_reach(in);
  {
    SendScope t(timing);
    reserve_cells(cells);
    upload(coord_, in.coord, 16 * m);
    upload(fail_, in.fail, 4 * m);
    upload(geo_, in.geo, 4 * m);
    upload(cell_, in.cell, 4 * m);
    upload(cell_start_, in.cell_start, 4 * (cells + 1));
    // The last cell start is the number of particles in the grid, so only that many order entries
    // are sent.
    upload(order_, in.order, 4 * static_cast<std::int64_t>(in.cell_start[cells]));
    upload(label_[0], root.data(), 4 * m);
  }
  FragmentLabelParams p;
  p.n = n_;
  p.coord = coord_;
  p.fail = fail_;
  p.geo = geo_;
  p.strength = strength_;
  p.nparts = in.nparts;
  p.spacing = reach.spacing;
  p.reach = reach.cells;
  p.grid = g;
  p.cell = cell_;
  p.cell_start = cell_start_;
  p.order = order_;
  p.changed = changed_;
  // Each pass lowers the label of every member next to a lower one, so a
  // group of k members settles within k passes. A pass raises one device
  // word when any label dropped: only that word comes back to the host.
  int current = 0;
  bool settled = false;
  // The bound leaves room for the final pass that finds no change. In a chain 0-1-2 the labels go
  // from 0,1,2 to 0,0,1 to 0,0,0, and a third pass confirms it; with m = 3 up to five passes are
  // allowed.
  for (std::int64_t pass = 0; pass <= m + 1 && !settled; ++pass) {
    {
      ComputeScope t(timing);
      // The two label arrays swap roles each pass, so a pass reads one complete set while it
      // writes the other.
      p.label_in = label_[current];
      p.label_out = label_[1 - current];
      // The word is cleared before each launch; a value left from the pass before would keep the
      // loop from settling.
      check_cuda_call(qgpu::memset(changed_, 0, 4), __FILE__, __LINE__);
      launch_kernel_sph_fragment_label(p, m);
      check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
    }
    ReceiveScope t(timing);
    std::int32_t changed = 0;
    download(&changed, changed_, 4);
    // After the swap, current names the array just written, both for the next pass and for the
    // final download.
    current = 1 - current;
    settled = changed == 0;
  }
  if (!settled) {
    std::fputs("\n Error: the fragment search of the SPH particles did not settle\n", stderr);
    std::fflush(stderr);
    check_cuda_call(qgpu::kErrorInvalidValue, __FILE__, __LINE__);
  }
  ReceiveScope t(timing);
  download(root.data(), label_[current], 4 * m);
}

}  // namespace sph_module
