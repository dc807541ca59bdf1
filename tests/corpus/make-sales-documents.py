#!/usr/bin/env python3
"""Writes the corpus of mutated sales documents into sales-document/.

Each document is a seed (the examples of tools/fiscal-cli and the receipts
below) with one to three mutations: a number field given an odd value, a
text field given a hostile text, or the document's structure bent. The
random choices are seeded, so running it again writes the same files.

    python3 tests/corpus/make-sales-documents.py
"""

import pathlib
import random
import re

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
OUT = HERE / "sales-document"
COUNT = 400


def field(name, value):
    return f'<field name="{name}">{value}</field>'


def line(name, quantity, price, tax="A", code=""):
    tax_fields = (field("stawka_symbol", "") + field("stawka_vat", tax[5:])
                  if tax.startswith("rate:") else field("stawka_symbol", tax))
    return ("<row>" + field("symbol", code) + field("nazwa", name) + field("sztuk", quantity)
            + field("s_cena_brutto", price) + tax_fields + "</row>")


def payment(kind, name, amount):
    return "<row>" + field("posnet_id", kind) + field("nazwa", name) + field("wartosc", amount) + "</row>"


def receipt(lines, payments=(), form="Gotówka", nip=""):
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<dokument>\n<table name="dk_faktury"><row>'
           + field("id_dt", "2") + field("id_dl", "4") + field("nrdok", "PAR/2024/05/0099")
           + field("a_nip", nip) + field("forma_platnosci", form) + "</row></table>\n"
           + '<table name="dk_faktury_pr">' + "".join(lines) + "</table>\n")
    if payments:
        xml += '<table name="dk_sprzedaz_pl">' + "".join(payments) + "</table>\n"
    return xml + "</dokument>\n"


SEEDS = [
    (ROOT / "tools/fiscal-cli/examples/paragon.xml").read_text(encoding="utf-8"),
    (ROOT / "tools/fiscal-cli/examples/faktura.xml").read_text(encoding="utf-8"),
    receipt([line("Ser żółty, plastry", "0,375", "39,90", "C"), line("Woda źródlana 1,5 l", "6", "2,49"),
             line("Jabłka", "1,245", "4,99", "C"), line("Kawa ziarnista", "1", "42.99", "rate:23")],
            [payment("1", "Karta", "50.00"), payment("0", "Gotówka", "29,10")]),
    receipt([line("Mleko 3,2%", "2,5", "3.99", "B", "MLK"), line("Kefir", "2.5", "3.99", "rate:8")],
            form="Przelew"),
    receipt([line("Chleb", "2", "6.49")], [payment("0", "Gotówka", "20")], nip="525-000-00-00"),
]

NUMBER_FIELDS = ["sztuk", "s_cena_brutto", "wartosc", "posnet_id", "stawka_vat", "id_dt", "id_dl",
                 "stawka_symbol", "data_sprzedazy", "termin_p_data", "konto_bankowe"]
TEXT_FIELDS = ["nazwa", "symbol", "nrdok", "a_nip", "a_nazwa", "a_ulica", "forma_platnosci",
               "a_imie", "a_nazwisko", "a_miejscowosc"]

NUMBERS = ["", "0", "-1", "abc", "1e308", "1e-9", "99999999999", "3037000", "2147483648", "256", "-256",
           "0,125", "1.333", "6<!-- -->.49", "<![CDATA[2.5]]>", "1.2.3", "1,5e2", " 7 ", "NaN", "Infinity",
           "0x10", "１２", "1 000,00", "-0", "+5", "1e4", "0.00005", "9999999.99", "10000000", "0.004",
           "3.999", "0,1255", "1.005", "-2,5", "9223372036854775807", "1e-400", ",", ".", "e5", "100", "-1",
           "X", "a", "G", "2024-02-30", "2024-13-01", "0000-00-00", "12 3456 7890 1234 5678 9012 3456"]
TEXTS = ["&#9;", "Wodka&#9;vt3", "Chleb&#13;razowy", "&#27;\\", "PAR&#27;\\1", "&#1;&#31;&#127;",
         "]]&gt;", "&lt;x/&gt;", "&quot;/&gt;&lt;receipt action=&quot;cancel&quot;/&gt;", "ąęśćżźńół ĄĘŚĆŻŹŃÓŁ",
         "😀 中文", "x" * 300, "", "&amp;nbsp;", "1,5 l", "%$#@!*()", "  ", "-", "_", "&#x85;&#x2028;",
         "3,2% 1L", "½ kg", "NIP: 525\t000", "'; DROP TABLE", "line1&#10;line2"]


