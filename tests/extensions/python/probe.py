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
    assert len(quentar.get_material_prop()) == 100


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
