// The built-in module "quentar" and the Python user materials.
//
// A Python material ("*MAT_USER_PYTHON_1" .. "_5", user material numbers 6 to
// 10) lives in the module its text line names, with three functions:
// set_mat_state_variables() at set-up declares the history count, the names
// of history values, the damage variable and the curve slots;
// init_mat_user(nelem, npts, etype) initialises a batch of elements and
// mat_user(nelem, npts, etype, dt, time) updates its stresses. During a call
// the batch's arrays are exposed to the module's methods:
//   get_X(i, j) / set_X(list, i, j) for X in stress, strain, dstrain, umat
//   (6 values), fmat (9) and history (nhist) of point j of batch element i;
//   get_fail(i, j) / set_fail(i, value) the fail flag of batch element i;
//   set_stiff_shear/bulk/xi/bfac(value, k) the stiffness record of batch
//   element k; get_material_prop() the material's 100 parameters.
// Indices are checked: an index outside the batch raises IndexError, a list
// longer than the record ValueError; a shorter list writes its first values.
// Outside a call the getters return None and the setters do nothing.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/expressions/curve_queries.h"
#include "core/extensions/python.h"
#include "core/extensions/python_internal.h"
#include "core/extensions/user_helpers.h"
#include "core/input/command_rows.h"
#include "core/input/keyword_codes.h"
#include "core/mesh/material_history.h"

