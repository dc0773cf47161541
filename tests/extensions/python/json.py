# Named like the standard module "json": refused.
def f(t):
    return t
