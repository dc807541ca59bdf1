#pragma once

#include <QString>

// Texts as they go into a Novitus XML command. Control characters become
// spaces (XML 1.0 has no place for most of them, and a parser turns the
// rest into blanks inside an attribute), then &, <, >, the double quote and
// the apostrophe become entities, so no text can end its attribute or
// element. Every text of every command passes through one of the two.

// The value of an attribute.
QString NovitusAttribute(const QString& Text);
// The text of an element; LF and CR stay as the line breaks of an address.
QString NovitusContent(const QString& Text);