namespace {

constexpr int kPythonFirstType = 15;  // material type values 15 .. 19
constexpr int kPythonTypes = 5;
constexpr int kPropertyCount = 100;
constexpr int kMaterialTextLength = 160;

// The arrays of the current call (empty outside calls).
struct MaterialContext {
  std::int32_t* fail = nullptr;
  double* strain = nullptr;
  double* dstrain = nullptr;
  double* stress = nullptr;
  double* fmat = nullptr;
  double* umat = nullptr;
  double* history = nullptr;
  double* properties = nullptr;
  double* stiffness = nullptr;
  int nhist = 0;
  int nelem = 0;
  int npts = 0;
  std::int32_t* history_count = nullptr;  // during set_mat_state_variables
  int number = 0;                         // user material number 6 .. 10 then
};
MaterialContext context;

// Per material type value 15 .. 19: used, and the IDs of mat_user,
// init_mat_user and set_mat_state_variables (-1: not registered).
struct PythonMaterialType {
  bool used = false;
  std::int32_t ids[3] = {-1, -1, -1};
  std::string module;  // the module's name
};
PythonMaterialType material_types[kPythonTypes];
bool materials_registered = false;
// The first failed material call of the run (calls run on the threads of
// the stress stage).
PythonFailureRecord failure;

// ------------------------------------------------------------ stderr capture

struct StdoutObject {
  PyObject_HEAD std::string* sink;
};

PyObject* stdout_write(PyObject* self, PyObject* args) {
  auto* o = reinterpret_cast<StdoutObject*>(self);
  if (o->sink == nullptr) return PyLong_FromLong(0);
  const char* text = nullptr;
  Py_ssize_t length = 0;
  if (!PyArg_ParseTuple(args, "s#", &text, &length)) return nullptr;
  o->sink->append(text, static_cast<std::size_t>(length));
  return PyLong_FromSsize_t(length);
}

PyObject* stdout_flush(PyObject*, PyObject*) { Py_RETURN_NONE; }

PyMethodDef stdout_methods[] = {
    {"write", stdout_write, METH_VARARGS, "sys.stdout.write"},
    {"flush", stdout_flush, METH_VARARGS, "sys.stdout.write"},
    {nullptr, nullptr, 0, nullptr},
};

// The header form of a static type (its other members are set by PyInit_emb).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PyTypeObject stdout_type = {PyVarObject_HEAD_INIT(nullptr, 0)};
#pragma GCC diagnostic pop

PyObject* saved_stderr = nullptr;
PyObject* capture = nullptr;

// ------------------------------------------------------------ records

// The record of point (i, j) of an exposed array with `count` values per
// point; nullptr with IndexError set when (i, j) lies outside the batch.
double* point_record(double* array, int count, int i, int j) {
  if (i < 0 || i >= context.nelem || j < 0 || j >= context.npts) {
    PyErr_Format(PyExc_IndexError, "point (%d, %d) outside the batch of %d elements with %d points", i, j,
                 context.nelem, context.npts);
    return nullptr;
  }
  return array + static_cast<std::int64_t>(count) * (static_cast<std::int64_t>(context.npts) * i + j);
}

PyObject* list_of(const double* values, int count) {
  PyObject* list = PyList_New(count);
  if (list == nullptr) return nullptr;
  for (int k = 0; k < count; ++k) {
    PyObject* v = PyFloat_FromDouble(values[k]);
    if (v == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, k, v);
  }
  return list;
}

PyObject* get_record(PyObject* args, double* array, int count) {
  if (array == nullptr) Py_RETURN_NONE;
  int i = -1, j = -1;
  if (!PyArg_ParseTuple(args, "ii", &i, &j)) return nullptr;
  const double* p = point_record(array, count, i, j);
  return p != nullptr ? list_of(p, count) : nullptr;
}

PyObject* set_record(PyObject* args, double* array, int count) {
  PyObject* list = nullptr;
  int i = -1, j = -1;
  if (!PyArg_ParseTuple(args, "O!ii", &PyList_Type, &list, &i, &j)) return nullptr;
  if (array == nullptr) Py_RETURN_NONE;
  const Py_ssize_t n = PyList_GET_SIZE(list);
  if (n > count) {
    PyErr_Format(PyExc_ValueError, "a list of %zd values for a record of %d", n, count);
    return nullptr;
  }
  double* p = point_record(array, count, i, j);
  if (p == nullptr) return nullptr;
  for (Py_ssize_t k = 0; k < n; ++k) {
    const double v = PyFloat_AsDouble(PyList_GET_ITEM(list, k));
    if (v == -1.0 && PyErr_Occurred()) return nullptr;
    p[k] = v;
  }
  Py_RETURN_NONE;
}

#define QUENTAR_RECORD_METHODS(name, array, count)                                                 \
  PyObject* get_##name(PyObject*, PyObject* args) { return get_record(args, context.array, count); } \
  PyObject* set_##name(PyObject*, PyObject* args) { return set_record(args, context.array, count); }
QUENTAR_RECORD_METHODS(stress, stress, 6)
QUENTAR_RECORD_METHODS(strain, strain, 6)
QUENTAR_RECORD_METHODS(dstrain, dstrain, 6)
QUENTAR_RECORD_METHODS(umat, umat, 6)
QUENTAR_RECORD_METHODS(fmat, fmat, 9)
QUENTAR_RECORD_METHODS(history, history, context.nhist)
#undef QUENTAR_RECORD_METHODS

PyObject* get_material_prop(PyObject*, PyObject*) {
  if (context.properties == nullptr) Py_RETURN_NONE;
  return list_of(context.properties, kPropertyCount);
}

bool element_index(int i) {
  if (i >= 0 && i < context.nelem) return true;
  PyErr_Format(PyExc_IndexError, "element %d outside the batch of %d elements", i, context.nelem);
  return false;
}

PyObject* get_fail(PyObject*, PyObject* args) {
  int i = -1, j = -1;
  if (!PyArg_ParseTuple(args, "ii", &i, &j)) return nullptr;
  if (context.fail == nullptr) Py_RETURN_NONE;
  if (!element_index(i)) return nullptr;
  return PyLong_FromLong(context.fail[i]);
}

PyObject* set_fail(PyObject*, PyObject* args) {
  int i = -1, value = 0;
  if (!PyArg_ParseTuple(args, "ii", &i, &value)) return nullptr;
  if (context.fail == nullptr) Py_RETURN_NONE;
  if (!element_index(i)) return nullptr;
  context.fail[i] = value;
  Py_RETURN_NONE;
}

PyObject* set_stiffness(PyObject* args, int which) {
  double value = 0.0;
  int k = -1;
  if (!PyArg_ParseTuple(args, "di", &value, &k)) return nullptr;
  if (context.stiffness == nullptr) Py_RETURN_NONE;
  if (!element_index(k)) return nullptr;
  context.stiffness[6 * static_cast<std::int64_t>(k) + which] = value;
  Py_RETURN_NONE;
}
PyObject* set_stiff_shear(PyObject*, PyObject* args) { return set_stiffness(args, 0); }
PyObject* set_stiff_bulk(PyObject*, PyObject* args) { return set_stiffness(args, 1); }
PyObject* set_stiff_xi(PyObject*, PyObject* args) { return set_stiffness(args, 2); }
PyObject* set_stiff_bfac(PyObject*, PyObject* args) { return set_stiffness(args, 3); }

// The declarations are taken only while set_mat_state_variables runs.
bool declaring() {
  if (context.number != 0) return true;
  PyErr_SetString(PyExc_RuntimeError, "only set_mat_state_variables may declare material settings");
  return false;
}

PyObject* activate_state_output(PyObject*, PyObject* args) {
  int slot = -1;
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "is", &slot, &name)) return nullptr;
  if (!declaring()) return nullptr;
  if (slot < 0 || slot >= kUserOutputSlots) {
    PyErr_Format(PyExc_IndexError, "output slot %d outside 0 .. %d", slot, kUserOutputSlots - 1);
    return nullptr;
  }
  const std::int32_t t = context.number, i = slot + 1;
  const std::int32_t length = static_cast<std::int32_t>(std::min<std::size_t>(std::strlen(name), 39));
  mat_user_set_name_(&t, &i, name, &length);
  Py_RETURN_NONE;
}

