// CSV, TSV, JSON, JSON lines, Markdown and HTML.

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "frame.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"

namespace tavix_core::export_::detail {
namespace {

// Each cell takes the cheapest route that is right for it: plain ASCII is copied whole,
// binary-like kinds are first turned into text, and the rest is checked as UTF-8 and quoted where
// needed. If the delimiter or quote is not ASCII, the byte tables stay unused and csv_field does
// the quoting.
class Delimited final : public FormatOut {
 public:
  explicit Delimited(const Ctx& ctx) : ctx_(ctx) {
    for (std::size_t c : ctx.cols) kinds_.push_back(kind_of(ctx.rs, c));
    // A character that takes one byte in UTF-8 is ASCII, and such a byte never occurs inside a
    // longer character. That is what allows field to search byte by byte.
    ascii_ = ctx.delimiter.size() == 1 && ctx.quote.size() == 1;
    if (ascii_) {
      special_[static_cast<unsigned char>(ctx.delimiter[0])] = true;
      special_[static_cast<unsigned char>(ctx.quote[0])] = true;
      special_[static_cast<unsigned char>('\n')] = true;
      special_[static_cast<unsigned char>('\r')] = true;
      // Bytes from 0x80 up are not special, yet not plain either: they still have to pass
      // cell_text's UTF-8 check.
      for (int c = 0; c < 256; ++c) plain_[c] = c < 0x80 && !special_[c];
      const char bytes[] = {ctx.delimiter[0], ctx.quote[0], '\n', '\r'};
      // The product copies the byte into all eight lanes: a comma, 0x2C, becomes
      // 0x2C2C2C2C2C2C2C2C.
      for (std::size_t k = 0; k < specials_.size(); ++k) specials_[k] = kLows * static_cast<unsigned char>(bytes[k]);
    }
  }

  Status open(std::string& out) override {
    if (ctx_.o.csv.bom) out += "\xEF\xBB\xBF";
    if (ctx_.o.header) {
      for (std::size_t i = 0; i < ctx_.names.size(); ++i) {
        if (i) out += ctx_.delimiter;
        // Names are quoted by the same rule as cells, so a delimiter in a column name does not
        // shift the header.
        field(out, ctx_.names[i]);
      }
      out += ctx_.eol;
    }
    return {};
  }

  void row(std::string& out, const Rows& rows, std::uint64_t r, std::uint64_t) override {
    for (std::size_t i = 0; i < ctx_.cols.size(); ++i) {
      if (i) {
        if (ascii_) {
          out.push_back(ctx_.delimiter[0]);
        } else {
          out += ctx_.delimiter;
        }
      }
      const CellRef cell = rows.cell(r, ctx_.cols[i]);
      if (!cell.has_value()) {
        // Written as configured, without passing through field, so it gets no quotes.
        out += ctx_.o.csv.null_text;
      } else if (recoded_kind(kinds_[i])) {
        field(out, export_text(ctx_.o.driver, cell.bytes(), kinds_[i], scratch_));
      } else if (is_plain(cell.bytes())) {
        out += cell.bytes();
      } else {
        field(out, cell_text(cell.bytes(), scratch_));
      }
    }
    out += ctx_.eol;
  }

  Status close(std::string&, std::uint64_t, bool, const Sink&) override { return {}; }

