#!/usr/bin/python3
"""Reads an export back with an independent reader (csv or openpyxl) and compares every value
with the tables as dbfread reads them.

check_export.py KIND FILE DATA_FOLDER [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--type 1|2]
                [--all-rows] [--product CODE]
KIND: journal, summary (the exporter's, with the operation column), window-summary, detail,
catalogue. Prints "ok <rows>" and exits 0 when everything matches, else names the first
difference and exits 1.
"""
import argparse
import csv
import datetime
import os
import sys

from dbfread import DBF
import openpyxl

HEADERS = {
    "journal": ["Номер", "Дата", "Время", "PLU", "Наименование товара", "Операция", "Кол-во, шт.",
                "Масса, кг", "Масса шт., г", "Удален"],
    "summary": ["PLU", "Наименование товара", "Операция", "Кол-во, шт.", "Масса, кг"],
    "window-summary": ["PLU", "Наименование товара", "Кол-во, шт.", "Масса, кг"],
    "detail": ["Дата", "Время", "Кол-во, шт.", "Масса, кг", "Удален"],
    "catalogue": ["Код (PLU)", "Наименование", "Масса шт., г", "Масса тары, кг", "Нижний уровень, шт.",
                  "Верхний уровень, шт."],
}
# How each column reads back: int, float, date, text, or number-text (a number kept as text).
KINDS = {
    "journal": ["int", "date", "text", "text", "text", "text", "int", "float", "numtext", "int"],
    "summary": ["text", "text", "text", "int", "float"],
    "window-summary": ["text", "text", "int", "float"],
    "detail": ["date", "text", "int", "float", "int"],
    "catalogue": ["text", "text", "numtext", "float", "int", "int"],
}
OPERATION = {1: "Приход", 2: "Расход"}


class Mismatch(Exception):
    pass


