# A Python material that checks, at set-up, that the record holds the fifth
# to seventh fields of the material's first line as the deck gives them
# (slots 4 to 6, list entries 3 to 5; the deck repeats them as c1 to c3),
# and then behaves as elastic.py.
import quentar
import elastic


def set_mat_state_variables():
    elastic.set_mat_state_variables()


def init_mat_user(nelem, npts, etype):
    prop = quentar.get_material_prop()
    assert prop[3:6] == prop[6:9], ("slots 4 to 6", prop[3:6], "c1 to c3", prop[6:9])
    elastic.init_mat_user(nelem, npts, etype)


def mat_user(nelem, npts, etype, dt, time):
    elastic.mat_user(nelem, npts, etype, dt, time)
