# Named like the built-in module "test": refused.
def f(t):
    return t
