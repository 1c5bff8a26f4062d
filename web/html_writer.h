// SPDX-License-Identifier: Apache-2.0
// HTML (and SVG inside it) written element by element. Every text and
// every attribute value is escaped here and nowhere else; markup of the
// program's own (element and attribute names, a compiled-in style sheet
// or script) can only be a constant of the program.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kv::web {

// Text that is part of the program, never of what it reads: a name of
// an element or attribute, a style sheet, a script.
class Markup {
 public:
  // Implicit: a literal is markup where markup is asked for.
  consteval Markup(const char* text) : text_(text) {}
  std::string_view view() const { return text_; }

 private:
  const char* text_ = "";
};

struct HtmlAttribute {
  Markup name;
  std::string_view value;
};

class HtmlWriter {
 public:
  using Attributes = std::initializer_list<HtmlAttribute>;

  // <!DOCTYPE html> and a line end.
  HtmlWriter& Doctype();
  // The start tag; Close() writes the end tag of the innermost open one.
  HtmlWriter& Open(Markup name, Attributes attributes = {});
  HtmlWriter& Close();
  // An element of the text alone: Open, Text, Close.
  HtmlWriter& Element(Markup name, Attributes attributes, std::string_view text);
  HtmlWriter& Element(Markup name, std::string_view text) { return Element(name, {}, text); }
  // A void HTML element (<meta ...>), and an SVG one closed in its tag
  // (<rect .../>).
  HtmlWriter& Void(Markup name, Attributes attributes);
  HtmlWriter& Empty(Markup name, Attributes attributes);
  HtmlWriter& Text(std::string_view text);
  HtmlWriter& Raw(Markup markup);

  // What was written; every element opened must have been closed.
  std::string Take();

 private:
  void StartTag(Markup name, Attributes attributes);

  std::string html_;
  std::vector<std::string_view> open_;
};

}  // namespace kv::web
