# A module that does not compile.
def amplitude(t)
    return t
