/*
 * Generates, from one member table, the two scripts behind the page's `ui` object. The page-world
 * script defines functions that tag their arguments and dispatch them synchronously to a hidden
 * element. The isolated-world script answers queries from values fetched over the shell's scheme
 * and forwards the other calls over the web channel. The same table drives IsForwardedUiFunction,
 * so a member's kind decides both where its call is answered and whether the window accepts it
 * from the channel. Two small scripts run later in the isolated world and reach the runtime
 * through the global named by BridgeKey, to refresh settings or deliver a scan.
 */
#include "bridge/UiScript.h"

#include "bridge/UiValues.h"
#include "core/JsString.h"

namespace {
// kForward members go to the window only. kLocal ones are answered in the isolated world from its
// fetched values. kBoth does both: setConfig writes into the local settings copy and is then
// forwarded.
enum TKind { kForward, kLocal, kBoth };

// Args is pasted verbatim as the generated function's parameter list. It only shapes the
// signature, because the body passes `arguments` on whole.
struct TMember {
    const char* Name;
    const char* Args;
    TKind Kind;
};

// The members in the order pages have always seen them.
const TMember Members[] = {
    {"printTestReceipt", "", kForward},
    {"printReceipt", "id, xml", kForward},
    {"printDailyReport", "", kForward},
    {"printMonthlyReport", "year, month", kForward},
    {"testFiscalSettings", "", kForward},
    {"saveSettings", "json", kForward},
    {"scanComboOcr", "", kForward},
    {"fullScreen", "", kForward},
    {"toogleMenu", "", kForward},
    {"signOut", "", kForward},
    {"settings", "", kForward},
    {"update", "beta", kForward},
    {"getHardwareKey", "", kLocal},
    {"getDeviceName", "", kLocal},
    {"getVersion", "", kLocal},
    {"getFiscalProtocols", "", kLocal},
    {"getComPorts", "", kLocal},
    {"getConfig", "name, value", kLocal},
    {"loadSettings", "value", kLocal},
    {"setConfig", "name, value", kBoth},
    {"supportedDomains", "csv", kForward},
    {"remoteHelp", "", kForward},
    {"scanImage", "scanInfo", kForward},
    {"pairDeviceCancel", "deviceName", kForward},
    {"pairDevice", "deviceName, value", kForward},
    {"showDevicePairForm", "title", kForward},
    {"closeDevicePairForm", "", kForward},
    {"setViewState", "state", kForward},
};

// The isolated world's global under which a frame's bridge is found by the
// same-origin frames below it and by UiSettingsPushedScript.
const char* const BridgeKey = "__kalvetorUiBridge";

// Page world, inside the IIFE of `ui`. The isolated world offers its
// element in a MouseEvent's relatedTarget (a DOM node is the one thing both
// worlds share); whichever script runs first, the "ready" event or the
// offer brings the two together. The element is never in the document, so
// no page code reaches it by accident and document.open() cannot clear its
// listener.
const char* const PageRuntime = R"JS(
  var node = null;
  // The shell's settings push arrives as it always has: in the global
  // `settings`, then through ui.loadSettings, which a page may wrap.
  function pushed(e) {
    window.settings = e.detail;
    if (typeof ui.loadSettings === 'function') ui.loadSettings(window.settings);
  }
  // A file the shell delivers: the page's onScan with the arguments it
  // has always had.
  function scanned(e) {
    var d = e.detail;
    if (Array.isArray(d) && d.length === 3) onScan(d[0], d[1], d[2]);
  }
  function take(e) {
    if (node || !e.relatedTarget) return;
    node = e.relatedTarget;
    node.addEventListener('kalvetor-ui-settings', pushed);
    node.addEventListener('kalvetor-ui-scan', scanned);
    document.removeEventListener('kalvetor-ui-bridge', take);
  }
  document.addEventListener('kalvetor-ui-bridge', take);
  document.dispatchEvent(new Event('kalvetor-ui-ready'));
  function convert(a) {
    if (typeof a === 'string') return ['s', a];
    if (typeof a === 'boolean') return ['b', a];
    if (a instanceof Date) {
      var ms = a.getTime() - a.getTimezoneOffset() * 60000;
      return ['f', ms / 86400000 + 25569];
    }
    if (typeof a === 'number') {
      if (Number.isInteger(a) && a >= -2147483648 && a <= 2147483647) return ['i', a];
      // JSON has no NaN or Infinity: those travel as their names.
      return isFinite(a) ? ['f', a] : ['f', String(a)];
    }
    return null;
  }
  function call(name, args, result) {
    if (!node) return result ? '' : undefined;
    var list = [];
    for (var i = 0; i < args.length; i++) list.push(convert(args[i]));
    node.removeAttribute('data-result');
    node.dispatchEvent(new CustomEvent('kalvetor-ui-call', { detail: [name, list] }));
    var r = node.getAttribute('data-result');
    return result ? (r === null ? '' : r) : undefined;
  }
)JS";

