# Tests that take long and only repeat code paths other tests already run:
# they carry the label "long" and run only when asked
# ("bash scripts/test.sh --long"); a shorter test of the default run takes
# each one's code paths (named beside it). CI and the sanitizer pass leave
# them out (ctest -LE long). The sanitizer pass of CI runs the set-up of
# every deck through its sanitized solver (the first test below).
# Read by ctest after the discovered GoogleTest lists; a name that no longer
# exists is ignored, so keep the list in step with the test names.
set_tests_properties(
  # The set-up of every deck once more: each deck's own test runs it, and
  # the sanitizer pass of CI runs this one through its sanitized solver.
  [=[SetupOutputs.ReportsAndHistoryHeadersOfEveryDeckAreUnchanged]=]
  # Two Taylor rods with their stresses on an emulated device; every device model has its own cube deck.
  [=[GpuMetalDeck.TaylorImpactsMatchTheCpuRuns]=]
  # The SPH bar of 6,000 steps: the wide bar's thread test and the Taylor rod
  # run the same solid particle update.
  [=[SphSolidDecks.ElasticBarFollowsTheWaveTheory]=]
  # The oblique bars once per device layout and the state copies during the
  # forces: the element stages' device paths; the inverted-element and
  # damping decks run the same kernels once.
  [=[GpuElementDeck.ObliqueBarsMatchTheCpuRunOnEveryDeviceLayout]=]
  [=[GpuElementDeck.StateCopiesDuringTheForcesChangeNoResult]=]
  # Thread-count comparisons of whole particle runs: the sanitizers find no
  # more in the second and third run of one deck.
  [=[ParticleStepDecks.OneAndFourThreadsWriteTheSameRows]=]
  [=[ParticleDecks.OneAndFourThreadsGiveTheSameParticles]=]
  # Long settling runs of decks whose first steps other tests run: the
  # hydrostatic tank, the charge settling to its mixture pressure and the
  # charge deck in millimetre-tonne units.
  [=[SphStepDecks.TankSettlesToTheHydrostaticPressure]=]
  [=[ParticleStepDecks.DetonatedChargeSettlesToTheMixturePressure]=]
  [=[ParticleDecks.MillimetreTonneDeckAgreesWithSi]=]
  # Solid SPH decks on emulated devices at full length: the short solid
  # device test runs the same kernels and the fragment labels.
  [=[GpuSphDecks.SolidDeviceRunsMatchTheHostEngine]=]
  # The SPH Taylor rod against the hexahedral rod's final shape (the whole
  # impact at full resolution): the rod's first microseconds run the same
  # solid particle update and wall contact
  # (SphSolidDecks.TaylorRodFootFlowsPlasticallyAtTheWall).
  [=[SphSolidDecks.TaylorRodShortensLikeTheHexahedralRod]=]
  # The dam-break fronts of four formulations against the experiments (the
  # whole collapse at full resolution): the start of the collapse in each
  # formulation runs the same steps
  # (SphStepDecks.DamBreakColumnStartsToSpreadInEachFormulation).
  [=[SphStepDecks.DamBreakFrontFollowsTheExperiments]=]
  PROPERTIES LABELS long)

set_tests_properties(
  # The ceramic bar in three dimensions: the plane ceramic block runs the
  # same ceramic point update through the same adapter.
  [=[SphSolidDecks.CeramicBarIsDamagedAtTheWall]=]
  # The fine plane charge on one and four threads: the coarse charge runs
  # the same explosive particle update.
  [=[SphPlaneCharge.FineChargeIsIdenticalOnOneAndFourThreads]=]
  # A plate on three SPH-coupled blocks, the serial contact of the same
  # plate and the sliding soil column on one and four threads: the squeezed
  # soil and the soil column run the same penalty contact and its booking.
  [=[CoupledSphDecks.PlateStrikesBlocksOfParticles]=]
  [=[CoupledSphDecks.SerialContactGivesThePlateImpulse]=]
  [=[StructureContactDecks.SoilSlidingOnThePlateBooksFrictionAndDamping]=]
  # The plate pressed into soil with later-released impulses, on one and two
  # threads: the booking where the impulses arrive runs in the soil column's
  # tests too.
  [=[StructureContactDecks.SoilImpulsesReleasedLaterBookTheirWorkWhereTheyArrive]=]
  PROPERTIES LABELS long)
set_tests_properties(
  # The charge and soil decks on the emulated device beside their CPU runs
  # at five particle counts (the means of ten runs; with the host coupling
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
