// Kalvetor UI: the shell's functions inside the service's pages.
// The shell adds this script after every page load. The menu (menu.html),
// the top bar (uibar.html) and the settings dialog (settings.html) carry no
// code of their own: their buttons name an action in data-ui-action, and
// one click handler here performs it.
(function () {
  'use strict';
  // Once per document, however often the shell decorates it.
  if (window.kalvetorUiDecoration) return;

  var NETWORK = '\u0000network';
  var byId = function (id) { return document.getElementById(id); };
  var hasUi = function () { return typeof ui !== 'undefined' && ui !== null; };

  function parseList(text) {
    try {
      var v = JSON.parse(text || '[]');
      return Array.isArray(v) ? v : [];
    } catch (e) {
      return [];
    }
  }

  function flag(path) {
    return String(ui.getConfig(path, '')).toLowerCase() === 'true';
  }

  function closeMenu() {
    var menu = byId('uiMenu');
    if (menu) menu.remove();
  }

  function closeDialog() {
    if (typeof printMakeClose === 'function') printMakeClose();
  }

  // values: texts, or {name, label} pairs shown by their labels.
  function fillSelect(select, values, current, empty) {
    select.textContent = '';
    select.add(new Option(empty, ''));
    values = values.map(function (v) {
      if (v && typeof v === 'object') {
        select.add(new Option(String(v.label || v.name), String(v.name)));
        return String(v.name);
      }
      select.add(new Option(v, v));
      return v;
    });
    var match = values.filter(function (v) { return v.toLowerCase() === current.toLowerCase(); })[0];
    if (current && match === undefined) {
      // A value the lists do not know is kept, not lost at the next save.
      select.add(new Option(current, current));
      match = current;
    }
    select.value = match === undefined ? '' : match;
  }

  function showAddress() {
    byId('uiSettingsAddressRow').hidden = byId('uiSettingsPort').value !== NETWORK;
  }

  // A saved port that is no network address: a serial port's name, also
  // one that is not plugged in right now.
  function serialName(port) {
    return /^\//.test(port) || /^(com\s*\d+|tty\w+)$/i.test(port);
  }

  // A plain name such as /dev/ttyUSB0 follows the order in which the
  // system found the adapters; the stable name stays with the device.
  function offerStablePort(stable, ports) {
    var row = byId('uiSettingsStableRow');
    if (!row) return;
    var entry = ports.filter(function (p) { return p && p.name === stable; })[0];
    row.hidden = !entry;
    if (!entry) return;
    byId('uiSettingsStableText').textContent = 'Ta drukarka ma też stałą nazwę portu, która nie zmienia się po '
      + 'ponownym podłączeniu: ' + (entry.label || entry.name) + '.';
    row.setAttribute('data-port', entry.name);
  }

  function useStablePort() {
    var row = byId('uiSettingsStableRow');
    byId('uiSettingsPort').value = row.getAttribute('data-port');
    row.hidden = true;
    showAddress();
  }

  // Fills the settings dialog from the page's settings copy, which the
  // shell refreshed right before it opened the dialog; choices are the
  // ports as the shell found them just then, with their labels.
  function loadSettingsDialog(choices) {
    var form = byId('uiSettings');
    if (!form || !hasUi()) return;
    var protocols = parseList(ui.getFiscalProtocols()).map(function (p) {
      return String(p && typeof p === 'object' ? p.value : p);
    });
    fillSelect(byId('uiSettingsProtocol'), protocols, ui.getConfig('/fiscal/protocol', ''), '(brak drukarki)');

    var port = ui.getConfig('/fiscal/port', '');
    var given = choices && Array.isArray(choices.ports);
    var ports = given ? choices.ports : parseList(ui.getComPorts()).map(String);
    var serial = serialName(port);
    var portSelect = byId('uiSettingsPort');
    fillSelect(portSelect, ports, serial ? port : '', '(brak)');
    portSelect.add(new Option('Drukarka sieciowa (host:port)', NETWORK));
    if (port && !serial) {
      portSelect.value = NETWORK;
      byId('uiSettingsAddress').value = port;
    }
    portSelect.onchange = showAddress;
    showAddress();
    offerStablePort(given && serial ? String(choices.stable || '') : '', given ? ports : []);

    byId('uiSettingsAutorun').checked = flag('/ui/autorun');
    byId('uiSettingsFullscreen').checked = flag('/ui/forceFullscreen');
    byId('uiSettingsError').textContent = '';
    form.onsubmit = function (e) {
      e.preventDefault();
      saveSettingsDialog();
    };
  }

  function saveSettingsDialog() {
    var choice = byId('uiSettingsPort').value;
    var port = choice === NETWORK ? byId('uiSettingsAddress').value.trim() : choice;
    if (choice === NETWORK && !/^[^\s:\/]+:\d{1,5}$/.test(port)) {
      byId('uiSettingsError').textContent = 'Podaj adres drukarki jako host:port, np. 192.168.1.50:9100.';
      byId('uiSettingsAddress').focus();
      return;
    }
    ui.saveSettings(JSON.stringify({
      '/fiscal/protocol': byId('uiSettingsProtocol').value,
      '/fiscal/port': port,
      '/ui/autorun': byId('uiSettingsAutorun').checked,
      '/ui/forceFullscreen': byId('uiSettingsFullscreen').checked
    }));
    closeDialog();
  }

  var actions = {
    settings: function () { ui.settings(); },
    printTestReceipt: function () { ui.printTestReceipt(); },
    printDailyReport: function () { ui.printDailyReport(); },
    fullScreen: function () { ui.fullScreen(); },
    update: function () { ui.update(false); },
    signOut: function () { ui.signOut(); },
    toggleMenu: function () { ui.toogleMenu(); },
    reload: function () { location.reload(); },
    closeMenu: closeMenu,
    useStablePort: useStablePort,
    closeDialog: closeDialog
  };

  document.addEventListener('click', function (e) {
    var item = e.target && e.target.closest ? e.target.closest('[data-ui-action]') : null;
    // A click elsewhere in the page closes the menu, as menus do.
    var menu = byId('uiMenu');
    if (menu && !menu.contains(e.target) && !item) menu.remove();
    if (!item || !Object.prototype.hasOwnProperty.call(actions, item.getAttribute('data-ui-action'))) return;
    e.preventDefault();
    // An entry that asks to be sure: the first click arms it, the second acts.
    var confirmText = item.getAttribute('data-ui-confirm');
    if (confirmText && !item.classList.contains('ui-armed')) {
      item.classList.add('ui-armed');
      item.lastChild.textContent = confirmText;
      return;
    }
    if (menu && menu.contains(item)) menu.remove();
    if (hasUi()) actions[item.getAttribute('data-ui-action')]();
  });

  window.kalvetorUiDecoration = { loadSettingsDialog: loadSettingsDialog, saveSettingsDialog: saveSettingsDialog };
  // The shell calls uiLoadSettings() once the dialog is in the page; a
  // service page that brings its own keeps it.
  if (typeof window.uiLoadSettings !== 'function') window.uiLoadSettings = loadSettingsDialog;
})();
