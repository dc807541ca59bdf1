/*
 * Describes the view state as a JSON property table of booleans, strings and nested photo,
 * signature, barcode and location components, which the object owns through unique pointers.
 */
#include "core/json/ViewStateJson.h"

TViewStateJson::TViewStateJson()
{
    RestoreDefaults();
}

const TJsonComponent::TProperties& TViewStateJson::Properties() const
{
    // Built once; member pointers make the one table serve every instance.
    static const TProperties properties = {
        Boolean("takePhotoButton", &TViewStateJson::takePhotoButton, false),
        Component("photoInfoJson", &TViewStateJson::photoInfoJson),
        Component("signInfoJson", &TViewStateJson::signInfoJson),
        Boolean("scanBarcodeButton", &TViewStateJson::scanBarcodeButton, false),
        Component("scanBarcodeInfoJson", &TViewStateJson::scanBarcodeInfoJson),
        Text("userName", &TViewStateJson::userName),
        Text("userLogin", &TViewStateJson::userLogin),
        Text("userEmail", &TViewStateJson::userEmail),
        Text("cloudId", &TViewStateJson::cloudId),
        Text("headerCaption", &TViewStateJson::headerCaption),
        Boolean("showTitlebar", &TViewStateJson::showTitlebar, false),
        Boolean("showConsoleButton", &TViewStateJson::showConsoleButton, false),
        Boolean("refreshOnSwipe", &TViewStateJson::refreshOnSwipe, false),
        Component("locationInfoJson", &TViewStateJson::locationInfoJson),
        Boolean("showMenuButton", &TViewStateJson::showMenuButton, true),
        Boolean("showFullScreenCloseButton", &TViewStateJson::showFullScreenCloseButton, true),
    };
    return properties;
}
