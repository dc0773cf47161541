# A load amplitude for a "*FUNCTION": a half-sine pulse of 2 ms (the same
# arithmetic as the expression 1000.0*sinr(3.14159265358979*t/0.002)*H(0.002-t)).
import math


def amplitude(t):
    if t >= 0.002:
        return 0.0
    return 1000.0 * math.sin(3.14159265358979 * t / 0.002)
