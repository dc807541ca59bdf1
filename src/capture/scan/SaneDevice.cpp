/*
 * Wraps one opened SANE handle. Options are found by name on every use through FindOption, read
 * through GetText and GetNumber, and written through SetOption, with ToNumber and ToWord turning
 * fixed-point words into whole numbers and back. Capabilities gathers the source, mode and
 * resolution choices; Apply sets them in that order through Set, which skips missing or empty
 * settings and raises only when the device refuses one. The destructor cancels and then closes the
 * handle.
 */
#include "capture/scan/SaneDevice.h"

#include "core/Exception.h"

#include <QByteArray>
#include <algorithm>
#include <sane/saneopts.h>
#include <cmath>
#include <cstring>

namespace {
// A fixed-point value is rounded to the nearest whole number, so 299.6 gives 300; an integer word
// passes through unchanged.
int ToNumber(const SANE_Option_Descriptor& D, SANE_Word Word)
{
    return D.type == SANE_TYPE_FIXED ? static_cast<int>(std::lround(SANE_UNFIX(Word))) : Word;
}

SANE_Word ToWord(const SANE_Option_Descriptor& D, int Number)
{
    return D.type == SANE_TYPE_FIXED ? SANE_FIX(Number) : Number;
}
}

TSaneDevice::TSaneDevice(const TSaneLibrary& Library, const QString& Name) : FLibrary(Library), FName(Name)
{
    // A GOOD status that still returns a null handle is treated as a failure too.
    const SANE_Status Status = FLibrary.OpenDevice(Name.toLocal8Bit().constData(), &FHandle);
    if (Status != SANE_STATUS_GOOD || !FHandle)
        throw Exception(u"Nie można otworzyć skanera "_qs + Name + u": "_qs + FLibrary.StatusText(Status));
}

TSaneDevice::~TSaneDevice()
{
    // Cancelling first ends any scan still under way before the handle is closed.
    FLibrary.Cancel(FHandle);
    FLibrary.Close(FHandle);
}

void TSaneDevice::Cancel()
{
    FLibrary.Cancel(FHandle);
}

