#!/usr/bin/env python3
"""Writes the keyword reference (docs/keywords.md and docs/keywords/*.md) from
the reader's own tables and the command texts kept beside them.

The tables give every command word the reader accepts, how the word is
matched, its data lines (formats), the record settings (name line, leading
ID, repeating line, fields the reader fills itself), the ID kind of each ID
field and the physical quantity of each real field that a "~CONVERT_FROM_"
block converts. The texts (core/input/keyword_texts/<family>.txt) give per
command a short paragraph, the name, meaning, default and allowed range of
each field, and a minimal example.

    python3 scripts/generate_keyword_reference.py [--check] [--update-missing] [<checkout>]

--check writes nothing; it ends with status 1 when a page differs from what
would be written, or when the texts do not match the tables.
--update-missing first rewrites core/input/keyword_texts/missing.txt, the
list of commands whose text is not complete yet.
"""
import pathlib
import re
import sys

TABLE = "core/input/keyword_table.def"
QUANTITIES = "core/input/quantity_tables.def"
UNITS = "core/input/unit_systems.def"
TEXTS = "core/input/keyword_texts"
READER = "core/input/reader.cpp"
NORMALISE = "core/input/normalise.cpp"
PAGE = "docs/keywords.md"
PAGES = "docs/keywords"

# Family order of the pages: the order in which a deck is usually written.
FAMILIES = [
    ("command_file", "Command file: includes, parameters, transformations, units"),
    ("mesh", "Mesh: nodes, elements, sets, coordinate systems, geometries, mesh tools"),
    ("parts", "Parts and part properties"),
    ("materials", "Materials"),
    ("loads", "Loads, boundary conditions, initial conditions and curves"),
    ("contact", "Contact, connectors and rigid bodies"),
    ("control", "Time, output and run control"),
    ("particles", "Blast particles"),
    ("sph", "SPH"),
    ("other", "Other commands"),
]

# Names of the physical quantities of the field quantity tables, with the
# rule that gives their unit in the model's unit system.
QUANTITY_TEXT = {
    1: "mass",
    2: "length",
    3: "time",
    4: "density (mass/length^3)",
    5: "stress (force/length^2)",
    6: "energy (force*length)",
    7: "velocity (length/time)",
    8: "temperature",
    9: "acceleration (length/time^2)",
    10: "force (mass*length/time^2)",
    11: "viscosity (stress*time)",
    12: "rate (1/time)",
    13: "force/length",
    14: "stress*length^0.5",
    15: "stress/length",
    16: "length^3",
    17: "1/temperature",
    18: "heat capacity (energy/(mass*temperature))",
    19: "thermal conductivity (power/(length*temperature))",
    20: "mass*length^2",
    28: "strain",
    30: "moment (force*length)",
}

ID_KIND_TEXT = {
    "n": "ID (node)",
    "e": "ID (element)",
    "p": "ID (part)",
    "m": "ID (material)",
    "o": "ID",
    "t": "ID (of the entity type before)",
}

KIND_TEXT = {"i": "integer", "e": "real", "a": "text", "L": "list"}

# The field quantity table of a family and the record of a member in it.
FAMILY_QUANTITY_TABLE = {
    9: ("mat", lambda subtype: subtype),
    92: ("comp", lambda subtype: subtype),
    54: ("geo", lambda subtype: subtype),
    38: ("csys", lambda subtype: subtype + 1),
    78: ("dmg", lambda subtype: subtype),
    83: ("merge", lambda subtype: subtype),
    61: ("eos", lambda subtype: subtype),
    133: (None, None),
}


# Entity types of the selections (EntityType of core/records/entity_selection.h).
ENTITY_TYPES = [
    (0, "node", "a node ID"),
    (1, "node set", "a *SET_NODE ID"),
    (2, "material", "a material ID"),
    (3, "face set", "a *SET_FACE ID"),
    (4, "element", "an element ID"),
    (5, "element set", "a *SET_ELEMENT ID"),
    (6, "part", "a part ID"),
    (7, "part set", "a *SET_PART ID"),
    (8, "geometry set", "a *SET_GEOMETRY ID"),
    (9, "geometry", "a *GEOMETRY_... ID"),
    (10, "expression", "a *FUNCTION ID: the nodes for which it is not 0"),
    (100, "all", "not used: the whole model"),
]

# Reader words that only switch the reader's mode for the table commands
# beginning with them (the Python materials *MAT_USER_PYTHON_1 to _5).
MODE_WORDS = {"MAT_USER_PYTHON"}


class TableError(Exception):
    pass


# ---------------------------------------------------------------- the tables
def split_arguments(text):
    """The comma-separated arguments of a macro call, quotes respected."""
    args, current, quoted = [], "", False
    for c in text:
        if c == '"':
            quoted = not quoted
        if c == "," and not quoted:
            args.append(current.strip())
            current = ""
        else:
            current += c
    args.append(current.strip())
    return args


