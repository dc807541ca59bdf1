/*
 * Builds the settings dialog for one scan from what the device reports. Each choice box stores the
 * device's own value as item data and shows a label for it. SourceChanged enables the feeder
 * controls only for a feeder source; it runs once at the end of construction and again on every
 * source change or checkbox toggle. Options reads the item data back. The Set* methods pick an
 * item by its data, so a run without a person can preset the dialog; they return false when no
 * item carries the value.
 */
#include "capture/scan/ScanOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Each item's data is the raw value from Items. A Current that is not in Items gives indexOf -1,
// which max turns into the first item. An empty Items list leaves the box empty, so currentData()
// later reads as an empty string.
QComboBox* Choices(QWidget* Parent, const QStringList& Items, const QString& Current)
{
    // The person sees a Polish name; SANE gets its own back.
    auto* Box = new QComboBox(Parent);
    for (const QString& Item : Items)
        Box->addItem(ScanChoiceLabel(Item), Item);
    Box->setCurrentIndex(std::max<int>(0, Items.indexOf(Current)));
    return Box;
}
}

TScanOptionsDialog::TScanOptionsDialog(const QString& Title, const TScanCapabilities& Capabilities, QWidget* Parent)
    : QDialog(Parent)
{
    setWindowTitle(u"Skanowanie – "_qs + Title);
    auto* Layout = new QVBoxLayout(this);
    auto* Form = new QFormLayout;
    Layout->addLayout(Form);

    FSource = Choices(this, Capabilities.Sources, Capabilities.Source);
    FMode = Choices(this, Capabilities.Modes, Capabilities.Mode);
    FResolution = new QComboBox(this);
    for (int Dpi : Capabilities.Resolutions)
        FResolution->addItem(QStringLiteral("%1 dpi").arg(Dpi), Dpi);
    // Same fallback as Choices. With no resolutions the box stays empty and Options reports a
    // Resolution of 0.
    FResolution->setCurrentIndex(std::max<int>(0, Capabilities.Resolutions.indexOf(Capabilities.Resolution)));
    FAllPages = new QCheckBox(u"Skanuj wszystkie strony z podajnika"_qs, this);
    FAllPages->setChecked(true);
    FPages = new QSpinBox(this);
    // The spin box starts at 0, so this range clamps it to 1. Larger values given later are capped
    // at 999.
    FPages->setRange(1, 999);

    Form->addRow(u"Źródło:"_qs, FSource);
    Form->addRow(u"Kolory:"_qs, FMode);
    Form->addRow(u"Rozdzielczość:"_qs, FResolution);
    Form->addRow(FAllPages);
    Form->addRow(u"Liczba stron:"_qs, FPages);
    // Rows are hidden by their field widget. The checkbox and page-count rows are always shown;
    // SourceChanged only enables or disables them.
    Form->setRowVisible(FSource, !Capabilities.Sources.isEmpty());
    Form->setRowVisible(FMode, !Capabilities.Modes.isEmpty());
    Form->setRowVisible(FResolution, !Capabilities.Resolutions.isEmpty());

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(u"Skanuj"_qs);
    Buttons->button(QDialogButtonBox::Cancel)->setText(u"Anuluj"_qs);
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FSource, &QComboBox::currentTextChanged, this, &TScanOptionsDialog::SourceChanged);
    connect(FAllPages, &QCheckBox::toggled, this, &TScanOptionsDialog::SourceChanged);
    // The checkbox starts checked, so after this call the page count is disabled even when the
    // first source is a feeder.
    SourceChanged();
}

void TScanOptionsDialog::SourceChanged()
{
    // The test uses the raw value in the item data, not the label the person sees.
    const bool Feeder = IsFeederSource(FSource->currentData().toString());
    FAllPages->setEnabled(Feeder);
    FPages->setEnabled(Feeder && !FAllPages->isChecked());
}

TScanOptions TScanOptionsDialog::Options() const
{
    TScanOptions Result;
    Result.Source = FSource->currentData().toString();
    Result.Mode = FMode->currentData().toString();
    Result.Resolution = FResolution->currentData().toInt();
    Result.AllPages = FAllPages->isChecked();
    // The count is read even when AllPages is set or the spin box is disabled, so the caller has
    // to look at AllPages first.
    Result.Pages = FPages->value();
    return Result;
}

bool TScanOptionsDialog::SetSource(const QString& Source)
{
    const int Index = FSource->findData(Source);
    if (Index >= 0)
        FSource->setCurrentIndex(Index);
    return Index >= 0;
}

bool TScanOptionsDialog::SetMode(const QString& Mode)
{
    const int Index = FMode->findData(Mode);
    if (Index >= 0)
        FMode->setCurrentIndex(Index);
    return Index >= 0;
}

bool TScanOptionsDialog::SetResolution(int Resolution)
{
    const int Index = FResolution->findData(Resolution);
    if (Index >= 0)
        FResolution->setCurrentIndex(Index);
    return Index >= 0;
}

// This depends on the enabled state that SourceChanged sets for the current source, so call
// SetSource before it. Example: SetPages(5) unchecks the box (toggled then enables the spin box)
// and sets 5. SetPages(0) checks the box and keeps the old count. A negative value unchecks the
// box and leaves the count as it was.
bool TScanOptionsDialog::SetPages(int Pages)
{
    if (!FAllPages->isEnabled())
        return false;
    FAllPages->setChecked(Pages == 0);
    if (Pages > 0)
        FPages->setValue(Pages);
    return true;
}