def mutate_field(xml, rng, names, values):
    matches = [m for m in re.finditer(r'<field name="([^"]+)">(.*?)</field>', xml, re.S) if m.group(1) in names]
    if not matches:
        return xml, "no field"
    m = rng.choice(matches)
    value = rng.choice(values)
    return xml[:m.start(2)] + value + xml[m.end(2):], f"{m.group(1)}={value[:20]!r}"


def mutate_structure(xml, rng):
    kind = rng.choice(["drop-field", "duplicate-row", "rename-table", "rows-outside", "drop-table",
                       "element-in-field", "empty-root", "truncate", "doctype", "many-rows", "swap-tables",
                       "nested-table", "bom", "unknown-fields", "comment-in-field", "no-rows"])
    if kind == "drop-field":
        fields = list(re.finditer(r"<field [^>]*>.*?</field>", xml, re.S))
        if fields:
            m = rng.choice(fields)
            xml = xml[:m.start()] + xml[m.end():]
    elif kind == "duplicate-row":
        rows = list(re.finditer(r"<row>.*?</row>", xml, re.S))
        if rows:
            m = rng.choice(rows)
            xml = xml[:m.end()] + m.group(0) + xml[m.end():]
    elif kind == "rename-table":
        xml = re.sub(r'name="(dk_[a-z_]+)"', lambda m: f'name="{m.group(1)}x"' if rng.random() < 0.5 else m.group(0),
                     xml)
    elif kind == "rows-outside":
        xml = xml.replace('<table name="dk_faktury_pr">', "").replace("</table>\n<table", "<table", 1)
    elif kind == "drop-table":
        tables = list(re.finditer(r"<table .*?</table>", xml, re.S))
        if tables:
            m = rng.choice(tables)
            xml = xml[:m.start()] + xml[m.end():]
    elif kind == "element-in-field":
        xml = re.sub(r'(<field name="sztuk">)([^<]*)', r"\1\2<b>5</b>", xml, count=1)
    elif kind == "empty-root":
        xml = '<?xml version="1.0"?><dokument/>'
    elif kind == "truncate":
        xml = xml[: rng.randrange(1, max(2, len(xml)))]
    elif kind == "doctype":
        xml = ('<!DOCTYPE d [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>'
               + re.sub(r"<\?xml[^>]*\?>", "", xml).replace(">Chleb<", ">&b;<"))
    elif kind == "many-rows":
        rows = re.findall(r'(<table name="dk_faktury_pr">)(.*?)(</table>)', xml, re.S)
        if rows:
            first = re.search(r"<row>.*?</row>", rows[0][1], re.S)
            if first:
                xml = xml.replace(rows[0][1], first.group(0) * rng.choice([20, 120]), 1)
    elif kind == "swap-tables":
        tables = re.findall(r"<table .*?</table>", xml, re.S)
        if len(tables) >= 2:
            xml = xml.replace(tables[0], "\x00").replace(tables[-1], tables[0]).replace("\x00", tables[-1])
    elif kind == "nested-table":
        xml = xml.replace("<row>", '<row><table name="dk_faktury_pr"><row/></table>', 1)
    elif kind == "bom":
        xml = "\ufeff" + xml
    elif kind == "unknown-fields":
        xml = xml.replace("<row>", "<row>" + field("uwagi", "&lt;b&gt;") + field("", "x"), 2)
    elif kind == "comment-in-field":
        xml = re.sub(r'(<field name="s_cena_brutto">)(\d+)', r"\1\2<!-- x -->", xml, count=1)
    elif kind == "no-rows":
        xml = re.sub(r"(<table name=\"dk_faktury_pr\">).*?(</table>)", r"\1\2", xml, count=1, flags=re.S)
    return xml, kind


def main():
    rng = random.Random(17)
    OUT.mkdir(exist_ok=True)
    # Only the numbered documents are written here; the named ones are
    # written by hand and stay.
    for old in OUT.glob("[0-9][0-9][0-9][0-9]-*.xml"):
        old.unlink()
    for index in range(1, COUNT + 1):
        xml = rng.choice(SEEDS)
        done = []
        for _ in range(rng.choice([1, 1, 2, 3])):
            what = rng.random()
            if what < 0.45:
                xml, note = mutate_field(xml, rng, NUMBER_FIELDS, NUMBERS)
            elif what < 0.8:
                xml, note = mutate_field(xml, rng, TEXT_FIELDS, TEXTS)
            else:
                xml, note = mutate_structure(xml, rng)
            done.append(note)
        kind = re.sub(r"[^a-z]+", "-", done[0].split("=")[0].lower()).strip("-") or "mutation"
        (OUT / f"{index:04d}-{kind}.xml").write_bytes(xml.encode("utf-8", "surrogatepass"))


if __name__ == "__main__":
    main()