def read_keyword_table(root):
    text = (root / TABLE).read_text(encoding="utf-8")
    text = "\n".join(line.split("//")[0] for line in text.splitlines())
    macros = dict(re.findall(r'#define\s+(\w+)\s+("[^"]*")', text))
    rows = []
    for macro, body in re.findall(r"^(QK_PLAIN_MEMBER|QK_PLAIN|QK_MEMBER|QK_OBSOLETE)\((.*)\)\s*$", text, re.M):
        args = [macros.get(a, a) for a in split_arguments(body)]
        args = [a[1:-1] if a.startswith('"') else a for a in args]
        row = {"code": 0, "subtype": 0, "family": "", "formats": "", "settings": "", "kinds": "", "obsolete": 0}
        if macro == "QK_PLAIN":
            row.update(code=int(args[0]), word=args[1], match=args[2], formats=args[3], settings=args[4],
                       kinds=args[5])
        elif macro == "QK_PLAIN_MEMBER":
            row.update(code=int(args[0]), subtype=int(args[1]), word=args[2], match=args[3], formats=args[4],
                       settings=args[5], kinds=args[6])
        elif macro == "QK_MEMBER":
            row.update(code=int(args[0]), subtype=int(args[1]), family=args[2], word=args[3], match=args[4],
                       formats=args[5], settings=args[6], kinds=args[7])
        else:
            row.update(obsolete=int(args[0]), word=args[1], match=args[2])
        row["match"] = 0 if row["match"] == "P" else int(row["match"])
        family = row["family"]
        if family:
            row["name"] = family + ("" if family.endswith("_") else "_") + row["word"] if row["word"] else family
        else:
            row["name"] = row["word"]
        rows.append(row)
    if not rows:
        raise TableError("no rows in " + TABLE)
    return rows


def decode_formats(formats):
    """The cards of a record: per format line its items, copies and whether it
    repeats; and the fields in order with card, position and width."""
    cards = []
    for part in formats.split("/"):
        part = part.strip()
        if not part:
            continue
        close = part.index(")")
        fmt, rest = part[: close + 1], part[close + 1:].split()
        copies, repeats = 1, False
        for token in rest:
            if token == "repeats":
                repeats = True
            elif token.startswith("x"):
                copies = int(token[1:])
            else:
                raise TableError("format " + formats)
        for _ in range(copies):
            cards.append({"format": fmt, "repeats": repeats})
    fields = []
    for number, card in enumerate(cards, 1):
        column, position = 1, 0
        for count, letter, width in re.findall(r"(\d*)([ieaL])(\d*)", card["format"]):
            for _ in range(int(count or 1)):
                position += 1
                w = int(width or 1)
                fields.append({"number": len(fields) + 1, "card": number, "position": position, "kind": letter,
                               "width": w, "columns": (column, column + w - 1)})
                column += w
    return cards, fields


def decode_settings(settings):
    s = {"name": 0, "leading_id": False, "functions": False, "restart": False, "subtype_field": 0,
         "transform_field": 0}
    for token in settings.split():
        if token in ("N80", "N160"):
            s["name"] = int(token[1:])
        elif token == "ID":
            s["leading_id"] = True
        elif token == "F":
            s["functions"] = True
        elif token == "R":
            s["restart"] = True
        elif token[0] == "S":
            s["subtype_field"] = int(token[1:])
        elif token[0] == "T":
            s["transform_field"] = int(token[1:])
        else:
            raise TableError("setting " + token)
    return s


def decode_kinds(kinds):
    result = {}
    for token in kinds.split():
        where, kind = token.split(":")
        if where == "ID":
            result["ID"] = kind
            continue
        first, _, last = where.partition("-")
        for f in range(int(first), int(last or first) + 1):
            result[f] = kind
    return result


def read_quantities(root):
    text = (root / QUANTITIES).read_text(encoding="utf-8")
    table = {}
    for name, record, first, last, quantity in re.findall(
            r"^QQ_FIELDS\((\w+), (\d+), (\d+), (\d+), (\d+)\)", text, re.M):
        for f in range(int(first), int(last) + 1):
            table[(name, int(record), f)] = int(quantity)
    return table


def quantity_of(row, field, quantities):
    code, subtype = row["code"], row["subtype"]
    if code in FAMILY_QUANTITY_TABLE and not (code == 111 and subtype == 0):
        name, record = FAMILY_QUANTITY_TABLE[code]
        if name is None:
            return 0
        return quantities.get((name, record(subtype), field), 0)
    if code == 111:
        return 0
    return quantities.get(("key", code, field), 0)


def unit_system_names(root):
    text = (root / UNITS).read_text(encoding="utf-8")
    return re.findall(r"^QU_SYSTEM\(\d+, (\w+), \"([^\"]*)\", \"([^\"]*)\", \"([^\"]*)\", \"([^\"]*)\"", text, re.M)


def quantity_names(root):
    """The quantity numbers of the unit table with their printed names."""
    text = (root / UNITS).read_text(encoding="utf-8")
    return [(int(code), name) for code, name in re.findall(r'^QU_QUANTITY\((\d+), "([^"]*)"', text, re.M)]


def data_words(root):
    """The words the reader rewrites into numbers in data lines: unit systems
    and quantities (the unit table), analysis presets, entity and target
    words, motion kinds and directions (the normalisation tables)."""
    units = (root / UNITS).read_text(encoding="utf-8")
    named = [(w.strip(), v) for w, v in re.findall(r'^QU_DATA_NAME\("([^"]*)", (\d+)\)', units, re.M)]
    text = (root / NORMALISE).read_text(encoding="utf-8")
    tables = {}
    for name in ("kPresets", "kTwoLetterWords", "kOneLetterWords"):
        body = text[text.index("Replacement %s[] = {" % name):]
        body = body[: body.index("};")]
        tables[name] = [(w, v.strip()) for w, v in re.findall(r'\{"([^"]+)", "([^"]*)"\}', body)]
    return named, tables


