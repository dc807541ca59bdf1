// The sales document that the page hands to ui.printReceipt: one XML text
// with the tables dk_faktury (header), dk_faktury_pr (lines) and
// dk_sprzedaz_pl (payments), each table made of rows of named fields.
(function (root) {
  'use strict';

  var ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };

  function escapeXml(value) {
    return String(value == null ? '' : value).replace(/[&<>"']/g, function (c) { return ENTITIES[c]; });
  }

  // Amounts and quantities with a decimal point, as the printer flows read them.
  function decimal(value, places) {
    return Number(value).toFixed(places);
  }

  function isoDate(date) {
    var p = function (n) { return (n < 10 ? '0' : '') + n; };
    return date.getFullYear() + '-' + p(date.getMonth() + 1) + '-' + p(date.getDate());
  }

  function field(name, value) {
    return '<field name="' + escapeXml(name) + '">' + escapeXml(value) + '</field>';
  }

  function table(name, rows) {
    return '<table name="' + name + '">' + rows.map(function (fields) {
      return '<row>' + fields.map(function (f) { return field(f[0], f[1]); }).join('') + '</row>';
    }).join('') + '</table>';
  }

  // Gross value of one line in grosze, as the shell computes it: quantity and
  // price in ten-thousandths, their product rounded to ten-thousandths, then
  // to grosze with halves away from zero. Plain floating point gets halves
  // such as 0.5 x 2.01 wrong.
  function lineCents(line) {
    var q = Math.round(Number(line.quantity) * 10000);
    var p = Math.round(Number(line.price) * 10000);
    var value = Math.round(q * p / 10000);
    return Math.sign(value) * Math.round(Math.abs(value) / 100);
  }

  function totalCents(lines) {
    return lines.reduce(function (sum, line) { return sum + lineCents(line); }, 0);
  }

  // sale: { invoice, number, paymentForm, saleDate, dueDate, bankAccount,
  //         buyer: { nip, name, street, building, postcode, town },
  //         lines: [{ symbol, name, quantity, price, taxLetter }],
  //         payments: [{ kind, name, amount }] }
  // An invoice is document type 0 of a class other than 4; a receipt is type 1
  // of class 4. Without payments the printer takes the whole sum in the
  // document's payment form.
  function buildSaleXml(sale) {
    var buyer = sale.buyer || {};
    var header = [
      ['id_dt', sale.invoice ? '0' : '1'],
      ['id_dl', sale.invoice ? '1' : '4'],
      ['nrdok', sale.number],
      ['data_sprzedazy', isoDate(sale.saleDate)],
      ['forma_platnosci', sale.paymentForm],
      ['a_nip', buyer.nip || ''],
      ['a_nazwa', buyer.name || ''],
      ['a_ulica', buyer.street || ''],
      ['a_numer_budynku', buyer.building || ''],
      ['a_kod_pocztowy', buyer.postcode || ''],
      ['a_miejscowosc', buyer.town || ''],
    ];
    if (sale.invoice) {
      header.push(['termin_p_data', isoDate(sale.dueDate || sale.saleDate)]);
      header.push(['konto_bankowe', sale.bankAccount || '']);
    }
    var lines = sale.lines.map(function (line) {
      return [
        ['symbol', line.symbol],
        ['nazwa', line.name],
        ['sztuk', decimal(line.quantity, 3)],
        ['s_cena_brutto', decimal(line.price, 2)],
        ['stawka_symbol', line.taxLetter],
      ];
    });
    var payments = (sale.payments || []).map(function (p) {
      return [['posnet_id', String(p.kind)], ['nazwa', p.name], ['wartosc', decimal(p.amount, 2)]];
    });
    return '<?xml version="1.0" encoding="UTF-8"?><dokument>' +
      table('dk_faktury', [header]) + table('dk_faktury_pr', lines) +
      (payments.length ? table('dk_sprzedaz_pl', payments) : '') + '</dokument>';
  }

  var api = { escapeXml: escapeXml, buildSaleXml: buildSaleXml, lineCents: lineCents, totalCents: totalCents };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else root.KalvetorSale = api;
})(this);
