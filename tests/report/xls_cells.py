#!/usr/bin/python3
"""Reads every cell of an .xls file with xlrd and compares it with the expected table.

usage: xls_cells.py FILE.xls EXPECTED.json
The JSON holds {"rows": [[text, ...], ...], "fixed": n}: the cell texts row by row (an empty
text is an empty cell) and the number of header rows, whose cells must be bold. Prints each
difference and anything xlrd complained about; exits 0 only when there is nothing to print.
"""
import io
import json
import sys

import xlrd


def main():
    log = io.StringIO()
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=log)
    with open(sys.argv[2], encoding="utf-8") as f:
        expected = json.load(f)
    rows, fixed = expected["rows"], expected["fixed"]
    problems = []
    if log.getvalue():
        problems.append("xlrd: " + log.getvalue())
    if book.nsheets != 1:
        problems.append("%d sheets" % book.nsheets)
    sheet = book.sheet_by_index(0)
    width = max((len(r) for r in rows), default=0)
    if sheet.nrows > len(rows) or sheet.ncols > width:
        problems.append("sheet is %d x %d, table %d x %d" % (sheet.nrows, sheet.ncols, len(rows), width))
    for r, row in enumerate(rows):
        for c, text in enumerate(row):
            inside = r < sheet.nrows and c < sheet.ncols
            cell = sheet.cell(r, c) if inside else None
            got = cell.value if inside else ""
            if got != text:
                problems.append("(%d, %d): %r, expected %r" % (r, c, got, text))
                continue
            if not text:
                continue
            if cell.ctype != xlrd.XL_CELL_TEXT:
                problems.append("(%d, %d): cell type %d" % (r, c, cell.ctype))
            font = book.font_list[book.xf_list[cell.xf_index].font_index]
            if bool(font.bold) != (r < fixed) or (font.weight >= 700) != (r < fixed):
                problems.append("(%d, %d): bold %r weight %d" % (r, c, font.bold, font.weight))
    for p in problems[:20]:
        print(p)
    if len(problems) > 20:
        print("... %d more" % (len(problems) - 20))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