def reader_words(root):
    """The command words that the command-file reader handles before the
    keyword table (includes, parameters, material cards, ...)."""
    text = (root / READER).read_text(encoding="utf-8")
    body = text[text.index("void command_line("):]
    body = body[: body.index("\n}\n")]
    words = re.findall(r'begins\(text, "\*([A-Z_]+)\s*"\)', body)
    words += re.findall(r'trim_right\(text\) == "\*([A-Z_]+)"', body)
    words += re.findall(r'word == "\*([A-Z_]+)"', body)
    # The parameter commands, which the reader knows by their exact words.
    text = (root / "core/input/expression_hooks.cpp").read_text(encoding="utf-8")
    body = text[text.index("int parameter_command_kind("):]
    words += re.findall(r'word == "([A-Z_]+)"', body[: body.index("\n}\n")])
    # Directive lines ("~if", "~repeat", "~CONVERT_FROM_<system>", ...).
    for source in ("conditionals.cpp", "repeats.cpp", "reader.cpp", "units.cpp"):
        text = (root / "core/input" / source).read_text(encoding="utf-8")
        words += [w.rstrip() for w in re.findall(r'"(~[A-Za-z_]+ ?)"', text)]
    return sorted(set(words))


# ----------------------------------------------------------------- the texts
def read_texts(root):
    """Entries of the text files: "== *WORD [*ALIAS ...]" then the paragraph,
    field lines "N | name | meaning | unit | default | range" (N a field number,
    the unit only where the quantity table gives none, or "!unit" where the
    table converts the field as another quantity,
    a range "N-M", "ID" for the leading ID or "name" for the record name) and
    "example:" (wrapped into the minimal model) or "example standalone:"
    (a whole deck) followed by the example lines up to the next entry;
    "example needs <what>:" marks an example that needs what a test machine
    lacks (the material library); "example fails with <text>:" the example of
    a command that the reader takes but the set-up refuses: its set-up must
    end with an error that holds the text."""
    entries = []
    for family, _title in FAMILIES:
        path = root / TEXTS / (family + ".txt")
        if not path.exists():
            continue
        entry = None
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            where = "%s:%d" % (path.relative_to(root), number)
            if line.startswith("== "):
                entry = {"words": [w[1:] if w.startswith("*") else w for w in line[3:].split()], "family": family, "text": [],
                         "fields": {}, "example": None, "standalone": False, "needs": None, "fails": None, "files": [],
                         "where": where}
                entries.append(entry)
                continue
            if entry is None:
                if line.strip() and not line.startswith("#"):
                    raise TableError(where + ": text before the first entry")
                continue
            if entry["example"] is not None:
                # "--- file <name>" starts a file beside the example deck
                # (the file an *INCLUDE names).
                if line.startswith("--- file "):
                    entry["files"].append((line[9:].strip(), []))
                elif entry["files"]:
                    entry["files"][-1][1].append(line)
                else:
                    entry["example"].append(line)
                continue
            if line.startswith("#"):
                continue
            match = re.match(r"^example( standalone)?( needs ([^:]+)| fails with (.+))?:$", line.strip())
            if match:
                entry["example"] = []
                entry["standalone"] = bool(match.group(1))
                entry["needs"] = match.group(3)
                entry["fails"] = match.group(4)
                continue
            match = re.match(r"^(\d+(?:-\d+)?|ID|name) \|(.*)$", line)
            if match:
                cells = [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", match.group(2))]
                if len(cells) != 5:
                    raise TableError(where + ": a field line has 6 cells: N | name | meaning | unit | default | range")
                key = match.group(1)
                if key in ("ID", "name"):
                    keys = [key]
                else:
                    first, _, last = key.partition("-")
                    keys = list(range(int(first), int(last or first) + 1))
                described = dict(zip(("name", "meaning", "unit", "default", "range"), cells), span=key)
                for k in keys:
                    if k in entry["fields"]:
                        raise TableError(where + ": field %s described twice" % k)
                    entry["fields"][k] = described
                continue
            entry["text"].append(line)
        for e in entries:
            for lines in [e["example"] or []] + [lines for _name, lines in e["files"]]:
                while lines and not lines[-1].strip():
                    lines.pop()
            while e["text"] and not e["text"][-1].strip():
                e["text"].pop()
    return entries


def missing_list(root):
    path = root / TEXTS / "missing.txt"
    if not path.exists():
        return []
    return [line.split()[0][1:] if line.startswith("*") else line.split()[0] for line in path.read_text(encoding="utf-8").splitlines()
            if line.strip() and not line.startswith("#")]


# -------------------------------------------------------------- the commands
def commands(root):
    """Every command of the keyword table (one per distinct word, in table
    order) with its decoded description, and the reader's own words."""
    quantities = read_quantities(root)
    result, seen = [], set()
    for row in read_keyword_table(root):
        if row["name"] in seen:
            continue
        seen.add(row["name"])
        command = {"row": row, "name": row["name"], "reader": False}
        if not row["obsolete"]:
            cards, fields = decode_formats(row["formats"])
            settings = decode_settings(row["settings"])
            kinds = decode_kinds(row["kinds"])
            for f in fields:
                f["quantity"] = quantity_of(row, f["number"], quantities) if f["kind"] == "e" else 0
                f["id_kind"] = kinds.get(f["number"])
                f["by_reader"] = ""
                if f["number"] == settings["subtype_field"]:
                    f["by_reader"] = "set by the reader to the member number %d" % row["subtype"]
                elif f["number"] == settings["transform_field"]:
                    f["by_reader"] = "set by the reader to the transformation-block number"
                elif row["code"] == 76 and f["number"] == 7:
                    f["by_reader"] = "set by the reader to the unit system of the open conversion block"
            command.update(cards=cards, fields=fields, settings=settings, id_kind=kinds.get("ID"))
        result.append(command)
    for word in reader_words(root):
        if word in MODE_WORDS:
            continue
        if word not in seen:
            seen.add(word)
            result.append({"row": None, "name": word, "reader": True})
    return result


def check_texts(root, cmds, entries):
    """Problems of the texts against the tables: commands without an entry,
    entries of unknown words, fields undescribed or beyond the record, and the
    list of commands still without text (which may only shrink)."""
    problems = []
    by_word = {}
    for e in entries:
        for w in e["words"]:
            if w in by_word:
                problems.append("%s: %s has two entries" % (e["where"], shown(w)))
            by_word[w] = e
    names = {c["name"]: c for c in cmds}
    for w, e in by_word.items():
        if w not in names:
            problems.append("%s: %s is no command of the reader" % (e["where"], shown(w)))
    missing = set(missing_list(root))
    for c in cmds:
        e = by_word.get(c["name"])
        if e is None:
            problems.append("%s has no entry in %s/<family>.txt" % (shown(c["name"]), TEXTS))
            continue
        lacks = lacking(c, e)
        if lacks and c["name"] not in missing:
            problems.append("%s: %s lacks %s" % (e["where"], shown(c["name"]), ", ".join(lacks)))
        if not lacks and c["name"] in missing:
            problems.append("%s is complete: take it out of %s/missing.txt" % (shown(c["name"]), TEXTS))
        if not c["reader"] and c["row"]["obsolete"] == 0:
            numbers = {f["number"] for f in c["fields"]}
            for k in e["fields"]:
                if k == "ID" and not c["settings"]["leading_id"]:
                    problems.append("%s: *%s has no leading ID" % (e["where"], c["name"]))
                elif k == "name" and not c["settings"]["name"]:
                    problems.append("%s: *%s has no record name" % (e["where"], c["name"]))
                elif isinstance(k, int) and k not in numbers:
                    problems.append("%s: *%s has no field %d" % (e["where"], c["name"], k))
            for f in c["fields"]:
                d = e["fields"].get(f["number"])
                if d and f["quantity"] and d["unit"] not in ("", "-") and not d["unit"].startswith("!"):
                    problems.append("%s: *%s field %d: the unit comes from the quantity table (%s)"
                                    % (e["where"], c["name"], f["number"], QUANTITY_TEXT[f["quantity"]]))
        if len(e["words"]) > 1 and e["words"][0] == c["name"]:
            for alias in e["words"][1:]:
                other = names.get(alias)
                if other and other["row"] and c["row"] and (other["row"]["formats"], other["row"]["code"]) != (
                        c["row"]["formats"], c["row"]["code"]):
                    problems.append("%s: *%s and *%s differ in the table" % (e["where"], c["name"], alias))
    for w in missing:
        if w not in names:
            problems.append("%s/missing.txt: *%s is no command of the reader" % (TEXTS, w))
    return problems


def lacking(c, e):
    """What an entry lacks for its command: the paragraph, field descriptions,
    the example."""
    lacks = []
    if not any(line.strip() for line in e["text"]):
        lacks.append("its paragraph")
    if not c["reader"] and not c["row"]["obsolete"]:
        undescribed = [f["number"] for f in c["fields"] if not f["by_reader"] and f["number"] not in e["fields"]]
        if undescribed:
            lacks.append("fields " + compress(undescribed))
        if c["settings"]["leading_id"] and "ID" not in e["fields"]:
            lacks.append("the leading ID")
    if not c["row"] or not c["row"]["obsolete"]:
        if e["example"] is None or not any(line.strip() for line in e["example"]):
            lacks.append("an example")
    return lacks


def compress(numbers):
    parts, start = [], None
    for i, n in enumerate(numbers):
        if start is None:
            start = n
        if i + 1 == len(numbers) or numbers[i + 1] != n + 1:
            parts.append(str(start) if start == n else "%d-%d" % (start, n))
            start = None
    return ",".join(parts)


# ---------------------------------------------------------------- the pages
def shown(name):
    return name if name.startswith("~") else "*" + name


def cell(text):
    return (text or "").replace("|", "\\|")


def anchor(name):
    return re.sub(r"[^a-z0-9_-]", "", name.lower())


def match_text(row):
    word = "*" + row["name"]
    if row["match"] == 0:
        return "`%s` (also with more letters after it, when no row before it takes the word)" % word
    if row["match"] > len(word):
        return "`%s`, blank up to column %d" % (word, row["match"])
    return "`%s`" % word


def unit_text(f, d):
    # "!unit": the field is in that unit, but the quantity table converts it
    # as another quantity (a fault of the table, shown as it stands).
    if f["quantity"] and d and d["unit"].startswith("!"):
        return "%s (but `~CONVERT_FROM_` converts it as %s)" % (d["unit"][1:], QUANTITY_TEXT[f["quantity"]])
    if f["quantity"]:
        return QUANTITY_TEXT.get(f["quantity"], "quantity %d" % f["quantity"])
    if d and d["unit"] not in ("", "-"):
        return d["unit"]
    # A real field whose text leaves the unit to the quantity table, which
    # gives it none: taken as written, also inside a conversion block.
    if d and d["unit"] == "" and f["kind"] == "e" and not f["id_kind"]:
        return "as written (no quantity)"
    if f["id_kind"]:
        return ID_KIND_TEXT[f["id_kind"]]
    return "-"


def command_section(c, e, cmds_by_name):
    out = []
    row = c["row"]
    words = e["words"] if e else [c["name"]]
    if e and words[0] != c["name"]:
        return []
    out.append("## %s" % shown(c["name"]))
    out.append("")
    if len(words) > 1:
        out.append("Also written " + ", ".join("`%s`" % shown(w) for w in words[1:]) + ".")
        out.append("")
    if e and any(line.strip() for line in e["text"]):
        out.extend(e["text"])
    else:
        out.append("_No description yet._")
    out.append("")
    if c["reader"]:
        out.extend(reader_fields(e))
    elif row["obsolete"]:
        out.append("Obsolete: the command ends the run with message %d." % row["obsolete"])
        out.append("")
    else:
        out.extend(record_text(c, e))
    if e and e["example"]:
        out.append("Example%s%s%s:" % (" (a whole command file)" if e["standalone"] else "",
                                       ", needs the %s" % e["needs"] if e["needs"] else "",
                                       ", the set-up ends with the error \"%s\"" % e["fails"] if e["fails"] else ""))
        out.append("")
        out.append("```")
        out.extend(e["example"])
        out.append("```")
        out.append("")
        for name, lines in e["files"]:
            out.append("with the file `%s` beside it:" % name)
            out.append("")
            out.append("```")
            out.extend(lines)
            out.append("```")
            out.append("")
    return out


def reader_fields(e):
    out = []
    if e and e["fields"]:
        out.append("| line | name | meaning | unit | default | range |")
        out.append("| --- | --- | --- | --- | --- | --- |")
        for k, d in e["fields"].items():
            out.append("| %s | %s | %s | %s | %s | %s |" % (k, cell(d["name"]), cell(d["meaning"]),
                                                         cell(d["unit"] or "-"), cell(d["default"] or "-"),
                                                         cell(d["range"] or "-")))
        out.append("")
    return out


def record_text(c, e):
    row, s, cards = c["row"], c["settings"], c["cards"]
    described = e["fields"] if e else {}
    out = ["Command line: " + match_text(row) + "."]
    notes = []
    if s["name"]:
        notes.append("a record may start with a name line: a text of up to %d characters between double quotes"
                     % s["name"])
    if s["leading_id"]:
        notes.append("the first line of a record may be a lone integer, the record's ID")
    repeat = [i for i, card in enumerate(cards, 1) if card["repeats"]]
    if repeat:
        notes.append("line %d repeats until the next command line; the command holds one record" % repeat[0])
    else:
        notes.append("each record has %d data line%s; the command may hold several records"
                     % (len(cards), "" if len(cards) == 1 else "s"))
    if s["functions"]:
        notes.append('integer and real fields may refer to functions ("fcn", "fld")')
    if s["restart"]:
        notes.append("allowed in the command file of a restart")
    out.append("Records: " + "; ".join(notes) + ".")
    out.append("Formats: " + ", ".join("line %d `%s`%s" % (i, card["format"], " (repeats)" if card["repeats"] else "")
                                       for i, card in enumerate(cards, 1)) + ".")
    out.append("")
    out.append("| line | field | no. | columns | name | kind | meaning | unit | default | range |")
    out.append("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |")
    if s["name"]:
        d = described.get("name")
        out.append("| name | - | - | 1-%d | %s | text | %s | - | %s | - |"
                   % (s["name"], cell(d["name"]) if d else "title", cell(d["meaning"]) if d else "record name",
                      cell(d["default"]) if d and d["default"] else "blank"))
    if s["leading_id"]:
        d = described.get("ID")
        out.append("| ID | - | - | 1-10 | %s | integer | %s | %s | %s | %s |"
                   % (cell(d["name"]) if d else "id", cell(d["meaning"]) if d else "",
                      ID_KIND_TEXT[c["id_kind"] or "o"], cell(d["default"]) if d else "0",
                      cell(d["range"]) if d else ""))
    fields = c["fields"]
    i = 0
    while i < len(fields):
        f = fields[i]
        d = described.get(f["number"])
        # A span described once ("9-64 | - | not read") stays one table row.
        j = i
        if d and "-" in d["span"]:
            last = int(d["span"].split("-")[1])
            while (j + 1 < len(fields) and fields[j + 1]["number"] <= last
                   and described.get(fields[j + 1]["number"]) is d and fields[j + 1]["card"] == f["card"]
                   and fields[j + 1]["kind"] == f["kind"] and fields[j + 1]["quantity"] == f["quantity"]):
                j += 1
        g = fields[j]
        line = "%d" % f["card"] + ("+" if cards[f["card"] - 1]["repeats"] else "")
        position = "%d" % f["position"] if j == i else "%d-%d" % (f["position"], g["position"])
        columns = "%d-%d" % (f["columns"][0], g["columns"][1])
        number = "%d" % f["number"] if j == i else "%d-%d" % (f["number"], g["number"])
        if f["by_reader"]:
            name, meaning, default, rng = "-", f["by_reader"] + "; leave blank", "-", "-"
        elif d:
            name, meaning, default, rng = d["name"], d["meaning"], d["default"] or "0", d["range"] or "-"
            # A number field without a default must be given: the reader
            # refuses it blank ("Missing value: <name>").
            if d["default"] == "-" and f["kind"] in "ie":
                default = "required"
        else:
            name, meaning, default, rng = "", "", "", ""
        out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |"
                   % (line, position, number, columns, cell(name), KIND_TEXT[f["kind"]], cell(meaning),
                      cell(unit_text(f, d)), cell(default), cell(rng)))
        i = j + 1
    out.append("")
    return out


