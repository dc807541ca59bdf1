#pragma once

#include <QString>
#include <QUrl>

// The `ui` object lives in two JavaScript worlds of every document. The
// page's world gets `ui` itself: 28 functions that hand each call, through
// a private element of the document, to the shell's own isolated world,
// which page scripts cannot see. Only the isolated world holds the web
// channel transport, the values of UiValues.h and the settings copy, and it
// serves a document only once the shell has confirmed that the document's
// origin is supported; elsewhere `ui` calls do nothing and its queries
// answer empty text. A page of another site can reach neither world of the
// service's page: without web security turned off, its scripts stop at the
// origin boundary.

// Name of the object the window registers on the page's web channel.
inline constexpr const char* UiBridgeObjectName = "kalvetorBridge";

// Whether `ui` forwards calls of that function to the window (letter case
// ignored); queries answered in the page and unknown names are not.
bool IsForwardedUiFunction(const QString& Name);

// The script of the page's world: defines `ui`.
QString BuildUiPageScript();
// The script of the shell's isolated world, with the web channel client
// (qwebchannel.js) inside its own scope.
QString BuildUiBridgeScript(const QString& WebChannelJs);
// Run in the isolated world of a window's main frame after the shell pushed
// its settings: the document's copy is read again at its next use.
QString UiSettingsPushedScript();
// Run in the isolated world of a window's main frame: fetches File (an
// address of TUiResults) and calls the page's onScan(Id, MimeType, the file
// in Base64), after the files sent before it.
QString UiScanDeliveryScript(const QUrl& File, const QString& Id, const QString& MimeType);
