/*
 * Presents the sources as rows in the given order, so a row number is also an index into FSources;
 * Choice and Mark depend on this. Each row shows the title and then the device name in
 * parentheses. With no sources the list is hidden and the OK button is disabled, so only Cancel is
 * left. A double-click accepts the dialog just as OK does.
 */
#include "capture/scan/SourceSelectDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSourceSelectDialog::TSourceSelectDialog(const QList<TScanSource>& Sources, int Selected, QWidget* Parent)
    : QDialog(Parent), FSources(Sources)
{
    setWindowTitle(u"Wybierz skaner"_qs);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(new QLabel(Sources.isEmpty() ? u"Nie znaleziono żadnego skanera."_qs : u"Skanery:"_qs, this));
    FList = new QListWidget(this);
    for (const TScanSource& Source : Sources)
        FList->addItem(Source.Title() + u"  ("_qs + Source.Name + u')');
    FList->setVisible(!Sources.isEmpty());
    Layout->addWidget(FList);
    FButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FButtons->button(QDialogButtonBox::Ok)->setText(u"Wybierz"_qs);
    FButtons->button(QDialogButtonBox::Ok)->setEnabled(!Sources.isEmpty());
    FButtons->button(QDialogButtonBox::Cancel)->setText(u"Anuluj"_qs);
    Layout->addWidget(FButtons);
    connect(FButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(FButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    if (!Sources.isEmpty())
        FList->setCurrentRow(Selected >= 0 && Selected < Sources.size() ? Selected : 0);
}

int TSourceSelectDialog::Choice() const
{
    // Returns -1 only when there are no sources; otherwise it returns the current row.
    return FSources.isEmpty() ? -1 : FList->currentRow();
}

bool TSourceSelectDialog::Mark(const QString& Name)
{
    for (int I = 0; I < FSources.size(); ++I)
        if (Name.isEmpty() || FSources[I].Name == Name) {
            FList->setCurrentRow(I);
            return true;
        }
    return false;
}
