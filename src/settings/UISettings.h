#pragma once

#include "core/json/JsonReader.h"

#include <QString>
#include <concepts>
#include <nlohmann/json.hpp>

// The shell's settings: a tree of JSON values addressed by slash-separated
// paths such as "/fiscal/port". A leading "/" means the root (the same as no
// slash), a trailing "/" and empty names are ignored; names match exactly.
// The tree is read once when the store is created and written back as a whole
// by Flush. A store created without a file name is a plain in-memory copy.
//
// Reading never fails: a missing path or a value that cannot be read as the
// asked kind gives the default. Every write stores the value in the kind of
// the overload, replacing whatever was there.
//
// The store keeps within Limits: a file or text beyond them is refused like
// a broken one, a path names at most MaxDepth levels, and no tree is written
// that reading would refuse. So the tree is never deeper than MaxDepth,
// which keeps the recursive JSON writer far from the end of any stack.
class TUISettings
{
public:
    // Depth 64: the shell's own paths have two levels and the page's a few.
    // 16 MiB: real files hold a few kilobytes; this still reads in well
    // under a second. A million values bound the memory of the tree (about
    // a hundred bytes a value), which a text of tiny values would otherwise
    // multiply many times over its size.
    static constexpr TJsonLimits Limits { 64, 16 * 1024 * 1024, 1000000 };

    // A file-less store with an empty tree.
    TUISettings();
    // A store bound to Filename; a file that exists is read into the tree
    // (UTF-8 JSON, comments and a byte-order mark accepted). Raises Exception
    // when the file cannot be read, is not a regular file (a pipe or a
    // device is never opened), is not JSON, does not hold an object or goes
    // beyond Limits.
    explicit TUISettings(const QString& Filename);
    // Writes pending changes; a failure here is logged, never thrown.
    ~TUISettings();

    TUISettings(const TUISettings&) = delete;
    TUISettings& operator=(const TUISettings&) = delete;

    const QString& Filename() const { return FFilename; }
    bool Modified() const { return FModified; }

    // Text: a string as it is, an integer in decimal digits, a boolean as
    // "True" or "False".
    QString GetValue(const QString& Path, const QString& Default) const;
    // Integer: an integer number, or a string of decimal digits.
    int GetValue(const QString& Path, int Default) const;
    // Boolean: a boolean, a number (zero is false), or the string "true" or
    // "false" in any letter case or of decimal digits. Taking exactly bool
    // keeps pointers, and so string literals, out of this overload.
    template <std::same_as<bool> B> bool GetValue(const QString& Path, B Default) const
    {
        return GetBoolean(Path, Default);
    }

    // Creates missing objects along the path (replacing a non-object on the
    // way) and stores the value; raises Exception for a path with no name or
    // with more than Limits.MaxDepth names.
    void SetValue(const QString& Path, const QString& Value);
    void SetValue(const QString& Path, int Value);
    template <std::same_as<bool> B> void SetValue(const QString& Path, B Value) { SetBoolean(Path, Value); }

    // Writes the whole tree, indented by two spaces, when something changed
    // and the store has a file. The file is replaced atomically: a crash
    // leaves either the previous or the new content. Raises Exception when
    // the file cannot be written or the tree has grown beyond Limits (the
    // file keeps its previous content); the changes then stay pending.
    void Flush();
    // The text Flush writes: the whole tree, indented by two spaces. Raises
    // Exception when the tree or its text goes beyond Limits.
    QByteArray FileText() const;
    // Replaces FileName by Text atomically, as Flush does; raises Exception
    // when it cannot (the file keeps its previous content).
    static void WriteFileText(const QString& FileName, const QByteArray& Text);
    // The whole tree as compact one-line JSON text.
    QString AsJSON() const;
    // Replaces the whole tree by Text, which must hold a JSON object within
    // Limits; on any other text raises Exception and keeps the tree.
    void LoadFromJSON(const QString& Text);

private:
    using TJson = nlohmann::ordered_json;

    bool GetBoolean(const QString& Path, bool Default) const;
    void SetBoolean(const QString& Path, bool Value);
    const TJson* Find(const QString& Path) const;
    TJson& Place(const QString& Path);

    QString FFilename;
    TJson FTree = TJson::object();
    bool FModified = false;
};
