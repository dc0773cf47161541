# A load amplitude that raises in the tenth step (the tenth new time it sees).
seen = []


def amplitude(t):
    if not seen or t != seen[-1]:
        seen.append(t)
    if len(seen) == 10:
        raise ValueError("raised at step 10")
    return 1000.0
