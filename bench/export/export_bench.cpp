// Prints how long both document exports take for 1 MiB and 10 MiB of
// Markdown, and the throughput in MB (10^6 bytes) of Markdown per second.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "export/docx_export.hpp"
#include "export/pdf_export.hpp"

namespace {

// A document of the kind a model synthesises: a title, sections and
// paragraphs of several lines, words drawn at random (so the DOCX does not
// compress better than real text would), some mark-up and non-ASCII text.
std::string make_markdown(std::size_t size) {
  static const char* const kWords[] = {
      "atom",      "session",   "canvas",    "the",       "of",      "and",    "a",
      "structure", "model",     "answer",    "expansion", "tree",    "branch", "with",
      "**key**",   "`code`",    "déjà",      "vu",        "€5",      "–",      "“quoted”",
      "Ελληνικά",  "кириллица", "naïve",     "coöperate", "to",      "in",     "is",
      "document",  "export",    "paragraph", "heading",   "section", "line",   "text",
      "parser",    "layout",    "page",      "font",      "Times",   "points", "millimetres",
  };
  constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
  std::mt19937 random(42);
  std::uniform_int_distribution<std::size_t> word(0, kWordCount - 1);
  std::uniform_int_distribution<int> line_words(8, 14);
  std::uniform_int_distribution<int> paragraph_lines(2, 6);

  std::string markdown = "# Tavro benchmark document\n\n";
  for (int block = 0; markdown.size() < size; ++block) {
    if (block % 6 == 0) {
      markdown += "## Section " + std::to_string(block / 6) + " on " + kWords[word(random)] + "\n";
    }
    for (int line = paragraph_lines(random); line > 0; --line) {
      for (int w = line_words(random); w > 0; --w) {
        markdown += kWords[word(random)];
        markdown += w > 1 ? " " : "\n";
      }
    }
    markdown += "\n";
  }
  markdown.resize(size);
  return markdown;
}

using ExportFunction = tavro::Status (*)(std::string_view, const std::string&);

double best_seconds(ExportFunction run, const std::string& markdown, const std::string& path) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const tavro::Status status = run(markdown, path);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!status) {
      std::fprintf(stderr, "export failed: %s\n", status.error().c_str());
      std::exit(1);
    }
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tavro-export-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Format {
    const char* name;
    ExportFunction run;
  };
  const Format formats[] = {
      {"pdf", static_cast<ExportFunction>(&tavro::exporting::export_pdf)},
      {"docx", &tavro::exporting::export_docx},
  };
  std::printf("%-6s %10s %12s %10s %12s\n", "format", "markdown", "best of 5", "MB/s", "file");
  for (const Format& format : formats) {
    for (const std::size_t mib : {1u, 10u}) {
      const std::string markdown = make_markdown(mib << 20);
      const std::string path = (dir / (std::string("out.") + format.name)).string();
      const double seconds = best_seconds(format.run, markdown, path);
      std::printf("%-6s %7zu MiB %10.1f ms %10.1f %9.1f MB\n", format.name, mib, seconds * 1e3,
                  static_cast<double>(markdown.size()) / 1e6 / seconds,
                  static_cast<double>(std::filesystem::file_size(path)) / 1e6);
    }
  }
  std::filesystem::remove_all(dir);
}
