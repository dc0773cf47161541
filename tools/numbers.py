#!/usr/bin/env python3
"""One definition per number kind.

Walks the sources of core/ and ext/ and fails on a local copy of a number that
has its own header:
  - message numbers   core/input/message_codes.h   (from message_texts.def)
  - keyword codes     core/input/keyword_codes.h   (checked against keyword_table.def)
  - timer slots       core/database/timers.h
  - material types    core/mesh/material_codes.h
A local copy is a constexpr integer whose name marks its kind, or a bare
number where a call takes one of these numbers.

usage: tools/numbers.py ROOT
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else '.'
HOMES = {
    'message': 'core/input/message_codes.h',
    'keyword': 'core/input/keyword_codes.h',
    'timer': 'core/database/timers.h',
    'material': 'core/mesh/material_codes.h',
}
DECL = re.compile(r'constexpr\s+(?:int|std::int32_t)\s+([^;=]+=[^;]+);')
ITEM = re.compile(r'\s*(k[A-Za-z0-9_]+)\s*=\s*(-?\d+)\s*$')
# Names that are not numbers of a kind: sentinels, sizes, counts.
NOT_A_NUMBER = {'kMissingDataMessage', 'kNoMessageValue', 'kLastMessageNumber', 'kTimerSlots',
                'kMaterialTypeCodes', 'kMaxCommandFiles', 'kCsysIntsPerCommand', 'kCsysRealsPerCommand',
                'kCommandInts', 'kParameterLineCommand', 'kSuppressedCommand', 'kRejectedLineCommand',
                'kIncludeCommand', 'kMatLibraryCommand', 'kElementSolidCommand', 'kMatObjectCommand',
                'kTableRowCommand'}


def read(path):
    with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as f:
        return f.read()


def keyword_table_codes():
    codes = {}
    for line in read('core/input/keyword_table.def').splitlines():
        m = re.match(r'QK_(PLAIN|PLAIN_MEMBER|MEMBER)\((\d+), (?:\d+, )?"([^"]+)"', line)
        if m:
            codes.setdefault(int(m.group(2)), []).append(m.group(3))
    return codes


def kind_of(name, value, table_codes):
    if name in NOT_A_NUMBER:
        return None
    if re.search(r'(Message|Msg)', name):
        return 'message'
    if name.endswith('Timer') or name.startswith('kTimer'):
        return 'timer'
    if name.startswith('kCode') and value in table_codes:
        return 'keyword'
    if re.search(r'(Command|Keyword)(Code)?$', name) and value in table_codes:
        return 'keyword'
    if re.search(r'(Material|Mat)[A-Za-z0-9]*Code$', name) and 1 <= value <= 53:
        return 'material'
    return None


def sources():
    for top in ('core', 'ext'):
        for dirpath, _, names in os.walk(os.path.join(ROOT, top)):
            for n in sorted(names):
                if n.endswith(('.h', '.cpp', '.cu', '.cuh', '.inc')):
                    yield os.path.relpath(os.path.join(dirpath, n), ROOT)


def main():
    table_codes = keyword_table_codes()
    faults = []
    # The keyword header against the table.
    for m in re.finditer(r'constexpr int (kCode\w+) = (\d+);\s*//\s*(.*)', read(HOMES['keyword'])):
        code = int(m.group(2))
        words = re.findall(r'"\*([^"]+)"', m.group(3))
        if code not in table_codes:
            faults.append('%s: %s = %d is no command code of keyword_table.def' % (HOMES['keyword'], m.group(1), code))
        for w in words:
            w = w.rstrip('.').rstrip('_')
            if code in table_codes and not any(t == w or t.startswith(w) for t in table_codes[code]):
                faults.append('%s: %s = %d: "*%s" is not a word of that code' % (HOMES['keyword'], m.group(1), code, w))
    for path in sources():
        text = read(path)
        body = re.sub(r'//[^\n]*', '', text)
        for m in DECL.finditer(body):
            items = [ITEM.match(p) for p in m.group(1).split(',')]
            if not all(items):
                continue
            for it in items:
                kind = kind_of(it.group(1), int(it.group(2)), table_codes)
                if kind is None and path.startswith('ext/gpu/cuda_src/kernel_mat_') and it.group(1).endswith('Code'):
                    kind = 'material'
                if kind and path != HOMES[kind]:
                    line = body[:m.start()].count('\n') + 1
                    faults.append('%s:%d: %s = %s is a local copy of a %s number (its home: %s)'
                                  % (path, line, it.group(1), it.group(2), kind, HOMES[kind]))
        for m in re.finditer(r'\btimer_(?:start|stop|slot|seconds)\(\s*\d+\s*\)', body):
            faults.append('%s:%d: %s takes a bare timer number' % (path, body[:m.start()].count('\n') + 1, m.group(0)))
        for m in re.finditer(r'\binput_error(?:_value|_caret|_text_value)?\(', body):
            depth, args, start, j = 0, [], m.end(), m.end()
            while j < len(body):
                c = body[j]
                if c in '([{':
                    depth += 1
                elif c in ')]}':
                    if depth == 0:
                        args.append(body[start:j])
                        break
                    depth -= 1
                elif c == ',' and depth == 0:
                    args.append(body[start:j])
                    start = j + 1
                j += 1
            if len(args) >= 5 and re.fullmatch(r'\s*\d+\s*', args[4]):
                faults.append('%s:%d: input_error takes the bare message number %s'
                              % (path, body[:m.start()].count('\n') + 1, args[4].strip()))
    for f in faults:
        print(f)
    print('%d local copies of numbers' % len(faults))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
