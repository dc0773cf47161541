# A Python material that checks the batch interface of the module "quentar"
# at its first call and then behaves as elastic.py (imported from this
# module's folder, which the solver appends to sys.path).
import quentar
import elastic

checked = []


def expect_error(kind, call, *args):
    try:
        call(*args)
    except kind:
        return
    raise AssertionError(call.__name__ + str(args) + " did not raise " + kind.__name__)


def check_batch(nelem, npts):
    # The last point of the batch is readable, one past it is not.
    assert len(quentar.get_stress(nelem - 1, npts - 1)) == 6
    assert len(quentar.get_fmat(0, 0)) == 9
    assert len(quentar.get_history(0, 0)) == 1
    expect_error(IndexError, quentar.get_stress, nelem, 0)
    expect_error(IndexError, quentar.get_strain, 0, npts)
    expect_error(IndexError, quentar.get_stress, -1, 0)
    # A list longer than the record is refused; a shorter one writes its
    # first values at the point's own record.
    expect_error(ValueError, quentar.set_stress, [0.0] * 7, 0, 0)
    before = quentar.get_stress(1, 0)
    quentar.set_stress([5.0, 6.0], 1, 0)
    after = quentar.get_stress(1, 0)
    assert after[:2] == [5.0, 6.0] and after[2:] == before[2:], after
    assert quentar.get_stress(0, npts - 1) != [5.0, 6.0] + before[2:]
    quentar.set_stress(before, 1, 0)
    # Fail flags and stiffness records of batch elements only.
    assert quentar.get_fail(nelem - 1, 0) == 0
    expect_error(IndexError, quentar.get_fail, nelem, 0)
    expect_error(IndexError, quentar.set_stiff_shear, 1.0, nelem)
    # Declarations belong to set_mat_state_variables.
    expect_error(RuntimeError, quentar.set_num_history, 2)
    # Curves by their user ID; ID 0 is None.
    assert quentar.load_curve(0, 1.0) is None
    assert quentar.load_curve(1, 0.5) == 1000.0
    expect_error(ValueError, quentar.load_curve, 99, 0.5)
    # The parameter record (list entry k - 1 is slot k): density, Young's
    # modulus and Poisson's ratio of the first line, c1 and c2 of the second,
    # the elastic constants the set-up derives (slots 40 to 44).
    prop = quentar.get_material_prop()
    assert len(prop) == 100
    e, nu = 1e7, 0.3
    lam, g, k = e * nu / ((1 + nu) * (1 - 2 * nu)), e / (2 * (1 + nu)), e / (3 * (1 - 2 * nu))
    expected = {1: 1000.0, 2: e, 3: nu, 7: 7.5, 8: 8.5, 40: lam + 2 * g, 41: lam, 42: g, 43: g, 44: k}
    for slot, value in expected.items():
        assert abs(prop[slot - 1] - value) <= 1e-6 * abs(value), (slot, prop[slot - 1], value)


def set_mat_state_variables():
    elastic.set_mat_state_variables()


def init_mat_user(nelem, npts, etype):
    assert quentar.get_stress(0, 0) is None  # no stresses at set-up
    elastic.init_mat_user(nelem, npts, etype)


def mat_user(nelem, npts, etype, dt, time):
    if not checked:
        check_batch(nelem, npts)
        checked.append(True)
    elastic.mat_user(nelem, npts, etype, dt, time)
