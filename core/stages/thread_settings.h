// How the OpenMP threads wait. Threads that spin while idle take cores from
// other programs and, on a busy machine, from each other: a step then waits
// at every barrier for a thread the system did not schedule. So quentar's
// threads sleep when idle unless the user chose otherwise. Waking a
// sleeping thread costs tens of microseconds (more in a virtual machine),
// which the short stages of a small model cannot pay at every region: so
// an idle thread first spins for about a tenth of a millisecond (the gaps
// between the stages of a step are shorter) and then sleeps.
#pragma once

// When OMP_WAIT_POLICY is not set, sets it to "passive" (and
// GOMP_SPINCOUNT, the spins before sleeping, to kIdleSpins unless it is
// set) and starts the
// program again in place (the OpenMP runtime reads its settings when the
// program loads), with the same arguments. Returns when the variable was
// set already or the restart failed (the run goes on with the runtime's
// default).
void prefer_passive_thread_wait(char** argv);

// Spins of an idle thread before it sleeps (the runtime's estimate is some
// 100,000 spins per millisecond).
inline constexpr const char* kIdleSpins = "10000";
