# The other file with the module name "m".
def f(t):
    return 2.0 * t
