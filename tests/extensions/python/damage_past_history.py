# Declares the damage variable (0-based position 4) before a history of two
# values per point: the position lies past the point's history.
import quentar


def set_mat_state_variables():
    quentar.activate_damage(4, 1, 0)
    quentar.set_num_history(2)
