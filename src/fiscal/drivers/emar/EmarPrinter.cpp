/*
 * Supplies the Emar check code in place of the one the Thermal driver writes; everything else is
 * inherited.
 */
#include "fiscal/drivers/emar/EmarPrinter.h"

QByteArray TmtEmarPrinter::ControlSum(const QByteArray& Data)
{
    unsigned char Sum = 255;
    for (char Byte : Data)
        Sum ^= static_cast<unsigned char>(Byte);
    return QByteArray::number(Sum, 16).toUpper();
}
