// The particle-surface contact on an emulated device: blast particles hit
// the contact faces of a structure through the polygon module, the grid
// search, the fine phase with its response law and the force phase. Every
// case checks the particle's answer against the law worked out here, and
// that the structure receives the opposite impulse (momentum is kept).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ext/gpu/cuda_src/particle_contact_kernels.h"
#include "ext/gpu/cuda_src/particle_contact_launch.h"
#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/runtime/cached_allocator.h"
#include "ext/gpu/src/contact_module.h"
#include "ext/gpu/src/particles_contact.h"
#include "ext/gpu/src/particles_module.h"

namespace {

using contact::Float2;
using contact::Float4;

// A device copy of a host vector, freed with the object.
template <class T>
class DeviceArray {
 public:
  explicit DeviceArray(const std::vector<T>& host) : size_(host.size() > 0 ? host.size() : 1) {
    void* d = nullptr;
    EXPECT_EQ(qgpu::malloc_device(&d, bytes()), 0);
    data_ = static_cast<T*>(d);
    if (!host.empty()) {
      EXPECT_EQ(qgpu::memcpy(data_, host.data(), bytes(), qgpu::CopyKind::HostToDevice), 0);
    }
  }
  ~DeviceArray() { qgpu::free_device(data_); }
  DeviceArray(const DeviceArray&) = delete;
  DeviceArray& operator=(const DeviceArray&) = delete;
  T* get() const { return data_; }
  std::vector<T> host() const {
    std::vector<T> out(size_);
    EXPECT_EQ(qgpu::memcpy(out.data(), data_, bytes(), qgpu::CopyKind::DeviceToHost), 0);
    return out;
  }

 private:
  std::size_t bytes() const { return size_ * sizeof(T); }
  std::size_t size_ = 0;
  T* data_ = nullptr;
};

// Contact faces of a structure: linear triangles (one contact triangle each)
// and bilinear quadrilaterals (two, split along the first diagonal).
struct Structure {
  std::vector<double> xyz;               // 3 per node
  std::vector<std::int32_t> face_nodes;  // 16 per face, 1-based
  std::vector<std::uint32_t> type;       // per face: 0 triangle, 1 quadrilateral
  std::vector<std::int32_t> conn, edge, face;
  std::vector<float> parloc;  // 6 per polygon

