/*
 * Builds synthetic SQL scripts in memory from a byte target alone; no clock or random source is
 * read, so equal arguments give equal text. The generators share one shape: a fixed header, then
 * numbered blocks appended while the string is still shorter than the target. Size is tested
 * between pieces and not inside them, so a result ends on a whole piece and usually runs somewhat
 * past the target. A separate helper cuts existing text at a line end, so smaller samples can be
 * taken from one large dump.
 */
#include "inputs.hpp"

#include <fmt/format.h>

namespace bench_sql {

std::string mysql_dump(std::size_t bytes) {
  std::string s =
      "-- MariaDB dump 10.19\n--\n-- Host: 127.0.0.1    Database: shop\n"
      "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n/*!40101 SET NAMES utf8mb4 */;\n\n";
  for (std::size_t t = 0; s.size() < bytes; ++t) {
    s += ::fmt::format(
        "--\n-- Table structure for table `items{0}`\n--\n\nDROP TABLE IF EXISTS `items{0}`;\n"
        "CREATE TABLE `items{0}` (\n  `id` int(11) NOT NULL,\n  `name` varchar(200) DEFAULT NULL,\n"
        "  `note` text DEFAULT NULL,\n  `price` decimal(10,2) DEFAULT NULL,\n  PRIMARY KEY (`id`)\n"
        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n\nLOCK TABLES `items{0}` WRITE;\n",
        t);
    // Up to 40 INSERTs of 25 rows give a table the ids 0 to 999 without repeats. The size test can
    // stop the dump partway through a table, and the UNLOCK TABLES below still closes it.
    for (int line = 0; line < 40 && s.size() < bytes; ++line) {
      s += ::fmt::format("INSERT INTO `items{}` VALUES ", t);
      for (int row = 0; row < 25; ++row) {
        const int id = line * 25 + row;
        // The semicolon, dashes and comment opener sit inside a string, so none of them ends a
        // statement or starts a comment. The price is joined from two integers: id 5 gives 5.05
        // and id 998 gives 1.98.
        s += ::fmt::format("{}({},'item {} it\\'s \\\"quoted\\\"','a note; with -- dashes and /* marks */',{}.{:02})",
                           row ? "," : "", id, id, id % 997, id % 100);
      }
      s += ";\n";
    }
    s += "UNLOCK TABLES;\n\n";
    // Table 0 passes this test, so a dump with even one table has a trigger, whose inner
    // semicolons do not end it while the delimiter is ;;.
    if (t % 10 == 0) {
      s += ::fmt::format(
          "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`app`@`%`*/ /*!50003 TRIGGER `items{0}_ai` AFTER "
          "INSERT ON `items{0}` FOR EACH ROW BEGIN\n  INSERT INTO audit VALUES (NEW.id, 'insert; done');\n"
          "  SET @n = @n + 1;\nEND */;;\nDELIMITER ;\n\n",
          t);
    }
  }
  return s;
}

std::string postgres_dump(std::size_t bytes) {
  std::string s =
      "--\n-- PostgreSQL database dump\n--\n\nSET statement_timeout = 0;\nSET client_encoding = 'UTF8';\n"
      "SELECT pg_catalog.set_config('search_path', '', false);\n\n";
  for (std::size_t t = 0; s.size() < bytes; ++t) {
    s += ::fmt::format(
        "CREATE TABLE public.items{0} (\n    id integer NOT NULL,\n    name text,\n    note text\n);\n\n"
        "CREATE FUNCTION public.f{0}() RETURNS trigger\n    LANGUAGE plpgsql\n    AS $$\nBEGIN\n"
        "  INSERT INTO audit VALUES (NEW.id, 'insert; done');\n  RETURN NEW;\nEND;\n$$;\n\n",
        t);
    for (int row = 0; row < 1000 && s.size() < bytes; ++row) {
      // Quotes are escaped by doubling here. The E string gets two backslashes before the n, which
      // PostgreSQL reads as one literal backslash, not a line feed.
      s += ::fmt::format(
          "INSERT INTO public.items{} VALUES ({}, 'item {} it''s \"quoted\"', E'a note\\\\n; with -- dashes');\n", t,
          row, row);
    }
    s += "\n";
  }
  return s;
}

std::string mssql_procedure(std::size_t bytes) {
  std::string s = "CREATE PROCEDURE dbo.big_report @from date, @to date\nAS\nBEGIN\n  SET NOCOUNT ON;\n";
  for (int i = 0; s.size() < bytes; ++i) {
    s += ::fmt::format(
        "  -- step {0}: totals; per region\n"
        "  DECLARE @t{0} int = (SELECT COUNT(*) FROM [dbo].[orders] WHERE [day] BETWEEN @from AND @to);\n"
        "  IF @t{0} > 0\n  BEGIN\n    UPDATE [dbo].[totals] SET [n] = @t{0}, [label] = N'step {0}; it''s done'\n"
        "    WHERE [id] = {0};\n    /* keep going; no split here */\n  END\n  ELSE\n  BEGIN\n"
        "    INSERT INTO [dbo].[totals] ([id], [n]) VALUES ({0}, 0);\n  END;\n\n"
        "  SELECT CASE WHEN @t{0} > 10 THEN 'many' ELSE 'few' END AS [kind];\n",
        i);
  }
  // The body is closed after the loop, so the procedure is complete at any target, including 0,
  // where only the header precedes this.
  s += "END\nGO\n";
  return s;
}

std::string mssql_install_script(std::size_t bytes) {
  std::string s = "SET ANSI_NULLS ON\nGO\nSET QUOTED_IDENTIFIER ON\nGO\n";
  // Each pass adds four batches: the drop, the table, the procedure, and the INSERT with its EXEC.
  for (int i = 0; s.size() < bytes; ++i) {
    s += ::fmt::format(
        "IF OBJECT_ID(N'dbo.t{0}', N'U') IS NOT NULL\n  DROP TABLE [dbo].[t{0}];\nGO\n"
        "CREATE TABLE [dbo].[t{0}] (\n  [id] int NOT NULL PRIMARY KEY,\n  [name] nvarchar(50) NULL,\n"
        "  [made] datetime2 NOT NULL DEFAULT (SYSUTCDATETIME())\n);\nGO\n"
        "CREATE OR ALTER PROCEDURE [dbo].[p{0}] @a int, @b nvarchar(50) = NULL\nAS\nBEGIN\n"
        "  SET NOCOUNT ON;\n  IF @a = 1\n    PRINT 'one; first';\n  ELSE\n    PRINT 'other';\n"
        "  IF EXISTS (SELECT 1 FROM [dbo].[t{0}] WHERE [id] = @a)\n  BEGIN\n"
        "    UPDATE [dbo].[t{0}] SET [name] = @b WHERE [id] = @a;\n  END\n  ELSE\n  BEGIN\n"
        "    INSERT INTO [dbo].[t{0}] ([id], [name]) VALUES (@a, @b);\n  END;\n"
        "  SELECT [id], [name] FROM [dbo].[t{0}] WHERE [id] = @a; -- the row\nEND\nGO\n"
        "INSERT INTO [dbo].[t{0}] ([id], [name]) VALUES (1, N'a''b'), (2, N'c'), (3, NULL);\n"
        "EXEC [dbo].[p{0}] 1, N'x';\nGO\n\n",
        i);
  }
  return s;
}

std::string mssql_line_statements(std::size_t bytes) {
  std::string s = "SET NOCOUNT ON\nGO\nUSE \"Shop\"\nGO\nset quoted_identifier on\nGO\n";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; s.size() < bytes; ++i) {
    if (i % 8 == 0) {
      s += ::fmt::format("INSERT \"Categories\"(\"CategoryID\",\"CategoryName\",\"Picture\") VALUES({},'Kind {}',0x", i,
                         i);
      // The count of hex digits runs from 20,000 to 43,999 and is even because i is a multiple of
      // 8 here, so the literal holds whole bytes. For i = 8 it is 20,000 + 63,352 % 24,000 =
      // 35,352.
      const std::size_t image = 20'000 + (i * 7919) % 24'000;
      for (std::size_t k = 0; k < image; ++k) s += kHex[(k * 31 + i) % 16];
      s += ")\n";
    } else {
      s += ::fmt::format("INSERT \"Order Details\" VALUES({},{},{}.00,{},0)\n", 10248 + i, i % 77 + 1, i % 50 + 4,
                         i % 30 + 1);
    }
    // Counting from 0, this closes a batch after statements 49, 99 and so on; the last batch may
    // have no separator.
    if (i % 50 == 49) s += "go\n";
  }
  return s;
}

std::string prefix_lines(const std::string& text, std::size_t bytes) {
  if (bytes >= text.size()) return text;
  // With "ab\ncd" and 4 bytes the search runs back to index 2 and "ab\n" is returned. Text without
  // a line feed in reach is cut at the byte count instead.
  const std::size_t e = text.rfind('\n', bytes);
  return text.substr(0, e == std::string::npos ? bytes : e + 1);
}

}  // namespace bench_sql
