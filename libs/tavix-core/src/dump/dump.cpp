// The dump task: object list, catalog, console, then the partial file,
// section by section, published by rename.

#include "tavix/dump/dump.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "dump_file.hpp"
#include "my_functions.hpp"
#include "pg_objects.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/catalog/table_ref.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/driver/mysql.hpp"
#include "tavix/export/writer.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/limit.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::dump {
namespace {

using detail::DumpFile;

// What the rows of one table need beyond its name.
struct TablePlan {
  std::optional<std::string> key;
  /// Columns a restore cannot take values for: generated, computed, rowversion.
  std::vector<std::string> skip;
  /// Identity columns written with their values.
  bool identity = false;
  /// The page queries' column list: "*", or every column by name where
  /// "*" leaves some out (MySQL INVISIBLE columns).
  std::string select_list = "*";
  /// PostgreSQL: read FROM ONLY, leaving out the rows of INHERITS children.
  bool only = false;
};

TablePlan plan_for(Driver d, const std::vector<ColumnInfo>& cols) {
  TablePlan p;
  std::vector<std::string> keys;
  for (const auto& c : cols) {
    if (c.key == "PRI") keys.push_back(c.name);
    if (export_::generated_column(d, c.extra, c.data_type)) p.skip.push_back(c.name);
    if (d != Driver::Mysql && c.extra == "IDENTITY") p.identity = true;
  }
  if (keys.size() == 1) p.key = keys[0];
  const bool invisible = std::any_of(cols.begin(), cols.end(), [](const ColumnInfo& c) {
    return chars::lowered(c.extra).find("invisible") != std::string::npos;
  });
  if (d == Driver::Mysql && invisible) {
    p.select_list.clear();
    for (const auto& c : cols) p.select_list += (p.select_list.empty() ? "" : ", ") + sql::quote_ident_for(d, c.name);
  }
  return p;
}

asio::awaitable<void> watch_cancel(std::shared_ptr<DumpProgress> progress) {
  while (!progress->cancel.load()) co_await sleep_for(std::chrono::milliseconds(5));
}

// A session call that a stop interrupts within 5 ms (a lock on the server
// may hold it for as long as the lock lasts).
template <class T>
asio::awaitable<Result<T>> unless_cancelled(std::shared_ptr<DumpProgress> progress, asio::awaitable<Result<T>> work) {
  auto outcome = co_await race(std::move(work), watch_cancel(std::move(progress)));
  if (outcome.index() != 0) co_return cancelled();
  co_return std::move(std::get<0>(outcome));
}

// Each PostgreSQL child (a partition or a child of INHERITS) with its
// parent: schema and name of both, and whether it is a partition.
constexpr std::string_view kInheritance =
    "SELECT cn.nspname, c.relname, pn.nspname, p.relname, c.relispartition FROM pg_inherits h JOIN pg_class c ON "
    "c.oid = h.inhrelid JOIN pg_namespace cn ON cn.oid = c.relnamespace JOIN pg_class p ON p.oid = h.inhparent JOIN "
    "pg_namespace pn ON pn.oid = p.relnamespace";

// Rows of arrived pages that may wait for the writer beyond the one page
// ahead that always may.
constexpr std::uint64_t kAheadBytes = 16u << 20;

struct Dumper {
  std::shared_ptr<Session> session;
  std::shared_ptr<Console> console;
  Driver d;
  std::string database;
  DumpSettings settings;
  std::shared_ptr<DumpProgress> progress;
  sql::ValueQuoting quoting;
  DumpFile* file = nullptr;
  detail::PgPlan pg;
  /// The tables of this dump (PostgreSQL: the foreign keys to others are left out).
  std::vector<std::string> tables;
  /// Tables whose INHERITS children hold rows of their own.
  std::vector<std::string> inherited;
  /// PostgreSQL: foreign keys and row-level security, written after all data.
  std::string after_data;
  std::uint64_t foreign_keys_left_out = 0;