# ------------------------------------------------------- the reader's rules
# The range texts the reader checks, as numbers: "any"; "X or more", "X or
# less", "above X", "below X"; "X to Y", "X to below Y", "above X to Y",
# "above X to below Y"; a list of values "X", "X or Y", "X, Y or Z". A
# qualifier after ", unique" is checked by the set-up. Any other text ("a
# defined curve or 0", "below Tm") names what the set-up checks.
NUMBER = r"(-?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][-+]?\d+)?)"
INFINITE = 1.0e300


def range_rule(text):
    """(low, low_open, high, high_open, values) of a range text, or None when
    the reader does not check it."""
    text = re.sub(r",\s*unique\b.*$", "", text.strip())
    patterns = [
        (r"^%s or more$" % NUMBER, lambda a: (a, False, INFINITE, False)),
        (r"^%s or less$" % NUMBER, lambda a: (-INFINITE, False, a, False)),
        (r"^above %s$" % NUMBER, lambda a: (a, True, INFINITE, False)),
        (r"^below %s$" % NUMBER, lambda a: (-INFINITE, False, a, True)),
        (r"^%s to %s$" % (NUMBER, NUMBER), lambda a, b: (a, False, b, False)),
        (r"^%s to below %s$" % (NUMBER, NUMBER), lambda a, b: (a, False, b, True)),
        (r"^above %s to %s$" % (NUMBER, NUMBER), lambda a, b: (a, True, b, False)),
        (r"^above %s to below %s$" % (NUMBER, NUMBER), lambda a, b: (a, True, b, True)),
    ]
    for pattern, make in patterns:
        match = re.match(pattern, text)
        if match:
            return make(*[float(v) for v in match.groups()]) + ((),)
    match = re.match(r"^%s((?:, %s)*)(?: or %s)?$" % (NUMBER, NUMBER, NUMBER), text)
    if match:
        values = [float(match.group(1))] + [float(v) for v in re.findall(NUMBER, match.group(2) or "")]
        if match.group(4):
            values.append(float(match.group(4)))
        if len(values) <= 8:
            return (0.0, False, 0.0, False, tuple(values))
    return None