 private:
  void field(std::string& out, std::string_view s) {
    if (!ascii_) {
      // An unset delimiter means tab for TSV and comma otherwise.
      out += csv_field(s, ctx_.o.csv.delimiter.value_or(ctx_.o.format == Format::Tsv ? U'\t' : U','), ctx_.o.csv.quote);
      return;
    }
    std::size_t i = 0;
    while (i < s.size() && !special_[static_cast<unsigned char>(s[i])]) ++i;
    if (i == s.size()) {
      out += s;
      return;
    }
    const char q = ctx_.quote[0];
    out.push_back(q);
    // Copies whole runs, each up to and including a quote, then adds the second quote. For a"b the
    // run a" is followed by " and the rest b, which with the outer quotes gives "a""b".
    std::size_t run = 0;
    for (std::size_t j = 0; j < s.size(); ++j) {
      if (s[j] != q) continue;
      out.append(s.data() + run, j + 1 - run);
      out.push_back(q);
      run = j + 1;
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back(q);
  }

  // ASCII without a byte to quote: valid UTF-8 that goes out as it is.
  // Eight bytes at a time: none with the top bit, none equal to a special.
  bool is_plain(std::string_view s) const {
    if (!ascii_) return false;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      // memcpy reads eight bytes at any alignment. Their order in the word does not matter, since
      // the question is only whether some lane hits.
      std::memcpy(&w, s.data() + i, 8);
      // Starting from the word itself makes a non-ASCII byte count as a hit, through its top bit.
      std::uint64_t hit = w;
      for (std::uint64_t m : specials_) {
        const std::uint64_t x = w ^ m;
        // A lane equal to the special byte is zero in x, and this sets its top bit: 0x00 - 0x01
        // gives 0xFF, and ~0x00 keeps it. For 0x05, 0x04 & 0xFA is 0. A borrow can mark a
        // neighbouring lane by mistake, but only when a real zero lane exists, so the yes or no
        // stays right.
        hit |= (x - kLows) & ~x;
      }
      if (hit & kHighs) return false;
    }
    // The last bytes, fewer than eight, go through the table. An empty cell reaches the end and
    // counts as plain.
    for (; i < s.size(); ++i)
      if (!plain_[static_cast<unsigned char>(s[i])]) return false;
    return true;
  }

  static constexpr std::uint64_t kLows = 0x0101010101010101ULL;
  static constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

  const Ctx& ctx_;
  std::vector<std::uint8_t> kinds_;
  bool ascii_ = false;
  bool special_[256] = {};
  bool plain_[256] = {};
  std::array<std::uint64_t, 4> specials_{};  // each special byte in every lane
  std::string scratch_;
};

// A number cell as JSON: integers that fit 64 bits as they are, other JSON
// numbers in their shortest double form; anything else is a string. A float
// column's "-0" keeps its sign as -0.0.
void json_number(std::string& out, std::string_view s, bool float_kind) {
  // Checks the strict JSON grammar, which is narrower than what databases print: "007", "+5", ".5"
  // and "1." fail and become strings, while "-0.5e3" passes.
  const bool json_grammar = [&] {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    if (i >= s.size()) return false;
    if (s[i] == '0') {
      ++i;
    } else if (s[i] >= '1' && s[i] <= '9') {
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    } else {
      return false;
    }
    if (i < s.size() && s[i] == '.') {
      ++i;
      const std::size_t from = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == from) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      const std::size_t from = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == from) return false;
    }
    return i == s.size();
  }();
  if (!json_grammar) {
    json::append_quoted(out, s);
    return;
  }
  // Integers keep their digits, because a double is exact only up to 2^53. Negative ones are tried
  // as signed, the others as unsigned, so 18446744073709551615 goes out unchanged and
  // 18446744073709551616 falls through to the double below.
  if (s.find_first_of(".eE") == std::string_view::npos) {
    if (s[0] == '-') {
      std::int64_t v = 0;
      const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (ec == std::errc() && p == s.data() + s.size()) {
        if (v == 0) {
          out += float_kind ? "-0.0" : "0";
        } else {
          out += s;
        }
        return;
      }
    } else {
      std::uint64_t v = 0;
      const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (ec == std::errc() && p == s.data() + s.size()) {
        out += s;
        return;
      }
    }
  }
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string copy(s);
  const double d = std::strtod(copy.c_str(), nullptr);
  const std::string text = json::float_text(d);
  // "null" here means that the double has no JSON form; the cell's own text is kept as a string
  // instead of turning into a NULL.
  if (text == "null") {
    json::append_quoted(out, s);
  } else {
    out += text;
  }
}

