# Restart command file of examples/block_contact.k
# ================================================
#
# The run of block_contact.k writes a restart dump every 25 us ("*OUTPUT",
# third real): quentar_database1.bin at 25 us, quentar_database2.bin at its
# end, 50 us. This file continues the two blocks from the dump of 25 us to
# 100 us, in a new folder:
#
#   ./build/quentar i=examples/block_contact.k o=blocks
#   ./build/quentar d=blocks/quentar_database1.bin i=examples/block_contact_restart.k o=blocks_continued
#
# (bash scripts/example.sh restart runs both.) The continued run unpacks
# the history files as they stood at the dump (quentar_database1.dat) into
# its folder and goes on from there. A restart file may change "*TIME" and
# "*OUTPUT" (see docs/restart.md); the model itself comes from the dump.
#
# Expected answer
# - The continued run starts at 25 us and ends at 100 us ("Termination at
#   time 1.0000000000000000E-004" on the console). Its part.out,
#   contact.out and energy.out are exactly, digit for digit, those of one
#   run of block_contact.k to 100 us: a restart changes nothing.
# - The blocks fly apart: "Velocity in Z-direction" of part 1 stays about
#   -9.5 m/s and of part 2 about -0.5 m/s in part.out, the model's momentum
#   stays -0.157 Ns, and contact.out has no force after 20 us.
*TIME
100e-6
*END
