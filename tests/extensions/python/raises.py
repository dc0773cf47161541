# A load amplitude that raises in the tenth step (the tenth new time it sees).
seen = []


def amplitude(t):
    if not seen or t != seen[-1]:
        seen.append(t)
    if len(seen) == 10:
        raise ValueError("raised at step 10")
    return 1000.0


# A material whose stress update raises in its tenth call (elastic before).
import quentar

material_calls = [0]


def set_mat_state_variables():
    quentar.set_num_history(0)


def init_mat_user(nelem, npts, etype):
    pass


def mat_user(nelem, npts, etype, dt, time):
    material_calls[0] += 1
    if material_calls[0] == 10:
        raise RuntimeError("material raised at step 10")
    props = quentar.get_material_prop()
    g, k = props[42], props[43]
    for i in range(nelem):
        for j in range(npts):
            s = quentar.get_strain(i, j)
            ev = s[0] + s[1] + s[2]
            third = ev / 3.0
            quentar.set_stress([2.0 * g * (s[0] - third) + k * ev, 2.0 * g * (s[1] - third) + k * ev,
                                2.0 * g * (s[2] - third) + k * ev, g * s[3], g * s[4], g * s[5]], i, j)
