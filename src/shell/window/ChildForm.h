#pragma once

#include "shell/window/FormBase.h"

// A window for a page that the service opened as a new window. It is made
// in advance and stays hidden until a popup arrives and its page is ready.
class TChildForm : public TFormBase {
    Q_OBJECT
public:
    explicit TChildForm(TFormBase* Owner);

    QWebEnginePage* TakePopup() override;
    bool HasPopup() const override { return FHasPopup; }
    // Places and sizes the window as the page asked: a requested width or
    // height gives at least 1280 x 900 for the page.
    void ApplyPopupFeatures();

protected:
    TFormBase* CreateChildForm() override;
    void HandleCommand(const TAsyncMessageData& Data) override;
    void showEvent(QShowEvent* Event) override;

private:
    void ShowWhenReady();

    bool FHasPopup = false;
    bool FFeaturesApplied = false;
    QRect FRequested;
    QString FTitle;
};
