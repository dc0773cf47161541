# Linear isotropic elasticity through the batch interface of the module
# "quentar": the same arithmetic as the built-in elastic model (total strain,
# pressure from the volumetric strain, deviator from the shear modulus), so
# both give the same energies. One history value per point keeps the
# volumetric strain, named "volumetric_strain" for the result output.
import quentar

SHEAR_MODULUS = 42  # 0-based positions of the material record
BULK_MODULUS = 43


def set_mat_state_variables():
    quentar.set_num_history(1)
    quentar.activate_state_output(0, "volumetric_strain")


def init_mat_user(nelem, npts, etype):
    for i in range(nelem):
        for j in range(npts):
            quentar.set_history([0.0], i, j)


def mat_user(nelem, npts, etype, dt, time):
    props = quentar.get_material_prop()
    g = props[SHEAR_MODULUS]
    k = props[BULK_MODULUS]
    for i in range(nelem):
        quentar.set_stiff_shear(g, i)
        quentar.set_stiff_bulk(k, i)
        quentar.set_stiff_bfac(0.0, i)
        for j in range(npts):
            s = quentar.get_strain(i, j)
            ev = s[0] + s[1] + s[2]
            third = ev / 3.0
            p = -k * ev
            t = [2.0 * g * (s[0] - third) - p,
                 2.0 * g * (s[1] - third) - p,
                 2.0 * g * (s[2] - third) - p,
                 2.0 * g * (0.5 * s[3]),
                 2.0 * g * (0.5 * s[4]),
                 2.0 * g * (0.5 * s[5])]
            quentar.set_stress(t, i, j)
            quentar.set_history([ev], i, j)
