#pragma once

// Drops Qt's debug and warning output (drivers log every exchange through
// it), which would otherwise cost a fuzzer most of its time. Fatal
// messages still abort.
void QuietQtMessages();
