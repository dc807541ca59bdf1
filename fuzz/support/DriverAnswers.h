#pragma once

#include "AnswerScript.h"
#include "DriverSession.h"
#include "LinkedDriver.h"

#include <cstddef>
#include <cstdint>

// One fuzz input for the answer parsing of the driver family TDriver: the
// input is a script of answers (see TAnswerScript), fed through an
// in-process link as the device would send them, one answer per write,
// during the driver session.
template <class TDriver> void FeedAnswers(const std::uint8_t* Data, std::size_t Size)
{
    TAnswerScript Device(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    TLinkedDriver<TDriver> Printer(Device);
    RunDriverSession(Printer);
}
