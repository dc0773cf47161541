// The point values that friction functions and wear curves of a contact
// pair read through the expression variables: contact pressure "p"/"pres",
// velocity "vx".."vz", sliding speed "vtang", current coordinates "x".."z"
// and initial coordinates "X".."Z".
//
// Contact kernels run on threads of their own while other threads evaluate
// functions too, so the values are not written into the shared variable
// table: a kernel that has such functions opens a ContactVariableScope, which
// gives the calling thread a private copy of the table (time, step and every
// other variable as the shared table holds them when the scope opens) and
// binds it for the thread's evaluations until the scope closes. Publishing
// and evaluating then form one step no other thread can interrupt. Worker
// threads start from a snapshot the main thread takes before it starts them
// (the shared table may change while they run).
#pragma once

struct ContactPointVariables {
  double pressure = 0.0;
  double velocity[3] = {0.0, 0.0, 0.0};
  double sliding_speed = 0.0;
  double current[3] = {0.0, 0.0, 0.0};
  double initial[3] = {0.0, 0.0, 0.0};
};

class ContactVariableScope {
 public:
  // Does nothing when `needed` is false (no friction function or wear curve);
  // otherwise the thread's table starts as a copy of `source` (the shared
  // table or the snapshot).
  ContactVariableScope(bool needed, const double* source);
  ~ContactVariableScope();
  ContactVariableScope(const ContactVariableScope&) = delete;
  ContactVariableScope& operator=(const ContactVariableScope&) = delete;

  bool active() const { return table_ != nullptr; }
  // Stores the pair's values in the thread's table (ignored when inactive).
  void publish(const ContactPointVariables& v) const;

 private:
  double* table_ = nullptr;
};

// Copies the shared table into the snapshot and returns it; called on the
// main thread before contact workers start.
const double* snapshot_contact_variables();
// The snapshot of the last call (read only while workers run).
const double* contact_variables_snapshot();