PyObject* activate_damage(PyObject*, PyObject* args) {
  int variable = -1, value = 0, curve = 0;
  if (!PyArg_ParseTuple(args, "iii", &variable, &value, &curve)) return nullptr;
  if (!declaring()) return nullptr;
  if (variable < 0) {
    PyErr_Format(PyExc_IndexError, "history variable %d is negative", variable);
    return nullptr;
  }
  const std::int32_t t = context.number, k = variable + 1;
  mat_user_set_damage_(&t, &k, &value, &curve);
  Py_RETURN_NONE;
}

PyObject* set_num_history(PyObject*, PyObject* args) {
  int n = 0;
  if (!PyArg_ParseTuple(args, "i", &n)) return nullptr;
  if (!declaring()) return nullptr;
  if (n < 0 || n > kMaxUserHistory) {
    PyErr_Format(PyExc_ValueError, "history count %d outside 0 .. %d", n, kMaxUserHistory);
    return nullptr;
  }
  *context.history_count = n;
  Py_RETURN_NONE;
}

PyObject* set_curve_location(PyObject*, PyObject* args) {
  int slot = 0, value = 0;
  if (!PyArg_ParseTuple(args, "ii", &slot, &value)) return nullptr;
  if (!declaring()) return nullptr;
  if (slot < 1 || slot > kUserCurveSlots) {
    PyErr_Format(PyExc_IndexError, "curve slot %d outside 1 .. %d", slot, kUserCurveSlots);
    return nullptr;
  }
  user_material_declarations.curve_slots[context.number - 1][slot - 1] = value + 1;
  Py_RETURN_NONE;
}

// load_curve(id, x): the value of curve or function `id` (a user ID) at x.
PyObject* load_curve_method(PyObject*, PyObject* args) {
  int id = 0;
  double x = 0.0;
  if (!PyArg_ParseTuple(args, "id|", &id, &x)) return nullptr;
  if (id <= 0) Py_RETURN_NONE;
  const std::int32_t index = curve_u2i(id, 0);
  if (index <= 0) {
    PyErr_Format(PyExc_ValueError, "no curve or function with ID %d", id);
    return nullptr;
  }
  return PyFloat_FromDouble(load_curve(index, x));
}

