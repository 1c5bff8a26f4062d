// SPDX-License-Identifier: Apache-2.0
#include "web/html_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kv::web {
namespace {

// What others wrote (a name, a file name, a translation) reaches the page
// as text, in content and in attribute values alike.
TEST(HtmlWriterTest, TextAndValuesAreEscaped) {
  const struct {
    const char* text;
    const char* content;
    const char* value;
  } cases[] = {
      {"<b>Смирнов & Co</b>", "&lt;b&gt;Смирнов &amp; Co&lt;/b&gt;",
       "&lt;b&gt;Смирнов &amp; Co&lt;/b&gt;"},
      {"a\" onload=\"x", "a&quot; onload=&quot;x", "a&quot; onload=&quot;x"},
      {"O'Neil", "O&#39;Neil", "O'Neil"},  // a value is always in double quotes
      {"&amp;", "&amp;amp;", "&amp;amp;"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    HtmlWriter html;
    html.Element("p", {{"title", c.text}}, c.text);
    EXPECT_EQ(html.Take(), std::string("<p title=\"") + c.value + "\">" + c.content + "</p>")
        << c.text;
  }
}

TEST(HtmlWriterTest, ElementsNestAndCloseInOrder) {
  HtmlWriter html;
  html.Doctype().Open("div", {{"class", "card"}, {"data-task", "3"}});
  html.Void("meta", {{"charset", "utf-8"}}).Open("svg").Empty("rect", {{"x", "1"}}).Close();
  html.Raw(".a > b { }").Element("h3", "Задача").Close();
  EXPECT_EQ(html.Take(),
            "<!DOCTYPE html>\n<div class=\"card\" data-task=\"3\"><meta "
            "charset=\"utf-8\"><svg><rect x=\"1\"/></svg>"
            ".a > b { }<h3>Задача</h3></div>");
}

TEST(HtmlWriterTest, AnElementLeftOpenOrClosedTwiceIsAFault) {
  HtmlWriter open;
  open.Open("table").Open("tr");
  EXPECT_THROW(open.Take(), std::logic_error);
  HtmlWriter closed;
  closed.Open("p").Close();
  EXPECT_THROW(closed.Close(), std::logic_error);
}

}  // namespace
}  // namespace kv::web
