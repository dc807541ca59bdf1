/*
 * Turns the scripted answer text into a TScanAutoAnswer. An empty scan answer falls back to the
 * general yes or no, a bare "cancel" or "no" cancels, and any other text is read as key=value
 * settings.
 */
#include "capture/scan/ScanAutoAnswer.h"

#include <QStringList>
#include <algorithm>

TScanAutoAnswer TScanAutoAnswer::Parse(const QString& ScanAnswer, const QString& GeneralAnswer)
{
    TScanAutoAnswer Answer;
    const QString Text = ScanAnswer.trimmed();
    if (Text.isEmpty()) {
        const QString General = GeneralAnswer.trimmed().toLower();
        // Any other general answer leaves Active false, so a person answers the dialogs.
        Answer.Active = General == u"yes" || General == u"no";
        Answer.Cancel = General == u"no";
        return Answer;
    }
    Answer.Active = true;
    if (Text.compare(u"cancel"_qs, Qt::CaseInsensitive) == 0 || Text.compare(u"no"_qs, Qt::CaseInsensitive) == 0) {
        Answer.Cancel = true;
        return Answer;
    }
    for (const QString& Part : Text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype Equals = Part.indexOf(u'=');
        const QString Key = Part.left(Equals).trimmed().toLower();
        const QString Value = Equals < 0 ? QString() : Part.mid(Equals + 1).trimmed();
        // Unknown keys are ignored. For pages, 0 or text that is no number becomes 1, since only
        // "all" means the whole feeder.
        if (Key == u"device")
            Answer.Device = Value;
        else if (Key == u"source")
            Answer.Source = Value;
        else if (Key == u"mode")
            Answer.Mode = Value;
        else if (Key == u"resolution")
            Answer.Resolution = Value.toInt();
        else if (Key == u"pages")
            Answer.Pages = Value.compare(u"all"_qs, Qt::CaseInsensitive) == 0 ? 0 : std::max(1, Value.toInt());
    }
    return Answer;
}
