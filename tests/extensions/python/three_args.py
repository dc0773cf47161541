# A function of three arguments (a deck calls it with two).


def scale(a, b, c):
    return a * b * c
