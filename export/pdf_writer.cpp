#include "export/pdf_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "export/unicode_text.hpp"
#include "export/win_ansi_encoding.hpp"

namespace tavro::exporting {

namespace {

// Standard fonts whose glyph sets WinAnsiEncoding addresses (Symbol and
// ZapfDingbats have encodings of their own).
constexpr std::array<std::string_view, 12> kStandardFonts{
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
};

// A point is 1/72 inch and an inch is 25.4 mm, so a width of 210 mm is written as 595.2756.
constexpr double kPointsPerMillimetre = 72.0 / 25.4;

// Four decimals are a tenth of a micrometre at most; trailing zeros are left off.
void append_number(std::string& out, double value) {
  // Fixed-point with half rounded up on the magnitude; the sign is put back at the end. PDF has no
  // exponent notation, so the digits are made by hand, from right to left: 12.5 becomes 125000,
  // whose fraction 5000 shrinks to "5" before the point and the "12" go in front of it.
  const auto scaled = static_cast<unsigned long long>(std::abs(value) * 10000.0 + 0.5);
  std::array<char, 32> text;
  char* end = text.data() + text.size();
  char* begin = end;
  unsigned long long fraction = scaled % 10000;
  if (fraction != 0) {
    int places = 4;
    while (fraction % 10 == 0) fraction /= 10, --places;
    // Counting places instead of stopping at zero keeps leading zeros: 0.05 has fraction 500,
    // which strips to 5 with two places left, giving "05".
    for (; places > 0; --places, fraction /= 10) *--begin = static_cast<char>('0' + fraction % 10);
    *--begin = '.';
  }
  unsigned long long whole = scaled / 10000;
  // Runs at least once, so a value below one still gets its "0" before the point.
  do {
    *--begin = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  // A tiny negative such as -0.00001 rounds to zero and must not come out as "-0".
  if (value < 0 && scaled != 0) *--begin = '-';
  out.append(begin, end);
}

void append_millimetres(std::string& out, float mm) {
  append_number(out, static_cast<double>(mm) * kPointsPerMillimetre);
}

// Bytes that stand for themselves inside a literal string: printable ASCII
// but the delimiters and the escape.
constexpr std::array<bool, 256> kPlainAscii = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c <= 0x7E; ++c) plain[c] = c != '(' && c != ')' && c != '\\';
  return plain;
}();

// Text of the page's content, as WinAnsi bytes in a literal string. Each
// character gives at most two bytes (an escaped delimiter), so the room is
// made once and filled through a pointer.
void append_win_ansi_string(std::string& out, std::string_view utf8_text) {
  // The bound is counted in input bytes, plus two for the parentheses: "a(b" reserves 8 bytes and
  // uses 6. The text is added after what the string already holds.
  const std::size_t start = out.size();
  out.resize(start + 2 * utf8_text.size() + 2);
  char* to = out.data() + start;
  *to++ = '(';
  const char* const from = utf8_text.data();
  const std::size_t size = utf8_text.size();
  for (std::size_t pos = 0; pos < size;) {
    // Printable ASCII is its own WinAnsi byte and goes over in runs.
    std::size_t run = pos;
    while (run < size && kPlainAscii[static_cast<unsigned char>(from[run])]) ++run;
    std::memcpy(to, from + pos, run - pos);
    to += run - pos;
    pos = run;
    // The run may have reached the end, where there is no byte left to decode.
    if (pos == size) break;

    const auto [code_point, length] = decode_utf8(utf8_text, pos);
    pos += length;
    const auto byte = win_ansi_byte(code_point);
    // Malformed bytes end here too: their invalid code point lies past the encoding's range, so
    // they vanish like characters it lacks.
    if (!byte) continue;
    if (*byte == '(' || *byte == ')' || *byte == '\\') *to++ = '\\';
    *to++ = static_cast<char>(*byte);
  }
  *to++ = ')';
  // Cuts off the unused part of the reserved room, which would otherwise follow the closing
  // parenthesis as zero bytes.
  out.resize(static_cast<std::size_t>(to - out.data()));
}

// Text outside the content (title, layer names): a literal string when it is
// printable ASCII, else UTF-16BE with a byte-order mark.
std::string text_string(std::string_view utf8_text) {
  bool ascii = true;
  // Works whether char is signed or not: a byte from 0x80 up is either negative or above 0x7E. A
  // line break or tab also fails the test and sends the whole text to the hexadecimal form.
  for (const char c : utf8_text) ascii = ascii && c >= 0x20 && c <= 0x7E;
  std::string out;
  if (ascii) {
    out += '(';
    for (const char c : utf8_text) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    out += ')';
    return out;
  }
  out = "<FEFF";
  auto append_unit = [&out](unsigned unit) {
    std::array<char, 8> hex;
    std::snprintf(hex.data(), hex.size(), "%04X", unit);
    out += hex.data();
  };
  for (std::size_t pos = 0; pos < utf8_text.size();) {
    auto [code_point, length] = decode_utf8(utf8_text, pos);
    pos += length;
    // Must come before the surrogate test, which the huge invalid value would otherwise pass.
    if (code_point == kInvalidCodePoint) code_point = 0xFFFD;
    if (code_point >= 0x10000) {
      // UTF-16 splits the 20 bits left after the subtraction into two halves: U+1F600 leaves
      // 0xF600, which gives D83D and DE00.
      code_point -= 0x10000;
      append_unit(0xD800 + (code_point >> 10));
      append_unit(0xDC00 + (code_point & 0x3FF));
    } else {
      append_unit(code_point);
    }
  }
  out += '>';
  return out;
}

// The generation is always 0, matching the "0 obj" under which the writer emits its objects.
std::string reference(std::size_t object_number) {
  return std::to_string(object_number) + " 0 R";
}

// Writes numbered objects and remembers where each one starts.
class ObjectWriter {
 public:
  explicit ObjectWriter(ByteSink& sink) : m_sink(sink) {}