  // Buffers a text; a full buffer goes to disk on the blocking pool.
  asio::awaitable<Status> put(std::string text) {
    file->append(text);
    if (!file->full()) co_return Status{};
    DumpFile* f = file;
    auto call = [f] { return f->flush(); };
    co_return co_await run_blocking(std::move(call));
  }

  // The next page's key: the key column's literal in the page's last row;
  // none at the end of the table.
  Result<std::optional<std::string>> key_after(const ResultSet& rs, const std::string& table, const TablePlan& plan,
                                               const std::optional<std::string>& last) const {
    std::size_t col = rs.columns().size();
    for (std::size_t i = 0; i < rs.columns().size(); ++i)
      if (rs.columns()[i].name == *plan.key) col = i;
    if (col == rs.columns().size()) return Error::message(::fmt::format("{}: key column {} missing", table, *plan.key));
    std::optional<std::string> next;
    {
      const RowsReader r = rs.rows();
      if (r->count() == 0) return std::optional<std::string>();
      const CellRef cell = r->cell(r->count() - 1, col);
      if (!cell.has_value()) return std::optional<std::string>();
      next = export_::sql_literal(d, cell.bytes(), rs.columns()[col].kind, quoting);
    }
    // Each page must move the key on, or the dump would never end.
    if (last && *next == *last)
      return Error::message(
          ::fmt::format("{}: the key {} did not move past {}; the dump stopped", table, *plan.key, *last));
    return next;
  }

  // Writes the rows of `rs` as INSERTs on the blocking pool, following it
  // while it fills; `stopped` is set when a stop ended the writing.
  JoinHandle<Result<std::uint64_t>> write_rows(const std::shared_ptr<ResultSet>& rs, const std::string& table,
                                               const TablePlan& plan, std::uint64_t base,
                                               std::shared_ptr<std::atomic<bool>> stopped) {
    // The options hold a view of the column list: both go with the call.
    auto columns = std::make_shared<std::vector<std::size_t>>();
    for (std::size_t i = 0; i < rs->columns().size(); ++i)
      if (std::find(plan.skip.begin(), plan.skip.end(), rs->columns()[i].name) == plan.skip.end())
        columns->push_back(i);
    auto eo = std::make_shared<export_::ExportOptions>();
    eo->format = export_::Format::Insert;
    eo->sql.batch = std::max<std::uint64_t>(settings.batch, 1);
    eo->driver = d;
    eo->table = table;
    eo->database = database;
    if (!plan.skip.empty()) eo->columns = *columns;
    eo->overriding_system_value = d == Driver::Postgres && plan.identity;
    DumpFile* f = file;
    auto call = [f, prog = progress, rs, q = quoting, stopped = std::move(stopped), eo, columns, base] {
      return export_::write_progress(
          *rs, *eo, q, [f](std::string_view b) { return f->write(b); },
          [&prog, &stopped, base](std::uint64_t n) {
            prog->rows.store(base + n);
            if (!prog->cancel.load()) return true;
            stopped->store(true);
            return false;
          });
    };
    return spawn(run_blocking(std::move(call)));
  }

  // The parts of a streamed read that the reader (on the blocking pool)
  // and the dump's task share.
  struct Feed {
    std::mutex mutex;
    std::condition_variable moved;
    // Handed on and not yet written; the first is the one being written.
    std::deque<std::shared_ptr<ResultSet>> parts;
    std::atomic<bool> stop{false};

