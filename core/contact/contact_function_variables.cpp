/*
 * Gives a thread a private copy of the expression variables for the life of an active scope: the
 * constructor copies and binds it, publish overwrites the contact entries, the destructor binds
 * null.
 */
#include "core/contact/contact_function_variables.h"

#include <algorithm>

#include "core/expressions/expression_state.h"

namespace {

// Entries of the variable table (variable code - 3000).
constexpr int kPressure = 151, kCurrent = 152, kVelocity = 155, kSlidingSpeed = 169, kInitial = 176;

// One table per thread, made with the thread: opening a scope allocates
// nothing.
thread_local double thread_table[kExpressionVariableCount];
double snapshot[kExpressionVariableCount];

}  // namespace

ContactVariableScope::ContactVariableScope(bool needed, const double* source) {
  if (!needed) return;
  table_ = thread_table;
  std::copy(source, source + kExpressionVariableCount, table_);
  bind_expression_variables(table_);
}

// Binds null rather than an earlier table, and the scopes of a thread share thread_table, so
// active scopes on one thread must not overlap.
ContactVariableScope::~ContactVariableScope() {
  if (table_ != nullptr) bind_expression_variables(nullptr);
}

void ContactVariableScope::publish(const ContactPointVariables& v) const {
  if (table_ == nullptr) return;
  table_[kPressure] = v.pressure;
  table_[kSlidingSpeed] = v.sliding_speed;
  // Axes take consecutive entries: the y velocity goes to 155 + 1 = 156.
  for (int d = 0; d < 3; ++d) {
    table_[kVelocity + d] = v.velocity[d];
    table_[kCurrent + d] = v.current[d];
    table_[kInitial + d] = v.initial[d];
  }
}

// Refills one buffer in place, so pointers returned earlier see the new values.
const double* snapshot_contact_variables() {
  std::copy(expression_variables, expression_variables + kExpressionVariableCount, snapshot);
  return snapshot;
}

const double* contact_variables_snapshot() { return snapshot; }
