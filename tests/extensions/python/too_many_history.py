# Declares more history values per point than a user material may have.
import quentar


def set_mat_state_variables():
    quentar.set_num_history(1001)
