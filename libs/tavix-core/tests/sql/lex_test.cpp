/*
 * Pins how quotes, comments and dollar bodies are recognised for each driver, first one construct
 * at a time and then over whole texts. The whole-text passes either cut comments out or blank the
 * inside of literals and comments. Positions and lengths are in bytes, which matters for the rows
 * with non-ASCII names.
 */
#include <gtest/gtest.h>

#include "tavix/sql/lex.hpp"

namespace tavix_core::sql {
namespace {

constexpr Driver My = Driver::Mysql, Ms = Driver::Mssql, Pg = Driver::Postgres;

// The scan starts at pos but may depend on what stands before it, such as an E in front of a quote
// or a name byte in front of "$". The end is the offset just past the construct, counted from the
// start of text and not from pos.
struct SkipCase {
  Driver d;
  std::string_view text;
  std::size_t pos;
  ScanKind kind;
  std::size_t end;
};

constexpr SkipCase kSkip[] = {
    {My, "'it''s' x", 0, ScanKind::Literal, 7},
    {My, R"('a\'b' x)", 0, ScanKind::Literal, 6},
    {Pg, R"('a\'b' x)", 0, ScanKind::Literal, 4},
    {Pg, R"(E'it\'s' x)", 1, ScanKind::Literal, 8},
    {Pg, R"(xE'it\'s')", 2, ScanKind::Literal, 7},  // not an E-string: a letter before the E
    {Pg, "'unterminated", 0, ScanKind::Literal, 13},
    {My, "\"", 0, ScanKind::Literal, 1},
    {My, "`a``b` x", 0, ScanKind::Literal, 6},
    {Pg, "`a`", 0, ScanKind::Nothing, 0},
    {Ms, "[a]]b] x", 0, ScanKind::Literal, 6},
    {My, "[a]", 0, ScanKind::Nothing, 0},
    {My, "# c\nx", 0, ScanKind::Comment, 3},
    {Pg, "# c", 0, ScanKind::Nothing, 0},
    {My, "--x", 0, ScanKind::Nothing, 0},
    {My, "-- x\ny", 0, ScanKind::Comment, 4},
    {My, "--", 0, ScanKind::Comment, 2},
    {Ms, "--x\ny", 0, ScanKind::Comment, 3},
    {My, "- 1", 0, ScanKind::Nothing, 0},
    {My, "/* a /* b */ c */", 0, ScanKind::Comment, 12},
    {Pg, "/* a /* b */ c */", 0, ScanKind::Comment, 17},
    {Ms, "/* open", 0, ScanKind::Comment, 7},
    {Ms, "/*/ x", 0, ScanKind::Comment, 5},
    {Pg, "$$a;b$$;", 0, ScanKind::Literal, 7},
    {Pg, "$fn$ a;b $fn$ x", 0, ScanKind::Literal, 13},
    {Pg, "$1", 0, ScanKind::Nothing, 0},
    {Pg, "x$y$", 1, ScanKind::Nothing, 0},
    {Pg, "$a b$", 0, ScanKind::Nothing, 0},
    {Pg, "$tag", 0, ScanKind::Nothing, 0},
    {Pg, "$é$x$é$", 0, ScanKind::Literal, 9},
    {Pg, "$q$never", 0, ScanKind::Literal, 8},
    {My, "$$a$$", 0, ScanKind::Nothing, 0},
    {Pg, "$", 0, ScanKind::Nothing, 0},
    // Regression: after a name byte "$" continues the name, as the server reads it.
    {Pg, "\xC3\xBC$a$ x $a$", 2, ScanKind::Nothing, 0},      // ü
    {Pg, "\xC3\xB1$$ x $$", 2, ScanKind::Nothing, 0},        // ñ
    {Pg, "\xE6\x97\xA5$t$ x $t$", 3, ScanKind::Nothing, 0},  // 日
    {Pg, "\xF0\x9F\x98\x80$t$x$t$", 4, ScanKind::Nothing, 0},
    {Pg, "a$$x$$", 1, ScanKind::Nothing, 0},
    {Pg, "\"\xC3\xBC\"$a$ x $a$", 4, ScanKind::Literal, 13},  // after a quoted name it opens
    {Pg,
     "\xC3\xBC"
     "E'\\' x'",
     3, ScanKind::Literal, 6},  // no E-string after a name byte
    {Pg, "a$E'\\' x'", 3, ScanKind::Literal, 6},
};

TEST(SkipLiteral, CaseTable) {
  for (const auto& c : kSkip) {
    const Scan s = skip_literal(c.text, c.pos, lex_config_for(c.d));
    EXPECT_EQ(s.kind, c.kind) << c.text;
    // A row that expects Nothing has no end to compare; its 0 is a filler.
    if (c.kind != ScanKind::Nothing) {
      EXPECT_EQ(s.end, c.end) << c.text;
    }
  }
}

struct TextCase {
  Driver d;
  std::string_view in, out;
};

// In Postgres and SQL Server a removed comment leaves one space, so the words around it cannot run
// together. MySQL does this for closed block comments, but leaves nothing for line comments or an
// unclosed block. The line break after a line comment stays, and versioned comments are kept
// because they hold code.
constexpr TextCase kStrip[] = {
    {My, "SELECT 1--1", "SELECT 1--1"},
    {My, "SELECT 1 -- c\nFROM t", "SELECT 1 \nFROM t"},
    {My, "a # c\nb", "a \nb"},
    {My, "a # c", "a "},
    {My, "a /* c */ b", "a   b"},
    {My, "a /* open", "a "},
    {My, "/*!40101 SET NAMES utf8 */", "/*!40101 SET NAMES utf8 */"},
    {My, "/* a /* b */ c */", "  c */"},
    {My, R"('-- not \' # a comment' x)", R"('-- not \' # a comment' x)"},
    {My, "`a--b` -- c", "`a--b` "},
    {Ms, "/* a /* b */ c */x", " x"},
    {Pg, "a -- c\nb", "a  \nb"},
    {Pg, "'--x' /* y */ $$--$$", "'--x'   $$--$$"},
    {Ms, "[a--b] --c", "[a--b]  "},
    {Pg, "", ""},
};

TEST(StripComments, CaseTable) {
  for (const auto& c : kStrip) EXPECT_EQ(strip_comments_cfg(c.in, lex_config_for(c.d)), c.out) << c.in;
}

// Delimiters mostly remain while the inside turns to spaces, so ":a" within a string or comment no
// longer looks like a parameter. What stays of a comment differs: MySQL keeps the first "-" of "--
// ab", Postgres blanks it all.
constexpr TextCase kMask[] = {
    {My, "'abc'", "'   '"},
    {Ms, "'abc'", "'   '"},
    {Pg, "-- ab\nx", "     \nx"},
    {My, "-- ab\nx", "-    \nx"},
    {My, "SELECT 1--1", "SELECT 1-  "},
    {My, R"(x 'a\'b' y)", "x '    ' y"},
    {My, "'a''b'", "' '' '"},
    {My, "# hi\n:x", "#   \n:x"},
    {My, "/* :a */ :b", "/     */ :b"},
    {My, "/* open", "/      "},
    {My, "`:a`", "`  `"},
    {My, "'open :a", "'       "},
    {Pg, "$$ :a $$ :b", "$      $ :b"},
    {Pg, R"(E'\' :a' :b)", "E'     ' :b"},
    {Ms, "[:a] /* :b */ :c", "[  ]          :c"},
    {Pg, "'é :x'", "'é   '"},
    {Pg, "\xC3\xBC$a$; x; \xC3\xBC$a$", "\xC3\xBC$a$; x; \xC3\xBC$a$"},
    {Pg, "", ""},
};

TEST(MaskLiterals, CaseTable) {
  for (const auto& c : kMask) {
    const std::string m = mask_literals_for(c.in, c.d);
    EXPECT_EQ(m, c.out) << c.in;
    // Equal length in bytes lets an offset found in the masked text be used in the original.
    EXPECT_EQ(m.size(), c.in.size());
  }
  EXPECT_EQ(mask_literals("'x' -- y"), mask_literals_for("'x' -- y", My));
}

}  // namespace
}  // namespace tavix_core::sql