def table(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name.lower():
            return list(DBF(os.path.join(folder, entry), char_decode_errors="strict"))
    raise Mismatch("no table " + name)


def numtext(text):
    text = (text or "").strip()
    if not text:
        return None
    try:
        return float(text.replace(",", "."))
    except ValueError:
        return text


def read_csv(path):
    with open(path, "rb") as f:
        raw = f.read()
    if not raw.startswith(b"\xef\xbb\xbf"):
        raise Mismatch("no byte-order mark")
    text = raw[3:].decode("utf-8")
    rows = list(csv.reader(text.splitlines(keepends=True), delimiter=";", quotechar='"'))
    return rows[0], rows[1:]


def csv_value(text, kind):
    if text == "":
        return None
    if kind == "int":
        return int(text)
    if kind in ("float", "numtext"):
        if "." in text:
            raise Mismatch("a point in the number %r" % text)
        return float(text.replace(",", "."))
    if kind == "date":
        return datetime.datetime.strptime(text, "%d.%m.%Y").date()
    return text


def read_xlsx(path):
    book = openpyxl.load_workbook(path, data_only=True)
    sheet = book.active
    if sheet.freeze_panes != "A2":
        raise Mismatch("header not frozen: %r" % sheet.freeze_panes)
    rows = [list(r) for r in sheet.iter_rows(values_only=True)]
    if not all(cell.font.b for cell in sheet[1]):
        raise Mismatch("header not bold")
    for column in range(1, len(rows[0]) + 1):
        width = sheet.column_dimensions[openpyxl.utils.get_column_letter(column)].width
        if not width or width < len(str(rows[0][column - 1]).split("\n")[0]) / 2:
            raise Mismatch("column %d too narrow: %r" % (column, width))
    return rows[0], rows[1:], sheet


def xlsx_value(value, kind):
    if value is None:
        return None
    if kind == "date":
        if not isinstance(value, datetime.datetime):
            raise Mismatch("not a date cell: %r" % (value,))
        return value.date()
    if kind == "int":
        if not isinstance(value, int):
            raise Mismatch("not a whole number cell: %r" % (value,))
        return value
    if kind in ("float", "numtext"):
        if not isinstance(value, (int, float)):
            raise Mismatch("not a number cell: %r" % (value,))
        return float(value)
    return value


def expected(kind, folder, options):
    products = table(folder, "Products.DBF")
    protocol = table(folder, "Protocol.DBF")
    start = options.date_from or datetime.date(1, 1, 1)
    end = options.date_to or datetime.date(9999, 12, 31)

    def wanted(row):
        return (start <= row["OPER_DATE"] <= end
                and (options.all_rows or row["IS_CANCEL"] == 0)
                and (options.type is None or row["OPER_TYPE"] == options.type))

    if kind == "catalogue":
        rows = [[p["PROD_CODE"], p["PROD_NAME"], numtext(p["PROD_UW_S"]), float(p["PROD_PACKW"] or 0),
                 p["PROD_WLPAR"], p["PROD_WHPAR"]] for p in products if p["PROD_CODE"] != "000000"]
        return sorted(rows, key=repr), None
    if kind == "journal":
        names = {}
        for p in products:
            names[p["PROD_CODE"]] = min(names.get(p["PROD_CODE"], p["PROD_NAME"]), p["PROD_NAME"])
        rows = [r for r in protocol if wanted(r)]
        rows.sort(key=lambda r: (r["OPER_DATE"], r["OPER_TIME"], r["LOG_ID"]))
        return [[r["LOG_ID"], r["OPER_DATE"], r["OPER_TIME"], r["PROD_CODE"], names.get(r["PROD_CODE"]),
                 OPERATION.get(r["OPER_TYPE"], str(r["OPER_TYPE"])), r["QUANT"], float(r["WEIGHT_TOT"]),
                 numtext(r["WEIGHT_US"]), r["IS_CANCEL"]] for r in rows], None
    if kind in ("summary", "window-summary"):
        groups = {}
        for p in products:
            for r in protocol:
                if r["PROD_CODE"] == p["PROD_CODE"] and wanted(r):
                    key = (p["PROD_CODE"], p["PROD_NAME"], r["OPER_TYPE"])
                    quant, weight = groups.get(key, (0, 0.0))
                    groups[key] = (quant + r["QUANT"], weight + r["WEIGHT_TOT"])
        rows = []
        for (code, name, operation), (quant, weight) in groups.items():
            if kind == "summary":
                rows.append([code, name, OPERATION[operation], quant, weight])
            else:
                rows.append([code, name, quant, weight])
        totals = None
        if options.type is not None:
            totals = {1: "Всего: %d" % len(rows), -2: sum(r[-2] for r in rows), -1: sum(r[-1] for r in rows)}
        return sorted(rows, key=repr), totals
    if kind == "detail":
        rows = [r for r in protocol if r["PROD_CODE"] == options.product and wanted(r)]
        rows = [[r["OPER_DATE"], r["OPER_TIME"], r["QUANT"], float(r["WEIGHT_TOT"]), r["IS_CANCEL"]] for r in rows]
        totals = {0: "Всего: %d" % len(rows), 2: sum(r[2] for r in rows), 3: sum(r[3] for r in rows)}
        return sorted(rows, key=repr), totals
    raise Mismatch("unknown kind " + kind)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind")
    parser.add_argument("file")
    parser.add_argument("folder")
    parser.add_argument("--from", dest="date_from", type=datetime.date.fromisoformat)
    parser.add_argument("--to", dest="date_to", type=datetime.date.fromisoformat)
    parser.add_argument("--type", type=int)
    parser.add_argument("--all-rows", action="store_true")
    parser.add_argument("--product")
    options = parser.parse_args()
    kind = options.kind
    try:
        if options.file.lower().endswith(".xlsx"):
            header, body, _ = read_xlsx(options.file)
            convert = xlsx_value
        else:
            header, body = read_csv(options.file)
            convert = csv_value
        header = [("" if h is None else str(h)) for h in header]
        if header != HEADERS[kind]:
            raise Mismatch("header %r" % header)
        rows_expected, totals = expected(kind, options.folder, options)
        if totals is not None:
            if not body:
                raise Mismatch("no totals row")
            total_row, body = body[-1], body[:-1]
        got = []
        for row in body:
            row = list(row) + [None] * (len(header) - len(row))
            got.append([convert(row[c] if row[c] != "" else None, KINDS[kind][c]) for c in range(len(header))])
        # The journal's order is checked; the windows' lists follow the grid's order, which the
        # operator may change, so they are compared as sets of rows.
        if kind == "journal":
            if got != [[None if v == "" else v for v in r] for r in rows_expected]:
                for a, b in zip(got, rows_expected):
                    if a != b:
                        raise Mismatch("row %r, expected %r" % (a, b))
                raise Mismatch("%d rows, expected %d" % (len(got), len(rows_expected)))
        else:
            normal = [[None if v == "" else v for v in r] for r in rows_expected]
            if kind in ("summary", "window-summary"):
                # Sums of stored numbers: equal up to the noise of adding in another order.
                def rounded(rows):
                    return [[round(v, 9) if isinstance(v, float) else v for v in r] for r in rows]
                got, normal = rounded(got), rounded(normal)
            if sorted(got, key=repr) != sorted(normal, key=repr):
                gs, es = sorted(got, key=repr), sorted(normal, key=repr)
                for a, b in zip(gs, es):
                    if a != b:
                        raise Mismatch("row %r, expected %r" % (a, b))
                raise Mismatch("%d rows, expected %d" % (len(got), len(rows_expected)))
        if totals is not None:
            for column, value in totals.items():
                cell = total_row[column]
                if isinstance(value, str):
                    if cell != value:
                        raise Mismatch("totals %r, expected %r" % (cell, value))
                else:
                    number = convert(cell, "float")
                    if number is None or abs(number - value) > 1e-6:
                        raise Mismatch("total %r, expected %r" % (cell, value))
    except Mismatch as e:
        print("mismatch:", e)
        return 1
    print("ok", len(body))
    return 0


if __name__ == "__main__":
    sys.exit(main())