  // Every byte of the file has to pass through here, because the running count is what the offsets
  // are taken from.
  Status raw(std::string_view bytes) {
    m_written += bytes.size();
    return m_sink.write(bytes);
  }

  Status object(std::size_t number, std::string_view body) {
    // Objects may come in any order of number; the vector grows to fit. The offset must be noted
    // before the write moves the count on.
    if (m_offsets.size() <= number) m_offsets.resize(number + 1);
    m_offsets[number] = m_written;
    return raw(std::to_string(number) + " 0 obj\n" + std::string(body) + "\nendobj\n");
  }

  // A stream whose data comes in pieces, so a page's content is never copied.
  Status stream(std::size_t number, std::initializer_list<std::string_view> pieces) {
    // The length stands ahead of the data, so the pieces are summed first. The line feed before
    // "endstream" is not part of it.
    std::size_t length = 0;
    for (const auto piece : pieces) length += piece.size();
    if (m_offsets.size() <= number) m_offsets.resize(number + 1);
    m_offsets[number] = m_written;
    auto status = raw(std::to_string(number) + " 0 obj\n<< /Length " + std::to_string(length) +
                      " >>\nstream\n");
    for (const auto piece : pieces) {
      // After a failed write the remaining pieces are skipped, and the first error is the one
      // returned.
      if (status) status = raw(piece);
    }
    if (status) status = raw("\nendstream\nendobj\n");
    return status;
  }

  // Call this last: it lists the objects written so far, and readers find the table through the
  // offset at the end of the file.
  Status finish(std::size_t root, std::size_t info) {
    const std::size_t xref_offset = m_written;
    std::string table = "xref\n0 " + std::to_string(m_offsets.size()) + "\n0000000000 65535 f \n";
    std::array<char, 32> entry;
    for (std::size_t number = 1; number < m_offsets.size(); ++number) {
      // Readers compute an entry's position, so each must be exactly 20 bytes: ten digits, a
      // space, five digits, a space, the letter, a space and a line feed.
      std::snprintf(entry.data(), entry.size(), "%010zu 00000 n \n", m_offsets[number]);
      table += entry.data();
    }
    table += "trailer\n<< /Size " + std::to_string(m_offsets.size()) + " /Root " + reference(root) +
             " /Info " + reference(info) + " >>\nstartxref\n" + std::to_string(xref_offset) +
             "\n%%EOF\n";
    return raw(table);
  }

 private:
  ByteSink& m_sink;
  std::size_t m_written = 0;
  // Slot 0 stands for the reserved object 0, so an object's number is its index and the size is
  // the highest number plus one.
  std::vector<std::size_t> m_offsets{0};
};

}  // namespace

PdfNewDocument PdfDocument::create(std::string title, float page_width_mm, float page_height_mm,
                                   std::string layer_name) {
  // The zero handles only fill the aggregate until the first page exists.
  PdfNewDocument created{PdfDocument(std::move(title)), {0}, {0}};
  const auto first =
      created.document.add_page(page_width_mm, page_height_mm, std::move(layer_name));
  created.page = first.page;
  created.layer = first.layer;
  return created;
}

// The handle is the position in the font list. Adding a name twice gives two handles and two font
// objects.
Result<PdfFontHandle> PdfDocument::add_standard_font(std::string_view name) {
  bool known = false;
  for (const auto standard : kStandardFonts) known = known || standard == name;
  if (!known) return make_error("unknown standard font: " + std::string(name));
  m_fonts.emplace_back(name);
  return PdfFontHandle{m_fonts.size() - 1};
}

PdfDocument::NewPage PdfDocument::add_page(float width_mm, float height_mm,
                                           std::string layer_name) {
  // The layer goes in first so that the page can point at it. SIZE_MAX equals no font's index,
  // which makes the first text on the layer set its font.
  m_layers.push_back({std::move(layer_name), {}, SIZE_MAX, 0});
  m_pages.push_back({width_mm, height_mm, m_layers.size() - 1});
  return {{m_pages.size() - 1}, {m_layers.size() - 1}};
}

