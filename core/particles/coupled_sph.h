// The SPH update of the SPH-coupled particles of the particle domain: a
// counting-sort neighbour grid, density by kernel summation and the
// volumetric strain increment, the velocity gradient, the stress update
// through the material of each SPH group, the tensile part of the stress,
// the pairwise forces with their energy sums, the shifting of particles away
// from close neighbours, and the one-time clean-up that keeps the largest
// cluster of particles.
//
// Particle numbers are global (1 .. N); the SPH-coupled particles are the
// last block, local number k = global - (N1 + N2 + N3). Arrays of the SPH
// particles (density, pressure, stress, gradient, history, sound speed and
// smoothing length) are indexed by the local number. The update runs on the
// step's team; every particle's sums are formed in an order fixed by the
// grid, so the results do not depend on the thread count.
#pragma once

#include <cstdint>

// Energy sums of one SPH update: the shear and volumetric elastic energy of
// this step are added to e_shear and e_vol (closed forms of linear
// elasticity, for the domain rows); e_visc (work of the artificial
// viscosity), e_astress (work of the deviatoric and artificial stress
// forces) and e_pres (work of the pressure forces, the integral of the
// volumetric stress power whatever the pressure law) are running sums the
// caller keeps.
struct SphParticleEnergies {
  double e_shear = 0.0, e_vol = 0.0, e_visc = 0.0, e_astress = 0.0, e_pres = 0.0;
};

// The SPH update of the step: grid, density, gradient, stress, tensile
// part, forces, shifting.
void sph_particle_update(SphParticleEnergies& energies);

// Half the work of the step's pair forces with the particles' current
// velocities, taken from e_pres, e_visc and e_astress: the update books it
// with the velocities before the motion update, the caller again after it,
// so that the work matches the change of kinetic energy of the leapfrog
// update.
void sph_pair_force_work(SphParticleEnergies& energies, double dt_mid);

// Takes every SPH-coupled particle outside the largest cluster (particles
// closer than a smoothing length to each other) out of play.
void sph_cluster_cleanup();

// The cubic-spline kernel of support radius h and its radial derivative.
double sph_kernel(double r, double h);
double sph_kernel_derivative(double r, double h);

// The stress update of one SPH-coupled particle of material type code
// `code` (3 metal, 8 fluid, 20 JH ceramic, 21 HJC concrete; others keep
// their stress): s the deviatoric stress and p the pressure (in/out), L the
// velocity gradient (9 values, entry a + 3 (b - 1) = d v_a / d x_b), depsv
// the relative volume change of the step, hist the particle's history
// (column j at hist[(j - 1) * stride]), M the material's 100 parameters.
void sph_particle_stress(int code, double* s, double& p, const float* L, double depsv, float* hist,
                         std::int64_t stride, const double* M, double dt);
