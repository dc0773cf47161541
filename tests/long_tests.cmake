# Tests that take long and only repeat code paths other tests already run:
# they carry the label "long" and run only when asked
# ("bash scripts/test.sh --long"); a shorter test of the default run takes
# each one's code paths (named beside it). CI and the sanitizer pass leave
# them out (ctest -LE long).
# Read by ctest after the discovered GoogleTest lists; a name that no longer
# exists is ignored, so keep the list in step with the test names.
set_tests_properties(
  # The SPH Taylor rod against the hexahedral rod's final shape (the whole
  # impact at full resolution): the rod's first microseconds run the same
  # solid particle update and wall contact
  # (SphSolidDecks.TaylorRodFootFlowsPlasticallyAtTheWall).
  [=[SphSolidDecks.TaylorRodShortensLikeTheHexahedralRod]=]
  # The dam-break fronts of three more formulations against the
  # experiments, and of the default formulation on a twice finer column
  # (the whole collapse): the start of the collapse in each formulation
  # runs the same steps
  # (SphStepDecks.DamBreakColumnStartsToSpreadInEachFormulation), the whole
  # Classic collapse the same front measurement
  # (SphStepDecks.ClassicDamBreakFrontLandsWithinTenPercentOfTheExperiments).
  [=[SphStepDecks.DamBreakFrontFollowsTheExperiments]=]
  [=[SphStepDecks.DefaultFormulationDamBreakAtTwentyParticlesAcrossLandsInTheBand]=]
  # Still water of a stiff fluid for 20 s in the wide tank (144 to 240
  # particles, five runs): the narrow tank's 5 s runs take the same steps and checks
  # (Tanks/StiffStillTank.StaysAtRestWithTheEnergyOfTheCompressedColumn/FiveSeconds*).
  [=[Tanks/StiffStillTank.StaysAtRestWithTheEnergyOfTheCompressedColumn/TwentySecondsDefault  # GetParam() = TwentySecondsDefault]=]
  [=[Tanks/StiffStillTank.StaysAtRestWithTheEnergyOfTheCompressedColumn/TwentySecondsClassic  # GetParam() = TwentySecondsClassic]=]
  [=[Tanks/StiffStillTank.StaysAtRestWithTheEnergyOfTheCompressedColumn/TwentySecondsHalfMetre  # GetParam() = TwentySecondsHalfMetre]=]
  [=[Tanks/StiffStillTank.StaysAtRestWithTheEnergyOfTheCompressedColumn/TwentySecondsFiftyTwoCentimetres  # GetParam() = TwentySecondsFiftyTwoCentimetres]=]
  [=[Tanks/StiffStillTank.StaysAtRestWithTheEnergyOfTheCompressedColumn/TwentySecondsHalfMetreSofter  # GetParam() = TwentySecondsHalfMetreSofter]=]
  # The charge deck's contact rows on 1, 2, 4 and 8 threads (above the gas
  # contact's team size with the charge, four runs): a plate moving into
  # as many air particles runs the same team contact
  # (StructureContactDecks.GasTeamContactRowsDoNotDependOnTheThreadCount).
  [=[StructureContactDecks.ContactRowsDoNotDependOnTheThreadCount]=]
  # The straight impact on the eroding plate on the twice finer mesh, as
  # generated and turned (close to two minutes each): the coarse mesh runs
  # the same cut of the faces, erosion and contact
  # (Meshes/StraightErodingImpact.SphereStaysOnItsAxis/Coarse and CoarseTurned).
  [=[Meshes/StraightErodingImpact.SphereStaysOnItsAxis/Fine  # GetParam() = Fine]=]
  [=[Meshes/StraightErodingImpact.SphereStaysOnItsAxis/FineTurned  # GetParam() = FineTurned]=]
  # The full runs of the plate of 36 x 36 x 3 elements (close to a minute)
  # and of 60 x 60 x 5 under the sphere of 8 divisions (several minutes):
  # the quick case runs the odd-layered plate to 15 us
  # (Meshes/StraightErodingImpact.SphereStaysOnItsAxis/OddLayersEarly).
  [=[Meshes/StraightErodingImpact.SphereStaysOnItsAxis/OddLayers  # GetParam() = OddLayers]=]
  [=[Meshes/StraightErodingImpact.SphereStaysOnItsAxis/Finest  # GetParam() = Finest]=]
  PROPERTIES LABELS long)
set_tests_properties(
  # The charge and soil decks on the emulated device beside their CPU runs
  # at five particle counts and eight or sixteen seeds (the means of 80 to
  # 160 runs, ten at a time; with the host coupling
  # and with the device module's own, option word 11): one coarse run of
  # each path takes the same steps and per-run checks
  # (Decks/GpuParticleCoarseBlast.OneRunOfEachPathKeepsTheEnergiesAndLoadsThePlate).
  [=[Decks/GpuParticleEnsemble.GivesTheCpuImpulseAndPressureOverFiveParticleCounts/ChargeUnderPlate  # GetParam() = ChargeUnderPlate]=]
  [=[Decks/GpuParticleEnsemble.GivesTheCpuImpulseAndPressureOverFiveParticleCounts/ChargeUnderPlateCoupledOnTheDevice  # GetParam() = ChargeUnderPlateCoupledOnTheDevice]=]
  [=[Decks/GpuParticleEnsemble.GivesTheCpuImpulseAndPressureOverFiveParticleCounts/SoilColumnUnderPlate  # GetParam() = SoilColumnUnderPlate]=]
  [=[Decks/GpuParticleEnsemble.GivesTheCpuImpulseAndPressureOverFiveParticleCounts/SoilColumnUnderPlateCoupledOnTheDevice  # GetParam() = SoilColumnUnderPlateCoupledOnTheDevice]=]
  PROPERTIES LABELS long)

# Tests that run the solver under an address-space limit (ulimit -v): the
# address sanitizer reserves terabytes of shadow memory at start, so the
# sanitized solver cannot start under the limit. The release pass runs them;
# the sanitizer pass through the sanitized solvers leaves them out.
set_tests_properties(
  GuardRun.RejectedPartIdSizesNoTable
  GuardRun.SparseIdsCostMemoryByTheCount
  PROPERTIES LABELS "setup;sanitize_skip")
set_tests_properties(
  SphDecks.ShortMemoryEndsWithAnOutOfMemoryErrorNamingTheAllocation
  PROPERTIES LABELS "sph;sanitize_skip")