// JSON and JSON lines.
class JsonRows final : public FormatOut {
 public:
  JsonRows(const Ctx& ctx, bool array) : ctx_(ctx), array_(array) {
    // A name given twice keeps its first place and the later column's value.
    const auto& meta = ctx.rs.columns();
    for (std::size_t i = 0; i < ctx.cols.size(); ++i) {
      bool seen = false;
      // For the names a, b, a the members are a and b, with a reading from the third column.
      // Without this the object would hold the same key twice.
      for (auto& m : members_) {
        if (m.name == ctx.names[i]) {
          m.col = ctx.cols[i];
          m.kind = ctx.cols[i] < meta.size() ? meta[ctx.cols[i]].kind : kKindText;
          seen = true;
        }
      }
      if (seen) continue;
      Member m;
      m.name = ctx.names[i];
      // The key is escaped once here, with its colon, and then copied for each row.
      json::append_quoted(m.key, ctx.names[i]);
      m.key += ':';
      m.col = ctx.cols[i];
      m.kind = ctx.cols[i] < meta.size() ? meta[ctx.cols[i]].kind : kKindText;
      members_.push_back(std::move(m));
    }
  }

  Status open(std::string& out) override {
    if (array_) out += "[\n";
    return {};
  }

  void row(std::string& out, const Rows& rows, std::uint64_t r, std::uint64_t k) override {
    // The separator goes before the row, so the last row has no trailing comma and close need not
    // remove one.
    if (array_) out += k == 0 ? "  " : ",\n  ";
    out += '{';
    bool first = true;
    // Writes the comma only when a member really follows. The JSON branch below may skip a member,
    // so the loop index could not decide this.
    auto key = [&](const Member& m) {
      if (!first) out += ',';
      first = false;
      out += m.key;
    };
    for (const Member& m : members_) {
      const CellRef cell = rows.cell(r, m.col);
      if (!cell.has_value()) {
        key(m);
        out += "null";
        continue;
      }
      // The view may point into scratch_, so it must be used up before the next cell.
      const std::string_view s = export_text(ctx_.o.driver, cell.bytes(), m.kind, scratch_);
      if (m.kind == kKindJson) {
        auto v = json::parse(s);
        // null is SQL NULL's: a JSON null value leaves its member out.
        if (v && v->is_null()) continue;
        key(m);
        if (v) {
          // Written again in compact form rather than copied, so that a value stored over several
          // lines does not break the one-line records of JSON lines. Text that does not parse goes
          // out as a string.
          out += json::to_compact(*v);
        } else {
          json::append_quoted(out, s);
        }
        continue;
      }
      key(m);
      // Bit values of up to 8 bytes arrive as their number and are written as one; longer ones,
      // and all kinds not named here, become strings.
      if (m.kind == kKindInteger || m.kind == kKindFloat || (m.kind == kKindBit && cell.bytes().size() <= 8)) {
        json_number(out, s, m.kind == kKindFloat);
      } else {
        json::append_quoted(out, s);
      }
    }
    out += '}';
    if (!array_) out += '\n';
  }

  Status close(std::string& out, std::uint64_t written, bool, const Sink&) override {
    // The last row ends without a line break, so one is added before the bracket. With no rows,
    // open has already ended its line and the result is "[" and "]" on two lines.
    if (array_) out += written ? "\n]\n" : "]\n";
    return {};
  }

 private:
  struct Member {
    std::string name;
    std::string key;  // "name":
    std::size_t col = 0;
    std::uint8_t kind = kKindText;
  };
  const Ctx& ctx_;
  bool array_;
  std::vector<Member> members_;
  std::string scratch_;
};

// A Markdown table cell: "|" escaped, each line break (LF, CR, CR LF) a blank.
void append_markdown(std::string& out, std::string_view s) {
  // Works byte by byte, since the characters it looks for are ASCII and cannot occur inside a
  // longer UTF-8 character. A line break left in place would end the table row.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '|') {
      out += "\\|";
    } else if (c == '\r') {
      out += ' ';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
}

// The header row is written whatever the header option says, as a Markdown table needs one.
class Markdown final : public FormatOut {
 public:
  explicit Markdown(const Ctx& ctx) : ctx_(ctx) {
    for (std::size_t c : ctx.cols) kinds_.push_back(kind_of(ctx.rs, c));
  }