// Isolated world, inside an IIFE after the web channel client, with KINDS,
// BRIDGE, VALUES, PORTS and KEY in scope. Arguments arrive as [kind, value] pairs.
const char* const BridgeRuntime = R"JS(
  var values = null, tree = {};
  function kindOf(name) {
    return typeof name === 'string' && Object.prototype.hasOwnProperty.call(KINDS, name) ? KINDS[name] : '';
  }
  function text(e) { return e && e[0] === 's' ? e[1] : ''; }
  function names(path) {
    return String(path).split('/').filter(function (n) { return n !== ''; });
  }
  function isObj(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function getValue(path, def) {
    var n = names(path), node = tree;
    if (n.length === 0) return def;
    for (var i = 0; i < n.length; i++) {
      if (!isObj(node) || !Object.prototype.hasOwnProperty.call(node, n[i])) return def;
      node = node[n[i]];
    }
    if (typeof node === 'string') return node;
    if (typeof node === 'boolean') return node ? 'True' : 'False';
    if (typeof node === 'number') return String(node);
    return def;
  }
  function setValue(path, value) {
    var n = names(path), node = tree;
    if (n.length === 0) return;
    for (var i = 0; i < n.length - 1; i++) {
      if (!isObj(node[n[i]])) node[n[i]] = {};
      node = node[n[i]];
    }
    node[n[n.length - 1]] = value;
  }
  // ui.loadSettings: "&bsol;" stands for a backslash (SettingsPushText).
  function loadSettings(value) {
    try {
      var t = JSON.parse(value.split('&bsol;').join('\\'));
      if (isObj(t)) tree = t;
    } catch (e) { /* not a JSON object: the copy stays as it was */ }
  }
  function topOrigin() {
    var a = location.ancestorOrigins;
    return window.top !== window && a && a.length ? a[a.length - 1] : '';
  }
  // The shell answers only a document of a supported origin; anywhere else
  // the request fails and `ui` stays dead.
  function load() {
    var url = VALUES, top = topOrigin();
    if (top) url += '?top=' + encodeURIComponent(top);
    try {
      var x = new XMLHttpRequest();
      x.open('GET', url, false);
      x.send();
      var v = x.status === 200 ? JSON.parse(x.responseText) : null;
      if (!isObj(v)) return false;
      values = v;
      tree = {};
      if (typeof v.settings === 'string') loadSettings(v.settings);
      return true;
    } catch (e) {
      return false; /* refused */
    }
  }
  function live() { return !!values || load(); }
  // The port list as it is now: a printer plugged in after the page
  // loaded is in it. A refused request leaves the list the page loaded with.
  function comPorts() {
    try {
      var x = new XMLHttpRequest();
      x.open('GET', PORTS, false);
      x.send();
      if (x.status === 200) return x.responseText;
    } catch (e) { /* refused */ }
    return String(values.comPorts || '');
  }
  function hasChannel() { return !!(window.qt && window.qt.webChannelTransport); }
  var channel = null, pending = null;
  function viaChannel(name, list, origin) {
    if (channel) { channel.call(name, list, origin); return; }
    if (pending) { pending.push([name, list, origin]); return; }
    pending = [[name, list, origin]];
    new QWebChannel(window.qt.webChannelTransport, function (c) {
      channel = c.objects[BRIDGE] || null;
      var queued = pending;
      pending = null;
      if (channel) queued.forEach(function (p) { channel.call(p[0], p[1], p[2]); });
    });
  }
  // Only a main frame has the channel. A frame below it hands its calls to
  // its top page, which passes them on with the origin the browser stamped
  // on the message; the window checks that origin again.
  function forward(name, list) {
    if (hasChannel()) viaChannel(name, list, location.origin);
    else if (values.topSupported) window.top.postMessage({ kalvetorUi: [name, list] }, topOrigin());
  }
  var local = {
    getHardwareKey: function () { return String(values.hardwareKey || ''); },
    getDeviceName: function () { return String(values.deviceName || ''); },
    getVersion: function () { return String(values.version || ''); },
    getFiscalProtocols: function () { return String(values.fiscalProtocols || ''); },
    getComPorts: comPorts,
    getConfig: function (l) { return getValue(text(l[0]), text(l[1])); },
    loadSettings: function (l) { if (l[0] && l[0][0] === 's') loadSettings(l[0][1]); }
  };
  // A frame of the same origin as its top page shares the top page's
  // bridge, and with it the settings copy the shell's pushes refresh.
  function sameOriginTop() {
    if (window.top === window) return null;
    try { return window.top[KEY] || null; } catch (e) { return null; }
  }
  function handle(name, list) {
    var host = sameOriginTop();
    if (host) return host.handle(name, list);
    var kind = kindOf(name);
    if (!kind) return undefined;
    if (!live()) return kind === 'local' && name !== 'loadSettings' ? '' : undefined;
    if (kind === 'local') return local[name](list);
    if (kind === 'both') setValue(text(list[0]), text(list[1]));
    forward(name, list);
    return undefined;
  }

  window.addEventListener('message', function (e) {
    var d = e.data;
    if (!hasChannel() || !isObj(d) || !Array.isArray(d.kalvetorUi)) return;
    var name = d.kalvetorUi[0], list = d.kalvetorUi[1];
    if (!Array.isArray(list) || !kindOf(name) || kindOf(name) === 'local') return;
    if (live()) viaChannel(name, list, e.origin);
  });

  var node = document.createElement('kalvetor-ui');
  node.addEventListener('kalvetor-ui-call', function (e) {
    var d = e.detail, r;
    if (Array.isArray(d) && Array.isArray(d[1])) r = handle(d[0], d[1]);
    if (r !== undefined) node.setAttribute('data-result', r);
  });
  function offer() { document.dispatchEvent(new MouseEvent('kalvetor-ui-bridge', { relatedTarget: node })); }
  document.addEventListener('kalvetor-ui-ready', offer);
  offer();

  // After the shell's push: the settings are read anew and handed to the
  // page's world, if this document is one the shell serves.
  function settingsPushed() {
    if (load()) node.dispatchEvent(new CustomEvent('kalvetor-ui-settings', { detail: values.settings }));
  }
  // A scan's file, fetched from the shell's address for it (served once,
  // to this document's origin only, as Base64 text) and handed to the page.
  // The page never has to parse a script the size of the document; files
  // reach the page in the order the shell sent them. XMLHttpRequest:
  // fetch() takes no address of the shell's own scheme.
  var deliveries = Promise.resolve();
  function download(url) {
    return new Promise(function (resolve, reject) {
      var x = new XMLHttpRequest();
      x.open('GET', url, true);
      x.onload = function () { if (x.status === 200) resolve(x.responseText); else reject(new Error('HTTP ' + x.status)); };
      x.onerror = function () { reject(new Error('refused')); };
      x.send();
    });
  }
  function deliverScan(url, id, mime) {
    deliveries = deliveries.then(function () {
      return download(url).then(function (data) {
        node.dispatchEvent(new CustomEvent('kalvetor-ui-scan', { detail: [id, mime, data] }));
      });
    }).catch(function (e) { console.error('onScan: ' + e); });
  }
  window[KEY] = { handle: handle, pushed: settingsPushed, scan: deliverScan };
)JS";

