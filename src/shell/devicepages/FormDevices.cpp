/*
 * Connects a window's barcode and RFID raw-input listeners to its page. The constructor routes
 * both listeners' pairing and code callbacks to this object. LoadDevices restores the device names
 * from the settings and switches listening on or off. HandleCommand drives pairing, unpairing and
 * the pairing dialog. The pairing kind is a static shared by all windows, so a pairing reported
 * here is named by the latest command of any window. Codes and pairing results reach the page only
 * while it is supported.
 */
#include "shell/devicepages/FormDevices.h"

#include "core/JsString.h"
#include "devices/RawInputListner.h"
#include "settings/UISettings.h"
#include "shell/browser/Decoration.h"
#include "shell/program/Trace.h"

namespace {
// Each stored device kind with its settings key; LoadDevices walks them in this order.
const struct {
    const char* Kind;
    const char* Key;
} Kinds[] = {
    { "BarcodeScanner", "/device/BarcodeScanner" },
    { "RFIDScanner", "/device/RFIDScanner" },
};

// Decoding aborts on the first Base64 error, so a malformed stored value gives an empty name
// rather than a partial one.
QString Base64Text(const QString& Encoded)
{
    const auto Decoded = QByteArray::fromBase64Encoding(
        Encoded.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return Decoded ? QString::fromUtf8(*Decoded) : QString();
}

QString DeviceLabel(const QString& Name)
{
    return Name.isEmpty() ? u"(none)"_qs : Name;
}
}

TFormDevices::TFormDevices(
    TDevicePage Page, TRawInput* RawInput, TUISettings& Settings, QString UiFolder, QObject* Owner)
    : QObject(Owner)
    , FPage(std::move(Page))
    , FSettings(Settings)
    , FUiFolder(std::move(UiFolder))
    , FBarcodeListner(new TRawInputListner(this, RawInput))
    , FRFIDListner(new TRawInputListner(this, RawInput))
{
    // Both listeners report pairing through the same handler, which takes the kind from
    // FPairingKind, not from the listener that fired.
    for (TRawInputListner* L : { FBarcodeListner, FRFIDListner })
        L->OnPaired = [this](TRawInputListner*, const QString& DeviceName) { DevicePaired(DeviceName); };
    FBarcodeListner->OnCode
        = [this](TRawInputListner*, const QString& Code, const QString&) { CodeRead(u"onBarcode"_qs, Code); };
    FRFIDListner->OnCode
        = [this](TRawInputListner*, const QString& Code, const QString&) { CodeRead(u"onRFID"_qs, Code); };
}

// Any kind containing "rfid" in any letter case selects the RFID listener; every other kind, an
// unknown one included, falls to the barcode listener.
TRawInputListner* TFormDevices::ListnerFor(const QString& Kind) const
{
    return Kind.contains(u"rfid"_qs, Qt::CaseInsensitive) ? FRFIDListner : FBarcodeListner;
}

void TFormDevices::LoadDevices()
{
    QStringList Loaded;
    for (const auto& K : Kinds) {
        const QString Kind = QString::fromLatin1(K.Kind);
        TRawInputListner* L = ListnerFor(Kind);
        L->SetDeviceName(Base64Text(FSettings.GetValue(QString::fromLatin1(K.Key), QString())));
        L->SetActive(L->IsPaired());
        Loaded << Kind + u'=' + DeviceLabel(L->DeviceName())
                + (L->IsListening() ? u" listening"_qs : QString());
    }
    Trace(u"devices"_qs, Loaded.join(u", "_qs));
}

void TFormDevices::FormHide()
{
    FBarcodeListner->SetActive(false);
    FRFIDListner->SetActive(false);
    Trace(u"devices"_qs, u"hidden: not listening"_qs);
}

void TFormDevices::HandleCommand(const TAsyncMessageData& Data)
{
    switch (Data.Command) {
    case cmdPairDevice:
        PairDevice(Data);
        break;
    case cmdPairDeviceCancel:
        // An empty kind names no settings key and no listener.
        if (!Data.ArgText(0).isEmpty()) {
            FPairingKind = Data.ArgText(0);
            ListnerFor(FPairingKind)->CancelPairing();
            Trace(u"devices"_qs, u"pairing cancelled "_qs + FPairingKind);
        }
        break;
    case cmdShowDevicePairForm:
        if (Data.HasArg(0))
            ShowDevicePairForm(Data.ArgText(0));
        break;
    case cmdCloseDevicePairForm:
        FPage.RunScript(u"printMakeClose(2);"_qs);
        LoadDevices();
        break;
    default:
        break;
    }
}

void TFormDevices::PairDevice(const TAsyncMessageData& Data)
{
    const QString Kind = Data.ArgText(0);
    if (Kind.isEmpty())
        return;
    // Recorded before either branch, so a pairing reported later is named with this kind.
    FPairingKind = Kind;
    TRawInputListner* L = ListnerFor(Kind);
    if (!Data.HasArg(1)) {
        L->StartPairing();
        Trace(u"devices"_qs, u"pairing "_qs + Kind);
        return;
    }
    // Any second argument unpairs: every window's listeners on the device
    // forget it, and the page's stored pairing is emptied at once.
    L->Unpair();
    // The key is built from the raw kind, so it matches a key LoadDevices reads only when the page
    // sends exactly "BarcodeScanner" or "RFIDScanner".
    FSettings.SetValue(u"/device/"_qs + Kind, QString());
    FSettings.Flush();
    Trace(u"devices"_qs, u"unpaired "_qs + Kind);
    if (FPage.Supported())
        FPage.RunScript(u"uiOnDeviceUnpaired("_qs + JsStringLiteral(Kind) + u");"_qs);
}

void TFormDevices::ShowDevicePairForm(const QString& Title)
{
    // Treated as the decoration's markup files are: its lines run together.
    const QString Html = TDecoration(FUiFolder).ReadFile(u"device_pair.html"_qs);
    // The title is quoted once and used twice: in a first reset call, then in a second one that
    // also hands over the dialog markup as data.
    const QString T = JsStringLiteral(Title);
    FPage.RunScript(u"resetPrintMake("_qs + T + u", 2); var data = "_qs + JsStringLiteral(Html)
        + u"; resetPrintMake("_qs + T + u", 2, 'cancel', data, '', -1, '16px'); "_qs);
}

void TFormDevices::DevicePaired(const QString& DeviceName)
{
    Trace(u"devices"_qs, u"paired "_qs + FPairingKind + u' ' + DeviceLabel(DeviceName));
    if (FPage.Supported())
        FPage.RunScript(u"uiOnDevicePaired("_qs + JsStringLiteral(FPairingKind) + u", "_qs
            + JsStringLiteral(QString::fromLatin1(DeviceName.toUtf8().toBase64())) + u");"_qs);
}

void TFormDevices::CodeRead(const QString& Function, const QString& Code)
{
    // A page of another site in this window never learns what was scanned.
    if (!FPage.Supported()) {
        Trace(u"devices"_qs, Function + u" withheld from an unsupported page"_qs);
        return;
    }
    // Only the length is traced; the code itself goes to the page's console and to its handler.
    Trace(u"devices"_qs, Function + QStringLiteral(" %1 characters").arg(Code.size()));
    FPage.ConsoleLog(Function + u": "_qs + Code);
    FPage.RunScript(Function + u"('reader',"_qs + JsStringLiteral(Code) + u");"_qs);
}
