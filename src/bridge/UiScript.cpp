#include "bridge/UiScript.h"

#include "core/JsString.h"

namespace {
enum TKind { kForward, kForwardResult, kLocal, kBoth };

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
    {"supportedDomains", "csv", kForwardResult},
    {"remoteHelp", "", kForward},
    {"scanImage", "scanInfo", kForward},
    {"pairDeviceCancel", "deviceName", kForward},
    {"pairDevice", "deviceName, value", kForward},
    {"showDevicePairForm", "title", kForward},
    {"closeDevicePairForm", "", kForward},
    {"setViewState", "state", kForward},
};

// Runs inside an IIFE with `V` (the values), `live` and `ui` in scope.
const char* const Runtime = R"JS(
  var tree = {};
  function text(a) { return typeof a === 'string' ? a : ''; }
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
  function loadSettings(value) {
    if (typeof value !== 'string') return;
    try {
      var t = JSON.parse(value.split('&bsol;').join('\\'));
      if (isObj(t)) tree = t;
    } catch (e) { /* not a JSON object: the copy stays as it was */ }
  }
  function convert(a) {
    if (typeof a === 'string') return ['s', a];
    if (typeof a === 'boolean') return ['b', a];
    if (a instanceof Date) {
      var ms = a.getTime() - a.getTimezoneOffset() * 60000;
      return ['f', ms / 86400000 + 25569];
    }
    if (typeof a === 'number') {
      if (Number.isInteger(a) && a >= -2147483648 && a <= 2147483647) return ['i', a];
      return isFinite(a) ? ['f', a] : null;
    }
    return null;
  }
  var bridge = null, pending = [];
  var viaTop = null;
  function forward(name, args) {
    if (viaTop) { viaTop[name].apply(viaTop, args); return; }
    var list = [];
    for (var i = 0; i < args.length; i++) list.push(convert(args[i]));
    if (bridge) bridge.call(name, list); else pending.push([name, list]);
  }
  // Only main frames have the channel; a frame of the same site as its top
  // page sends through the top page's ui (a foreign top page is unreachable).
  if (live && window.top !== window) {
    try { if (window.top.ui && window.top.location.hostname === location.hostname) viaTop = window.top.ui; } catch (e) { viaTop = null; }
  }
  if (live && !viaTop && typeof QWebChannel === 'function' && window.qt && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects[BRIDGE] || null;
      if (!bridge) return;
      var queued = pending; pending = [];
      queued.forEach(function (p) { bridge.call(p[0], p[1]); });
    });
  }
  if (live && V.settings) {
    try { var t0 = JSON.parse(V.settings); if (isObj(t0)) tree = t0; } catch (e) { /* starts empty */ }
  }
  var local = {
    getHardwareKey: function () { return V.hardwareKey; },
    getDeviceName: function () { return V.deviceName; },
    getVersion: function () { return V.version; },
    getFiscalProtocols: function () { return V.protocols; },
    getComPorts: function () { return V.ports; },
    getConfig: function (args) { return getValue(text(args[0]), text(args[1])); },
    loadSettings: function (args) { loadSettings(args[0]); }
  };
  function call(name, kind, args) {
    if (!live) return kind === 'local' && name !== 'loadSettings' ? '' : undefined;
    if (kind === 'local') return local[name](args);
    if (kind === 'both') setValue(text(args[0]), text(args[1]));
    forward(name, args);
    return undefined;
  }
)JS";

// Same rule as IsSupportedHost: whole labels, any letter case.
const char* const HostCheck = R"JS(
  function supported(host) {
    host = String(host || '').toLowerCase();
    if (!host) return false;
    return V.domains.some(function (entry) {
      entry = String(entry).trim().toLowerCase();
      if (entry.indexOf('://') >= 0) { try { entry = new URL(entry).hostname; } catch (e) { return false; } }
      if (!entry) return false;
      var bare = entry[0] === '.' ? entry.slice(1) : entry;
      if (bare.indexOf('.') >= 0 && bare[bare.length - 1] !== '.')
        return host === bare || host.slice(-bare.length - 1) === '.' + bare;
      for (var at = host.indexOf(entry); at >= 0; at = host.indexOf(entry, at + 1)) {
        var end = at + entry.length;
        var startOk = at === 0 || host[at - 1] === '.' || entry[0] === '.';
        var endOk = end === host.length || host[end] === '.' || entry[entry.length - 1] === '.';
        if (startOk && endOk) return true;
      }
      return false;
    });
  }
)JS";

QString JsArray(const QStringList& Items)
{
    QStringList Literals;
    for (const QString& Item : Items)
        Literals << JsStringLiteral(Item);
    return u'[' + Literals.join(u',') + u']';
}
}

bool IsForwardedUiFunction(const QString& Name)
{
    for (const TMember& M : Members)
        if (M.Kind != kLocal && Name.compare(QLatin1String(M.Name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString BuildUiScript(const QString& WebChannelJs, const TUiPageValues& Values)
{
    QString S = u"var ui;if (!ui)  ui = {};(function() {\n"_qs;
    // The channel client stays inside this scope: pages see only `ui`.
    S += WebChannelJs + u"\n;\n"_qs;
    S += u"  var V = { domains: "_qs + JsArray(Values.SupportedDomains) + u" };\n"_qs;
    S += QString::fromLatin1(HostCheck);
    S += u"  var live = supported(location.hostname);\n"_qs;
    // The values themselves are only put in place for a supported page.
    S += u"  if (live) {\n"_qs;
    S += u"    V.version = "_qs + JsStringLiteral(Values.Version) + u";\n"_qs;
    S += u"    V.hardwareKey = "_qs + JsStringLiteral(Values.HardwareKey) + u";\n"_qs;
    S += u"    V.deviceName = "_qs + JsStringLiteral(Values.DeviceName) + u";\n"_qs;
    S += u"    V.protocols = "_qs + JsStringLiteral(Values.FiscalProtocolsJson) + u";\n"_qs;
    S += u"    V.ports = "_qs + JsStringLiteral(Values.ComPortsJson) + u";\n"_qs;
    S += u"    V.settings = "_qs + JsStringLiteral(Values.SettingsJson) + u";\n"_qs;
    S += u"  }\n"_qs;
    S += u"  var BRIDGE = "_qs + JsStringLiteral(QString::fromLatin1(UiBridgeObjectName)) + u";\n"_qs;
    S += QString::fromLatin1(Runtime);
    for (const TMember& M : Members) {
        const QString Name = QString::fromLatin1(M.Name);
        const char* Kind = M.Kind == kLocal ? "local" : M.Kind == kBoth ? "both" : "forward";
        const bool Result = M.Kind == kLocal && Name != u"loadSettings";
        S += u"  ui."_qs + Name + u" = function("_qs + QString::fromLatin1(M.Args) + u") { "_qs
             + (Result ? u"return "_qs : QString()) + u"call('"_qs + Name + u"', '"_qs
             + QString::fromLatin1(Kind) + u"', arguments); };\n"_qs;
    }
    S += u"})();\n"_qs;
    return S;
}
