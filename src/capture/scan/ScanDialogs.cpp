/*
 * Runs the two scanner dialogs either modally or, while the process-wide auto answer is active, by
 * feeding the answer into a dialog that is built but never executed and noting the outcome. Every
 * TScanDialogs shares the answer and the note function, which SetAutoAnswer sets. FOpen remembers
 * the dialog being executed so that CancelOpenDialog can reject it when a newer request arrives.
 */
#include "capture/scan/ScanDialogs.h"

#include "capture/scan/ScanOptionsDialog.h"
#include "capture/scan/SourceSelectDialog.h"

#include <QStringList>

namespace {
TScanAutoAnswer AutoAnswer;
std::function<void(const QString&)> NoteAnswer;

void Note(const QString& Line)
{
    if (NoteAnswer)
        NoteAnswer(Line);
}
}

void TScanDialogs::SetAutoAnswer(const TScanAutoAnswer& Answer, std::function<void(const QString&)> NoteFunction)
{
    AutoAnswer = Answer;
    NoteAnswer = std::move(NoteFunction);
}

int TScanDialogs::SelectSource(const QList<TScanSource>& Sources, int Selected)
{
    // Built even in the automatic run, since Mark and Choice resolve the answer's device name
    // against the dialog's list.
    TSourceSelectDialog Dialog(Sources, Selected, FParent);
    if (AutoAnswer.Active) {
        QStringList Names;
        for (const TScanSource& Source : Sources)
            Names << Source.Name;
        const QString Offered = u"select from ["_qs + Names.join(u", "_qs) + u"]"_qs;
        // When Mark fails for the answer's device, this counts as a cancel, and the offered names
        // are noted with it.
        if (AutoAnswer.Cancel || !Dialog.Mark(AutoAnswer.Device)) {
            Note(Offered + u" -> cancel"_qs);
            return -1;
        }
        Note(Offered + u" -> "_qs + Sources[Dialog.Choice()].Name);
        return Dialog.Choice();
    }
    // FOpen is a QPointer, so it becomes null once this stack dialog is destroyed, and
    // CancelOpenDialog then does nothing.
    FOpen = &Dialog;
    const bool Chosen = Dialog.exec() == QDialog::Accepted;
    return Chosen ? Dialog.Choice() : -1;
}

std::optional<TScanOptions> TScanDialogs::AskOptions(const TScanSource& Source, const TScanCapabilities& Capabilities)
{
    TScanOptionsDialog Dialog(Source.Title(), Capabilities, FParent);
    if (AutoAnswer.Active) {
        const TScanAutoAnswer& A = AutoAnswer;
        QString Refused;
        // Only the first refused setting is reported; the ones after it are not tried.
        if (!A.Source.isEmpty() && !Dialog.SetSource(A.Source))
            Refused = u"source "_qs + A.Source;
        else if (!A.Mode.isEmpty() && !Dialog.SetMode(A.Mode))
            Refused = u"mode "_qs + A.Mode;
        else if (A.Resolution > 0 && !Dialog.SetResolution(A.Resolution))
            Refused = u"resolution "_qs + QString::number(A.Resolution);
        else if (A.Pages && !Dialog.SetPages(*A.Pages))
            Refused = u"pages for a source that is no feeder"_qs;
        if (A.Cancel || !Refused.isEmpty()) {
            Note(u"options for "_qs + Source.Name + (Refused.isEmpty() ? QString() : u": not offered: "_qs + Refused)
                 + u" -> cancel"_qs);
            return std::nullopt;
        }
        const TScanOptions O = Dialog.Options();
        Note(QStringLiteral("options for %1 -> source=%2;mode=%3;resolution=%4;pages=%5")
                 .arg(Source.Name, O.Source, O.Mode)
                 .arg(O.Resolution)
                 .arg(O.PageLimit() == 0 ? u"all"_qs : QString::number(O.PageLimit())));
        return O;
    }
    FOpen = &Dialog;
    if (Dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Dialog.Options();
}

void TScanDialogs::CancelOpenDialog()
{
    if (FOpen)
        FOpen->reject();
}