  Status open(std::string& out) override {
    out += "| ";
    for (std::size_t i = 0; i < ctx_.names.size(); ++i) {
      if (i) out += " | ";
      append_markdown(out, ctx_.names[i]);
    }
    out += " |\n|";
    // For two columns this completes the line to "| --- | --- |", the first bar having been
    // written with the header.
    for (std::size_t i = 0; i < ctx_.names.size(); ++i) {
      if (i) out += '|';
      out += " --- ";
    }
    out += "|\n";
    return {};
  }

  void row(std::string& out, const Rows& rows, std::uint64_t r, std::uint64_t) override {
    out += "| ";
    for (std::size_t i = 0; i < ctx_.cols.size(); ++i) {
      if (i) out += " | ";
      const CellRef cell = rows.cell(r, ctx_.cols[i]);
      if (!cell.has_value()) {
        out += "NULL";
        continue;
      }
      append_markdown(out, export_text(ctx_.o.driver, cell.bytes(), kinds_[i], scratch_));
    }
    out += " |\n";
  }

  Status close(std::string&, std::uint64_t, bool, const Sink&) override { return {}; }

 private:
  const Ctx& ctx_;
  std::vector<std::uint8_t> kinds_;
  std::string scratch_;
};

class Html final : public FormatOut {
 public:
  explicit Html(const Ctx& ctx) : ctx_(ctx) {
    for (std::size_t c : ctx.cols) kinds_.push_back(kind_of(ctx.rs, c));
    // Runs parallel to ctx.cols, like kinds_. A column the result does not hold counts as not
    // numeric.
    for (std::size_t c : ctx.cols)
      numeric_.push_back(c < ctx.rs.columns().size() && is_numeric_kind(ctx.rs.columns()[c].kind));
  }

  Status open(std::string& out) override {
    out += "<table>\n  <thead>\n    <tr>";
    for (const auto& n : ctx_.names) {
      out += "<th>";
      append_html(out, n);
      out += "</th>";
    }
    out += "</tr>\n  </thead>\n  <tbody>\n";
    return {};
  }

  void row(std::string& out, const Rows& rows, std::uint64_t r, std::uint64_t) override {
    out += "    <tr>";
    for (std::size_t i = 0; i < ctx_.cols.size(); ++i) {
      const CellRef cell = rows.cell(r, ctx_.cols[i]);
      if (!cell.has_value()) {
        // The class lets a style sheet tell a NULL from a cell whose text is "NULL".
        out += "<td class=\"null\">NULL</td>";
        continue;
      }
      out += numeric_[i] ? "<td class=\"num\">" : "<td>";
      append_html(out, export_text(ctx_.o.driver, cell.bytes(), kinds_[i], scratch_));
      out += "</td>";
    }
    out += "</tr>\n";
  }

  Status close(std::string& out, std::uint64_t, bool, const Sink&) override {
    // Closes what open began and is needed even without rows, so that the markup stays balanced.
    out += "  </tbody>\n</table>\n";
    return {};
  }

 private:
  const Ctx& ctx_;
  std::vector<std::uint8_t> kinds_;
  std::vector<bool> numeric_;
  std::string scratch_;
};

}  // namespace

// The object returned keeps a reference to ctx, so ctx must live until close has run. CSV and TSV
// share the default branch, where Delimited tells them apart by the delimiter.
std::unique_ptr<FormatOut> make_text_format(const Ctx& ctx) {
  switch (ctx.o.format) {
    case Format::Json:
      return std::make_unique<JsonRows>(ctx, true);
    case Format::JsonLines:
      return std::make_unique<JsonRows>(ctx, false);
    case Format::Markdown:
      return std::make_unique<Markdown>(ctx);
    case Format::Html:
      return std::make_unique<Html>(ctx);
    default:
      return std::make_unique<Delimited>(ctx);
  }
}

}  // namespace tavix_core::export_::detail