  int add_node(double x, double y, double z) {
    xyz.insert(xyz.end(), {x, y, z});
    return static_cast<int>(xyz.size() / 3);
  }
  // Corners a, b, c, d counter-clockwise seen from the side the face's
  // normal points to.
  void add_quad(const double a[3], const double b[3], const double c[3], const double d[3]) {
    const int n[4] = {add_node(a[0], a[1], a[2]), add_node(b[0], b[1], b[2]), add_node(c[0], c[1], c[2]),
                      add_node(d[0], d[1], d[2])};
    const int f = faces() + 1;
    face_nodes.insert(face_nodes.end(), {n[0], n[1], n[2], n[3], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    conn.insert(conn.end(), {n[0], n[1], n[2], n[0], n[2], n[3]});
    edge.insert(edge.end(), {0, 0, 0, 0, 0, 0});
    face.insert(face.end(), {f, f});
    parloc.insert(parloc.end(), {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1});
    type.push_back(1);
  }
  void add_triangle(const double a[3], const double b[3], const double c[3]) {
    const int n[3] = {add_node(a[0], a[1], a[2]), add_node(b[0], b[1], b[2]), add_node(c[0], c[1], c[2])};
    const int f = faces() + 1;
    face_nodes.insert(face_nodes.end(), {n[0], n[1], n[2], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    conn.insert(conn.end(), {n[0], n[1], n[2]});
    edge.insert(edge.end(), {0, 0, 0});
    face.push_back(f);
    parloc.insert(parloc.end(), {1, 0, 0, 1, 0, 0});
    type.push_back(0);
  }
  int faces() const { return static_cast<int>(face_nodes.size() / 16); }
  int polygons() const { return static_cast<int>(face.size()); }
  int nodes() const { return static_cast<int>(xyz.size() / 3); }
};

struct Particle {
  Float4 position;   // x, y, z, size
  Float4 velocity;   // x, y, z, mass
  Float4 reference;  // reference position
  Float4 flow;       // reference velocity
};

// What a contact step left behind.
struct StepResult {
  int largest = 0;
  std::vector<Float4> position, velocity, force;
  std::vector<float> depth;
  std::vector<Float4> impulse[4];
  std::vector<float> face_depth;
  std::vector<double> node_forces;
  std::vector<float> internal_energy;  // from 0 before the step
};

constexpr double kDt = 1e-3;
constexpr float kUntouched = 7.0f;

// One structure, the polygon module over it and the contact module, with
// the particle module's arrays for a set of particles.
class ContactRig {
 public:
  // `speed`: the largest node speed the polygon module sizes its search
  // tolerance by; `describe_faces`: fill the face tables as the point
  // module does.
  // `lift`: the structure moves by that much in z in the step before the
  // contact step (its faces' previous positions lie that much lower).
  ContactRig(const Structure& s, float friction, float penalty, int flags = 0, const std::string& info = "",
             double speed = 1.0, bool describe_faces = true, double lift = 0.0)
      : s_(s), contact_floats_{friction, penalty} {
    qgpu::set_device(0);
    record_.counts.node_count = s_.nodes();
    record_.counts.boundary_face_count = s_.faces();
    record_.counts.polygon_count = s_.polygons();
    record_.conn = s_.conn.data();
    record_.edge = s_.edge.data();
    record_.face = s_.face.data();
    record_.parloc = s_.parloc.data();
    record_.face_nodes = s_.face_nodes.data();
    poly_ = std::make_unique<Poly>(record_, info);
    poly_->init();
    coordinates_ = std::make_unique<DeviceArray<double>>(s_.xyz);
    if (!describe_faces) {
      // Device memory is not cleared when it is allocated: what a table
      // left there (here sixteen-node faces, whose node runs would reach
      // past the face-node list) must not be taken for a face description.
      const std::vector<std::uint32_t> stale(static_cast<std::size_t>(std::max(s_.polygons(), s_.faces())), 5u);
      EXPECT_EQ(qgpu::memcpy(poly_->polygon_type, stale.data(), 4 * static_cast<std::size_t>(s_.polygons()),
                             qgpu::CopyKind::HostToDevice),
                0);
      EXPECT_EQ(qgpu::memcpy(poly_->face_type, stale.data(), 4 * static_cast<std::size_t>(s_.faces()),
                             qgpu::CopyKind::HostToDevice),
                0);
    }
    poly_->bind_coordinates(coordinates_->get());
    if (describe_faces) upload_face_tables();
    active_.assign(static_cast<std::size_t>(s_.polygons()), 1);
    pene_.assign(static_cast<std::size_t>(s_.polygons()), 0.0f);
    crv_.assign(2 * static_cast<std::size_t>(s_.polygons()), 0.0f);
    normals_.assign(4 * static_cast<std::size_t>(s_.polygons()), 1.0f);
    node_flags_.assign(static_cast<std::size_t>(s_.nodes()), 1);
    ContactSearchParam search;
    search.active = active_.data();
    search.pene = pene_.data();
    search.crv = crv_.data();
    poly_->upload_step(search);
    // Two updates: the previous positions of the faces equal the current
    // ones, or lie `lift` lower.
    ContactPreParam pre;
    pre.node_coord = s_.xyz.data();
    pre.vmax = speed;
    pre.dt = kDt;
    poly_->update(pre);
    for (std::size_t k = 2; k < s_.xyz.size(); k += 3) s_.xyz[k] += lift;
    poly_->update(pre);
    build_node_ranges();
    info_ = info;
    flags_ = flags;
  }

  // `depth`: the particles' contact depths of the last step (0 when empty).
  StepResult step(const std::vector<Particle>& particles, const std::uint64_t kind_start[4], int limit = 8,
                  const std::vector<float>& last_depth = {}) {
    const int n = static_cast<int>(particles.size());
    ParticlesInitParam r;
    r.particle_count = n;
    r.neighbour_capacity = limit;
    r.contact_polygon_count = s_.polygons();
    r.boundary_face_count = s_.faces();
    r.structure_node_count = s_.nodes();
    r.contact_floats = contact_floats_;
    // The particle domain: a box well around the structure.
    float domain[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (int node = 0; node < s_.nodes(); ++node)
      for (int a = 0; a < 3; ++a) {
        const float x = static_cast<float>(s_.xyz[3 * static_cast<std::size_t>(node) + static_cast<std::size_t>(a)]);
        domain[a] = std::min(domain[a], x);
        domain[a + 3] = std::max(domain[a + 3], x);
      }
    float margin = 10.0f;
    for (int a = 0; a < 3; ++a) margin = std::max(margin, 2.0f * (domain[a + 3] - domain[a]));
    for (int a = 0; a < 3; ++a) {
      domain[a] -= margin;
      domain[a + 3] += margin;
    }
    module_ = std::make_unique<ParticleSurfaceContact>(r, domain, flags_, 0, info_);
    module_->allocate();
    module_->bind_polygons(poly_.get());

    const std::size_t un = static_cast<std::size_t>(n), uf = static_cast<std::size_t>(s_.faces());
    std::vector<Float4> pos(un), vel(un), ref(un), flow(un);
    for (std::size_t i = 0; i < un; ++i) {
      pos[i] = particles[i].position;
      vel[i] = particles[i].velocity;
      ref[i] = particles[i].reference;
      flow[i] = particles[i].flow;
    }
    DeviceArray<std::int32_t> candidates(std::vector<std::int32_t>(static_cast<std::size_t>(limit) * un, 5));
    DeviceArray<std::uint32_t> counts(std::vector<std::uint32_t>(2 * un, 3)),
        values(std::vector<std::uint32_t>(2 * un));
    DeviceArray<std::uint32_t> skip(skip_.empty() ? std::vector<std::uint32_t>(un, 0) : skip_);
    DeviceArray<Float4> slot_forces(std::vector<Float4>(2 * un, {1, 1, 1, 1}));
    DeviceArray<Float4> force(std::vector<Float4>(un, {1.0f, 2.0f, 3.0f, 0.0f}));
    DeviceArray<Float4> dpos(pos), dvel(vel), dref(ref), dflow(flow);
    DeviceArray<float> depth(last_depth.empty() ? std::vector<float>(un, 0.0f) : last_depth);
    DeviceArray<float> internal_energy(std::vector<float>(un, 0.0f));
    std::vector<std::uint32_t> rows(uf);
    for (std::size_t f = 0; f < uf; ++f) rows[f] = static_cast<std::uint32_t>(f);
    DeviceArray<std::uint32_t> output_index(rows);
    std::vector<std::unique_ptr<DeviceArray<Float4>>> impulse;
    for (int k = 0; k < 4; ++k)
      impulse.push_back(
          std::make_unique<DeviceArray<Float4>>(std::vector<Float4>(uf, {kUntouched, kUntouched, kUntouched, 0})));
    DeviceArray<float> face_depth(std::vector<float>(uf, kUntouched));
    DeviceArray<std::uint32_t> node_start(node_start_), node_end(node_end_), entry_position(entry_position_);
    DeviceArray<Float4> entry_forces(std::vector<Float4>(16 * uf));
    DeviceArray<double> node_forces(std::vector<double>(3 * static_cast<std::size_t>(s_.nodes()), kUntouched));
    host_forces_.assign(3 * static_cast<std::size_t>(s_.nodes()), 1.0);

    ParticleContactStepParam p;
    p.active = active_.data();
    p.node_flags = node_flags_.data();
    p.normals = normals_.data();
    p.coordinates = s_.xyz.data();
    p.node_forces_host = host_forces_.data();
    p.candidates = candidates.get();
    p.counts = counts.get();
    p.skip = skip.get();
    p.values = values.get();
    p.slot_forces = slot_forces.get();
    p.particle_force = force.get();
    p.velocity = dvel.get();
    p.position = dpos.get();
    p.reference_position = dref.get();
    p.reference_velocity = dflow.get();
    p.depth = depth.get();
    p.internal_energy = internal_energy.get();
    p.face_output_index = output_index.get();
    for (int k = 0; k < 4; ++k) p.impulse[k] = impulse[static_cast<std::size_t>(k)]->get();
    p.face_depth = face_depth.get();
    p.node_start = node_start.get();
    p.node_end = node_end.get();
    p.entry_position = entry_position.get();
    p.entry_forces = entry_forces.get();
    p.node_forces = node_forces.get();
    p.time_step = kDt;
    p.time = 0.01;
    p.particle_count = n;

    StepResult out;
    out.largest = module_->step(p, kind_start, 0);
    out.position = dpos.host();
    out.velocity = dvel.host();
    out.force = force.host();
    out.depth = depth.host();
    for (int k = 0; k < 4; ++k) out.impulse[k] = impulse[static_cast<std::size_t>(k)]->host();
    out.face_depth = face_depth.host();
    out.node_forces = node_forces.host();
    out.internal_energy = internal_energy.host();
    return out;
  }

  void set_skip(std::vector<std::uint32_t> skip) { skip_ = std::move(skip); }
  ParticleSurfaceContact& module() { return *module_; }

 private:
  void upload_face_tables() {
    std::vector<std::uint32_t> list, start, type, ptype, pstart;
    for (int f = 0; f < s_.faces(); ++f) {
      start.push_back(static_cast<std::uint32_t>(list.size()));
      type.push_back(s_.type[static_cast<std::size_t>(f)]);
      for (int k = 0; k < 16 && s_.face_nodes[16 * f + k] != 0; ++k)
        list.push_back(static_cast<std::uint32_t>(s_.face_nodes[16 * f + k] - 1));
    }
    for (int i = 0; i < s_.polygons(); ++i) {
      ptype.push_back(s_.type[static_cast<std::size_t>(s_.face[i] - 1)]);
      pstart.push_back(start[static_cast<std::size_t>(s_.face[i] - 1)]);
    }
    const auto put = [](void* d, const std::vector<std::uint32_t>& h) {
      ASSERT_EQ(qgpu::memcpy(d, h.data(), h.size() * 4, qgpu::CopyKind::HostToDevice), 0);
    };
    put(poly_->face_nodes, list);
    put(poly_->face_start, start);
    put(poly_->face_type, type);
    put(poly_->polygon_type, ptype);
    put(poly_->polygon_face_start, pstart);
  }

  // The face entries grouped by node as the particle module builds them:
  // the 16 keys per face sorted with their slots, the node ranges and the
  // sorted position of every slot.
  void build_node_ranges() {
    const std::uint32_t faces = static_cast<std::uint32_t>(s_.faces()), nodes = static_cast<std::uint32_t>(s_.nodes());
    DeviceArray<std::uint32_t> keys(std::vector<std::uint32_t>(16 * faces)),
        values(std::vector<std::uint32_t>(16 * faces));
    launch_kernel_forces_key_index(keys.get(), values.get(), poly_->face_nodes, poly_->face_start, poly_->face_type,
                                   nodes, faces);
    CachedAllocator allocator;
    gpu_sort_by_key_uint(keys.get(), values.get(), 16 * faces, allocator, nullptr);
    const std::vector<std::uint32_t> k = keys.host(), v = values.host();
    node_start_.assign(nodes + 1, 0);
    node_end_.assign(nodes + 1, 0);
    entry_position_.assign(16 * faces, 0);
    for (std::uint32_t j = 0; j < 16 * faces; ++j) {
      if (j == 0 || k[j] != k[j - 1]) node_start_[k[j]] = j;
      node_end_[k[j]] = j + 1;
      entry_position_[v[j]] = j;
    }
  }

  Structure s_;
  float contact_floats_[2];
  PolygonInitParam record_;
  std::unique_ptr<Poly> poly_;
  std::unique_ptr<DeviceArray<double>> coordinates_;
  std::unique_ptr<ParticleSurfaceContact> module_;
  std::vector<std::int32_t> active_, node_flags_;
  std::vector<float> pene_, crv_, normals_;
  std::vector<double> host_forces_;
  std::vector<std::uint32_t> node_start_, node_end_, entry_position_, skip_;
  std::string info_;
  int flags_ = 0;
};

// A square plate 2 x 2 at z = 5 around (10, 0), far from the origin, as
// one face with its normal up.
Structure plate(double scale = 1.0) {
  Structure s;
  const double a[3] = {9 * scale, -scale, 5 * scale}, b[3] = {11 * scale, -scale, 5 * scale},
               c[3] = {11 * scale, scale, 5 * scale}, d[3] = {9 * scale, scale, 5 * scale};
  s.add_quad(a, b, c, d);
  return s;
}

// The change of the node forces of a step summed over the nodes (from the
// host forces of 1 each).
void node_force_change(const StepResult& r, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  for (std::size_t k = 0; k < r.node_forces.size(); ++k) out[k % 3] += r.node_forces[k] - 1.0;
}

const std::uint64_t kGas[4] = {0, 1, 1, 1}, kExplosive[4] = {0, 0, 1, 1}, kSoil[4] = {0, 0, 0, 1},
                    kMaterial[4] = {0, 0, 0, 0};

// A gas or explosive particle that entered the plate is reflected (with
// the flow's normal velocity when the flow moves into the face too) and put
// back onto the face; soil and material particles get the penalty force
// with damping and friction. The plate receives the opposite impulse.
TEST(GpuParticleContact, ParticleAtAFlatFaceGetsTheResponseAndThePlateTheReaction) {
  const Structure s = plate();
  const struct {
    const char* name;
    const std::uint64_t* kinds;
    int kind;
    float friction;
    Float4 velocity;
    Float4 flow;
  } cases[] = {
      {"gas", kGas, 1, 0.3f, {0.5f, 0.0f, -10.0f, 2.0f}, {0, 0, 0, 0}},
      {"gas in a flow into the face", kGas, 1, 0.3f, {0.0f, 0.0f, -10.0f, 2.0f}, {0, 0, -4.0f, 0}},
      {"explosive", kExplosive, 2, 0.0f, {0.0f, 1.0f, -3.0f, 0.5f}, {0, 0, 0, 0}},
      {"soil with friction", kSoil, 3, 0.3f, {2.0f, 0.0f, -1.0f, 2.0f}, {0, 0, 0, 0}},
      {"soil without friction", kSoil, 3, 0.0f, {2.0f, 0.0f, -1.0f, 2.0f}, {0, 0, 0, 0}},
      {"material, friction bound by the mass", kMaterial, 4, 50.0f, {0.1f, 0.0f, -1.0f, 2.0f}, {0, 0, 0, 0}},
  };
  constexpr double kPenalty = 1e6, kDepth = 0.01, kSize = 0.1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContactRig rig(s, c.friction, -static_cast<float>(kPenalty));
    Particle p;
    p.position = {10.1f, 0.2f, static_cast<float>(5.0 - kDepth), static_cast<float>(kSize)};
    p.velocity = c.velocity;
    // It came from where it was one step ago.
    p.reference = {p.position.x - c.velocity.x * static_cast<float>(kDt),
                   p.position.y - c.velocity.y * static_cast<float>(kDt),
                   p.position.z - c.velocity.z * static_cast<float>(kDt), 0.0f};
    p.flow = c.flow;
    const StepResult r = rig.step({p}, c.kinds);
    EXPECT_GE(r.largest, 1);
    const double m = c.velocity.w;
    const double v[3] = {c.velocity.x, c.velocity.y, c.velocity.z};
    double f[3] = {0, 0, 0};  // force on the particle
    if (c.kind <= 2) {
      const double vn = v[2], vs = c.flow.z;
      const double dvn = std::min(0.0, std::max(vn, vs)) - 2.0 * vn;
      f[2] = m / kDt * dvn;
      EXPECT_NEAR(r.velocity[0].x, v[0], 1e-6);
      EXPECT_NEAR(r.velocity[0].z, v[2] + dvn, 1e-4);
      EXPECT_EQ(r.velocity[0].w, c.velocity.w);
      // Put back onto the face, a few units of the last place in front of
      // it.
      EXPECT_GT(r.position[0].z, 5.0f);
      EXPECT_NEAR(r.position[0].z, 5.0, 1e-5);
      EXPECT_NEAR(r.position[0].x, 10.1, 1e-6);
      EXPECT_EQ(r.position[0].w, p.position.w);
      EXPECT_EQ(r.force[0].z, 3.0f);
    } else {
      const double k = kSize * kSize * kPenalty, fn = k * kDepth;
      const double vt = std::hypot(v[0], v[1]);
      const double share = c.friction > 0 ? std::min(c.friction * fn / vt, 0.5 * m / kDt) : 0.0;
      f[0] = -v[0] * share;
      f[1] = -v[1] * share;
      f[2] = fn - v[2] * std::sqrt(k * m);
      EXPECT_NEAR(r.force[0].x, 1.0 + f[0], 2e-3 * std::abs(f[2]));
      EXPECT_NEAR(r.force[0].y, 2.0 + f[1], 2e-3 * std::abs(f[2]));
      EXPECT_NEAR(r.force[0].z, 3.0 + f[2], 2e-3 * std::abs(f[2]));
      // Velocity and position are the velocity update's business.
      EXPECT_EQ(r.velocity[0].z, c.velocity.z);
      EXPECT_EQ(r.position[0].z, p.position.z);
    }
    EXPECT_NEAR(r.depth[0], kDepth, 1e-5);
    EXPECT_NEAR(r.face_depth[0], kDepth, 1e-5);
    // The face's impulse row of the particle's kind holds the reaction;
    // the other kinds' rows stay as they were (cleared).
    for (int kind = 1; kind <= 4; ++kind) {
      const Float4 row = r.impulse[kind - 1][0];
      const double expect[3] = {kind == c.kind ? -f[0] * kDt : 0.0, kind == c.kind ? -f[1] * kDt : 0.0,
                                kind == c.kind ? -f[2] * kDt : 0.0};
      EXPECT_NEAR(row.x, expect[0], 1e-3 * std::abs(f[2]) * kDt) << kind;
      EXPECT_NEAR(row.y, expect[1], 1e-3 * std::abs(f[2]) * kDt) << kind;
      EXPECT_NEAR(row.z, expect[2], 1e-3 * std::abs(f[2]) * kDt) << kind;
    }
    // Momentum: what the particle got the nodes lost, a quarter each.
    double change[3];
    node_force_change(r, change);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(change[a], -f[a], 2e-3 * std::abs(f[2])) << a;
    for (int node = 0; node < 4; ++node)
      EXPECT_NEAR(r.node_forces[3 * static_cast<std::size_t>(node) + 2] - 1.0, -0.25 * f[2], 1e-3 * std::abs(f[2]));
  }
}

// A face that moves carries the gas with it: a gas particle that entered
// the rising plate has its normal velocity relative to the face reversed
// (as far as the flow into the face allows, the kinetic energy that takes
// in the face's frame going into the particle's internal energy), and the
// plate receives the opposite impulse; a particle the rising face has
// overtaken is sent off in front of it, and one leaving the face faster
// than the face rises is left alone rather than turned back into it.
TEST(GpuParticleContact, GasBouncesOffAMovingFaceInTheFacesFrame) {
  constexpr double kRise = 4.0, kDepth = 0.01, kMass = 2.0;
  const struct {
    const char* name;
    float vz;      // the particle's velocity, up
    float flow_z;  // the flow's velocity, up
    bool bounces;
    double vz_after;
    double heat;
  } cases[] = {
      {"falling onto the rising face", -10.0f, 0.0f, true, 2.0 * kRise + 10.0, 0.0},
      {"overtaken by the rising face", 2.0f, 0.0f, true, 2.0 * kRise - 2.0, 0.0},
      // Relative to the face -14, turned to +10 as the flow (-4 absolute)
      // allows: 96 of kinetic energy in the face's frame becomes heat.
      {"falling in a flow into the face", -10.0f, -4.0f, true, kRise + 10.0, 0.5 * kMass * (14.0 * 14.0 - 10.0 * 10.0)},
      {"rising faster than the face", 6.0f, 0.0f, false, 6.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContactRig rig(plate(), 0.0f, 1e6f, 0, "", 10.0, true, kRise * kDt);
    Particle p;
    p.position = {10.1f, 0.2f, static_cast<float>(5.0 + kRise * kDt - kDepth), 0.1f};
    p.velocity = {0.0f, 0.0f, c.vz, static_cast<float>(kMass)};
    p.reference = {p.position.x, p.position.y, p.position.z - c.vz * static_cast<float>(kDt), 0.0f};
    p.flow = {0.0f, 0.0f, c.flow_z, 0.0f};
    const StepResult r = rig.step({p}, kGas);
    EXPECT_GE(r.largest, 1);
    EXPECT_NEAR(r.velocity[0].z, c.vz_after, 1e-3);
    EXPECT_NEAR(r.internal_energy[0], c.heat, 1e-3 * std::max(1.0, c.heat));
    const double f = kMass * (c.vz_after - c.vz) / kDt;  // on the particle
    double change[3];
    node_force_change(r, change);
    EXPECT_NEAR(change[2], -f, 1e-3 * std::max(1.0, std::abs(f)));
    if (c.bounces)
      EXPECT_NEAR(r.position[0].z, 5.0 + kRise * kDt, 2e-5);
    else
      EXPECT_EQ(r.position[0].z, p.position.z);
  }
}

// Particles away from every face, in front of it, or switched off find no
// contact: the step returns 0 and leaves the particles, the node forces
// and the face rows as they were.
TEST(GpuParticleContact, ParticleAwayFromTheFacesIsUntouched) {
  const Structure s = plate();
  const struct {
    const char* name;
    Float4 position;
    bool skipped;
  } cases[] = {
      {"far above", {10.0f, 0.0f, 8.0f, 0.1f}, false},
      {"beside the plate", {14.0f, 0.0f, 5.0f, 0.1f}, false},
      {"outside the particle domain", {10.0f, 0.0f, 80.0f, 0.1f}, false},
      {"inside but switched off", {10.0f, 0.0f, 4.99f, 0.1f}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContactRig rig(s, 0.3f, 1e6f);
    rig.set_skip({c.skipped ? 1u : 0u});
    Particle p;
    p.position = c.position;
    p.velocity = {0.0f, 0.0f, -10.0f, 1.0f};
    p.reference = c.position;
    p.flow = {0, 0, 0, 0};
    const StepResult r = rig.step({p}, kSoil);
    EXPECT_EQ(r.largest, 0);
    EXPECT_EQ(r.position[0].z, c.position.z);
    EXPECT_EQ(r.velocity[0].z, -10.0f);
    EXPECT_EQ(r.force[0].z, 3.0f);
    EXPECT_EQ(r.depth[0], 0.0f);
    for (double v : r.node_forces) EXPECT_EQ(v, kUntouched);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.impulse[k][0].z, kUntouched);
    EXPECT_EQ(r.face_depth[0], kUntouched);
  }
}

// Two faces meeting at an edge. A soil particle pushed into a concave
// corner touches both: both contacts act (each along the direction from
// the particle to the corner) and each face receives its own reaction. A
// particle that touches a flat surface near the edge between two faces, or
// near the diagonal of a face, acts once: the neighbouring face and the
// second triangle of the same face see the same surface.
TEST(GpuParticleContact, ParticleNearAnEdgeGetsOneOrTwoContacts) {
  const double o[3] = {100.0, 0.0, 0.0};
  const auto at = [&o](double x, double y, double z, double* p) {
    p[0] = o[0] + x;
    p[1] = o[1] + y;
    p[2] = o[2] + z;
  };
  double a[3], b[3], c[3], d[3];
  // A floor triangle (z = 0, x 0 .. 2) and a wall triangle (x = 0, z 0 .. 2)
  // on the edge y -1 .. 1, each with its third corner over the edge's
  // middle.
  Structure corner;
  at(0, -1, 0, a), at(2, 0, 0, b), at(0, 1, 0, c);
  corner.add_triangle(a, b, c);
  at(0, -1, 0, a), at(0, 1, 0, b), at(0, 0, 2, c);
  corner.add_triangle(a, b, c);
  Structure flat;  // two floor faces side by side (x -2 .. 0 and 0 .. 2)
  at(-2, -1, 0, a), at(0, -1, 0, b), at(0, 1, 0, c), at(-2, 1, 0, d);
  flat.add_quad(a, b, c, d);
  at(0, -1, 0, a), at(2, -1, 0, b), at(2, 1, 0, c), at(0, 1, 0, d);
  flat.add_quad(a, b, c, d);

  constexpr double kPenalty = 1e5, kSize = 0.2;
  const double k = kSize * kSize * kPenalty;
  const double s5 = std::sqrt(5.0);
  const struct {
    const char* name;
    const Structure* structure;
    double x, y, z;  // particle relative to the edge point
    double force[3];
    double face_force[2][3];  // what each face takes (minus the reaction)
  } cases[] = {
      // Wall depth 0.01, floor depth 0.02; both along (1, 0, 2) / sqrt 5.
      {"concave corner",
       &corner,
       -0.01,
       0.0,
       -0.02,
       {k * 0.03 / s5, 0.0, 2 * k * 0.03 / s5},
       {{k * 0.02 / s5, 0.0, 2 * k * 0.02 / s5}, {k * 0.01 / s5, 0.0, 2 * k * 0.01 / s5}}},
      {"flat edge", &flat, -0.02, 0.0, -0.01, {0.0, 0.0, k * 0.01}, {{0.0, 0.0, k * 0.01}, {0.0, 0.0, 0.0}}},
      {"diagonal of a face", &flat, -1.0, 0.01, -0.01, {0.0, 0.0, k * 0.01}, {{0.0, 0.0, k * 0.01}, {0.0, 0.0, 0.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContactRig rig(*c.structure, 0.0f, static_cast<float>(kPenalty));
    Particle p;
    p.position = {static_cast<float>(o[0] + c.x), static_cast<float>(o[1] + c.y), static_cast<float>(o[2] + c.z),
                  static_cast<float>(kSize)};
    p.velocity = {0.0f, 0.0f, 0.0f, 1.0f};
    p.reference = p.position;
    p.flow = {0, 0, 0, 0};
    const StepResult r = rig.step({p}, kSoil);
    const double tol = 2e-3 * k * 0.03;
    EXPECT_NEAR(r.force[0].x - 1.0, c.force[0], tol);
    EXPECT_NEAR(r.force[0].y - 2.0, c.force[1], tol);
    EXPECT_NEAR(r.force[0].z - 3.0, c.force[2], tol);
    for (int f = 0; f < 2; ++f) {
      const Float4 row = r.impulse[2][static_cast<std::size_t>(f)];
      EXPECT_NEAR(row.x, -c.face_force[f][0] * kDt, tol * kDt) << f;
      EXPECT_NEAR(row.y, -c.face_force[f][1] * kDt, tol * kDt) << f;
      EXPECT_NEAR(row.z, -c.face_force[f][2] * kDt, tol * kDt) << f;
    }
    double change[3];
    node_force_change(r, change);
    for (int a3 = 0; a3 < 3; ++a3) EXPECT_NEAR(change[a3], -c.force[a3], tol) << a3;
  }

  // Beyond the edge of one face, next to the corner both of its triangles
  // share: both find the particle, and the face pushes it once (its penalty
  // force has the size of one contact of that depth).
  {
    SCOPED_TRACE("beyond the edge of one face");
    ContactRig rig(flat, 0.0f, static_cast<float>(kPenalty));
    Particle p;
    p.position = {static_cast<float>(o[0] + 2.01), static_cast<float>(o[1] + 0.98), static_cast<float>(o[2] - 0.02),
                  static_cast<float>(kSize)};
    p.velocity = {0.0f, 0.0f, 0.0f, 1.0f};
    p.reference = p.position;
    p.flow = {0, 0, 0, 0};
    const StepResult r = rig.step({p}, kSoil);
    const double f[3] = {r.force[0].x - 1.0, r.force[0].y - 2.0, r.force[0].z - 3.0};
    EXPECT_NEAR(std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]), k * 0.02, 1e-3 * k * 0.02);
    double change[3];
    node_force_change(r, change);
    for (int a3 = 0; a3 < 3; ++a3) EXPECT_NEAR(change[a3], -f[a3], 1e-3 * k * 0.02) << a3;
  }
}

// Whether a contact counts does not depend on the length unit: the depth a
// contact may have grows with the particle's reach (10 % over it plus the
// relative motion), so the same plate, particle and depths in metres and in
// millimetres give the same answer. A particle shallower than its reach is
// pushed; one deeper than that is not (it is taken for one that has passed
// the face, e.g. of a thin shell).
TEST(GpuParticleContact, ContactAllowanceScalesWithTheModel) {
  constexpr double kPenalty = 1e6;
  const struct {
    double scale;
    double depth;  // in particle sizes
    bool pushed;
  } cases[] = {{1.0, 0.3, true}, {1000.0, 0.3, true}, {1.0, 1.0, false}, {1000.0, 1.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + " / " + std::to_string(c.depth));
    const double size = 0.1 * c.scale, depth = c.depth * size;
    ContactRig rig(plate(c.scale), 0.0f, static_cast<float>(kPenalty), 0, "", c.scale);
    Particle p;
    p.position = {static_cast<float>(10.1 * c.scale), static_cast<float>(0.2 * c.scale),
                  static_cast<float>(5.0 * c.scale - depth), static_cast<float>(size)};
    p.velocity = {0.0f, 0.0f, 0.0f, 1.0f};
    p.reference = p.position;
    p.flow = {0, 0, 0, 0};
    // It was as deep last step, so the depth is within its reach.
    const StepResult r = rig.step({p}, kSoil, 8, {static_cast<float>(depth)});
    EXPECT_GE(r.largest, 1);
    const double push = c.pushed ? size * size * kPenalty * depth : 0.0;
    EXPECT_NEAR(r.force[0].z - 3.0, push, 1e-3 * size * size * kPenalty * depth);
    double change[3];
    node_force_change(r, change);
    EXPECT_NEAR(change[2], -push, 1e-3 * size * size * kPenalty * depth);
  }
}

// The grid over the particle domain: cells of about the group's width,
// one cell per axis for a width wider than the box (no neighbour scan), and
// a grid that would exceed the cell limit shrunk until it fits.
TEST(GpuParticleContact, SearchGridFitsTheCellLimit) {
  const float box[6] = {0.0f, 0.0f, 0.0f, 10.0f, 4.0f, 2.0f};
  const double origin[3] = {5.0, 2.0, 1.0};
  const struct {
    float width;
    std::int64_t limit;
    std::uint32_t count[3];
    std::uint32_t axis[3];
  } cases[] = {
      {1.0f, 1000, {11, 5, 3}, {1, 1, 1}},  // box 11 x 5 x 3 with the tolerance
      {20.0f, 1000, {1, 1, 1}, {0, 0, 0}},
      {0.1f, 40, {6, 3, 1}, {1, 1, 1}},  // cells of (165 / 40)^(1/3)
      {0.0f, 40, {6, 3, 1}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " / " + std::to_string(c.limit));
    particles_contact::ParticleContactParams g{};
    particle_contact_grid(box, origin, 1.0f, c.width, c.limit, g);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(g.count[a], c.count[a]) << a;
      EXPECT_EQ(g.axis[a], c.axis[a]) << a;
      EXPECT_FLOAT_EQ(g.cell[a] * static_cast<float>(g.count[a]), g.extent[a]) << a;
    }
    EXPECT_LE(std::int64_t{g.count[0]} * g.count[1] * g.count[2], c.limit);
    EXPECT_FLOAT_EQ(g.lower[0], -5.5f);
    EXPECT_FLOAT_EQ(g.upper[2], 1.5f);
  }
}

// With deferred streams (work runs only at a wait) a step gives the answers
// of immediate streams: every result the host reads is waited for. The
// check runs in a child process whose emulation defers the streams.
int deferred_step_checks() {
  const Structure s = plate();
  ContactRig rig(s, 0.3f, 1e6f);
  Particle gas;
  gas.position = {10.1f, 0.2f, 4.99f, 0.1f};
  gas.velocity = {0.0f, 0.0f, -10.0f, 2.0f};
  gas.reference = {10.1f, 0.2f, 5.0f, 0.0f};
  gas.flow = {0, 0, 0, 0};
  Particle soil = gas;
  soil.position.y = -0.5f;
  soil.reference.y = -0.5f;
  soil.velocity = {1.0f, 0.0f, 0.0f, 2.0f};
  // Particle 0 is gas, particle 1 soil.
  const std::uint64_t kinds[4] = {0, 1, 1, 2};
  const StepResult r = rig.step({gas, soil}, kinds);
  if (r.largest < 1) return 2;
  if (std::abs(r.velocity[0].z - 10.0f) > 1e-4f || std::abs(r.position[0].z - 5.0f) > 2e-5f) return 3;
  const double k = 0.01 * 1e6, fn = k * 0.01;
  const double f[3] = {-std::min(0.3 * fn, 1000.0), 0.0, fn + 40000.0};  // soil, plus the gas reflection
  if (std::abs(r.force[1].x - 1.0 - f[0]) > 1e-3 * fn || std::abs(r.force[1].z - 3.0 - fn) > 1e-3 * fn) return 4;
  double change[3];
  node_force_change(r, change);
  for (int a = 0; a < 3; ++a)
    if (std::abs(change[a] + f[a]) > 1e-2 * fn) return 10 + a;
  return 0;
}

TEST(GpuParticleContactDeathTest, DeferredStreamsGiveTheSameStep) {
  EXPECT_EQ(deferred_step_checks(), 0);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("QUENTAR_TEST_DEFERRED", "1", 1);
  EXPECT_EXIT(std::exit(deferred_step_checks()), ::testing::ExitedWithCode(0), "");
  unsetenv("QUENTAR_TEST_DEFERRED");
}

// The timing rows go to the information file after a step: sort, broad,
// fine and force, and the ascii row only with debug flag value 4.
TEST(GpuParticleContact, TimingRowsGoToTheInformationFile) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quentar_ps_timing_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Structure s = plate();
  for (const int flags : {0, 4}) {
    SCOPED_TRACE(flags);
    const std::string info = (dir / ("gpu" + std::to_string(flags) + ".info")).string();
    ContactRig rig(s, 0.0f, 1e6f, flags, info);
    Particle p;
    p.position = {10.1f, 0.2f, 4.99f, 0.1f};
    p.velocity = {0.0f, 0.0f, -10.0f, 2.0f};
    p.reference = p.position;
    p.flow = {0, 0, 0, 0};
    EXPECT_GE(rig.step({p}, kGas).largest, 1);
    rig.module().print_timing();
    std::ifstream in(info);
    std::stringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    for (const char* row : {"   ps sort    ", "   ps broad   ", "   ps fine    ", "   ps force   "})
      EXPECT_NE(t.find(row), std::string::npos) << row << "\n" << t;
    EXPECT_EQ(t.find("   ps ascii   ") != std::string::npos, flags == 4) << t;
  }
  std::filesystem::remove_all(dir);
}

// Just beyond the plate's edge: a gas particle that entered the plate is
// reflected when the edge is a seam (a little overhang is allowed) but not
// when the edge is marked as the plate's boundary; a material particle is
// taken onto the plate's edge first and so is pushed either way.
TEST(GpuParticleContact, MarkedEdgeAllowsNoOverhang) {
  const struct {
    const char* name;
    const std::uint64_t* kinds;
    int marked;
    bool contact;
  } cases[] = {
      {"gas, seam", kGas, 0, true},
      {"gas, marked edge", kGas, 1, false},
      {"material, marked edge", kMaterial, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Structure s = plate();
    s.edge[0] = c.marked;  // first triangle: its edge on x = 11 (opposite its first corner)
    ContactRig rig(s, 0.0f, 1e6f);
    Particle p;
    p.position = {11.001f, 0.2f, 4.995f, 0.1f};
    p.velocity = {0.0f, 0.0f, -10.0f, 2.0f};
    p.reference = p.position;
    p.flow = {0, 0, 0, 0};
    const StepResult r = rig.step({p}, c.kinds);
    EXPECT_GE(r.largest, 1);
    EXPECT_EQ(r.depth[0] > 0.0f, c.contact);
    if (c.kinds == kGas)
      EXPECT_EQ(r.velocity[0].z, c.contact ? 10.0f : -10.0f);
    else
      EXPECT_EQ(r.force[0].z > 3.0f, c.contact);
  }
}

// Until the point module has described the faces (their types and nodes),
// a particle in a polygon finds it in the broad phase but makes no contact
// and loads no node.
TEST(GpuParticleContact, UndescribedFacesMakeNoContact) {
  ContactRig rig(plate(), 0.0f, 1e6f, 0, "", 1.0, false);
  Particle p;
  p.position = {10.1f, 0.2f, 4.99f, 0.1f};
  p.velocity = {0.0f, 0.0f, -10.0f, 2.0f};
  p.reference = p.position;
  p.flow = {0, 0, 0, 0};
  const StepResult r = rig.step({p}, kGas);
  EXPECT_GE(r.largest, 1);
  EXPECT_EQ(r.velocity[0].z, -10.0f);
  EXPECT_EQ(r.position[0].z, 4.99f);
  EXPECT_EQ(r.depth[0], 0.0f);
  for (double v : r.node_forces) EXPECT_EQ(v, 1.0);
}

// The particle module with the structure coupling of coupling mode 11 and
// the polygons of its own (no device contact module): one soil particle
// pressed into a plate of two parts' faces, one step of the whole module.
struct CoupledRun {
  std::vector<float> velocities;  // after the step
  std::vector<double> node_forces, part_rows;
  int contacts = 0;
};

CoupledRun coupled_soil_step(float depth, float speed) {
  qgpu::set_device(0);
  // Two faces side by side at z = 5, parts 1 and 2.
  Structure s;
  const double a[3] = {9, -1, 5}, b[3] = {10, -1, 5}, c[3] = {10, 1, 5}, d[3] = {9, 1, 5};
  const double e[3] = {11, -1, 5}, f[3] = {11, 1, 5};
  s.add_quad(a, b, c, d);
  s.add_quad(b, e, f, c);
  std::vector<std::int32_t> face_records(6 * 2, 0), face_parts = {1, 2};
  face_records[4] = face_records[10] = 2;  // bilinear quadrilaterals
  PolygonInitParam pr;
  pr.counts.node_count = s.nodes();
  pr.counts.boundary_face_count = s.faces();
  pr.counts.polygon_count = s.polygons();
  pr.conn = s.conn.data();
  pr.edge = s.edge.data();
  pr.face = s.face.data();
  pr.parloc = s.parloc.data();
  pr.face_nodes = s.face_nodes.data();
  Poly poly(pr, "");
  poly.init();
  DeviceArray<double> coordinates(s.xyz);
  poly.bind_coordinates(coordinates.get());
  DeviceArray<double> device_forces(std::vector<double>(3 * static_cast<std::size_t>(s.nodes()), 0.0));

  constexpr float kRadius = 0.1f, kMass = 2.0f;
  std::vector<std::int32_t> subdomains = {1, 3001, 1, 0, 0, 0, 0, 0, 0, 0}, states = {0};
  std::vector<float> soil = {1e6f, 0.0f, 0.0f, 1e6f}, xi = {0.0f};
  float box[6] = {8, -2, 3, 12, 2, 7}, two[2] = {0.0f, 1e6f};
  std::int32_t codes[6] = {1, 1, 1, 1, 1, 1};
  ParticlesInitParam r;
  r.particle_count = 1;
  r.neighbour_capacity = 8;
  r.contact_polygon_count = s.polygons();
  r.boundary_face_count = s.faces();
  r.structure_node_count = s.nodes();
  r.structure_part_count = 2;
  r.domain_box = box;
  r.boundary_codes = codes;
  r.sub_domain_count = 1;
  r.sub_domains = subdomains.data();
  r.setup_states = states.data();
  r.exchange_factors = xi.data();
  r.soil_properties = soil.data();
  r.contact_floats = two;
  r.face_records = face_records.data();
  r.face_parts = face_parts.data();
  Particles m(r, 0, kParticleCouplingMode, "");
  EXPECT_TRUE(m.coupling());
  m.allocate();
  m.setup_task(DevicePlan{});
  m.bind_structure(&poly, device_forces.get(), true);

  // The particle just under the first face's top, moving down into it.
  std::vector<float> position = {9.5f, 0.0f, 5.0f - depth, kRadius}, velocity = {0.0f, 0.0f, -speed, kMass};
  std::vector<float> force(4, 0.0f), energy(1, 0.0f), thermal(1, 0.0f);
  std::vector<std::int32_t> state = {0}, active(static_cast<std::size_t>(s.polygons()), 1),
                            node_flags(static_cast<std::size_t>(s.nodes()), 1);
  std::vector<float> normals(4 * static_cast<std::size_t>(s.polygons()), 0.0f);
  CoupledRun out;
  out.node_forces.assign(3 * static_cast<std::size_t>(s.nodes()), 0.0);
  out.part_rows.assign(40, 0.0);
  double energies[13] = {}, momentum[4][4] = {};
  std::int32_t collisions = 0;
  ParticlesPPCollisionParam p;
  p.slot[particle_slot::kSlotState] = state.data();
  p.slot[particle_slot::kSlotPositions] = position.data();
  p.slot[particle_slot::kSlotVelocities] = velocity.data();
  p.slot[particle_slot::kSlotExternalForce] = force.data();
  p.slot[particle_slot::kSlotThermal] = thermal.data();
  p.slot[particle_slot::kSlotInternalEnergy] = energy.data();
  p.slot[particle_slot::kSlotContactActive] = active.data();
  p.slot[particle_slot::kSlotContactNodeFlags] = node_flags.data();
  p.slot[particle_slot::kSlotContactNormals] = normals.data();
  p.slot[particle_slot::kSlotNodeCoordinates] = s.xyz.data();
  p.slot[particle_slot::kSlotNodeForces] = out.node_forces.data();
  for (int k = 0; k < 13; ++k) p.slot[particle_slot::kSlotGasFlowEnergy + k] = &energies[k];
  for (int k = 0; k < 4; ++k) {
    p.slot[particle_slot::kSlotMomentumGas + k] = momentum[k];
    p.slot[particle_slot::kSlotSpeedGas + k] = &momentum[k][3];
  }
  p.slot[particle_slot::kSlotPartRows] = out.part_rows.data();
  p.slot[particle_slot::kSlotCollisions] = &collisions;
  p.previous_dt = p.dt = kDt;
  p.time = 0.01;
  p.energies_wanted = 1;
  m.step(p);
  out.velocities = velocity;
  m.release();
  poly.release();
  return out;
}

// The particle's momentum change over the step is the impulse the plate's
// nodes take (the penalty force with its damping, spread over the first
// face's nodes); the first part's row books the soil impulse, one loaded
// face and the depth, the second part's row stays empty. A particle clear
// of the plate leaves the nodes and rows alone. Both runs repeat bit for
// bit.
TEST(GpuParticleContact, CoupledParticleModuleLoadsThePlateAndKeepsMomentum) {
  constexpr double kMass = 2.0, kRadius = 0.1, kPenalty = 1e6, kDepth = 0.01, kSpeed = 1.0;
  const CoupledRun hit = coupled_soil_step(static_cast<float>(kDepth), static_cast<float>(kSpeed));
  const double k = kRadius * kRadius * kPenalty;
  const double fz = k * kDepth + kSpeed * std::sqrt(k * kMass);  // on the particle, up
  EXPECT_NEAR(hit.velocities[2], -kSpeed + fz * kDt / kMass, 2e-3 * fz * kDt / kMass);
  double total[3] = {0, 0, 0};
  for (std::size_t j = 0; j < hit.node_forces.size(); ++j) total[j % 3] += hit.node_forces[j];
  EXPECT_NEAR(total[0], 0.0, 1e-6 * fz);
  EXPECT_NEAR(total[1], 0.0, 1e-6 * fz);
  EXPECT_NEAR(total[2], -fz, 2e-3 * fz);
  // Momentum kept: the particle's gain is the plate's loss.
  EXPECT_NEAR(kMass * (hit.velocities[2] + kSpeed), -total[2] * kDt, 1e-3 * fz * kDt);
  // Nodes 5 .. 8 are the second face's own: nothing there.
  for (std::size_t j = 12; j < 24; ++j) EXPECT_EQ(hit.node_forces[j], 0.0) << j;
  const double* row1 = hit.part_rows.data();
  const double* row2 = hit.part_rows.data() + 20;
  EXPECT_NEAR(row1[8], -fz * kDt, 2e-3 * fz * kDt);
  EXPECT_NEAR(row1[16], -fz, 2e-3 * fz);
  EXPECT_EQ(row1[12], 1.0);
  EXPECT_NEAR(row1[13], kDepth, 1e-5);
  for (int j = 0; j < 20; ++j) EXPECT_EQ(row2[j], 0.0) << j;
  const CoupledRun again = coupled_soil_step(static_cast<float>(kDepth), static_cast<float>(kSpeed));
  EXPECT_EQ(again.node_forces, hit.node_forces);
  EXPECT_EQ(again.velocities, hit.velocities);
  EXPECT_EQ(again.part_rows, hit.part_rows);

  const CoupledRun clear = coupled_soil_step(-0.5f, static_cast<float>(kSpeed));
  for (double v : clear.node_forces) EXPECT_EQ(v, 0.0);
  for (double v : clear.part_rows) EXPECT_EQ(v, 0.0);
  EXPECT_FLOAT_EQ(clear.velocities[2], -static_cast<float>(kSpeed));
}

}  // namespace
