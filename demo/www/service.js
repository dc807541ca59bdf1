// The functions the shell calls back into the service's pages, and a small
// stand-in for the jQuery calls of the shell's loader overlay.
(function () {
  function log(line) {
    var out = document.getElementById('log');
    if (out) out.textContent = new Date().toLocaleTimeString('pl-PL') + '  ' + line + '\n' + out.textContent;
  }
  window.demoLog = log;
  window.$ = function (selector) {
    var nodes = Array.prototype.slice.call(document.querySelectorAll(selector));
    return {
      length: nodes.length,
      append: function (html) { nodes.forEach(function (n) { n.insertAdjacentHTML('beforeend', html); }); },
      remove: function () { nodes.forEach(function (n) { n.remove(); }); },
    };
  };
  window.bh = function (message, title, kind) {
    var box = document.getElementById('toasts');
    var t = document.createElement('div');
    t.className = 'toast ' + kind;
    t.textContent = title + ': ' + message;
    box.appendChild(t);
    setTimeout(function () { t.remove(); }, 6000);
    log('bh(' + kind + '): ' + title + ' – ' + message);
  };
  window.receiptPrinted = function (id, ok, text) { log('receiptPrinted(' + id + ', ' + ok + ', ' + text + ')'); };
  window.onLogOut = function () { sessionStorage.clear(); };
  window.uiToggleFullScreen = function () {
    if (document.fullscreenElement) document.exitFullscreen(); else document.documentElement.requestFullscreen();
  };
})();
