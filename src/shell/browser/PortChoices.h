#pragma once

#include <QString>

// What the settings dialog offers for the printer's port, as a JSON object
// for its script: "ports", the serial ports as they are now, each
// {"name", "label"} (maker and model in the label of a stable name), and
// "stable", the stable name of the device the saved port opens now, when
// that port is a plain name such as /dev/ttyUSB0 (empty otherwise). The
// dialog offers the switch; the saved setting stays until the shop saves.
QString PortChoicesJson(const QString& SavedPort);
