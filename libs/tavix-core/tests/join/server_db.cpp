#include "server_db.hpp"

#include <libpq-fe.h>
#include <mysql.h>

#include "test_support.hpp"

namespace tavix_test {
namespace {

class PgDb : public ServerDb {
 public:
  ~PgDb() override {
    if (conn_) PQfinish(conn_);
    if (admin_) {
      run(admin_, "DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)");
      PQfinish(admin_);
    }
  }

  static std::unique_ptr<ServerDb> open(const std::string& url, const std::string& prefix, std::string& error) {
    auto db = std::make_unique<PgDb>();
    db->admin_ = PQconnectdb(url.c_str());
    if (PQstatus(db->admin_) != CONNECTION_OK) {
      error = PQerrorMessage(db->admin_);
      return nullptr;
    }
    db->name_ = make_name(prefix);
    if (auto e = run(db->admin_, "CREATE DATABASE \"" + db->name_ + "\"")) {
      error = *e;
      db->name_.clear();
      return nullptr;
    }
    std::string target = url.substr(0, url.rfind('/') + 1) + db->name_;
    db->conn_ = PQconnectdb(target.c_str());
    if (PQstatus(db->conn_) != CONNECTION_OK) {
      error = PQerrorMessage(db->conn_);
      return nullptr;
    }
    PQsetNoticeProcessor(
        db->conn_, [](void*, const char*) {}, nullptr);
    return db;
  }

  std::optional<std::string> exec(const std::string& sql) override { return run(conn_, sql); }

  Rows query(const std::string& sql, std::string& error) override {
    Rows rows;
    PGresult* res = PQexec(conn_, sql.c_str());
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
      error = PQresultErrorMessage(res);
    } else {
      for (int r = 0; r < PQntuples(res); ++r) {
        auto& row = rows.emplace_back();
        for (int c = 0; c < PQnfields(res); ++c)
          row.push_back(PQgetisnull(res, r, c) ? Cell{} : Cell{PQgetvalue(res, r, c)});
      }
    }
    PQclear(res);
    return rows;
  }

 private:
  static std::optional<std::string> run(PGconn* conn, const std::string& sql) {
    PGresult* res = PQexec(conn, sql.c_str());
    auto status = PQresultStatus(res);
    std::optional<std::string> err;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) err = PQresultErrorMessage(res);
    PQclear(res);
    return err;
  }

  PGconn* admin_ = nullptr;
  PGconn* conn_ = nullptr;
};

class MyDb : public ServerDb {
 public:
  ~MyDb() override {
    if (conn_) {
      if (!name_.empty()) exec("DROP DATABASE IF EXISTS `" + name_ + "`");
      mysql_close(conn_);
    }
  }

  static std::unique_ptr<ServerDb> open(const std::string& url, const std::string& prefix, std::string& error) {
    // mysql://user:password@host:port/
    std::string rest = url.substr(url.find("://") + 3);
    std::string user_pass = rest.substr(0, rest.find('@'));
    std::string host_port = rest.substr(rest.find('@') + 1);
    host_port = host_port.substr(0, host_port.find('/'));
    std::string user = user_pass.substr(0, user_pass.find(':'));
    std::string pass = user_pass.find(':') == std::string::npos ? "" : user_pass.substr(user_pass.find(':') + 1);
    std::string host = host_port.substr(0, host_port.find(':'));
    unsigned port =
        host_port.find(':') == std::string::npos ? 3306 : std::stoul(host_port.substr(host_port.find(':') + 1));

    auto db = std::make_unique<MyDb>();
    db->conn_ = mysql_init(nullptr);
    if (auto ca = server_ca()) mysql_optionsv(db->conn_, MYSQL_OPT_SSL_CA, ca->c_str());
    if (!mysql_real_connect(db->conn_, host.c_str(), user.c_str(), pass.c_str(), nullptr, port, nullptr, 0)) {
      error = mysql_error(db->conn_);
      return nullptr;
    }
    mysql_set_character_set(db->conn_, "utf8mb4");
    std::string name = make_name(prefix);
    if (auto e = db->exec("CREATE DATABASE `" + name + "`")) {
      error = *e;
      return nullptr;
    }
    db->name_ = name;
    if (auto e = db->exec("USE `" + name + "`")) {
      error = *e;
      return nullptr;
    }
    return db;
  }

  std::optional<std::string> exec(const std::string& sql) override {
    if (mysql_real_query(conn_, sql.data(), sql.size()) != 0) return std::string(mysql_error(conn_));
    // Drain any result (EXPLAIN returns rows).
    if (MYSQL_RES* res = mysql_store_result(conn_)) mysql_free_result(res);
    return std::nullopt;
  }

  Rows query(const std::string& sql, std::string& error) override {
    Rows rows;
    if (mysql_real_query(conn_, sql.data(), sql.size()) != 0) {
      error = mysql_error(conn_);
      return rows;
    }
    MYSQL_RES* res = mysql_store_result(conn_);
    if (!res) return rows;
    unsigned n = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
      unsigned long* lens = mysql_fetch_lengths(res);
      auto& out = rows.emplace_back();
      for (unsigned c = 0; c < n; ++c) out.push_back(row[c] ? Cell{std::string(row[c], lens[c])} : Cell{});
    }
    mysql_free_result(res);
    return rows;
  }

 private:
  MYSQL* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<ServerDb> ServerDb::open(tavix_core::Driver driver, const std::string& url, const std::string& prefix,
                                         std::string& error) {
  if (driver == tavix_core::Driver::Postgres) return PgDb::open(url, prefix, error);
  return MyDb::open(url, prefix, error);
}

}  // namespace tavix_test
