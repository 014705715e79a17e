/*
 * Runs pdftotext and qpdf on a finished PDF and turns their output into words, lines and page
 * layers that tests can compare with plain numbers. Word boxes measured from the top of the page
 * become baselines in millimetres from the bottom, and group_lines then merges neighbours that
 * share one. The layer reader follows object references through qpdf's JSON and runs qpdf again
 * for each page's content. Tool errors are recorded as test failures inside the readers, so an
 * empty result may come with a failure already reported.
 */
#include "tests/export/pdf_reading.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/export/tool_run.hpp"

namespace tavro::exporting::testing {

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so the A4 height of 841.89 points gives 297 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

std::string unescape_xml(std::string text) {
  // The ampersand must come last: "&amp;lt;" stands for the text "&lt;", and decoding it first
  // would turn that into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    // Each replacement is one character long, so the search resumes right behind it and does not
    // decode its own result again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
      text.replace(at, std::strlen(from), to);
    }
  }
  return text;
}

std::string required_tool(const char* name) {
  std::string path = find_tool(name);
  if (path.empty()) ADD_FAILURE() << name << " not found on PATH (Debian: poppler-utils, qpdf)";
  return path;
}

}  // namespace

std::vector<PdfWord> read_pdf_words(const std::string& pdf_path) {
  const std::string tool = required_tool("pdftotext");
  if (tool.empty()) return {};
  const ToolResult result = run_tool({tool, "-bbox", pdf_path, "-"});
  EXPECT_EQ(result.exit_code, 0) << result.err;

  // The output is XHTML of fixed shape: <page width=.. height=..> then
  // <word xMin=.. yMin=.. xMax=.. yMax=..>text</word>.
  static const std::regex page_re(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  static const std::regex word_re(
      R"re(<word xMin="([0-9.-]+)" yMin="([0-9.-]+)" xMax="([0-9.-]+)" yMax="([0-9.-]+)">([^<]*)</word>)re");
  std::vector<PdfWord> words;
  std::size_t page = 0;
  double page_height = 0;
  bool seen_page = false;
  std::size_t start = 0;
  while (start < result.out.size()) {
    std::size_t end = result.out.find('\n', start);
    // A last line without a line feed is still read; start then passes the end and stops the loop.
    if (end == std::string::npos) end = result.out.size();
    const std::string line = result.out.substr(start, end - start);
    start = end + 1;
    std::smatch match;
    if (std::regex_search(line, match, page_re)) {
      // The first page tag must not advance the counter, since pages count from 0.
      if (seen_page) ++page;
      seen_page = true;
      page_height = std::stod(match[2]);
    } else if (std::regex_search(line, match, word_re)) {
      const double y_min = std::stod(match[2]);
      const double y_max = std::stod(match[4]);
      // The box is 0.683 + 0.217 = 0.9 em high. For 18 points it measures 16.2, which puts the
      // baseline 16.2 * 0.683 / 0.9 = 12.294 points below its top, and 16.2 / 0.9 gives the size
      // back.
      const double baseline_from_top = y_min + (y_max - y_min) * 0.683 / 0.9;
      words.push_back({page, unescape_xml(match[5]), std::stod(match[1]) * kMmPerPoint,
                       (page_height - baseline_from_top) * kMmPerPoint, (y_max - y_min) / 0.9});
    }
  }
  return words;
}

std::vector<PdfLine> group_lines(const std::vector<PdfWord>& words) {
  std::vector<PdfLine> lines;
  for (const PdfWord& word : words) {
    // Only the latest line is compared, so words must arrive in reading order. The tolerance of
    // 0.001 mm absorbs rounding in the printed coordinates.
    if (!lines.empty() && lines.back().page == word.page &&
        std::abs(lines.back().baseline_mm - word.baseline_mm) < 0.001) {
      lines.back().text += " " + word.text;
    } else {
      lines.push_back({word.page, word.baseline_mm, word.text});
    }
  }
  return lines;
}

std::vector<PdfPageLayer> read_page_layers(const std::string& pdf_path) {
  const std::string qpdf = required_tool("qpdf");
  if (qpdf.empty()) return {};
  const ToolResult result = run_tool({qpdf, "--json", pdf_path});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const nlohmann::json json = nlohmann::json::parse(result.out);
  // Element 0 of this array is a header; element 1 maps keys such as "obj:7 0 R" to the objects. A
  // missing key makes at() throw, which fails the test.
  const nlohmann::json& objects = json.at("qpdf").at(1);
  auto object = [&](const std::string& reference) -> const nlohmann::json& {
    return objects.at("obj:" + reference).at("value");
  };
  auto text = [](const nlohmann::json& value) {
    const std::string s = value.get<std::string>();
    // qpdf puts "u:" before Unicode strings, which is not part of the layer's name.
    return s.starts_with("u:") ? s.substr(2) : s;
  };

  std::vector<PdfPageLayer> pages;
  for (const nlohmann::json& page : json.at("pages")) {
    PdfPageLayer layer;
    const nlohmann::json& properties =
        object(page.at("object").get<std::string>()).at("/Resources").at("/Properties");
    // A layer record holds one name, so a page with several groups is reported here; the loop
    // would keep the last one.
    EXPECT_EQ(properties.size(), 1u);
    for (const auto& [name, reference] : properties.items()) {
      const nlohmann::json& group = object(reference.get<std::string>());
      EXPECT_EQ(group.at("/Type"), "/OCG");
      layer.layer_name = text(group.at("/Name"));
      std::string contents = page.at("contents").at(0).get<std::string>();
      // A reference such as "7 0 R" is cut at the first space, as --show-object is given the bare
      // number 7. Only the page's first content stream is read.
      const std::string number = contents.substr(0, contents.find(' '));
      const ToolResult stream =
          run_tool({qpdf, "--show-object=" + number, "--filtered-stream-data", pdf_path});
      EXPECT_EQ(stream.exit_code, 0) << stream.err;
      layer.content = stream.out;
      // The page's text must be marked with the group its resources name.
      EXPECT_TRUE(layer.content.starts_with("/OC " + name + " BDC")) << layer.content.substr(0, 40);
    }
    pages.push_back(std::move(layer));
  }
  return pages;
}

}  // namespace tavro::exporting::testing
