#pragma once
// Word lists of the statement splitter (internal).

#include <string_view>

namespace tavix_core::sql::detail {

/// Words that begin a statement after an empty line, in every dialect.
inline constexpr std::string_view kStarters[] = {
    "select",   "with",    "insert",   "update",  "delete",    "replace", "create",   "alter",    "drop",
    "truncate", "show",    "describe", "desc",    "explain",   "use",     "set",      "call",     "grant",
    "revoke",   "analyze", "optimize", "start",   "begin",     "commit",  "rollback", "lock",     "unlock",
    "rename",   "load",    "handler",  "do",      "kill",      "flush",   "check",    "checksum", "repair",
    "table",    "values",  "prepare",  "execute", "deallocate"};

inline constexpr std::string_view kMssqlStarters[] = {"if",      "go",      "exec",    "dbcc",     "bulk",  "deny",
                                                      "save",    "merge",   "print",   "while",    "throw", "backup",
                                                      "declare", "restore", "waitfor", "raiserror"};

inline constexpr std::string_view kPostgresStarters[] = {
    "copy",   "move",   "reset",   "merge",   "abort",   "fetch",   "close",   "vacuum",   "listen",
    "notify", "import", "reindex", "cluster", "comment", "discard", "refresh", "security", "reassign"};

/// Words with which a line directly below a statement can begin a new one.
inline constexpr std::string_view kLineStarters[] = {
    "use",    "drop",   "show",   "desc",   "call",   "with",    "exec",    "alter",   "grant",    "merge",   "select",
    "insert", "update", "delete", "create", "revoke", "replace", "explain", "execute", "truncate", "describe"};

/// Words that give an INSERT or REPLACE its rows: before one of them a
/// line that opens a common table expression or runs a procedure is the
/// statement's query, not a new statement.
inline constexpr std::string_view kQueryWords[] = {"values",  "value", "select",  "set",
                                                   "default", "exec",  "execute", "table"};

/// First words of statements that never end at an adjacent line.
inline constexpr std::string_view kOpenWords[] = {"declare", "explain", "describe", "delimiter", "if",   "with",
                                                  "else",    "desc",    "alter",    "while",     "begin"};

/// Last words after which a statement is not complete.
inline constexpr std::string_view kContinuation[] = {
    "union",     "all",    "intersect",    "except",  "minus",         "as",      "and",           "or",
    "not",       "on",     "in",           "by",      "from",          "where",   "join",          "inner",
    "left",      "right",  "full",         "outer",   "cross",         "natural", "straight_join", "lateral",
    "set",       "values", "value",        "then",    "else",          "when",    "case",          "select",
    "distinct",  "into",   "key",          "with",    "exists",        "like",    "between",       "is",
    "having",    "limit",  "offset",       "top",     "returning",     "using",   "table",         "if",
    "while",     "begin",  "do",           "for",     "each",          "row",     "procedure",     "function",
    "trigger",   "view",   "escape",       "any",     "some",          "over",    "partition",     "window",
    "recursive", "ignore", "low_priority", "delayed", "high_priority", "quick"};

}  // namespace tavix_core::sql::detail
