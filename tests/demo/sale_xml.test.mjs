// The sales document that the demo page sends to ui.printReceipt, parsed by
// Python's ElementTree: well-formed whatever the texts hold, and carrying the
// fields the shell's printing flow reads.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const Sale = createRequire(import.meta.url)('../../demo/www/sale.js');

// { table name: [ { field: value } per row ] }, or the parser's complaint.
function readTables(xml) {
  const script = `
import json, sys, xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.buffer.read())
print(json.dumps({t.get('name'): [{f.get('name'): f.text or '' for f in r.findall('field')}
                                  for r in t.findall('row')] for t in root.findall('table')}))`;
  const r = spawnSync(process.env.PYTHON || 'python3', ['-c', script], { input: Buffer.from(xml, 'utf8') });
  assert.equal(r.status, 0, r.stderr.toString());
  return JSON.parse(r.stdout.toString('utf8'));
}

const awkward = `Sok "Jabłko & Mięta" <1 l> 'extra' ]]> &amp;`;
const base = {
  number: 'PA/7/2026',
  paymentForm: 'Gotówka',
  saleDate: new Date(2026, 4, 6),
  lines: [
    { symbol: 'SOK-04', name: awkward, quantity: 1.5, price: 7.8, taxLetter: 'B' },
    { symbol: 'CHL-02', name: 'Chleb żytni', quantity: 2, price: 6.49, taxLetter: 'C' },
  ],
};

test('receipt: header, lines with escaped texts, payments only when given', () => {
  const t = readTables(Sale.buildSaleXml({ ...base, buyer: { nip: '526-025-02-74' } }));
  const h = t.dk_faktury[0];
  assert.deepEqual([h.id_dt, h.id_dl, h.nrdok, h.data_sprzedazy, h.forma_platnosci, h.a_nip],
    ['1', '4', 'PA/7/2026', '2026-05-06', 'Gotówka', '526-025-02-74']);
  assert.equal(h.termin_p_data, undefined);
  assert.deepEqual(t.dk_faktury_pr, [
    { symbol: 'SOK-04', nazwa: awkward, sztuk: '1.500', s_cena_brutto: '7.80', stawka_symbol: 'B' },
    { symbol: 'CHL-02', nazwa: 'Chleb żytni', sztuk: '2.000', s_cena_brutto: '6.49', stawka_symbol: 'C' },
  ]);
  assert.equal(t.dk_sprzedaz_pl, undefined);

  const paid = readTables(Sale.buildSaleXml({ ...base, payments: [{ kind: 0, name: 'Gotówka', amount: 30 }] }));
  assert.deepEqual(paid.dk_sprzedaz_pl, [{ posnet_id: '0', nazwa: 'Gotówka', wartosc: '30.00' }]);
});

test('invoice: document type 0 outside class 4, buyer, due date and account', () => {
  const t = readTables(Sale.buildSaleXml({
    ...base, invoice: true, number: 'FV/8/2026', paymentForm: 'Przelew', dueDate: new Date(2026, 4, 20),
    bankAccount: '61 1090 1014 0000 0712 1981 2874',
    buyer: { nip: '5260250274', name: `Piekarnia „Żytnia” & Syn <O'Neil>`, street: 'ul. Marszałkowska',
      building: '10/12', postcode: '00-590', town: 'Warszawa' },
  }));
  const h = t.dk_faktury[0];
  assert.equal(h.id_dt, '0');
  assert.notEqual(h.id_dl, '4');
  assert.deepEqual(
    [h.nrdok, h.a_nip, h.a_nazwa, h.a_ulica, h.a_numer_budynku, h.a_kod_pocztowy, h.a_miejscowosc,
      h.termin_p_data, h.konto_bankowe],
    ['FV/8/2026', '5260250274', `Piekarnia „Żytnia” & Syn <O'Neil>`, 'ul. Marszałkowska', '10/12', '00-590',
      'Warszawa', '2026-05-20', '61 1090 1014 0000 0712 1981 2874']);
});

test('line values in grosze round as the printer rounds them', () => {
  const cases = [
    [{ quantity: 1.5, price: 7.8 }, 1170],
    [{ quantity: 3, price: 0.335 }, 101],
    [{ quantity: 0.333, price: 10 }, 333],
    [{ quantity: 0.5, price: 2.01 }, 101],
  ];
  for (const [line, cents] of cases) assert.equal(Sale.lineCents(line), cents, JSON.stringify(line));
  assert.equal(Sale.totalCents(cases.map((c) => c[0])), 1170 + 101 + 333 + 101);
});
