# Linear isotropic elasticity that answers with a stiffness c1 times the one
# it reports: the time step the solver takes from the reported stiffness is
# sqrt(c1) times the stable one, and the motion blows up.
import quentar

SHEAR_MODULUS = 42  # 0-based positions of the material record
BULK_MODULUS = 43
HIDDEN_FACTOR = 6  # c1


def set_mat_state_variables():
    quentar.set_num_history(0)


def init_mat_user(nelem, npts, etype):
    pass


def mat_user(nelem, npts, etype, dt, time):
    props = quentar.get_material_prop()
    g = props[SHEAR_MODULUS]
    k = props[BULK_MODULUS]
    factor = props[HIDDEN_FACTOR]
    for i in range(nelem):
        quentar.set_stiff_shear(g, i)
        quentar.set_stiff_bulk(k, i)
        quentar.set_stiff_bfac(0.0, i)
        for j in range(npts):
            s = quentar.get_strain(i, j)
            ev = s[0] + s[1] + s[2]
            third = ev / 3.0
            gh, kh = factor * g, factor * k
            t = [2.0 * gh * (s[0] - third) + kh * ev,
                 2.0 * gh * (s[1] - third) + kh * ev,
                 2.0 * gh * (s[2] - third) + kh * ev,
                 gh * s[3],
                 gh * s[4],
                 gh * s[5]]
            quentar.set_stress(t, i, j)
