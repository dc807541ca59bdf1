/*
 * Appends an owned totalizer; its reference survives later appends.
 */
#include "fiscal/receipt/DailyReport.h"

TTotalizer& TTotalizers::Add()
{
    FItems.push_back(std::make_unique<TTotalizer>());
    return *FItems.back();
}
