/*
 * Turns text case files into result sets, writer settings and expected output. Reading goes line
 * by line into the last case begun, with a flag that tells description lines from output lines;
 * cells are split first and unescaped afterwards. The settings stay plain strings here, for the
 * test that uses them to interpret.
 */
#pragma once
// Reader of the export case files in tests/fixtures/export: cases separated
// by "====" lines, each
//   case <name>
//   set <key>=<value> ...          writer options (see apply())
//   column <name> <kind> [pk] [ai]
//   row <cell>|<cell>...           \N is NULL; \n \r \t \| \\ \xHH escapes
//   ----
//   <expected output: \r is a carriage return, <BOM> the UTF-8 byte order
//   mark, and a last line of two backslashes drops the final line feed>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tavix/export/writer.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/text/ascii.hpp"

namespace export_cases {

struct Case {
  std::string name;
  std::map<std::string, std::string> settings;
  std::vector<tavix_core::ColumnMeta> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
  std::string expected;
};

/// A result column of a name and kind.
inline tavix_core::ColumnMeta col(std::string name, std::uint8_t kind) {
  tavix_core::ColumnMeta m;
  m.name = std::move(name);
  m.kind = kind;
  return m;
}

inline std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'n')
      out += '\n';
    else if (c == 'r')
      out += '\r';
    else if (c == 't')
      out += '\t';
    else if (c == 'x' && i + 2 < s.size() + 1) {
      // For \x41 this reads 41 as base 16 and appends A. The index then rests on the last digit,
      // and the loop steps past it. Text that is not hex makes stoi throw.
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else
      out += c;
  }
  return out;
}

// Escapes are copied with their backslash, so a\|b|c splits into a\|b and c, and \N can still be
// recognised. Empty input gives one empty cell.
inline std::vector<std::string> split_cells(std::string_view s) {
  std::vector<std::string> cells(1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      cells.back() += s[i];
      cells.back() += s[++i];
    } else if (s[i] == '|') {
      cells.emplace_back();
    } else {
      cells.back() += s[i];
    }
  }
  return cells;
}

// The set, column and row lines write to cases.back(), so a case line has to come before them.
inline std::vector<Case> read_cases(const std::string& path) {
  std::ifstream in(path);
  std::vector<Case> cases;
  std::string line;
  bool in_output = false;
  std::vector<std::string> out_lines;
  // Runs at each separator and once more at the end of the file, which closes the last case.
  auto finish = [&] {
    if (cases.empty()) return;
    std::string text;
    for (std::size_t i = 0; i < out_lines.size(); ++i) text += out_lines[i] + "\n";
    if (!text.empty() && text.size() >= 3 && text.substr(text.size() - 3) == "\\\\\n") text.resize(text.size() - 3);
    for (std::size_t at; (at = text.find("\\r")) != std::string::npos;) text.replace(at, 2, "\r");
    for (std::size_t at; (at = text.find("<BOM>")) != std::string::npos;) text.replace(at, 5, "\xEF\xBB\xBF");
    cases.back().expected = text;
    out_lines.clear();
    in_output = false;
  };
  while (std::getline(in, line)) {
    if (line == "====") {
      finish();
      continue;
    }
    // Tested before the keywords, so an output line that starts with "row" or "set " stays output.
    if (in_output) {
      out_lines.push_back(line);
      continue;
    }
    if (line.rfind("case ", 0) == 0) {
      cases.push_back({});
      cases.back().name = line.substr(5);
    } else if (line.rfind("set ", 0) == 0) {
      std::istringstream ss(line.substr(4));
      std::string kv;
      // Words end at white space, so a space inside a value has to be written as \x20.
      while (ss >> kv) {
        const auto eq = kv.find('=');
        cases.back().settings[kv.substr(0, eq)] = unescape(kv.substr(eq + 1));
      }
    } else if (line.rfind("column ", 0) == 0) {
      std::istringstream ss(line.substr(7));
      tavix_core::ColumnMeta m;
      // Read as an int because the stream would take a std::uint8_t as a single character.
      int kind = 3;
      ss >> m.name >> kind;
      // A hyphen stands for the empty name, which the stream could not read as a word.
      if (m.name == "-") m.name.clear();
      m.name = unescape(m.name);
      m.kind = static_cast<std::uint8_t>(kind);
      std::string flag;
      while (ss >> flag) {
        if (flag == "pk") m.primary_key = true;
        if (flag == "ai") m.auto_increment = true;
      }
      cases.back().columns.push_back(m);
    } else if (line.rfind("row", 0) == 0) {
      std::vector<std::optional<std::string>> row;
      for (const auto& cell : split_cells(line.size() > 4 ? std::string_view(line).substr(4) : "")) {
        // Compared before unescaping, so \\N still gives the text \N and not NULL.
        if (cell == "\\N")
          row.emplace_back();
        else
          row.emplace_back(unescape(cell));
      }
      cases.back().rows.push_back(row);
    } else if (line == "----") {
      in_output = true;
    }
  }
  finish();
  return cases;
}

// A short row is filled up with NULL and cells beyond the columns are dropped. With complete false
// the set stays open, for the caller to end.
inline std::shared_ptr<tavix_core::ResultSet> result_of(const Case& c, bool complete = true) {
  auto rs = tavix_core::ResultSet::create("SELECT", c.columns);
  tavix_core::RowBatch batch(c.columns.size());
  for (const auto& row : c.rows)
    for (std::size_t i = 0; i < c.columns.size(); ++i) batch.add_or_null(i < row.size() ? row[i] : std::nullopt);
  rs->append(batch);
  if (complete) rs->complete(tavix_core::kStatusDone);
  return rs;
}

// Reads "0,2" as {0, 2}. An empty string gives an empty list, and a part that is not a number
// makes stoul throw.
inline std::vector<std::size_t> index_list(const std::string& s) {
  std::vector<std::size_t> out;
  std::istringstream ss(s);
  std::string part;
  while (std::getline(ss, part, ',')) out.push_back(std::stoul(part));
  return out;
}

}  // namespace export_cases
