// SPDX-License-Identifier: Apache-2.0
#include "web/html_writer.h"

#include <stdexcept>
#include <utility>

namespace kv::web {

namespace {

// Text content and double-quoted attribute values; a value needs no
// apostrophe escaped, and a policy such as "default-src 'none'" keeps its
// quotes as the browser reads them.
enum class Context { Text, Value };

// Works through the input once, so the ampersands it writes are not escaped again. For example,
// a<b' becomes a&lt;b&#39; as Text and a&lt;b' as Value.
void AppendEscaped(std::string& html, std::string_view text, Context context) {
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        if (context == Context::Text) {
          html += "&#39;";
          break;
        }
        [[fallthrough]];
      default:
        html += c;
    }
  }
}

}  // namespace

HtmlWriter& HtmlWriter::Doctype() {
  html_ += "<!DOCTYPE html>\n";
  return *this;
}

// Leaves the tag without its end, because Open and Void finish it with > and Empty with />.
void HtmlWriter::StartTag(Markup name, Attributes attributes) {
  html_ += '<';
  html_ += name.view();
  for (const HtmlAttribute& attribute : attributes) {
    html_ += ' ';
    html_ += attribute.name.view();
    html_ += "=\"";
    AppendEscaped(html_, attribute.value, Context::Value);
    html_ += '"';
  }
}

HtmlWriter& HtmlWriter::Open(Markup name, Attributes attributes) {
  StartTag(name, attributes);
  html_ += '>';
  // The view needs no copy: Markup is built at compile time from a constant, which outlives the
  // writer.
  open_.push_back(name.view());
  return *this;
}

// End tags come from the stack, so elements nest correctly whatever order the caller had in mind;
// one Close too many throws.
HtmlWriter& HtmlWriter::Close() {
  if (open_.empty()) throw std::logic_error("HtmlWriter: Close with no element open");
  html_ += "</";
  html_ += open_.back();
  html_ += '>';
  open_.pop_back();
  return *this;
}

HtmlWriter& HtmlWriter::Element(Markup name, Attributes attributes, std::string_view text) {
  return Open(name, attributes).Text(text).Close();
}

HtmlWriter& HtmlWriter::Void(Markup name, Attributes attributes) {
  StartTag(name, attributes);
  html_ += '>';
  return *this;
}

// Nothing is pushed on open_, so a Close after this would end the surrounding element.
HtmlWriter& HtmlWriter::Empty(Markup name, Attributes attributes) {
  StartTag(name, attributes);
  html_ += "/>";
  return *this;
}

HtmlWriter& HtmlWriter::Text(std::string_view text) {
  AppendEscaped(html_, text, Context::Text);
  return *this;
}

HtmlWriter& HtmlWriter::Raw(Markup markup) {
  html_ += markup.view();
  return *this;
}

// Moves the text out, so this is the last call on a writer. An element left open throws before
// anything is moved.
std::string HtmlWriter::Take() {
  if (!open_.empty()) {
    throw std::logic_error("HtmlWriter: <" + std::string(open_.back()) + "> is not closed");
  }
  return std::move(html_);
}

}  // namespace kv::web
