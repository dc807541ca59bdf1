// The sales page of the demo service: a sale built from a small catalogue,
// sent to the shell's fiscal printer, and the printer's settings.
(function () {
  'use strict';

  var Sale = window.KalvetorSale;
  var log = window.demoLog;
  var inShell = typeof ui !== 'undefined' && !!ui.getVersion();
  var $id = function (id) { return document.getElementById(id); };

  // EAN-13 codes with their check digits, for a barcode scanner.
  var CATALOG = [
    { symbol: 'KAW-01', ean: '5901234123457', name: 'Kawa ziarnista 1 kg', price: 59.99, taxLetter: 'A' },
    { symbol: 'CHL-02', ean: '5900000000015', name: 'Chleb żytni 500 g', price: 6.49, taxLetter: 'C' },
    { symbol: 'MLK-03', ean: '5900000000022', name: 'Mleko 3,2% 1 l', price: 4.29, taxLetter: 'C' },
    { symbol: 'SOK-04', ean: '5900000000039', name: 'Sok "Jabłko & Mięta"', price: 7.80, taxLetter: 'B' },
    { symbol: 'KSI-05', ean: '9788301012342', name: 'Książka „Pan Tadeusz”', price: 34.90, taxLetter: 'C' },
    { symbol: 'USL-06', ean: '5900000000060', name: 'Naprawa ekspresu', price: 120.00, taxLetter: 'A' },
  ];
  var SCANNER = 'BarcodeScanner';
  var TAX_RATES = { A: '23%', B: '8%', C: '5%', D: '0%' };
  var BANK_ACCOUNT = '61 1090 1014 0000 0712 1981 2874';
  // Payment kinds of the printer interface: cash, card, transfer.
  var PAYMENT_KINDS = { 'Gotówka': 0, 'Karta': 1, 'Przelew': 5 };

  var cart = [];
  var sent = {};

  function money(cents) {
    return (cents / 100).toFixed(2).replace('.', ',') + ' zł';
  }

  function cell(row, text) {
    var td = row.insertCell();
    td.textContent = text;
    return td;
  }

  function button(label, onClick) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.onclick = onClick;
    return b;
  }

  function renderCatalog() {
    var body = $id('catalog').tBodies[0];
    CATALOG.forEach(function (product) {
      var row = body.insertRow();
      cell(row, product.symbol);
      cell(row, product.ean);
      cell(row, product.name);
      cell(row, money(Math.round(product.price * 100)));
      cell(row, product.taxLetter + ' ' + TAX_RATES[product.taxLetter]);
      row.insertCell().appendChild(button('Dodaj', function () { addToCart(product, 1); }));
    });
  }

  function addToCart(product, quantity) {
    var line = cart.find(function (l) { return l.symbol === product.symbol; });
    if (line) line.quantity = Number(line.quantity) + quantity;
    else cart.push(Object.assign({ quantity: quantity }, product));
    renderCart();
  }

  function renderCart() {
    var body = $id('cart').tBodies[0];
    body.textContent = '';
    cart.forEach(function (line, index) {
      var row = body.insertRow();
      cell(row, line.name);
      var qty = document.createElement('input');
      qty.type = 'number';
      qty.min = '0.001';
      qty.step = '0.001';
      qty.className = 'short';
      qty.value = line.quantity;
      qty.onchange = function () { line.quantity = Number(qty.value); renderCart(); };
      row.insertCell().appendChild(qty);
      cell(row, money(Math.round(line.price * 100)));
      cell(row, line.taxLetter);
      cell(row, money(Sale.lineCents(line)));
      row.insertCell().appendChild(button('Usuń', function () { cart.splice(index, 1); renderCart(); }));
    });
    $id('total').textContent = money(Sale.totalCents(cart));
  }

  // Document ids and numbers go on across page loads, as a real service's do.
  function nextDocument(invoice) {
    var n = Number(localStorage.getItem('demo.nextDocument') || '1');
    localStorage.setItem('demo.nextDocument', String(n + 1));
    return { id: n, number: (invoice ? 'FV/' : 'PA/') + n + '/' + new Date().getFullYear() };
  }

  function showResult(kind, text) {
    var box = $id('result');
    box.className = 'result ' + kind;
    box.textContent = text;
  }

  function requireShell(what) {
    if (inShell) return true;
    log(what + ': strona nie działa w programie Kalvetor UI (brak obiektu ui).', 'error');
    return false;
  }

  function printDocument(invoice) {
    if (!requireShell('Drukowanie')) return;
    var lines = cart.filter(function (l) { return Number(l.quantity) > 0; });
    if (!lines.length) {
      window.bh('Dodaj towary do dokumentu.', 'Sprzedaż', 'error');
      return;
    }
    var doc = nextDocument(invoice);
    var today = new Date();
    var due = new Date(today.getTime() + 14 * 86400000);
    var form = $id('paymentForm').value;
    var total = Sale.totalCents(lines) / 100;
    var cash = Number($id('cashGiven').value);
    var paid = form === 'Gotówka' && cash > total ? cash : total;
    var sale = {
      invoice: invoice,
      number: doc.number,
      paymentForm: form,
      saleDate: today,
      dueDate: due,
      bankAccount: BANK_ACCOUNT,
      buyer: {
        nip: $id('buyerNip').value.trim(),
        name: $id('buyerName').value.trim(),
        street: $id('buyerStreet').value.trim(),
        building: $id('buyerBuilding').value.trim(),
        postcode: $id('buyerPostcode').value.trim(),
        town: $id('buyerTown').value.trim(),
      },
      lines: lines,
      payments: [{ kind: PAYMENT_KINDS[form], name: form, amount: paid }],
    };
    var xml = Sale.buildSaleXml(sale);
    sent[doc.id] = { number: doc.number, invoice: invoice, total: Sale.totalCents(lines), count: lines.length };
    $id('lastXml').textContent = xml;
    showResult('waiting', (invoice ? 'Faktura ' : 'Paragon ') + doc.number + ' (' + money(sent[doc.id].total) +
      ') wysłany do drukarki, czekam na odpowiedź…');
    log('→ ui.printReceipt(' + doc.id + ', XML ' + xml.length + ' znaków) ' + doc.number, 'out');
    ui.printReceipt(doc.id, xml);
  }

  // The error text arrives escaped for XML; shown here as the plain text.
  function unescapeXml(text) {
    var doc = new DOMParser().parseFromString('<t>' + text + '</t>', 'text/xml');
    return doc.getElementsByTagName('parsererror').length ? text : doc.documentElement.textContent;
  }

  window.demoDocumentPrinted = function (id, ok, text) {
    var doc = sent[id];
    var what = doc ? (doc.invoice ? 'Faktura ' : 'Paragon ') + doc.number : 'Dokument ' + id;
    var feminine = !!(doc && doc.invoice);
    if (ok) {
      showResult('ok', what + (doc ? ' na ' + money(doc.total) + ' (' + doc.count + ' poz.)' : '') +
        (feminine ? ' wydrukowana' : ' wydrukowany') + '. Numer z drukarki: ' + text);
      cart = [];
      renderCart();
    } else {
      showResult('error', what + (feminine ? ' nie została wydrukowana: ' : ' nie został wydrukowany: ') +
        unescapeXml(text));
    }
  };

  function call(name, args) {
    if (!requireShell(name)) return;
    log('→ ui.' + name + '(' + args.map(function (a) { return JSON.stringify(a); }).join(', ') + ')', 'out');
    ui[name].apply(ui, args);
  }

  function parseList(json) {
    try { return JSON.parse(json || '[]'); } catch (e) { return []; }
  }

  function showSettings() {
    var protocol = $id('protocol');
    var current = ui.getConfig('/fiscal/protocol', '');
    if (!protocol.options.length) {
      parseList(ui.getFiscalProtocols()).forEach(function (p) {
        protocol.add(new Option(p.value, p.value));
      });
    }
    Array.prototype.forEach.call(protocol.options, function (o) {
      o.selected = o.value.toLowerCase() === current.toLowerCase();
    });
    var ports = $id('ports');
    ports.textContent = '';
    parseList(ui.getComPorts()).forEach(function (p) { ports.appendChild(new Option(p)); });
    if (document.activeElement !== $id('port')) $id('port').value = ui.getConfig('/fiscal/port', '');
    $id('station').textContent = [
      'Protokół: ' + (current || '(brak)') + '   Port: ' + ui.getConfig('/fiscal/port', '(brak)'),
      'Porty szeregowe: ' + (parseList(ui.getComPorts()).join(', ') || '(brak)'),
      'Wersja: ' + ui.getVersion() + '   Urządzenie: ' + ui.getDeviceName(),
      'Klucz sprzętowy: ' + ui.getHardwareKey(),
    ].join('\n');
  }
  window.demoSettingsChanged = function () { if (inShell) { showSettings(); showScanner(); } };

  // The paired scanner, as this page stored it: a device name in Base64.
  function showScanner() {
    var stored = ui.getConfig('/device/' + SCANNER, '');
    var name = '';
    try { name = stored ? decodeURIComponent(escape(atob(stored))) : ''; } catch (e) { name = stored; }
    $id('scannerState').textContent = name ? 'Sparowany: ' + name : 'Brak sparowanego czytnika.';
    $id('unpairScanner').disabled = !name;
  }

  function pairScanner() {
    if (!requireShell('Parowanie')) return;
    call('showDevicePairForm', ['Parowanie czytnika kodów kreskowych']);
    call('pairDevice', [SCANNER]);
  }

  window.demoUiOnDevicePaired = function (kind, name) {
    call('setConfig', ['/device/' + kind, name]);
    call('closeDevicePairForm', []);
    showScanner();
  };
  window.demoUiOnDeviceUnpaired = function (kind) {
    ui.setConfig('/device/' + kind, '');
    showScanner();
  };
  window.demoDialogCancelled = function () {
    call('pairDeviceCancel', [SCANNER]);
    call('closeDevicePairForm', []);
  };
  // A scanned code puts its product into the sale.
  window.demoOnBarcode = function (reader, code) {
    var product = CATALOG.find(function (p) { return p.ean === code; });
    if (!product) {
      window.bh('Nieznany kod kreskowy ' + code + '.', 'Czytnik', 'error');
      return;
    }
    addToCart(product, 1);
    log('Zeskanowano ' + code + ': ' + product.symbol + ' ' + product.name, 'in');
    if (scanAutorun && cart.length === 2) $id('printReceipt').click();
  };
  var scanAutorun = false;

  function saveSettings() {
    if (!requireShell('saveSettings')) return;
    var values = { '/fiscal/protocol': $id('protocol').value, '/fiscal/port': $id('port').value.trim() };
    Object.keys(values).forEach(function (name) { call('setConfig', [name, values[name]]); });
    call('saveSettings', [JSON.stringify(values)]);
    showSettings();
  }

  // Scans: each request has its own id; JPEG pages arrive one call each,
  // a PDF as one call with every page.
  function scan() {
    if (!requireShell('Skanowanie')) return;
    var n = Number(sessionStorage.getItem('demo.nextScan') || '1');
    sessionStorage.setItem('demo.nextScan', String(n + 1));
    call('scanImage', [JSON.stringify({ id: 'skan-' + n, outputFormat: $id('scanFormat').value })]);
  }

  function blobUrl(mime, base64) {
    var bytes = atob(base64);
    var data = new Uint8Array(bytes.length);
    for (var i = 0; i < bytes.length; i++) data[i] = bytes.charCodeAt(i);
    return URL.createObjectURL(new Blob([data], { type: mime }));
  }

  window.demoScanReceived = function (id, mime, base64) {
    var item = document.createElement('figure');
    item.className = 'scan';
    item.dataset.id = id;
    var view;
    if (mime === 'application/pdf') {
      view = document.createElement('iframe');
      view.className = 'scan-pdf';
    } else {
      view = document.createElement('img');
      view.className = 'scan-page';
      view.alt = id;
    }
    view.src = blobUrl(mime, base64);
    var caption = document.createElement('figcaption');
    caption.textContent = id + ' · ' + mime + ' · ' + Math.round(base64.length * 3 / 4 / 1024) + ' KiB ';
    // The same file on its own in a new window.
    var open = document.createElement('a');
    open.href = view.src;
    open.target = '_blank';
    open.textContent = 'Otwórz';
    caption.appendChild(open);
    item.appendChild(view);
    item.appendChild(caption);
    $id('scans').appendChild(item);
  };

  function wire() {
    $id('scan').onclick = scan;
    $id('clearScans').onclick = function () { $id('scans').textContent = ''; };
    $id('printReceipt').onclick = function () { printDocument(false); };
    $id('printInvoice').onclick = function () { printDocument(true); };
    $id('clearCart').onclick = function () { cart = []; renderCart(); };
    $id('testReceipt').onclick = function () { call('printTestReceipt', []); };
    $id('testSettings').onclick = function () { call('testFiscalSettings', []); };
    $id('dailyReport').onclick = function () { call('printDailyReport', []); };
    $id('monthlyReport').onclick = function () {
      call('printMonthlyReport', [Number($id('reportYear').value), Number($id('reportMonth').value)]);
    };
    $id('saveSettings').onclick = saveSettings;
    $id('pairScanner').onclick = pairScanner;
    $id('unpairScanner').onclick = function () { call('pairDevice', [SCANNER, 1]); };
    var lastMonth = new Date();
    lastMonth.setDate(1);
    lastMonth.setMonth(lastMonth.getMonth() - 1);
    $id('reportYear').value = lastMonth.getFullYear();
    $id('reportMonth').value = lastMonth.getMonth() + 1;
  }

  // ?autorun=receipt or ?autorun=invoice fills a sample sale and prints it,
  // for runs without anyone at the screen; ?autorun=scan pairs the scanner
  // and prints the receipt once two products have been scanned.
  function autorun() {
    var what = new URLSearchParams(location.search).get('autorun');
    if (what === 'scan') {
      scanAutorun = true;
      $id('cashGiven').value = '100';
      pairScanner();
      return;
    }
    if (what !== 'receipt' && what !== 'invoice') return;
    addToCart(CATALOG[0], 1);
    addToCart(CATALOG[1], 2);
    addToCart(CATALOG[3], 1.5);
    if (what === 'receipt') $id('cashGiven').value = '100';
    if (what === 'invoice') {
      $id('paymentForm').value = 'Przelew';
      $id('buyerNip').value = '5260250274';
      $id('buyerName').value = 'Piekarnia „Żytnia” & Syn Sp. z o.o.';
      $id('buyerStreet').value = 'ul. Marszałkowska';
      $id('buyerBuilding').value = '10/12';
      $id('buyerPostcode').value = '00-590';
      $id('buyerTown').value = 'Warszawa';
    }
    log('Automatyczny wydruk: ' + (what === 'invoice' ? 'faktura' : 'paragon'));
    $id(what === 'invoice' ? 'printInvoice' : 'printReceipt').click();
  }

  $id('user').textContent = sessionStorage.getItem('demo.user') || '';
  renderCatalog();
  renderCart();
  wire();
  if (inShell) {
    ui.supportedDomains('localhost');
    // The shell pushes its settings into a page only after a change; an empty
    // save is such a change, so the panel shows the stored printer settings.
    call('saveSettings', ['{}']);
    showSettings();
    showScanner();
    log('Strona gotowa w Kalvetor UI ' + ui.getVersion() + '.');
  } else {
    showResult('error', 'Strona otwarta poza programem Kalvetor UI: drukarka i ustawienia są niedostępne.');
  }
  // The settings arrive from the shell shortly after the page loads.
  setTimeout(autorun, 1500);
})();
