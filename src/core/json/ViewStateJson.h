#pragma once

#include "core/json/CodeInfoJson.h"
#include "core/json/JsonComponent.h"
#include "core/json/LocationInfoJson.h"
#include "core/json/PhotoInfoJson.h"
#include "core/json/SignInfoJson.h"

// What the page wants the window around it to show (ui.setViewState). The
// shell uses showMenuButton and showFullScreenCloseButton; the rest travels
// with the state.
class TViewStateJson : public TJsonComponent
{
public:
    TViewStateJson();

    bool takePhotoButton {};
    std::unique_ptr<TPhotoInfoJson> photoInfoJson;
    std::unique_ptr<TSignInfoJson> signInfoJson;
    bool scanBarcodeButton {};
    std::unique_ptr<TCodeInfoJson> scanBarcodeInfoJson;
    QString userName;
    QString userLogin;
    QString userEmail;
    QString cloudId;
    QString headerCaption;
    bool showTitlebar {};
    bool showConsoleButton {};
    bool refreshOnSwipe {};
    std::unique_ptr<TLocationInfoJson> locationInfoJson;
    bool showMenuButton {};
    bool showFullScreenCloseButton {};

protected:
    const TProperties& Properties() const override;
};
