#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TIStringList;
// Shared, reference-counted list of lines or name=value pairs.
using IStringList = std::shared_ptr<TIStringList>;

class TIStringList {
public:
    static IStringList New();

    int Count() const;
    QString Strings(int Index) const;                       // raises on a bad index
    void SetStrings(int Index, const QString& Line);
    QString Names(int Index) const;
    // Reading drops one leading "_"; writing an empty value stores "_".
    QString Values(const QString& Name) const;
    void SetValues(const QString& Name, const QString& Value);

    QString Text() const;                                   // lines each ended by "\r\n"
    void SetText(const QString& Text);                      // splits on CR LF, LF or CR
    QChar Delimiter() const;
    void SetDelimiter(QChar Delimiter);
    bool StrictDelimiter() const;
    void SetStrictDelimiter(bool Strict);
    QString DelimitedText() const;
    void SetDelimitedText(const QString& Text);

    int Add(const QString& Line);
    void Clear();
    void Delete(int Index);
    void Insert(int Index, const QString& Line);
    int IndexOf(const QString& Line) const;
    int IndexOfName(const QString& Name) const;
    int IndexOfText(const QString& Line) const;
    bool Contains(const QString& Line) const;

    QString ValueDef(const QString& Name, const QString& Default) const;
    bool GetBool(const QString& Name) const;
    int GetInt(const QString& Name, int Default) const;
    double GetFloat(const QString& Name, double Default) const;
    QString Join(const QString& Separator) const;
    QString ToJSON() const;
    QStringList ToStringList() const;

    void LoadFromFile(const QString& FileName);             // raises Exception
    void SaveToFile(const QString& FileName) const;         // raises Exception

private:
    QStringList FLines;
    QChar FDelimiter = u',';
    bool FStrictDelimiter = false;
};

// The parts of Text between the delimiters, each trimmed, empty ones kept;
// a part is never cut inside quotes (ExplodeList's splitting).
IStringList Explode(const QString& Text, const QString& Delimiter);
