// Projections per second of the legacy contact: a slave node against a
// flat and a curved (nine-node) quadrilateral and a triangle, the work done
// for every slave node and candidate face of a contact step.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/contact/legacy_contact.h"

namespace {

// Nine-node face on the bulged surface z = 0.05 (1 - x^2)(1 - y^2) over
// [-1, 1]^2, nodal normals +z, and the slave node 10 just below it.
struct CurvedFace {
  double coord[30] = {};
  double norm[30] = {};
  std::int32_t nodes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  double face_normal[3] = {0.0, 0.0, 1.0};
  CurvedFace() {
    const double xy[9][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, 0}};
    for (int j = 0; j < 9; ++j) {
      coord[3 * j] = xy[j][0];
      coord[3 * j + 1] = xy[j][1];
      coord[3 * j + 2] = 0.05 * (1 - xy[j][0] * xy[j][0]) * (1 - xy[j][1] * xy[j][1]);
      norm[3 * j + 2] = 1.0;
    }
    coord[27] = 0.31, coord[28] = -0.42, coord[29] = 0.01;
    norm[29] = -1.0;
  }
};

void BM_QuadProjection(benchmark::State& state) {
  CurvedFace f;
  const int type = static_cast<int>(state.range(0));
  for (auto _ : state) {
    FaceProjection p;
    project_to_quad_face(f.coord, f.coord + 27, f.norm, f.face_normal, 4.0, f.nodes, type, 10, 1, p);
    benchmark::DoNotOptimize(p.gap);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuadProjection)->Arg(2)->Arg(4);

void BM_CheckSlaveOnTriangle(benchmark::State& state) {
  CurvedFace f;
  std::int32_t tri[16] = {1, 2, 3, 3};
  for (auto _ : state) {
    FaceProjection p;
    SlaveFaceTest t;
    double pfac = 0.0, inipmag[3] = {};
    t.tolerance = 0.01;
    t.dt = 1e-6;
    t.speed = 10.0;
    t.time = 1e-3;
    t.pfac = &pfac;
    t.inipmag = inipmag;
    check_slave_on_face(f.coord, f.coord + 27, f.norm, tri, 1, 10, 1, f.face_normal, 2.0, p, t);
    benchmark::DoNotOptimize(t.contact);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckSlaveOnTriangle);

}  // namespace