    // On the reader's thread: takes the next part once the parts waiting
    // behind the one being written leave room, as pages do.
    bool hand(const std::shared_ptr<ResultSet>& rs, const DumpProgress& progress) {
      std::unique_lock lock(mutex);
      auto room = [&] {
        if (stop.load() || progress.cancel.load() || parts.size() <= 1) return true;
        std::uint64_t held = 0;
        for (std::size_t i = 1; i < parts.size(); ++i) {
          const RowsReader r = parts[i]->rows();
          for (const auto& c : r->cols()) held += c.byte_count();
        }
        return held < kAheadBytes;
      };
      // A stop is a flag of its own, read within 5 ms.
      while (!room()) moved.wait_for(lock, std::chrono::milliseconds(5));
      if (stop.load() || progress.cancel.load()) return false;
      parts.push_back(rs);
      return true;
    }
    std::shared_ptr<ResultSet> front() {
      std::lock_guard lock(mutex);
      return parts.empty() ? nullptr : parts.front();
    }
    void written() {
      {
        std::lock_guard lock(mutex);
        parts.pop_front();
      }
      moved.notify_all();
    }
    void halt() {
      stop.store(true);
      moved.notify_all();
    }
  };

  // MySQL: the rows in one streamed read on the console's connection, in
  // key order, split where the pages of `rows` would end (or, keyless, on
  // an INSERT batch's end), so that the file is the same. The read is held
  // back as pages are; the console is locked for its whole length.
  asio::awaitable<Status> streamed_rows(const std::string& table, const TablePlan& plan) {
    std::string query = "SELECT " + plan.select_list + " FROM " + sql::quote_key(d, table);
    if (plan.key) query += " ORDER BY " + sql::quote_ident_for(d, *plan.key);
    const std::uint64_t page = std::max<std::uint64_t>(settings.page, 1);
    const std::uint64_t batch = std::max<std::uint64_t>(settings.batch, 1);
    const std::uint64_t split = plan.key ? page : std::max(batch, page - page % batch);
    auto slot = co_await console->lock();
    auto conn = co_await unless_cancelled(progress, console->ensure(slot));
    if (!conn) co_return conn.error();
    auto my = std::get<std::shared_ptr<driver::mysql::Connection>>(**conn);
    auto pool = std::get<std::shared_ptr<driver::mysql::Pool>>(session->pool());
    auto feed = std::make_shared<Feed>();
    std::function<bool()> stopped = [feed, prog = progress] { return feed->stop.load() || prog->cancel.load(); };
    driver::mysql::SplitSink sink = [feed, prog = progress](const std::shared_ptr<ResultSet>& rs) {
      return feed->hand(rs, *prog);
    };
    auto reader =
        spawn(driver::mysql::read_split(my, pool, std::move(query), split, std::move(stopped), std::move(sink)));
    Status written = co_await write_parts(table, plan, *feed, reader);
    if (!reader.is_finished()) {
      // The reader stops its statement when it sees the stop between rows;
      // one still waiting for its first row (a lock, a busy server) is
      // stopped from here, again until it has let go.
      feed->halt();
      const std::uint32_t id = console->server_id();
      while (!reader.is_finished()) {
        (void)co_await session->kill(id, false);
        for (int i = 0; i < 50 && !reader.is_finished(); ++i) co_await sleep_for(std::chrono::milliseconds(5));
      }
    }
    auto read = co_await reader.join();
    if (!written) co_return written;
    if (!read) co_return read.error();
    // A read that ended because the dump was stopped is the stop, even when
    // the writer saw its end before the stop.
    if (!*read && progress->cancel.load()) co_return cancelled();
    if (!*read) co_return Error::message(::fmt::format("{}: {}", table, read->error().text()));
    co_return Status{};
  }

