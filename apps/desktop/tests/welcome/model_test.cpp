// The connection list's rows and the editor's form, without a window.

#include <gtest/gtest.h>

#include "welcome/model/form_model.hpp"
#include "welcome/model/list_model.hpp"

namespace tavix::welcome {
namespace {

using tavix_core::Driver;
using tavix_core::config::ConnectionConfig;
using tavix_core::config::Group;

ConnectionConfig profile(std::string name, std::string host, std::string user, std::string group = "") {
  ConnectionConfig p;
  p.name = std::move(name);
  p.host = std::move(host);
  p.user = std::move(user);
  p.group = std::move(group);
  return p;
}

std::vector<std::string> names(const std::vector<ListRow>& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(r.kind == ListRow::Kind::Group ? "#" + r.group.name : r.profile.name);
  return out;
}

class ListRows : public ::testing::Test {
 protected:
  std::vector<ConnectionConfig> profiles{
      profile("Billing", "db.prod.example", "app", "Production"),
      profile("Local", "127.0.0.1", "root"),
      profile("Reports", "ANALYTICS.internal", "reader", "Production"),
      profile("Scratch", "10.0.0.5", "Émile", "Sandbox"),
  };
  std::vector<Group> groups{{"Sandbox", "#22C55E", false}, {"Production", "#EF4444", false}};
};

TEST_F(ListRows, SearchMatchesNameHostUserAndGroupIgnoringCase) {
  struct Case {
    std::string search;
    std::vector<std::string> rows;
  } cases[] = {
      {"", {"Local", "#Sandbox", "Scratch", "#Production", "Billing", "Reports"}},
      {"REP", {"#Production", "Reports"}},
      {"analytics", {"#Production", "Reports"}},
      {"ROOT", {"Local"}},
      {"émile", {"#Sandbox", "Scratch"}},
      {"sandBOX", {"#Sandbox", "Scratch"}},
      {"prod", {"#Production", "Billing", "Reports"}},
      {"nothing-like-it", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(list_rows(profiles, groups, c.search, {})), c.rows) << c.search;
}

TEST_F(ListRows, CollapsedGroupsHideMembersUnlessSearchingAndCountsFollowTheSearch) {
  groups[1].collapsed = true;
  auto rows = list_rows(profiles, groups, "", {});
  EXPECT_EQ(names(rows), (std::vector<std::string>{"Local", "#Sandbox", "Scratch", "#Production"}));
  EXPECT_EQ(rows.back().count, 2u);
  auto found = list_rows(profiles, groups, "bill", {});
  EXPECT_EQ(names(found), (std::vector<std::string>{"#Production", "Billing"}));
  EXPECT_EQ(found.front().count, 1u);
}

TEST_F(ListRows, MarksAndAddresses) {
  ListMarks marks{profiles[2].id, {profiles[0].id}};
  profiles.push_back(profile("v6", "::1", "", ""));
  profiles.back().port = 5432;
  auto rows = list_rows(profiles, groups, "", marks);
  std::map<std::string, const ListRow*> by_name;
  for (const auto& r : rows)
    if (r.kind == ListRow::Kind::Profile) by_name[r.profile.name] = &r;
  EXPECT_TRUE(by_name["Billing"]->open);
  EXPECT_FALSE(by_name["Billing"]->connecting);
  EXPECT_TRUE(by_name["Reports"]->connecting);
  EXPECT_FALSE(by_name["Local"]->open);
  EXPECT_EQ(by_name["Local"]->address, "root@127.0.0.1:3306");
  EXPECT_EQ(by_name["v6"]->address, "[::1]:5432");
  EXPECT_EQ(by_name["Billing"]->group.color, "#EF4444");
}

TEST(FormModelTest, EngineChangeSwapsOnlyTheDefaultsThatStillStand) {
  struct Case {
    std::string port;
    std::string user;
    Driver to;
    std::string want_port;
    std::string want_user;
  } cases[] = {
      {"3306", "root", Driver::Postgres, "5432", "postgres"}, {"3306", "root", Driver::Mssql, "1433", "sa"},
      {"3307", "root", Driver::Postgres, "3307", "postgres"}, {"3306", "alice", Driver::Mssql, "1433", "alice"},
      {"13306", "bob", Driver::Postgres, "13306", "bob"},
  };
  for (const auto& c : cases) {
    FormModel form;
    form.port_text = c.port;
    form.profile.user = c.user;
    form.set_driver(c.to);
    EXPECT_EQ(form.port_text, c.want_port) << c.port << " " << c.user;
    EXPECT_EQ(form.profile.user, c.want_user) << c.port << " " << c.user;
    EXPECT_EQ(form.profile.driver, c.to);
  }
  // Back and forth lands on the first engine's defaults again.
  FormModel form;
  form.set_driver(Driver::Postgres);
  form.set_driver(Driver::Mysql);
  EXPECT_EQ(form.port_text, "3306");
  EXPECT_EQ(form.profile.user, "root");
}

TEST(FormModelTest, UrlFillsTheFormAndKeepsTheId) {
  ConnectionConfig stored;
  stored.name = "Mine";
  stored.last_used = "2026-01-02T03:04:05Z";
  FormModel form(stored);
  EXPECT_FALSE(form.is_new);
  form.apply_url("postgres://ann:s%40cret@db.example:6543/shop?sslmode=require");
  EXPECT_FALSE(form.url_error);
  EXPECT_EQ(form.profile.id, stored.id);
  EXPECT_EQ(form.profile.last_used, stored.last_used);
  EXPECT_EQ(form.profile.driver, Driver::Postgres);
  EXPECT_EQ(form.profile.host, "db.example");
  EXPECT_EQ(form.port_text, "6543");
  EXPECT_EQ(form.profile.user, "ann");
  EXPECT_EQ(form.profile.database, "shop");
  EXPECT_EQ(form.profile.ssl_mode, tavix_core::config::SslMode::Require);
  EXPECT_EQ(form.password, "s@cret");

  // A URL that can't be read leaves the form as it was and says why.
  auto before = form.profile;
  form.apply_url("ftp://x");
  ASSERT_TRUE(form.url_error);
  EXPECT_EQ(*form.url_error, "Unsupported URL scheme ftp://");
  EXPECT_EQ(form.profile, before);
  form.apply_url("db.example:3306");
  ASSERT_TRUE(form.url_error);
  EXPECT_EQ(*form.url_error, "URL must start with mysql://, sqlserver:// or postgres://");
  form.apply_url("mysql://root@h");
  EXPECT_FALSE(form.url_error);
}

TEST(FormModelTest, EngineRows) {
  using F = FormField;
  EXPECT_EQ(fields_for(Driver::Mysql), (std::vector<F>{F::RequireTls}));
  EXPECT_EQ(fields_for(Driver::Postgres), (std::vector<F>{F::SslMode}));
  EXPECT_EQ(fields_for(Driver::Mssql), (std::vector<F>{F::Encrypt, F::TrustCert, F::Instance}));
}

TEST(FormModelTest, ValidationBlocksBadHostPortAndLimit) {
  struct Case {
    std::string host, port, limit;
    std::optional<std::string> problem;
  } cases[] = {
      {"db", "3306", "1000", std::nullopt},
      {"db", "1", "0", std::nullopt},
      {"db", "65535", "", std::nullopt},
      {"", "3306", "1000", "Enter a host"},
      {"   ", "3306", "1000", "Enter a host"},
      {"db", "0", "1000", "Port must be a number from 1 to 65535"},
      {"db", "65536", "1000", "Port must be a number from 1 to 65535"},
      {"db", "-1", "1000", "Port must be a number from 1 to 65535"},
      {"db", "33o6", "1000", "Port must be a number from 1 to 65535"},
      {"db", "", "1000", "Port must be a number from 1 to 65535"},
      {"db", "3306", "ten", "Row limit must be a whole number (0 = off)"},
  };
  for (const auto& c : cases) {
    FormModel form;
    form.profile.host = c.host;
    form.port_text = c.port;
    form.limit_text = c.limit;
    EXPECT_EQ(form.problem(), c.problem) << c.host << "|" << c.port << "|" << c.limit;
  }
  FormModel form;
  form.port_text = " 5433 ";
  form.limit_text = "";
  EXPECT_EQ(form.result().port, 5433);
  EXPECT_EQ(form.result().auto_limit, 0u) << "an empty limit is off";
  EXPECT_EQ(form.password_to_save(), std::nullopt);
  form.password = "x";
  EXPECT_EQ(form.password_to_save(), "x");
}

}  // namespace
}  // namespace tavix::welcome