def field_rules(root):
    """Per command code and member the rules of its described fields: (code,
    subtype, field number, kind, name, required, range text, range rule,
    default text, command word).
    A field is required when its row gives no default ("-"). Fields the
    reader fills itself have no rule."""
    entries = read_texts(root)
    by_word = {w: e for e in entries for w in e["words"]}
    rules, seen, entries_done, required_of = [], {}, set(), {}
    for row in read_keyword_table(root):
        if row["obsolete"] or row["name"] not in by_word:
            continue
        key = (row["code"], row["subtype"])
        if key in seen and seen[key] != row["formats"]:
            raise TableError("%s: code %d member %d has two formats" % (row["name"], *key))
        seen[key] = row["formats"]
        e = by_word[row["name"]]
        # Words of one entry share its rules; two entries of one command (its
        # reader-generated forms) must require the same fields and check the
        # same ranges.
        if id(e) in entries_done:
            continue
        entries_done.add(id(e))
        _cards, fields = decode_formats(row["formats"])
        settings = decode_settings(row["settings"])
        for f in fields:
            n = f["number"]
            d = e["fields"].get(n)
            if d is None or n in (settings["subtype_field"], settings["transform_field"]):
                continue
            if row["code"] == 76 and n == 7:
                continue
            required = d["default"] == "-" and f["kind"] in "ie"
            rule = range_rule(d["range"]) if f["kind"] in "ie" else None
            # Named by the entry's first word, the title of its section in the reference.
            rules.append((row["code"], row["subtype"], n, f["kind"], d["name"], required, d["range"], rule,
                          d["default"], e["words"][0]))
        mine = [r for r in rules if r[:2] == key and r[9] == e["words"][0]]
        checks = ({r[2] for r in mine if r[5]}, {(r[2], r[7]) for r in mine if r[7]})
        if key in required_of and required_of[key] != checks:
            raise TableError("%s: requires other fields or ranges than another command of code %d member %d"
                             % (e["words"][0], *key))
        required_of[key] = checks
    return rules


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def c_number(value):
    return repr(float(value)) if abs(value) < INFINITE else ("kNoBound" if value > 0 else "-kNoBound")