  // Writes the parts of a streamed read as they come, one after the other.
  asio::awaitable<Status> write_parts(const std::string& table, const TablePlan& plan, Feed& feed,
                                      JoinHandle<Status>& reader) {
    for (;;) {
      std::shared_ptr<ResultSet> rs;
      for (;;) {
        const bool ended = reader.is_finished();
        rs = feed.front();
        if (rs) break;
        if (ended) co_return Status{};
        if (progress->cancel.load()) co_return cancelled();
        co_await sleep_for(std::chrono::milliseconds(2));
      }
      const std::uint64_t base = progress->rows.load();
      auto stopped = std::make_shared<std::atomic<bool>>(false);
      auto joined = co_await write_rows(rs, table, plan, base, stopped).join();
      if (!joined) co_return joined.error();
      auto written = std::move(*joined);
      if (!written) co_return written.error();
      if (stopped->load()) co_return cancelled();
      if (auto e = rs->error()) co_return Error::message(::fmt::format("{}: {}", table, *e));
      progress->rows.store(base + *written);
      feed.written();
    }
  }

  // One page query and what is known of it once its rows have all arrived.
  struct Page {
    std::shared_ptr<Execution> exec;
    std::optional<std::string> after;  // the key value the page starts after
    bool complete = false;
    std::uint64_t bytes = 0;  // value bytes held, once complete
    // The key value the next page starts after (none: the table ends), once
    // complete with a full page.
    std::optional<Result<std::optional<std::string>>> next;
  };

  // Pages follow the key. The next page's query starts as soon as a page has
  // arrived, so that the server reads it while earlier pages are written;
  // arrived pages wait for the writer up to kAheadBytes (one page always).
  asio::awaitable<Status> rows(const std::string& table, const TablePlan& plan) {
    const std::string qtable = (plan.only ? "ONLY " : "") + sql::quote_key(d, table);
    const std::uint64_t page = std::max<std::uint64_t>(settings.page, 1);
    RunOptions options;
    options.stop_on_error = true;
    auto start = [&](const std::optional<std::string>& last) {
      std::string query;
      if (plan.key) {
        const std::string qkey = sql::quote_ident_for(d, *plan.key);
        const std::string cond = last ? ::fmt::format("WHERE {} > {}\n", qkey, *last) : std::string();
        query = sql::select_top(d, plan.select_list, qtable, ::fmt::format("{}ORDER BY {}", cond, qkey), page);
      } else {
        query = "SELECT " + plan.select_list + " FROM " + qtable;
      }
      Page p;
      p.exec = console->run({query}, options);
      p.after = last;
      return p;
    };
    // Marks the last page complete once its rows are in, and starts the next
    // page when the held pages leave room.
    auto fetch_ahead = [&](std::deque<Page>& pages) {
      for (;;) {
        Page& back = pages.back();
        if (!back.complete) {
          const bool ended = back.exec->done();
          const std::shared_ptr<ResultSet> rs = back.exec->main_result();
          if (rs ? rs->running() : !ended) return;
          back.complete = true;
          if (!rs || rs->error() || rs->row_count() < page || !plan.key) return;
          {
            const RowsReader r = rs->rows();
            for (const auto& c : r->cols()) back.bytes += c.byte_count();
          }
          back.next = key_after(*rs, table, plan, back.after);
        }
        if (!back.next || !back.next->ok() || !**back.next || progress->cancel.load()) return;
        std::uint64_t held = 0;
        for (std::size_t i = 1; i < pages.size(); ++i) held += pages[i].bytes;
        if (pages.size() > 1 && held >= kAheadBytes) return;
        pages.push_back(start(**back.next));
      }
    };
    std::deque<Page> pages;
    pages.push_back(start(std::nullopt));
    for (;;) {
      Page& current = pages.front();
      std::shared_ptr<ResultSet> rs;
      for (;;) {
        const bool ended = current.exec->done();
        rs = current.exec->main_result();
        if (rs) break;
        if (ended) {
          if (auto e = current.exec->error()) co_return Error::message(*e);
          co_return Error::message(::fmt::format("No result for {}", table));
        }
        if (progress->cancel.load()) {
          console->cancel();
          co_return cancelled();
        }
        co_await sleep_for(std::chrono::milliseconds(2));
      }

      const std::uint64_t base = progress->rows.load();
      auto stopped = std::make_shared<std::atomic<bool>>(false);
      auto writer = write_rows(rs, table, plan, base, stopped);

      // Woken by a run's end: the server idles until the next query is sent.
      for (;;) {
        fetch_ahead(pages);
        if (writer.is_finished()) break;
        const Page& back = pages.back();
        if (back.complete) {
          co_await sleep_for(std::chrono::milliseconds(2));
        } else {
          (void)co_await race(back.exec->wait_done(), sleep_for(std::chrono::milliseconds(2)));
        }
      }
      auto joined = co_await writer.join();
      auto abandon = [&] {
        if (pages.size() > 1) console->cancel();
      };
      if (!joined) {
        abandon();
        co_return joined.error();
      }
      auto written = std::move(*joined);
      if (!written) {
        abandon();
        co_return written.error();
      }
      if (stopped->load()) {
        console->cancel();
        co_return cancelled();
      }
      if (auto e = rs->error()) {
        abandon();
        co_return Error::message(::fmt::format("{}: {}", table, *e));
      }
      progress->rows.store(base + *written);
      if (!plan.key || *written < page) {
        abandon();
        co_return Status{};
      }
      if (!current.next) current.next = key_after(*rs, table, plan, current.after);
      if (!current.next->ok()) {
        abandon();
        co_return current.next->error();
      }
      if (!**current.next) co_return Status{};
      const std::optional<std::string> last = **current.next;
      rs.reset();
      pages.pop_front();
      if (pages.empty()) pages.push_back(start(last));
    }
  }

