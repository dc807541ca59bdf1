#pragma once

#include <QString>
#include <QStringList>

// How this run of the shell is set up: built-in defaults that the command
// line overrides.
struct TShellOptions {
    // The service's domain (";" between several): the supported domains the
    // shell starts with, which a page can never widen.
    QString ServiceDomain;
    // The service's login page: the start page without a usable last page and
    // the target of a sign-out.
    QString LoginUrl;
    // Folder of settings.json and of the browser's data ("cef/...").
    QString DataDir;
    // Loopback port of the DevTools protocol; 0 = off.
    int RemoteDebuggingPort = 0;
    QString AutoAnswer;
    // The print dialog's answer in unattended runs: a printer or a .pdf file.
    QString AutoPrint;
    // Downloads go into this folder without the save dialog; empty: asked.
    QString DownloadFolder;
    // How the scanner dialogs answer themselves (see TScanAutoAnswer).
    QString AutoScan;
    // Platform layer of the keyboard readers: "x11", "evdev", or empty for
    // the default; and where evdev's dev/ and sys/ are ("/" normally).
    QString RawInput;
    QString InputRoot = u"/"_qs;
    // Language of Qt's own texts (dialogs, buttons): Polish on a shop's
    // workstation, whatever the system's locale says.
    QString Language = u"pl"_qs;
    bool Trace = false;
    bool Help = false;
    bool Version = false;
    QString Error;

    // Reads the options of argv. Qt's own options pass; anything else
    // unknown is an Error, told before any window is tried.
    static TShellOptions Parse(const QStringList& Arguments);
    static QString Usage();
    // The login page as "host[:port]/login": an address containing it is
    // the login page and is not remembered as the last page.
    QString LoginMarker() const;
};