def rules_source(root):
    """The C++ rows of the reader's field rules (core/input/field_rules.h):
    the fields it requires and the ranges it checks."""
    out = ["// Written by scripts/generate_keyword_reference.py from core/input/keyword_table.def and",
           "// core/input/keyword_texts/: edit those, not this file.",
           "// QF_RULE(\"command\", code, subtype, field, \"name\", required, \"range\", checked, low, low_open, high, high_open,",
           "//         default known, default, value count, {values})"]
    for code, subtype, number, _kind, name, required, text, rule, default, command in sorted(
            field_rules(root), key=lambda r: r[:3]):
        if not required and not rule:
            continue
        if name in ("", "-"):
            name = "field %d" % number
        low, low_open, high, high_open, values = rule if rule else (0.0, False, 0.0, False, ())
        # A default that is a number ("0 (off)") may be written as well: it
        # selects the default whatever the range says.
        match = re.match(r"^%s(\s|$)" % NUMBER, default)
        out.append("QF_RULE(%s, %d, %d, %d, %s, %d, %s, %d, %s, %d, %s, %d, %d, %s, %d, {%s})"
                   % (c_string(command), code, subtype, number, c_string(name), 1 if required else 0, c_string(text),
                      1 if rule else 0, c_number(low), 1 if low_open else 0, c_number(high), 1 if high_open else 0,
                      1 if match else 0, repr(float(match.group(1))) if match else "0.0",
                      len(values), ", ".join(repr(v) for v in values)))
    return "\n".join(out) + "\n"