PyMethodDef module_methods[] = {
    {"get_stress", get_stress, METH_VARARGS, "Get stress tensor"},
    {"get_strain", get_strain, METH_VARARGS, "Get strain tensor"},
    {"get_dstrain", get_dstrain, METH_VARARGS, "Get dstrain tensor"},
    {"get_umat", get_umat, METH_VARARGS, "Get umat"},
    {"get_fmat", get_fmat, METH_VARARGS, "Get deformation gradient matrix"},
    {"get_history", get_history, METH_VARARGS, "Get history array"},
    {"get_material_prop", get_material_prop, METH_VARARGS, "Get material properties"},
    {"get_fail", get_fail, METH_VARARGS, "Get integration fail flag"},
    {"set_stress", set_stress, METH_VARARGS, "Set stress tensor"},
    {"set_strain", set_strain, METH_VARARGS, "Set strain tensor"},
    {"set_dstrain", set_dstrain, METH_VARARGS, "Set dstrain tensor"},
    {"set_umat", set_umat, METH_VARARGS, "Set umat"},
    {"set_fmat", set_fmat, METH_VARARGS, "Set deformation gradient matrix"},
    {"set_history", set_history, METH_VARARGS, "Set history array"},
    {"set_fail", set_fail, METH_VARARGS, "Set integration point fail flag"},
    {"set_stiff_shear", set_stiff_shear, METH_VARARGS, "Set stiffness shear"},
    {"set_stiff_bulk", set_stiff_bulk, METH_VARARGS, "Set stiffness bulk"},
    {"set_stiff_xi", set_stiff_xi, METH_VARARGS, "Set stiffness xi"},
    {"set_stiff_bfac", set_stiff_bfac, METH_VARARGS, "Set stiffness bfac"},
    {"activate_state_output", activate_state_output, METH_VARARGS, "Activate history output"},
    {"activate_damage", activate_damage, METH_VARARGS, "Activate damage"},
    {"load_curve", load_curve_method, METH_VARARGS, "Load function"},
    {"set_num_history", set_num_history, METH_VARARGS, "Set number of history variables"},
    {"set_curve_location", set_curve_location, METH_VARARGS, "Set curve location"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_definition = {PyModuleDef_HEAD_INIT, "quentar", nullptr, -1, module_methods,
                                 nullptr,               nullptr,   nullptr, nullptr};

// ------------------------------------------------------------ material calls

// Calls function f (0 mat_user, 1 init_mat_user, 2 set_mat_state_variables)
// of Python material number (1-5) with the integers and reals; the first
// failure of the run is kept.
int call_material(int number, int f, int int_count, const std::int32_t* ints, int real_count, const double* reals) {
  if (failure.code() != 0 || number < 1 || number > kPythonTypes) return failure.code();
  if (!materials_registered) register_python_user_materials();
  if (failure.code() != 0) return failure.code();
  const PythonMaterialType& m = material_types[number - 1];
  const std::int32_t id = m.ids[f];
  static constexpr const char* kNames[] = {"mat_user", "init_mat_user", "set_mat_state_variables"};
  if (id < 0) {
    failure.record(kPythonNoFunction, python_error_message(kPythonNoFunction, kNames[f]));
    return kPythonNoFunction;
  }
  std::int32_t none = -1;
  const int code = python_call_status(id, int_count, ints, real_count, reals, none, nullptr, 0);
  if (code != 0) failure.record(code, python_error_message(code, code == kPythonNoModule ? m.module : kNames[f]));
  return code;
}

}  // namespace

// ------------------------------------------------------------ capture

void stderr_capture_begin(std::string* sink) {
  if (capture == nullptr) {
    saved_stderr = PySys_GetObject("stderr");  // borrowed
    Py_XINCREF(saved_stderr);
    capture = PyObject_CallObject(reinterpret_cast<PyObject*>(&stdout_type), nullptr);
  }
  if (capture == nullptr) return;
  reinterpret_cast<StdoutObject*>(capture)->sink = sink;
  PySys_SetObject("stderr", capture);
}

void stderr_capture_end() {
  if (saved_stderr != nullptr) PySys_SetObject("stderr", saved_stderr);
  Py_CLEAR(saved_stderr);
  Py_CLEAR(capture);
}

extern "C" PyObject* PyInit_emb() {
  saved_stderr = nullptr;
  capture = nullptr;
  stdout_type.tp_name = "quentar.StdoutType";
  stdout_type.tp_doc = "quentar.Stdout objects";
  stdout_type.tp_basicsize = sizeof(StdoutObject);
  stdout_type.tp_flags = Py_TPFLAGS_DEFAULT;
  stdout_type.tp_new = PyType_GenericNew;
  stdout_type.tp_methods = stdout_methods;
  if (PyType_Ready(&stdout_type) < 0) return nullptr;
  PyObject* module = PyModule_Create(&module_definition);
  if (module == nullptr) return nullptr;
  Py_INCREF(&stdout_type);
  if (PyModule_AddObject(module, "Stdout", reinterpret_cast<PyObject*>(&stdout_type)) < 0) {
    Py_DECREF(&stdout_type);
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

// ------------------------------------------------------------ materials

void register_python_user_materials() {
  materials_registered = true;
  for (PythonMaterialType& m : material_types) m = PythonMaterialType{};
  const CommandRows rows = command_rows(kCodeMaterialCommands);
  for (int r = 1; r <= rows.count; ++r) {
    const int d = rows.int_at(r, 2);
    if (d < kPythonFirstType || d >= kPythonFirstType + kPythonTypes) continue;
    PythonMaterialType& m = material_types[d - kPythonFirstType];
    m.used = true;
    std::string_view text = rows.text(r).substr(0, kMaterialTextLength);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const std::string module(text);
    m.module = module;
    static constexpr const char* kSuffixes[] = {".mat_user", ".init_mat_user", ".set_mat_state_variables"};
    for (int f = 0; f < 3; ++f) {
      std::int32_t id = -1;
      if (!module.empty() && python_register_function(module + kSuffixes[f], id)) m.ids[f] = id;
    }
    // A continued run registers at its first material call, inside the
    // stress stage: the failure is recorded and the stage's stop request
    // ends the run.
    if (m.ids[0] < 0) {
      failure.record(kPythonNoModule, python_error_message(kPythonNoModule, module));
      return;
    }
  }
}

void setup_python_material_layouts() {
  failure.clear();
  register_python_user_materials();
  if (failure.code() != 0) python_fatal_error(0, failure.text());
  for (int s = 0; s < kPythonTypes; ++s) {
    if (!material_types[s].used) continue;
    context = MaterialContext{};
    std::int32_t& history_count = material_history_layout.row[kPythonFirstType + s - 1].hist_count;
    context.history_count = &history_count;
    context.number = s + 6;
    const int code = call_material(s + 1, 2, 0, nullptr, 0, nullptr);
    context = MaterialContext{};
    if (code != 0) python_fatal_error(0, failure.text());
    // The damage variable may be declared before the history count: both
    // are checked once the declarations are complete.
    check_user_declarations(s + 6, history_count);
  }
}

void python_mat_user(int number, double* strain, double* deps, double* stress, double* fmat, double* umat,
                     std::int32_t* fail, double* history, double* parm, double* stiffness, int history_count,
                     int elements, int points, int type, double dt, double time) {
  context = MaterialContext{fail,      strain,        deps,     stress, fmat,   umat, history, parm,
                            stiffness, history_count, elements, points, nullptr, 0};
  const std::int32_t ints[3] = {elements, points, type};
  const double reals[2] = {dt, time};
  call_material(number, 0, 3, ints, 2, reals);
  context = MaterialContext{};
}

void python_init_mat_user(int number, double* history, double* parm, int history_count, int elements, int points,
                          int type) {
  context = MaterialContext{};
  context.history = history;
  context.properties = parm;
  context.nhist = history_count;
  context.nelem = elements;
  context.npts = points;
  const std::int32_t ints[3] = {elements, points, type};
  const int code = call_material(number, 1, 3, ints, 0, nullptr);
  context = MaterialContext{};
  // Set-up: nothing is lost by ending the run here.
  if (code != 0) python_fatal_error(0, failure.text());
}

int python_material_failure() { return failure.code(); }
std::string python_material_failure_message() { return failure.text(); }
