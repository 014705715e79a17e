// Prints how long both document exports take for 1 MiB and 10 MiB of
// Markdown, and the throughput in MB (10^6 bytes) of Markdown per second.
// The files go to the temporary folder ($TMPDIR).

#include <unistd.h>

#include <time.h>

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

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Timing {
  double wall = 1e9;  // seconds, best round
  double cpu = 1e9;   // seconds of processor time in that process, best round
};

// Best of five: the exports hold the processor alone, so the fastest round is
// the one least disturbed by the rest of the machine. The processor time
// leaves out the waits of the file system.
Timing best_of_five(ExportFunction run, const std::string& markdown, const std::string& path) {
  Timing best;
  for (int round = 0; round < 5; ++round) {
    const double cpu_start = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const tavro::Status status = run(markdown, path);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double cpu = cpu_seconds() - cpu_start;
    if (!status) {
      std::fprintf(stderr, "export failed: %s\n", status.error().c_str());
      std::exit(1);
    }
    best.wall = std::min(best.wall, took.count());
    best.cpu = std::min(best.cpu, cpu);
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
      {"pdf", &tavro::exporting::export_pdf},
      {"docx", &tavro::exporting::export_docx},
  };
  std::printf("%-6s %10s %12s %10s %12s %10s %12s\n", "format", "markdown", "time", "MB/s",
              "cpu time", "cpu MB/s", "file");
  for (const Format& format : formats) {
    for (const std::size_t mib : {1u, 10u}) {
      const std::string markdown = make_markdown(mib << 20);
      const std::string path = (dir / (std::string("out.") + format.name)).string();
      const Timing timing = best_of_five(format.run, markdown, path);
      const double megabytes = static_cast<double>(markdown.size()) / 1e6;
      std::printf("%-6s %7zu MiB %9.1f ms %10.1f %9.1f ms %10.1f %9.1f MB\n", format.name, mib,
                  timing.wall * 1e3, megabytes / timing.wall, timing.cpu * 1e3,
                  megabytes / timing.cpu,
                  static_cast<double>(std::filesystem::file_size(path)) / 1e6);
    }
  }
  std::filesystem::remove_all(dir);
}