def family_of(name, entries_by_word):
    e = entries_by_word.get(name)
    return e["family"] if e else "other"


def pages(root):
    """The pages to write: {relative path: text}."""
    cmds = commands(root)
    entries = read_texts(root)
    by_word = {w: e for e in entries for w in e["words"]}
    by_name = {c["name"]: c for c in cmds}
    systems = unit_system_names(root)
    missing = missing_list(root)
    result = {}
    index = [
        "# Keyword reference",
        "",
        "<!-- Written by scripts/generate_keyword_reference.py from core/input/keyword_table.def,",
        "     core/input/quantity_tables.def and core/input/keyword_texts/: edit those, not this page. -->",
        "",
        "Every command the reader accepts, with its data lines and fields, grouped by",
        "family. How a command file is read (comments, fixed columns and free fields,",
        "expressions, errors) is in [input.md](input.md).",
        "",
        "## Reading the field tables",
        "",
        "- A command is a line starting with `*` in column 1, followed by its data lines up",
        "  to the next line starting with `*` or `~`. Its data lines form records; a",
        "  record has the lines of the table (\"line\"), one data line each.",
        "- \"field\" is the position of the field on its data line, the F of an error",
        "  \"at line L,F\". A data line is read in fixed columns (\"columns\") unless its",
        "  columns 1-80 hold a comma outside double quotes, a `%` or a `]`: then its fields",
        "  are separated by commas, so a line that uses a `%name` or a `[...]` needs commas",
        "  between all its fields. A field left blank or missing reads as its default",
        "  (0 where the table gives it, a text as blanks); a field whose default is",
        "  \"required\" must be given, blank it is an input error (\"Missing value:",
        "  <name>\"). In fixed columns a field holds one value: blanks between two values",
        "  in one field, or a number that runs on into the next number field, are input",
        "  errors.",
        "- \"range\": a number outside a range written in numbers (\"above 0\", \"0 to 1\",",
        "  \"0, 1 or 3\", \"0\" for a field not used) is an input error (\"Value out of",
        "  range: <name> must be <range>\"), unless it is the default; the set-up checks",
        "  the ranges given in words.",
        "- \"no.\" is the field's number in the record, counted over its lines.",
        "- \"line 2+\": the line repeats, one line per entry, until the next command line.",
        "- \"name\": a record may start with a line holding only a double-quoted name.",
        "- \"ID\": a record may start with a lone integer, the record's ID.",
        "- Fields \"set by the reader\" receive their value whatever the line holds.",
        "- Units: quentar has no built-in units. Every value is in the units of the",
        "  model's unit system (`*UNIT_SYSTEM`); the unit column names the quantity, and",
        "  its unit follows from the system's mass, length, time and temperature units.",
        "  \"stress (force/length^2)\" in SI is Pa, in MMTONS MPa. Inside a",
        "  `~CONVERT_FROM_<system>` block, the fields whose unit column names a quantity",
        "  are converted into the model's system; other fields are taken as written.",
        "  \"as written (no quantity)\": the quantity table names no quantity for the field,",
        "  so a conversion block leaves it as it stands (right for a number without unit).",
        "",
        "| system | mass | length | time | temperature |",
        "| --- | --- | --- | --- | --- |",
    ]
    for name, mass, length, time, temperature in systems:
        index.append("| %s | %s | %s | %s | %s |" % (name, mass, length, time, temperature))
    index += ["",
              "## Quantity numbers",
              "",
              "`*CURVE` and `*FUNCTION` name the quantities of their abscissa and values by",
              "these numbers; a conversion block converts them by the same rule.",
              "",
              "| number | quantity |",
              "| --- | --- |"]
    for code, name in quantity_names(root):
        index.append("| %d | %s |" % (code, QUANTITY_TEXT.get(code, name)))
    named, tables = data_words(root)
    index += ["",
              "## Words in data lines",
              "",
              "The reader rewrites these words into their numbers wherever they stand in a",
              "data line outside double quotes, so `SI` may stand for 1 in `*UNIT_SYSTEM`,",
              "`PS` for the entity type 7 and `Z` for direction 3:",
              "",
              "| words | number |",
              "| --- | --- |"]
    by_value = {}
    system_names = {name for name, *_units in systems}
    for word, value in named:
        label = "unit system" if word in system_names else "quantity"
        by_value.setdefault((label, value), []).append(word)
    for label, key in (("analysis type", "kPresets"), ("entity, target or rotation", "kTwoLetterWords"),
                       ("motion kind, direction or entity", "kOneLetterWords")):
        for word, value in tables[key]:
            by_value.setdefault((label, value), []).append(word)
    for (label, value), words in by_value.items():
        index.append("| %s (%s) | %s |" % (", ".join("`%s`" % w for w in words), label, value))
    index += ["",
              "## Entity types",
              "",
              "Commands that act on a selection of the model take an entity type and an",
              "entity ID; the ID is of the kind the type names.",
              "",
              "| type | entity | the ID is |",
              "| --- | --- | --- |"]
    for row in ENTITY_TYPES:
        index.append("| %s | %s | %s |" % row)
    index += ["", "## Commands by family", ""]
    for family, title in FAMILIES:
        names = [c["name"] for c in cmds if family_of(c["name"], by_word) == family
                 and (by_word.get(c["name"]) is None or by_word[c["name"]]["words"][0] == c["name"])]
        # The order of the family's text file, then the table's.
        order = {w: i for i, e in enumerate(entries) for w in e["words"]}
        names.sort(key=lambda n: order.get(n, len(order)))
        if not names:
            continue
        page = ["# %s" % title, "",
                "<!-- Written by scripts/generate_keyword_reference.py: edit core/input/keyword_texts/%s.txt. -->"
                % family, "",
                "Part of the [keyword reference](../keywords.md), which says how to read the tables.", ""]
        index.append("### [%s](keywords/%s.md)" % (title, family))
        index.append("")
        index.append(", ".join("[`%s`](keywords/%s.md#%s)" % (shown(n), family, anchor(n)) for n in names))
        index.append("")
        for n in names:
            page.extend(command_section(by_name[n], by_word.get(n), by_name))
        result["%s/%s.md" % (PAGES, family)] = "\n".join(page).rstrip("\n") + "\n"
    if missing:
        index += ["## Commands still without a complete description", "",
                  "These %d commands are accepted and listed with their lines and fields from the" % len(missing),
                  "tables, but their texts (meanings, defaults, ranges or the example) are not",
                  "complete yet:", ""]
        index.append(", ".join("[`%s`](keywords/%s.md#%s)" % (shown(n), family_of(n, by_word), anchor(n))
                               for n in missing))
        index.append("")
    result[PAGE] = "\n".join(index).rstrip("\n") + "\n"
    return result


