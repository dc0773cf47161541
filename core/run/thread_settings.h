// How the OpenMP threads wait. Threads that spin while idle take cores from
// other programs and, on a busy machine, from each other: a step then waits
// at every barrier for a thread the system did not schedule. So quentar's
// threads sleep when idle unless the user chose otherwise.
#pragma once

// When OMP_WAIT_POLICY is not set, sets it to "passive" and starts the
// program again in place (the OpenMP runtime reads its settings when the
// program loads), with the same arguments. Returns when the variable was
// set already or the restart failed (the run goes on with the runtime's
// default).
void prefer_passive_thread_wait(char** argv);