// Gives the text stored in the isolated world's KINDS table and compared by handle(); any kind
// other than local or both becomes "forward".
const char* KindName(TKind Kind)
{
    return Kind == kLocal ? "local" : Kind == kBoth ? "both" : "forward";
}
}

bool IsForwardedUiFunction(const QString& Name)
{
    // A kLocal name returns false even when it matches, so getters never count as commands, while
    // setConfig (kBoth) does. Example: "PRINTRECEIPT" matches "printReceipt" and gives true;
    // "getVersion" gives false.
    for (const TMember& M : Members)
        if (M.Kind != kLocal && Name.compare(QLatin1String(M.Name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString BuildUiPageScript()
{
    // The preamble keeps a `ui` object that already exists and adds the functions onto it; only
    // `ui` itself is global.
    QString S = u"var ui;if (!ui)  ui = {};(function() {\n"_qs;
    // call() clears data-result, dispatches kalvetor-ui-call on the shared element and reads
    // data-result back in the same turn, since dispatchEvent runs the isolated world's listener
    // synchronously. Before the element is offered, every call yields '' or undefined. Integers
    // within the int range travel as 'i', and other finite numbers and dates as 'f'. Any other
    // type becomes null, which the bridge drops as not being a pair.
    S += QString::fromLatin1(PageRuntime);
    for (const TMember& M : Members) {
        const QString Name = QString::fromLatin1(M.Name);
        // Only queries return text; loadSettings, though local, stores a settings text and yields
        // nothing. So getVersion gets `true`, while printReceipt, setConfig and loadSettings get
        // `false`.
        const bool Result = M.Kind == kLocal && Name != u"loadSettings";
        // Produces, for example: ui.printReceipt = function(id, xml) { return call('printReceipt',
        // arguments, false); };
        S += u"  ui."_qs + Name + u" = function("_qs + QString::fromLatin1(M.Args) + u") { return call('"_qs + Name
             + u"', arguments, "_qs + (Result ? u"true"_qs : u"false"_qs) + u"); };\n"_qs;
    }
    S += u"})();\n"_qs;
    return S;
}

QString BuildUiBridgeScript(const QString& WebChannelJs)
{
    QString S = u"(function() {\n"_qs;
    // The channel client stays inside this scope of the isolated world.
    S += WebChannelJs + u"\n;\n"_qs;
    // KINDS maps each member name to its kind text. kindOf reads it through hasOwnProperty, so a
    // name such as "constructor" finds no kind and the call is ignored.
    S += u"  var KINDS = {"_qs;
    for (const TMember& M : Members)
        S += JsStringLiteral(QString::fromLatin1(M.Name)) + u": '"_qs + QString::fromLatin1(KindName(M.Kind))
             + u"', "_qs;
    S += u"};\n"_qs;
    S += u"  var BRIDGE = "_qs + JsStringLiteral(QString::fromLatin1(UiBridgeObjectName)) + u";\n"_qs;
    S += u"  var VALUES = "_qs + JsStringLiteral(QString::fromLatin1(UiValuesUrl)) + u";\n"_qs;
    S += u"  var PORTS = "_qs + JsStringLiteral(QString::fromLatin1(UiPortsUrl)) + u";\n"_qs;
    S += u"  var KEY = "_qs + JsStringLiteral(QString::fromLatin1(BridgeKey)) + u";\n"_qs;
    // handle() first defers to the bridge of a same-origin top frame. It then calls live(), which
    // fetches VALUES once per document with a synchronous request (adding ?top= in a frame), so
    // queries can answer in the same turn. A refused fetch leaves queries answering '' and drops
    // forwarded calls. From a main frame, calls go over the channel, queued until the QWebChannel
    // callback delivers the object. From a subframe, they go by postMessage to the top page, and
    // only if the values report the top origin supported.
    S += QString::fromLatin1(BridgeRuntime);
    S += u"})();\n"_qs;
    return S;
}

// The guard turns the script into a no-op in a document where the isolated runtime never ran.
// deliverScan chains every file onto one promise, so onScan sees files in the order sent even when
// a later download finishes first. A failed download is only logged to the console and does not
// stop the files after it.
QString UiScanDeliveryScript(const QUrl& File, const QString& Id, const QString& MimeType)
{
    const QString Key = QString::fromLatin1(BridgeKey);
    return u"if (window."_qs + Key + u") window."_qs + Key + u".scan("_qs + JsStringLiteral(File.toString()) + u", "_qs
           + JsStringLiteral(Id) + u", "_qs + JsStringLiteral(MimeType) + u");"_qs;
}

// pushed() re-runs load(), which resets and rebuilds the settings tree from the fresh values. Only
// on success does it dispatch kalvetor-ui-settings, which the page world turns into
// window.settings and a call of ui.loadSettings.
QString UiSettingsPushedScript()
{
    const QString Key = QString::fromLatin1(BridgeKey);
    return u"if (window."_qs + Key + u") window."_qs + Key + u".pushed();"_qs;
}