def write_missing(root):
    """Rewrites the list of commands still without a complete text."""
    cmds, entries = commands(root), read_texts(root)
    by_word = {w: e for e in entries for w in e["words"]}
    path = root / TEXTS / "missing.txt"
    head = [line for line in path.read_text(encoding="utf-8").splitlines() if line.startswith("#")]
    names = [shown(c["name"]) for c in cmds if c["name"] not in by_word or lacking(c, by_word[c["name"]])]
    path.write_text("\n".join(head + names) + "\n", encoding="utf-8")


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if not a.startswith("--")]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parents[1])
    rules = [a for a in argv if a.startswith("--rules=")]
    if rules:
        # The reader's table of required fields and ranges, written at build time.
        target = pathlib.Path(rules[0][len("--rules="):])
        text = rules_source(root)
        if not target.exists() or target.read_text(encoding="utf-8") != text:
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text(text, encoding="utf-8")
        return 0
    if "--update-missing" in argv:
        write_missing(root)
    written = pages(root)
    if check:
        problems = check_texts(root, commands(root), read_texts(root))
        for path, text in written.items():
            target = root / path
            if not target.exists() or target.read_text(encoding="utf-8") != text:
                problems.append("%s differs from the generator's output: run %s" % (path, sys.argv[0]))
        existing = {str(p.relative_to(root)) for p in (root / PAGES).glob("*.md")}
        for stale in sorted(existing - set(written)):
            problems.append("%s is not written by the generator" % stale)
        for p in problems:
            print(p)
        return 1 if problems else 0
    (root / PAGES).mkdir(parents=True, exist_ok=True)
    for path, text in written.items():
        (root / path).write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
