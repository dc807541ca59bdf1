/*
 * Reads the host name with gethostname, returning empty on failure and at most 127 characters.
 */
#include "settings/WorkstationName.h"

#include <unistd.h>

QString GetWorkstationName()
{
    char buffer[128] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return QString::fromUtf8(buffer).left(127);
}
