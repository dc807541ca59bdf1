#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"

#include <QString>
#include <QStringList>
#include <optional>

// Printer text: 7-bit text in the 70-character set fiscal printers accept.
QString ToAscii(const QString& Text);
// Cut to MaxLen and trimmed only when Truncate is set and MaxLen >= 0.
QString PrinterText(const QString& Text, int MaxLen, bool Truncate);

// Numbers. Amounts are written with a point whatever the locale.
QString FormatDec(int Decimals, double Value);
Currency TruncDec(Currency Value, int Decimals);
Currency RoundMoney(Currency Value);
double StrToFloatAny(const QString& Text);                 // raises Exception
double StrToFloatAnyDef(const QString& Text, double Default);
Currency StrToCurrAny(const QString& Text);                // raises Exception
// The number StrToFloatAnyDef reads (a point, or one comma in its place),
// exactly in ten-thousandths, the fifth decimal rounded half away from zero;
// nothing for any other text and beyond the currency's range.
std::optional<Currency> TextToCurrency(const QString& Text);

// Lists.
// Empty when splitting failed.
std::optional<QStringList> ExplodeList(const QString& Text, const QString& Delimiter, bool KeepEmpty,
                                       bool AllowDuplicates);

// Small string utilities; comparisons ignore ASCII case.
bool ContainsText(const QString& Text, const QString& Sub);
bool SameText(const QString& A, const QString& B);
int IndexText(const QString& Text, const QStringList& Values);
bool InTexts(const QString& Text, const QStringList& Values);
QString CopyBefore(const QString& Text, QChar Ch);
QString CopyAfter(const QString& Text, QChar Ch);
void RemoveFirstIf(QString& Text, QChar Ch);
void RemoveLastIf(QString& Text, QChar Ch);
QString AppendIfMissing(const QString& Text, QChar Ch);
void DeleteThrough(QString& Text, const QString& Sub);
QString PadRightZero(const QString& Text, int Len);
QString PadLeftZero(const QString& Text, int Len);
QString DigitsOnly(const QString& Text);
QString LowerCaseText(const QString& Text);
QChar UpperCaseChar(QChar Ch);
QString ReplaceText(const QString& Text, const QString& Old, const QString& New, const QString& Flags = {});
QString ReplaceMany(const QString& Text, const QStringList& Olds, const QStringList& News);
inline QString IfThen(bool Condition, const QString& A, const QString& B) { return Condition ? A : B; }
inline int IfThen(bool Condition, int A, int B) { return Condition ? A : B; }
inline double IfThen(bool Condition, double A, double B) { return Condition ? A : B; }
QString ParentPath(const QString& Path);
// Raises Exception when the text is not a date in that format.
TDateTime StrToDateFmt(const QString& Text, const QString& Format, QChar DateSeparator);
// 24-bit colour, red in the low byte, from RRGGBB or RGB with an optional
// "#"; empty is white. Raises Exception on any other text.
quint32 HtmlColorToColor(const QString& Text);
void DebugLog(const QString& Text);

// Every control character (C0 with TAB, CR and LF, DEL, C1) but those in
// Kept replaced by a space. Drivers pass the texts they put into a command
// through it, so no text can end a field, a line or a frame.
QString WithoutControls(const QString& Text, QStringView Kept = {});

// Trims spaces and control characters at both ends (as the printers and the
// list helpers understand trimming).
QString TrimText(const QString& Text);
