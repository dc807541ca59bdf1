#include "fiscal/drivers/elzab/ElzabLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <dlfcn.h>

const std::array<const char*, TElzabLibrary::EntryCount>& TElzabLibrary::EntryNames()
{
    // Function-local static, built once on first use and returned by reference every time; a name
    // added here needs EntryCount raised, or the list has more initialisers than the array and no
    // longer compiles.
    static const std::array<const char*, EntryCount> Names{
        "OpenPort", "OpenPort2", "ClosePort", "IsCodePage1250", "DeviceType", "PrintControl", "ReadVAT",
        "xReadVAT", "ErasePayments", "EraseLines", "pFillPayment", "pSendPayment", "pCurrencyPayment1",
        "pCurrencyPayment2", "pFillLines", "pDllVersion", "pDllAuthor", "PackageItem", "DiscountOrSurcharge",
        "PrintSubtotal", "OpenDrawer", "DailyReport", "LockedArticlesReport", "pErrMessage", "PrintResume",
        "ReceiptConditions", "CommunicationInit", "CommunicationInit2", "CommunicationEnd", "pDeviceName",
        "pCharsInArticleName", "pReceiptItem", "pReceiptItemEx", "ReceiptEndEx", "ReceiptEnd",
        "pReceiptPurchaserNIP", "ReceiptBegin", "ReceiptNumber", "DailyReportNumber", "ReceiptCancel",
        "ReadStatus", "PeriodReport", "MonthlyReport", "NumberReport", "pReadClock", "WriteLineFeed",
        "PrinterStatusReport", "pReadUniqueNumber", "pControlPrintout", "ChangeTime", "pDisplayFP600", "SetVAT",
        "pReadTotal", "pReadDailyFromFM", "pReadSelTotal", "sCharsInArticleName", "sDeviceName", "sDllVersion",
        "sDllAuthor", "sErrMessage", "sFillPayment", "sFillLines", "sReceiptItem", "sReadClock",
        "sReadUniqueNumber", "sReadTotal", "ReadSelTotal", "RSSequence", "sDisplayFP600", "SetDebugMode",
        "ClearDebugMode", "pWriteLogo", "pWriteECRCashierCode", "WriteHeaderLine", "fillAdditionalReceiptBarcode",
        "fillAdditionalReceiptLines", "pWriteFooterLines", "pReadFooterLines", "NonFiscalPrintoutBegin",
        "pNonFiscalPrintoutLine", "NonFiscalPrintoutEnd", "OptimizeTransmission", "CancellationReason",
        "pInvoiceBegin", "pReadDailyTotalizers", "pReadDailyCounters",
    };
    return Names;
}

TElzabLibrary::~TElzabLibrary()
{
    // Only a successful Load sets FHandle, so after a missing or failed load there is nothing to
    // close.
    if (FHandle)
        dlclose(FHandle);
}

TElzabLibrary::TLoadResult TElzabLibrary::Load(const QString& Path)
{
    if (!QFileInfo::exists(Path))
        return TLoadResult::Missing;
    // Its symbols stay private to it, so nothing else in the process binds
    // to names such as DailyReport by accident.
    FHandle = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        // dlerror may return null, which leaves LoadError empty while the result is still Failed.
        const char* Error = dlerror();
        FLoadError = Error ? QString::fromLocal8Bit(Error) : QString();
        return TLoadResult::Failed;
    }
    const auto& Names = EntryNames();
    // dlsym gives null for a symbol the library lacks, so that entry stays null and only calls
    // through it fail; the load itself still counts as Loaded.
    for (int I = 0; I < EntryCount; ++I)
        FEntries[I] = dlsym(FHandle, Names[I]);
    return TLoadResult::Loaded;
}

void* TElzabLibrary::Address(const char* Name) const
{
    const auto& Names = EntryNames();
    // Linear strcmp over the table: a name outside EntryNames yields null even if the library
    // exports it.
    for (int I = 0; I < EntryCount; ++I) {
        if (std::strcmp(Names[I], Name) == 0)
            return FEntries[I];
    }
    return nullptr;
}
