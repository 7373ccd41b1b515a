#pragma once
// The diagram's context menu: its entries and their actions, and what an
// inline editor is opened on.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "erd/model/canvas/frame.hpp"

namespace tavix::erd {

/// One action of a context-menu entry, with its payload.
struct MenuAct {
  enum class Kind : std::uint8_t {
    Focus,
    OpenData,
    OpenStructure,
    Colour,
    Group,
    RemoveGroup,
    RenameGroup,
    Copy,
    GoTo,
    AddNote,
    EditNote,
    DeleteNote,
    ZoomFit,
    AutoLayout,
    NewTable,
    AddColumn,
    RenameTable,
    RenameColumn,
    ChangeType,
    ToggleNull,
    SetPrimary,
    DropColumn,
    DropFk,
    Discard
  };
  Kind kind = Kind::ZoomFit;
  /// Table name, copied text, or the child table of DropFk.
  std::string text;
  /// Column name, or the constraint of DropFk.
  std::string column;
  /// Colour and Group targets: table names, or "\x01{group index}".
  std::vector<std::string> targets;
  /// Group or note index.
  std::size_t index = 0;
  /// AddNote and NewTable: the world point.
  Pt point{0, 0};
  friend bool operator==(const MenuAct&, const MenuAct&) = default;
};

struct MenuItem {
  std::string label;
  std::optional<std::vector<std::string>> swatches;
  std::optional<MenuAct> act;
  std::string icon;
  bool danger = false;
  bool separator() const { return !act; }
};

struct Menu {
  std::vector<MenuItem> items;
  /// The right click (window coordinates).
  Pt at{0, 0};
};

/// What an inline editor edits: a note's text or a group's name (by index),
/// a table's name, a column's name (then its type, with `then_type`) or a
/// column's type.
struct EditTarget {
  enum class Kind : std::uint8_t { Note, Group, Table, ColumnName, ColumnType };
  Kind kind = Kind::Note;
  std::size_t index = 0;
  std::string table;
  std::string column;
  bool then_type = false;
  friend bool operator==(const EditTarget&, const EditTarget&) = default;
};

/// The open inline editor: its target and the text being typed.
struct Inline {
  EditTarget target;
  std::string text;
  std::string placeholder;
  /// Counts the editors opened, so a view can tell a new one.
  std::uint64_t serial = 0;
};

/// The colours of every colour entry, "#RRGGBB".
const std::vector<std::string>& menu_palette();

/// The menu's top-left inside the canvas: kept 4 from the top-left and
/// within W - 240 and H - 28 n - 12.
Pt menu_place(const Menu& menu, const canvas::RectF& canvas);

}  // namespace tavix::erd
