# One of two files with the module name "m".
def f(t):
    return t
