#pragma once

#include <QString>

// The name of this machine as the network knows it (the host name), at most
// 127 characters; empty when the system does not tell it.
QString GetWorkstationName();