  // The table's CREATE text. On PostgreSQL its foreign keys and row-level
  // security wait in `after_data`: rows go in before the keys check them and
  // before policies could turn them away. A key to a table not in this dump
  // is left out with a comment.
  asio::awaitable<Result<std::string>> create(const std::string& name) {
    if (d != Driver::Postgres) co_return co_await catalog::ddl(session, database, ObjectKind::Table, name);
    const catalog::TableRef ref = catalog::table_ref(d, name);
    auto design = co_await ddl::postgres::load_design(session, database, ref.schema.value_or(""), ref.name);
    if (!design) co_return std::move(design).error();
    ddl::TableDesign own = *design;
    own.foreign_keys.clear();
    own.row_security = own.force_row_security = false;
    own.policies.clear();
    auto fk_comments = [&](const std::string& fk_name) {
      std::string out;
      for (const auto& [constraint, statement] : design->object_comments)
        if (constraint == fk_name) out += statement + ";\n";
      return out;
    };
    std::erase_if(own.object_comments, [&](const auto& c) {
      return std::any_of(design->foreign_keys.begin(), design->foreign_keys.end(),
                         [&](const ddl::ForeignKeyDef& fk) { return !c.first.empty() && fk.name == c.first; });
    });
    for (const auto& fk : design->foreign_keys) {
      if (std::find(tables.begin(), tables.end(), fk.ref_table) == tables.end()) {
        after_data += ::fmt::format("-- Foreign key {} of {} left out: {} is not in this dump\n", comment_text(fk.name),
                                    comment_text(name), comment_text(fk.ref_table));
        ++foreign_keys_left_out;
        continue;
      }
      after_data += ddl::PostgresDialect::add_fk_sql(design->name, fk) + ";\n" + fk_comments(fk.name);
    }
    for (const auto& statement : ddl::PostgresDialect::row_security_sql(*design)) after_data += statement + ";\n";
    co_return ddl::PostgresDialect::create_sql(own, ddl::ServerInfo::parse(session->version()));
  }

