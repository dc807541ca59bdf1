#pragma once

#include "core/Exception.h"

// A failure of the link rather than a refusal by the device: no answer, an
// answer that is not one, an answer longer than the protocol allows, a lost
// connection, the document's time used up. What the device made of the
// last command is then unknown, so only the device itself can tell later
// whether a document was made.
class ELinkFault : public Exception
{
public:
    using Exception::Exception;
};
