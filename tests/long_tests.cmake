# Tests that take long and only repeat code paths other tests already run:
# they carry the label "long". The release pass runs every test; the
# sanitizer pass leaves these out (ctest -LE long), as each of them is many
# times slower there and finds nothing the shorter tests would not.
# Read by ctest after the discovered GoogleTest lists; a name that no longer
# exists is ignored, so keep the list in step with the test names.
set_tests_properties(
  # The set-up of every deck once more: each deck's own test runs it.
  [=[SetupOutputs.ReportsAndHistoryHeadersOfEveryDeckAreUnchanged]=]
  # The Taylor rod with each isotropic model: the same run as the example's
  # rod; each model's point update has its own single-element deck.
  [=[IsotropicModels/MetalTaylorDeck.ConservesEnergyAndShortensTheRod/"za"]=]
  [=[IsotropicModels/MetalTaylorDeck.ConservesEnergyAndShortensTheRod/"hss"]=]
  [=[IsotropicModels/MetalTaylorDeck.ConservesEnergyAndShortensTheRod/"visco_plastic"]=]
  [=[IsotropicModels/MetalTaylorDeck.ConservesEnergyAndShortensTheRod/"creep"]=]
  [=[IsotropicModels/MetalTaylorDeck.ConservesEnergyAndShortensTheRod/"jc_field"]=]
  [=[IsotropicModels/MetalTaylorDeck.ConservesEnergyAndShortensTheRod/"trip"]=]
  [=[IsotropicModels/MetalTaylorDeck.ConservesEnergyAndShortensTheRod/"tarnvel"]=]
  # Springback of the bar: the phase of the plate and of the deck that never
  # settles runs the same routines.
  [=[SmsDeck.SpringbackBringsTheBarToRestAndEndsTheRun]=]
  # Two Taylor rods with their stresses on an emulated device; every device model has its own cube deck.
  [=[GpuMetalDeck.TaylorImpactsMatchTheCpuRuns]=]
  PROPERTIES LABELS long)
