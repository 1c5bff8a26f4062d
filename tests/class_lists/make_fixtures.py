#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Writes the class list fixtures of class_list_import_test: one class, as a
# school journal exports it, in each encoding and spreadsheet format.
# Needs python3-openpyxl, python3-odf and python3-xlwt (Debian 12).
import openpyxl
import xlwt
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableRow, TableCell
from odf.text import P

HEADER = ["№", "Фамилия", "Имя", "Отчество", "Класс"]
ROWS = [
    [1, "Алексеев", "Пётр", "Иванович", "8А"],
    [2, "Борисова", "Анна", "Сергеевна", "8А"],
    [3, "Иванов", "Иван", "", "8Б"],
    [4, "Иванов", "Иван", "", "8Б"],
]


def text_lines(delimiter):
    return [delimiter.join(HEADER)] + [delimiter.join(str(c) for c in row) for row in ROWS]


def write_text(name, delimiter, encoding, line_end, bom=b""):
    with open(name, "wb") as f:
        f.write(bom + line_end.join(text_lines(delimiter)).encode(encoding) + line_end.encode())


write_text("journal-utf8-bom.csv", ";", "utf-8", "\r\n", b"\xef\xbb\xbf")
write_text("journal-utf8.csv", ",", "utf-8", "\n")
write_text("journal-windows-1251.csv", ";", "cp1251", "\r\n")
write_text("journal-cp866.txt", "\t", "cp866", "\r\n")

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "8 класс"
sheet.append(HEADER)
for row in ROWS:
    sheet.append([c if c != "" else None for c in row])
book.save("journal.xlsx")

ods = OpenDocumentSpreadsheet()
table = Table(name="8 класс")
for row in [HEADER] + ROWS:
    tr = TableRow()
    for value in row:
        if isinstance(value, int):
            cell = TableCell(valuetype="float", value=value)
        else:
            cell = TableCell(valuetype="string")
        if value != "":
            cell.addElement(P(text=str(value)))
        tr.addElement(cell)
    table.addElement(tr)
ods.spreadsheet.addElement(table)
ods.save("journal.ods")

xls = xlwt.Workbook(encoding="utf-8")
xsheet = xls.add_sheet("8 класс")
for r, row in enumerate([HEADER] + ROWS):
    for c, value in enumerate(row):
        if value != "":
            xsheet.write(r, c, value)
xls.save("journal.xls")
