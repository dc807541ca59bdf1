/*
 * Maps protocol names to factories that build a simulated device on a given paper roll.
 * SimProtocols lists the names in table order, and CreateSimDevice builds the first entry whose
 * name matches.
 */
#include "devices/Devices.h"

#include "devices/novitus/NovitusDevice.h"
#include "devices/posnet/PosnetDevice.h"
#include "devices/thermal/EmarDevice.h"
#include "devices/thermal/ThermalDevice.h"

#include <functional>
#include <utility>

namespace {

using TFactory = std::function<std::unique_ptr<TSimDevice>(TPaperRoll &)>;

const QList<std::pair<QString, TFactory>> &Table()
{
    // Built once, on the first call.
    static const QList<std::pair<QString, TFactory>> table {
        {QStringLiteral("thermal"), [](TPaperRoll &p) { return std::make_unique<TThermalDevice>(p); }},
        {QStringLiteral("emar"), [](TPaperRoll &p) { return std::make_unique<TEmarDevice>(p); }},
        {QStringLiteral("posnet"), [](TPaperRoll &p) { return std::make_unique<TPosnetDevice>(p); }},
        {QStringLiteral("novitus"), [](TPaperRoll &p) { return std::make_unique<TNovitusDevice>(p); }},
    };
    return table;
}

} // namespace

QStringList SimProtocols()
{
    QStringList names;
    for (const auto &entry : Table())
        names << entry.first;
    return names;
}

std::unique_ptr<TSimDevice> CreateSimDevice(const QString &Protocol, TPaperRoll &Paper)
{
    // Matching ignores case, so "Posnet" builds the posnet device; no match returns null.
    for (const auto &entry : Table())
        if (entry.first.compare(Protocol, Qt::CaseInsensitive) == 0)
            return entry.second(Paper);
    return nullptr;
}
