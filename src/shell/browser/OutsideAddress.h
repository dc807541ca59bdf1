#pragma once

#include <QString>
#include <QUrl>

// The question before an address goes to the system's browser. Its first
// line names the server that would really be opened, on its own: an
// address such as http://127.0.0.1@127.0.0.2/ reads like the shop's own
// host, but its user part is no host at all.
QString OpenOutsideQuestion(const QUrl& Url);