void PdfDocument::write_text(PdfLayerHandle layer, std::string_view utf8_text, float size_pt,
                             float x_mm, float y_mm, PdfFontHandle font) {
  // With font 0 at 12 points, x 20 mm and y 100 mm, "Hi" on a new layer becomes BT, /F1 12 Tf,
  // 56.6929 283.4646 Td, (Hi) Tj, ET. BT resets the text position, so Td counts from the page's
  // corner and not from the previous text.
  Layer& target = m_layers[layer.index];
  std::string& out = target.content;
  out += "BT\n";
  // Remembered per layer because each layer's content is a stream of its own, and a font set in
  // one has no effect in another.
  if (target.font != font.index || target.size_pt != size_pt) {
    out += "/F";
    // Font names count from 1 and must match those in the resource dictionary made on saving.
    out += std::to_string(font.index + 1);
    out += ' ';
    append_number(out, size_pt);
    out += " Tf\n";
    target.font = font.index;
    target.size_pt = size_pt;
  }
  // The empty check covers the first call, where an x of -1 would equal the initial value with no
  // text made yet. The kept text is shared by all layers, as it depends on x alone.
  if (x_mm != m_last_x_mm || m_last_x_text.empty()) {
    m_last_x_text.clear();
    append_millimetres(m_last_x_text, x_mm);
    m_last_x_text += ' ';
    m_last_x_mm = x_mm;
  }
  out += m_last_x_text;
  append_millimetres(out, y_mm);
  out += " Td\n";
  append_win_ansi_string(out, utf8_text);
  out += " Tj\nET\n";
}

Status PdfDocument::save(ByteSink& sink) const {
  // Object numbers: catalog, page tree, information, fonts, layers, then a
  // page object and its content stream for every page.
  constexpr std::size_t kCatalog = 1, kPageTree = 2, kInfo = 3;
  const std::size_t first_font = 4;
  const std::size_t first_layer = first_font + m_fonts.size();
  const std::size_t first_page = first_layer + m_layers.size();
  auto page_object = [&](std::size_t page) { return first_page + 2 * page; };

  std::string layer_list = "[";
  for (std::size_t i = 0; i < m_layers.size(); ++i) {
    layer_list += (i == 0 ? "" : " ") + reference(first_layer + i);
  }
  layer_list += ']';

  ObjectWriter writer(sink);
  // The comment of high bytes marks the file as binary for transfer tools.
  TRY(writer.raw("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
  TRY(writer.object(kCatalog, "<< /Type /Catalog /Pages " + reference(kPageTree) +
                                  " /OCProperties << /OCGs " + layer_list + " /D << /Order " +
                                  layer_list + " /ON " + layer_list + " >> >> >>"));

  std::string kids = "[";
  for (std::size_t page = 0; page < m_pages.size(); ++page) {
    kids += (page == 0 ? "" : " ") + reference(page_object(page));
  }
  kids += ']';
  TRY(writer.object(kPageTree, "<< /Type /Pages /Kids " + kids + " /Count " +
                                   std::to_string(m_pages.size()) + " >>"));
  TRY(writer.object(kInfo, "<< /Title " + text_string(m_title) + " >>"));
  for (std::size_t i = 0; i < m_fonts.size(); ++i) {
    TRY(writer.object(first_font + i, "<< /Type /Font /Subtype /Type1 /BaseFont /" + m_fonts[i] +
                                          " /Encoding /WinAnsiEncoding >>"));
  }
  for (std::size_t i = 0; i < m_layers.size(); ++i) {
    TRY(writer.object(first_layer + i,
                      "<< /Type /OCG /Name " + text_string(m_layers[i].name) + " >>"));
  }

  std::string fonts = "<<";
  for (std::size_t i = 0; i < m_fonts.size(); ++i) {
    fonts += " /F" + std::to_string(i + 1) + ' ' + reference(first_font + i);
  }
  fonts += " >>";
  for (std::size_t page = 0; page < m_pages.size(); ++page) {
    const Page& p = m_pages[page];
    std::string box = "[0 0 ";
    append_millimetres(box, p.width_mm);
    box += ' ';
    append_millimetres(box, p.height_mm);
    box += ']';
    const std::string layer_name = "/L" + std::to_string(p.layer);
    TRY(writer.object(page_object(page),
                      "<< /Type /Page /Parent " + reference(kPageTree) + " /MediaBox " + box +
                          " /Resources << /Font " + fonts + " /Properties << " + layer_name + ' ' +
                          reference(first_layer + p.layer) + " >> >> /Contents " +
                          reference(page_object(page) + 1) + " >>"));
    // The page's text is marked as optional content of its layer's group.
    TRY(writer.stream(page_object(page) + 1,
                      {"/OC " + layer_name + " BDC\n", m_layers[p.layer].content, "EMC"}));
  }
  return writer.finish(kCatalog, kInfo);
}

}  // namespace tavro::exporting
