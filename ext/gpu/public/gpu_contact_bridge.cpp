/*
 * Takes the contact work of a step through begin, search and wait, packing host pointers into
 * records for the polygon and contact objects. Some of that work is called directly on the
 * caller's thread, for which contact_solver() selects the device, and some is handed to the
 * contact worker as a lambda. The two set-up calls store records in the solver object and need no
 * device.
 */
#include "ext/gpu/public/gpu_contact_bridge.h"

#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/src/contact_module.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/quentar_solver.h"

namespace {

// The solver object when it holds a contact module, with the contact
// device selected on the calling thread; null otherwise.
GpuSolver* contact_solver() {
  // Selecting the device is a lasting side effect on the calling thread, which the direct module
  // calls in begin and search depend on. Calls that go through the worker alone use
  // gpu_solver_object() instead.
  GpuSolver* s = gpu_solver_object();
  if (s == nullptr || s->contact_module() == nullptr) return nullptr;
  gpu_select_device(s->contact_worker().device());
  return s;
}

}  // namespace

void gpu_init_polygons(const PolygonInitParam& record, const std::vector<std::int32_t>& face_nodes) {
  if (GpuSolver* s = gpu_solver_object()) s->set_polygon_record(record, face_nodes);
}

void gpu_init_contact(const ContactInitParam& record) {
  if (GpuSolver* s = gpu_solver_object()) s->set_contact_record(record);
}

bool gpu_contact_exists() {
  GpuSolver* s = gpu_solver_object();
  return s != nullptr && s->contact_module() != nullptr;
}

void gpu_contact_begin(float* force, float* dist, float* norm, float* slide, const double* node_velo,
                       double* current_xc, double* previous_xc, double* rdat, const double* node_coord, double& travel,
                       int search_request, int& search_due, double vmax, double time_step) {
  GpuSolver* s = contact_solver();
  if (s == nullptr) return;
  ContactPreParam r;
  r.force = force;
  r.dist = dist;
  r.norm = norm;
  r.slide = slide;
  r.node_velo = node_velo;
  r.current_xc = current_xc;
  r.previous_xc = previous_xc;
  r.rdat = rdat;
  r.node_coord = node_coord;
  // Travel and search_due are results: the record carries the addresses of the caller's variables,
  // so these must outlive every use of the record.
  r.travel = &travel;
  r.search_due = &search_due;
  r.search_request = search_request;
  r.vmax = vmax;
  r.dt = time_step;
  // The polygon object handles the record before the contact module does, as in the search phase.
  // It is used without a null test, so a solver holding a contact module must hold a polygon
  // object too.
  s->polygons()->update(r);
  s->contact_module()->begin(r);
  Contact* c = s->contact_module();
  // The record is captured by value because r ends with this function; the host arrays it points
  // to are not copied.
  s->contact_worker().run([c, r] { return c->clear_outputs(r); });
}

void gpu_contact_search(std::int32_t* coll, float* gauss, std::int32_t* active, std::int32_t* nactive,
                        const double* node_coord, float* crv, float* pene, float* norm, std::int32_t* element,
                        std::int32_t& slots, int search_request, double time_step, double time) {
  GpuSolver* s = contact_solver();
  if (s == nullptr) return;
  ContactSearchParam r;
  r.coll = coll;
  r.gauss = gauss;
  r.active = active;
  r.nactive = nactive;
  r.node_coord = node_coord;
  r.crv = crv;
  r.pene = pene;
  r.norm = norm;
  r.element = element;
  r.slots = &slots;
  r.search_request = search_request;
  r.dt = time_step;
  r.time = time;
  s->polygons()->upload_step(r);
  s->contact_module()->search(r);
}

void gpu_contact_wait() {
  GpuSolver* s = gpu_solver_object();
  if (s == nullptr || s->contact_module() == nullptr) return;
  ThreadWorker& w = s->contact_worker();
  // Work handed over earlier, such as clearing the outputs, has to finish before the module's own
  // wait is passed to the same worker.
  w.wait();
  Contact* c = s->contact_module();
  w.run([c] { return c->wait(); });
}

void gpu_set_polygons(const std::int32_t* active, const std::int32_t* conn, const std::int32_t* edge,
                      const float* parloc) {
  GpuSolver* s = gpu_solver_object();
  if (s == nullptr || s->polygons() == nullptr) return;
  Poly* p = s->polygons();
  // Just the four pointers are captured, so the arrays must stay valid and unchanged until the
  // worker has executed the lambda.
  s->contact_worker().run([p, active, conn, edge, parloc] { return p->set_polygons(active, conn, edge, parloc); });
}
