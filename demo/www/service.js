// The functions the shell calls back into the service's pages, each of which
// also writes what it received into the page's log. The shell's own calls
// use jQuery's $, which the pages load from /vendor/jquery.js.
(function () {
  'use strict';

  function log(line, kind) {
    console.log('[demo] ' + line);
    var out = document.getElementById('log');
    if (!out) return;
    var row = document.createElement('div');
    row.className = 'log-row' + (kind ? ' ' + kind : '');
    row.textContent = new Date().toLocaleTimeString('pl-PL') + '  ' + line;
    out.insertBefore(row, out.firstChild);
  }
  window.demoLog = log;

  function quoted(args) {
    return Array.prototype.map.call(args, function (a) { return JSON.stringify(a); }).join(', ');
  }

  window.bh = function (message, title, kind) {
    var box = document.getElementById('toasts');
    if (box) {
      var t = document.createElement('div');
      t.className = 'toast ' + kind;
      var h = document.createElement('b');
      h.textContent = title;
      t.appendChild(h);
      t.appendChild(document.createTextNode(' ' + message));
      box.appendChild(t);
      setTimeout(function () { t.remove(); }, 8000);
    }
    log('← bh(' + quoted(arguments) + ')', kind === 'error' ? 'error' : 'in');
  };

  // The page that sent the document decides what to do with the answer;
  // without such a page the answer is only logged.
  window.receiptPrinted = function (id, ok, text) {
    log('← receiptPrinted(' + quoted(arguments) + ')', ok ? 'in' : 'error');
    if (window.demoDocumentPrinted) window.demoDocumentPrinted(id, ok, text);
  };

  // The shell opens the login page right after this call: the login page
  // shows the note left here.
  window.onLogOut = function () {
    log('← onLogOut()', 'in');
    sessionStorage.clear();
    localStorage.setItem('demo.loggedOut', new Date().toLocaleTimeString('pl-PL'));
  };

  window.uiToggleFullScreen = function () {
    log('← uiToggleFullScreen()', 'in');
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function (e) { log('Pełny ekran: ' + e.message, 'error'); });
  };

  // Device events and the dialog functions of the shell's menu and pairing;
  // a page that handles one defines window.demo + the name (demoOnBarcode).
  ['onBarcode', 'onRFID', 'uiOnDevicePaired', 'uiOnDeviceUnpaired', 'onComboOcr', 'closeTopMenu']
    .forEach(function (name) {
      window[name] = function () {
        log('← ' + name + '(' + quoted(arguments) + ')', 'in');
        var handler = window['demo' + name[0].toUpperCase() + name.slice(1)];
        if (handler) handler.apply(window, arguments);
      };
    });
  // The shell's settings dialog (its settings.html) is filled by the
  // shell's own script; the service only says when.
  window.uiLoadSettings = function () {
    log('← uiLoadSettings()', 'in');
    if (window.kalvetorUiDecoration) window.kalvetorUiDecoration.loadSettingsDialog();
  };
  window.onScan = function (id, mime, base64) {
    log('← onScan(' + JSON.stringify(id) + ', ' + JSON.stringify(mime) + ', ' + (base64 || '').length + ' znaków Base64)', 'in');
    if (window.demoScanReceived) window.demoScanReceived(id, mime, base64);
  };

  window.resetPrintMake = function (title, size, mode, data) {
    log('← resetPrintMake(' + JSON.stringify(title) + ')', 'in');
    window.printMakeClose();
    if (data === undefined) return;
    var dialog = document.createElement('div');
    dialog.id = 'printMake';
    dialog.className = 'dialog';
    dialog.innerHTML = '<div class="dialog-box"><h2></h2><div class="dialog-body"></div>' +
      '<button type="button"></button></div>';
    dialog.querySelector('h2').textContent = title;
    dialog.querySelector('.dialog-body').innerHTML = data;
    // A 'cancel' dialog (pairing) lets the page undo what it started.
    var button = dialog.querySelector('button');
    button.textContent = mode === 'cancel' ? 'Anuluj' : 'Zamknij';
    button.onclick = function () {
      window.printMakeClose();
      if (mode === 'cancel' && window.demoDialogCancelled) window.demoDialogCancelled();
    };
    document.body.appendChild(dialog);
  };
  window.printMakeClose = function () {
    var d = document.getElementById('printMake');
    if (d) d.remove();
  };

  // Note each settings push from the shell, then let the page refresh.
  function hookSettingsPush() {
    if (typeof ui === 'undefined' || typeof ui.loadSettings !== 'function' || ui.loadSettings.demoHooked) return;
    var load = ui.loadSettings;
    var hooked = function (value) {
      load.call(ui, value);
      log('← ui.loadSettings(' + String(value).length + ' znaków JSON)', 'in');
      if (window.demoSettingsChanged) window.demoSettingsChanged();
    };
    hooked.demoHooked = true;
    try { ui.loadSettings = hooked; } catch (e) { /* a frozen ui keeps its own function */ }
  }
  hookSettingsPush();
  window.addEventListener('DOMContentLoaded', hookSettingsPush);
})();
