#!/usr/bin/env python3
"""Writes large patch files for measuring what loading takes.

    scripts/big_patch.py KIND COUNT FILE

KIND:
  vexil   COUNT flat vexil boxes, each with a scripting name and saved data
  nested  the same boxes inside one subpatcher
  number  COUNT number boxes, each with three saved attributes
  data    one vexil box whose saved data holds COUNT integers
  bench   the flat patch of the load benchmark: a storage object and COUNT
          vexil instances (this one loads)

Every kind but bench ends with a box of no known object, so that reading
refuses the file at its last box and nothing is built: measured with
`/usr/bin/time -v build/bin/orn check --max-patch-size 1G FILE`, the peak
is that of reading alone.
"""
import sys


def vexil(i, box_id):
    return ('{"id": %d, "text": "vexil v%d", "varname": "v%d", "data": {"restore": [%d]}}'
            % (box_id, i, i, i))


def number(i, box_id):
    return ('{"id": %d, "text": "number", "attributes": {"min": [0.0], "max": [127.0], '
            '"label": ["level %d"]}, "varname": "n%d"}' % (box_id, i, i))


FAIL = '{"id": 0, "text": "no_such_object"}'


def boxes(out, count, make, last):
    out.write('"boxes": [')
    for i in range(count):
        out.write(make(i, i + 1))
        out.write(',\n')
    out.write(last)
    out.write('], "cords": []')


def main():
    kind, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(path, 'w') as out:
        out.write('{"format": "orn-patch", "version": 1, "patcher": {')
        if kind == 'vexil':
            boxes(out, count, vexil, FAIL)
        elif kind == 'number':
            boxes(out, count, number, FAIL)
        elif kind == 'nested':
            out.write('"boxes": [{"id": 1, "text": "patcher inner", "patcher": {')
            boxes(out, count, vexil, FAIL)
            out.write('}}], "cords": []')
        elif kind == 'data':
            out.write('"boxes": [{"id": 1, "text": "vexil v", "data": {"restore": [')
            step = 100000
            for start in range(0, count, step):
                end = min(count, start + step)
                out.write(','.join(str(10000000 + k) for k in range(start, end)))
                if end < count:
                    out.write(',\n')
            out.write(']}},\n' + FAIL + '], "cords": []')
        elif kind == 'bench':
            out.write('"name": "bench", "boxes": [{"id": 1, "text": "vexilstorage", "varname": "presets"}')
            for i in range(count):
                out.write(', ' + vexil(i, i + 2))
            out.write('], "cords": []')
        else:
            sys.exit('unknown kind ' + kind)
        out.write('}}\n')


if __name__ == '__main__':
    main()