  // `own_rows` is false for a partitioned table: its rows are its partitions'.
  asio::awaitable<Status> table_section(const std::string& name, const Catalog* cat, bool whole, bool own_rows) {
    if (auto s = co_await put(::fmt::format("--\n-- Table {}\n--\n", comment_text(name))); !s) co_return s;
    static const std::vector<ColumnInfo> kNone;
    TablePlan plan = plan_for(d, cat ? cat->columns(name) : kNone);
    plan.only = std::find(inherited.begin(), inherited.end(), name) != inherited.end();
    const std::string qtable = sql::quote_key(d, name);
    if (settings.structure) {
      std::string text;
      if (settings.drop) {
        // A dropped table takes the sequences it owns with it.
        if (auto it = pg.release.find(name); it != pg.release.end()) text += it->second;
        text += drop_stmt(d, name, DropKind::Table, whole);
      }
      auto ddl = co_await unless_cancelled(progress, create(name));
      if (!ddl) co_return ddl.error();
      text += create_text(*ddl) + "\n";
      if (auto s = co_await put(std::move(text)); !s) co_return s;
    }
    if (!settings.data || !own_rows) co_return Status{};
    if (d == Driver::Mssql && plan.identity)
      if (auto s = co_await put(::fmt::format("SET IDENTITY_INSERT {} ON;\n", qtable)); !s) co_return s;
    if (d == Driver::Mysql) {
      if (auto s = co_await streamed_rows(name, plan); !s) co_return s;
    } else if (auto s = co_await rows(name, plan); !s) {
      co_return s;
    }
    std::string after;
    if (d == Driver::Mssql && plan.identity) after += ::fmt::format("SET IDENTITY_INSERT {} OFF;\n", qtable);
    co_return co_await put(after + "\n");
  }
};

// Removes the partial file unless the dump published it.
struct PartialGuard {
  std::filesystem::path path;
  std::unique_ptr<DumpFile> file;
  bool keep = false;
  ~PartialGuard() {
    file.reset();
    if (!keep) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  }
};

}  // namespace

