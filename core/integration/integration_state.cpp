#include "core/integration/integration_state.h"

IntegrationState integration_state;
IntegrationHooks integration_hooks;

void reset_integration_state() {
  integration_state = IntegrationState{};
  integration_hooks = IntegrationHooks{};
}
