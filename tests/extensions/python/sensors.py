# Values of "*OUTPUT_SENSOR_EXTENDED": per sensor the largest compressive
# stress zz seen so far and the number of updates.


def init():
    return [0.0, 0.0]


def update(peak, count, time, dt, q2, q3, damage, q5,
           sxx, syy, szz, sxy, syz, szx,
           exx, eyy, ezz, exy, eyz, ezx,
           x, y, z, vx, vy, vz):
    return [max(peak, -szz), count + 1.0]