asio::awaitable<Result<DumpSummary>> dump(std::shared_ptr<Session> session, std::string database,
                                          std::optional<std::vector<std::string>> tables, DumpSettings settings,
                                          std::filesystem::path path, std::shared_ptr<DumpProgress> progress,
                                          sql::ValueQuoting quoting) {
  const Driver d = session->driver();
  // The header's local time: a process's first reads the whole zone
  // database (tens of ms), so it loads while the catalog does.
  tavix_core::detail::submit_blocking([] { (void)timefmt::local_zone_name(); });
  auto listed = co_await unless_cancelled(progress, catalog::objects(session, database));
  if (!listed) co_return listed.error();
  const bool whole = !tables.has_value();
  std::vector<std::string> table_names;
  std::vector<std::pair<std::string, bool>> views;  // name, materialized
  // PostgreSQL: created before their partitions or children, no rows
  std::vector<std::string> partitioned;
  std::vector<Edge> partitions;  // PostgreSQL: partition -> its parent
  std::vector<Edge> inherits;    // PostgreSQL: child of INHERITS -> its parent
  if (d == Driver::Postgres) {
    auto parents = co_await unless_cancelled(progress, session->query_text(database, std::string(kInheritance)));
    if (!parents) co_return parents.error();
    for (std::size_t r = 0; r < parents->rows.size(); ++r)
      (parents->s(r, 4) == "t" ? partitions : inherits)
          .push_back({sql::object_key(d, parents->s(r, 0), parents->s(r, 1)),
                      sql::object_key(d, parents->s(r, 2), parents->s(r, 3))});
  }
  auto is_partitioned = [&](const std::string& name) {
    return std::any_of(listed->tables.begin(), listed->tables.end(),
                       [&](const TableInfo& t) { return t.name == name && t.engine == "partitioned"; });
  };
  if (whole) {
    for (const auto& t : listed->tables) {
      if (!t.is_view) {
        table_names.push_back(t.name);
      } else if (settings.structure) {
        views.emplace_back(t.name, t.engine == "materialized");
      }
    }
  } else {
    // A partitioned table comes with its partitions, a partition or a child
    // of INHERITS with the structure of its parents.
    std::vector<std::string> chosen;
    auto add = [&](const std::string& name) {
      if (std::find(chosen.begin(), chosen.end(), name) == chosen.end()) chosen.push_back(name);
    };
    std::function<void(const std::string&)> parents_of = [&](const std::string& name) {
      for (const auto& e : partitions)
        if (e.child == name && std::find(chosen.begin(), chosen.end(), e.parent) == chosen.end()) {
          parents_of(e.parent);
          add(e.parent);
        }
    };
    std::function<void(const std::string&)> children_of = [&](const std::string& name) {
      for (const auto& e : partitions)
        if (e.parent == name && std::find(chosen.begin(), chosen.end(), e.child) == chosen.end()) {
          add(e.child);
          children_of(e.child);
        }
    };
    for (const auto& name : *tables) {
      parents_of(name);
      add(name);
      children_of(name);
    }
    std::function<void(std::string)> inherited_from = [&](std::string name) {
      for (const auto& e : inherits)
        if (e.child == name && std::find(chosen.begin(), chosen.end(), e.parent) == chosen.end() &&
            settings.structure) {
          inherited_from(e.parent);
          add(e.parent);
          partitioned.push_back(e.parent);  // its structure only
        }
    };
    for (std::size_t i = 0; i < chosen.size(); ++i) inherited_from(chosen[i]);
    table_names = std::move(chosen);
  }
  if (d == Driver::Postgres) {
    std::vector<std::string> kept;
    for (auto& name : table_names) {
      if (!is_partitioned(name)) {
        kept.push_back(std::move(name));
      } else if (settings.structure) {
        partitioned.push_back(name);
        kept.push_back(std::move(name));
      }
    }
    table_names = std::move(kept);
  }
  auto cat = co_await unless_cancelled(progress, catalog::load(session, database, false));
  if (!cat) co_return cat.error();
  if (d != Driver::Mysql) {
    std::vector<Edge> edges = partitions;  // a partition's or a child's definition names its parent
    edges.insert(edges.end(), inherits.begin(), inherits.end());
    for (const auto& fk : (*cat)->foreign_keys) edges.push_back({fk.table, fk.ref_table});
    table_names = parents_first(table_names, edges);
  }
  std::string functions;
  if (d == Driver::Mysql && settings.structure) {
    std::vector<std::string> view_names;
    view_names.reserve(views.size());
    for (const auto& v : views) view_names.push_back(v.first);
    auto found = co_await unless_cancelled(
        progress, detail::my_functions(session, database, table_names, view_names, settings.drop));
    if (!found) co_return found.error();
    functions = std::move(*found);
  }
  detail::PgPlan pg;
  if (d == Driver::Postgres) {
    std::vector<std::string> relations = table_names;
    for (const auto& v : views) relations.push_back(v.first);
    auto planned = co_await unless_cancelled(progress, detail::pg_plan(session, database, relations, whole));
    if (!planned) co_return planned.error();
    pg = std::move(*planned);
  }
  auto console = co_await unless_cancelled(progress, session->console(database));
  if (!console) co_return console.error();
  progress->total.store(table_names.size() + views.size());

  PartialGuard partial;
  partial.path = path;
  partial.path += ".partial";
  auto file = DumpFile::create(partial.path, progress->bytes);
  if (!file) {
    partial.keep = true;  // nothing was created
    co_return file.error();
  }
  partial.file = std::move(*file);
  Dumper dumper{session, *console,    d,  database, settings, progress, quoting, partial.file.get(),
                pg,      table_names, {}, {},       0};
  for (const auto& e : inherits) dumper.inherited.push_back(e.parent);

  if (auto s = co_await dumper.put(header(d, database, contents(table_names, views.size()))); !s) co_return s.error();
  if (!functions.empty())
    if (auto s = co_await dumper.put(std::move(functions)); !s) co_return s.error();
  if (settings.structure && !pg.prelude.empty())
    if (auto s =
            co_await dumper.put("--\n-- Schemas, extensions, types, functions and sequences\n--\n" + pg.prelude + "\n");
        !s)
      co_return s.error();
  // A chosen table's drop does not cascade: the keys between the chosen
  // tables, which the script adds again at its end, go first.
  if (d == Driver::Postgres && settings.structure && settings.drop && !whole) {
    std::string text;
    for (const auto& fk : (*cat)->foreign_keys)
      if (std::find(table_names.begin(), table_names.end(), fk.table) != table_names.end() &&
          std::find(table_names.begin(), table_names.end(), fk.ref_table) != table_names.end())
        text += ::fmt::format("ALTER TABLE IF EXISTS {} DROP CONSTRAINT IF EXISTS {};\n", sql::quote_key(d, fk.table),
                              sql::quote_ident_for(d, fk.name));
    if (!text.empty())
      if (auto s = co_await dumper.put("--\n-- Foreign keys between the dumped tables\n--\n" + text + "\n"); !s)
        co_return s.error();
  }
  for (const auto& name : table_names) {
    if (progress->cancel.load()) co_return cancelled();
    progress->set_current(name);
    const bool own_rows = std::find(partitioned.begin(), partitioned.end(), name) == partitioned.end();
    if (auto s = co_await dumper.table_section(name, cat->get(), whole, own_rows); !s) co_return s.error();
    progress->done.fetch_add(1, std::memory_order_relaxed);
  }
  // Sequences: owned by their columns again, and at the values the source
  // holds after its rows were read.
  {
    std::string text = settings.structure ? pg.owned_by : std::string();
    if (settings.data) {
      auto values = co_await unless_cancelled(progress, detail::pg_sequence_values(session, database, pg.sequences));
      if (!values) co_return values.error();
      text += *values;
    }
    if (!text.empty())
      if (auto s = co_await dumper.put("--\n-- Sequences\n--\n" + text + "\n"); !s) co_return s.error();
  }
  if (!views.empty()) {
    std::vector<std::string> names, definitions;
    for (const auto& [name, materialized] : views) {
      if (progress->cancel.load()) co_return cancelled();
      auto ddl = co_await unless_cancelled(progress, catalog::ddl(session, database, ObjectKind::View, name));
      if (!ddl) co_return ddl.error();
      names.push_back(name);
      definitions.push_back(std::move(*ddl));
    }
    const auto ordered = parents_first(names, view_edges(names, definitions));
    for (const auto& name : ordered) {
      if (progress->cancel.load()) co_return cancelled();
      progress->set_current(name);
      const std::size_t i = static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
      std::string text = ::fmt::format("--\n-- View {}\n--\n", comment_text(name));
      if (settings.drop)
        text += drop_stmt(d, name, views[i].second ? DropKind::MaterializedView : DropKind::View, false);
      text += create_text(definitions[i]) + "\n";
      if (auto s = co_await dumper.put(std::move(text)); !s) co_return s.error();
      progress->done.fetch_add(1, std::memory_order_relaxed);
    }
  }
  if (!dumper.after_data.empty())
    if (auto s = co_await dumper.put("--\n-- Foreign keys and row-level security\n--\n" + dumper.after_data + "\n"); !s)
      co_return s.error();
  if (auto s = co_await dumper.put(footer(d)); !s) co_return s.error();
  DumpFile* f = partial.file.get();
  auto finish = [f] { return f->finish(); };
  if (auto s = co_await run_blocking(std::move(finish)); !s) co_return s.error();
  std::error_code ec;
  std::filesystem::rename(partial.path, path, ec);
  if (ec) co_return io(ec);
  partial.keep = true;
  detail::sync_folder(path.parent_path());
  co_return DumpSummary{path,
                        table_names.size(),
                        views.size(),
                        progress->rows.load(),
                        progress->bytes.load(),
                        dumper.foreign_keys_left_out};
}

}  // namespace tavix_core::dump