int TSaneDevice::FindOption(const char* Name, const SANE_Option_Descriptor** Descriptor) const
{
    *Descriptor = nullptr;
    // Option 0 is the number of options; the list can change after a
    // setting, so it is walked each time.
    SANE_Int Count = 0;
    if (FLibrary.ControlOption(FHandle, 0, SANE_ACTION_GET_VALUE, &Count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    // Count includes option 0 itself, so the real options are 1..Count-1. An option that is
    // currently inactive is treated as missing.
    for (int I = 1; I < Count; ++I) {
        const SANE_Option_Descriptor* D = FLibrary.GetOptionDescriptor(FHandle, I);
        if (D && D->name && std::strcmp(D->name, Name) == 0 && SANE_OPTION_IS_ACTIVE(D->cap)) {
            *Descriptor = D;
            return I;
        }
    }
    return -1;
}

QString TSaneDevice::GetText(int Option, const SANE_Option_Descriptor& D) const
{
    // One zero byte beyond D.size keeps the text terminated even when the backend fills all of it;
    // std::max covers a descriptor of size 0.
    QByteArray Value(std::max<int>(D.size, 1) + 1, '\0');
    if (FLibrary.ControlOption(FHandle, Option, SANE_ACTION_GET_VALUE, Value.data(), nullptr) != SANE_STATUS_GOOD)
        return {};
    return QString::fromLocal8Bit(Value.constData());
}

int TSaneDevice::GetNumber(int Option, const SANE_Option_Descriptor& D) const
{
    SANE_Word Value = 0;
    // Only single-word options are read; word arrays and failed reads give 0.
    if (D.size != sizeof(SANE_Word)
        || FLibrary.ControlOption(FHandle, Option, SANE_ACTION_GET_VALUE, &Value, nullptr) != SANE_STATUS_GOOD)
        return 0;
    return ToNumber(D, Value);
}

TScanCapabilities TSaneDevice::Capabilities() const
{
    TScanCapabilities Result;
    const SANE_Option_Descriptor* D = nullptr;
    const auto Texts = [&](const char* Name, QStringList& List, QString& Current) {
        const int Option = FindOption(Name, &D);
        if (Option < 0 || D->type != SANE_TYPE_STRING || D->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return;
        // The constraint's string list ends with a null entry.
        for (const SANE_String_Const* S = D->constraint.string_list; S && *S; ++S)
            List << QString::fromLocal8Bit(*S);
        Current = GetText(Option, *D);
    };
    Texts(SANE_NAME_SCAN_SOURCE, Result.Sources, Result.Source);
    Texts(SANE_NAME_SCAN_MODE, Result.Modes, Result.Mode);

    const int Option = FindOption(SANE_NAME_SCAN_RESOLUTION, &D);
    if (Option >= 0 && (D->type == SANE_TYPE_INT || D->type == SANE_TYPE_FIXED)) {
        Result.Resolution = GetNumber(Option, *D);
        if (D->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word* Words = D->constraint.word_list;
            // Words[0] is the count and the values follow at 1..Words[0]; for example, {3, 300,
            // 75, 150} gives 75, 150, 300 once sorted.
            for (int I = 1; Words && I <= Words[0]; ++I)
                Result.Resolutions << ToNumber(*D, Words[I]);
            std::sort(Result.Resolutions.begin(), Result.Resolutions.end());
        } else if (D->constraint_type == SANE_CONSTRAINT_RANGE && D->constraint.range) {
            Result.Resolutions = ResolutionsInRange(ToNumber(*D, D->constraint.range->min),
                                                    ToNumber(*D, D->constraint.range->max), Result.Resolution);
        } else if (Result.Resolution > 0) {
            Result.Resolutions << Result.Resolution;
        }
    }
    return Result;
}

bool TSaneDevice::SetOption(const char* Name, const QString& Value)
{
    const SANE_Option_Descriptor* D = nullptr;
    const int Option = FindOption(Name, &D);
    if (Option < 0 || !SANE_OPTION_IS_SETTABLE(D->cap))
        return false;
    SANE_Status Status = SANE_STATUS_INVAL;
    switch (D->type) {
    case SANE_TYPE_STRING: {
        QByteArray Text = Value.toLocal8Bit();
        // The text plus its terminator must fit in D.size: a size of 8 takes at most 7 bytes. It
        // is then padded with zeros to exactly D.size bytes.
        if (Text.size() >= D->size)
            return false;
        Text.resize(D->size, '\0');
        Status = FLibrary.ControlOption(FHandle, Option, SANE_ACTION_SET_VALUE, Text.data(), nullptr);
        break;
    }
    case SANE_TYPE_BOOL: {
        // Only the exact texts "yes", "true" and "1" give true; any other text sets the option to
        // false.
        SANE_Word Flag = Value == u"yes" || Value == u"true" || Value == u"1" ? SANE_TRUE : SANE_FALSE;
        Status = FLibrary.ControlOption(FHandle, Option, SANE_ACTION_SET_VALUE, &Flag, nullptr);
        break;
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
        bool Ok = false;
        // Text that is not a whole number is refused before any call, so a fixed-point option can
        // be set only to whole values through SANE_FIX.
        const int Number = Value.toInt(&Ok);
        if (!Ok || D->size != sizeof(SANE_Word))
            return false;
        SANE_Word Word = ToWord(*D, Number);
        Status = FLibrary.ControlOption(FHandle, Option, SANE_ACTION_SET_VALUE, &Word, nullptr);
        break;
    }
    default:
        return false;
    }
    return Status == SANE_STATUS_GOOD;
}

void TSaneDevice::Set(const char* Name, const QString& Value)
{
    // An empty value means "leave as it is", and a missing or unsettable option is passed over
    // silently; only a refusal by an existing, settable option raises.
    if (Value.isEmpty())
        return;
    const SANE_Option_Descriptor* D = nullptr;
    if (FindOption(Name, &D) < 0 || !SANE_OPTION_IS_SETTABLE(D->cap))
        return;
    if (!SetOption(Name, Value))
        throw Exception(u"Skaner "_qs + FName + u" nie przyjął ustawienia "_qs + QString::fromLatin1(Name) + u" = "_qs
                        + Value);
}

void TSaneDevice::Apply(const TScanOptions& Options)
{
    Set(SANE_NAME_SCAN_SOURCE, Options.Source);
    Set(SANE_NAME_SCAN_MODE, Options.Mode);
    // A resolution of 0 or below becomes empty text, which Set skips.
    Set(SANE_NAME_SCAN_RESOLUTION, Options.Resolution > 0 ? QString::number(Options.Resolution) : QString());
}
