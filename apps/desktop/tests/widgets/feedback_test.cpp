// The spinner's turn, toasts replacing each other, and the code editor.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include "test_support.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/save_file.hpp"
#include "widgets/spinner.hpp"
#include "widgets/toast.hpp"

namespace tavix::widgets {
namespace {

// The angle is the time within the current turn times 360/800, so 200 ms gives 90 and 799 ms gives
// 799 × 0.45 = 359.55. At 800 ms it starts again from 0. A negative time counts as 0; a plain
// remainder would turn -5 into -2.25 degrees.
TEST(Spinner, OneTurnPer800Ms) {
  const std::pair<qint64, double> cases[] = {{0, 0},   {200, 90},  {400, 180}, {799, 359.55},
                                             {800, 0}, {1000, 90}, {-5, 0}};
  for (auto [ms, angle] : cases) EXPECT_NEAR(spinner_angle(ms), angle, 1e-9) << ms;
}

TEST(Toast, ANewToastReplacesTheShownOne) {
  QWidget window;
  window.resize(800, 600);
  Toast* first = toast(&window, "Reloaded orders");
  EXPECT_EQ(current_toast(&window), first);
  Toast* second = toast(&window, "Commit or discard the staged changes first");
  EXPECT_EQ(current_toast(&window), second);
  EXPECT_EQ(second->text(), "Commit or discard the staged changes first");
  EXPECT_EQ(second->objectName(), "toast");
  EXPECT_LE(second->geometry().right(), window.width());
  // No event loop runs here, so deletions queued with deleteLater are delivered by hand. The count
  // below then sees just the toasts that are still alive.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window.findChildren<Toast*>().size(), 1);
  // Without a window to sit in, no toast is made and the caller gets null.
  EXPECT_EQ(toast(nullptr, "x"), nullptr);
}

TEST(CodeEditor, PlaceholderWhileEmpty) {
  CodeEditor editor("json");
  editor.resize(300, 200);
  editor.show();
  EXPECT_EQ(editor.language(), "json");
  // An empty editor is not enough: the placeholder counts as shown once a text for it has been set
  // as well.
  EXPECT_FALSE(editor.placeholder_shown());
  editor.set_placeholder("SELECT …");
  EXPECT_TRUE(editor.placeholder_shown());
  // The é takes two bytes in UTF-8, so reading the text back also checks the conversion in both
  // directions.
  editor.set_text_utf8("{\"a\": \"é\"}");
  EXPECT_FALSE(editor.placeholder_shown());
  EXPECT_EQ(editor.text_utf8(), "{\"a\": \"é\"}");
  editor.set_text_utf8("");
  EXPECT_TRUE(editor.placeholder_shown());
}

// Save prompts start in the last chosen folder while it exists, else in
// Documents, else at home; never in the working folder.
TEST(SaveFolder, LastChosenThenDocumentsThenHome) {
  tavix_test::TempHome home;
  // The config directory moves into the temporary home too, so a folder remembered there does not
  // reach the user's own settings.
  tavix_test::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / ".config").string());
  EXPECT_EQ(save_folder(), home.path()) << "no Documents folder";
  std::filesystem::create_directories(home.path() / "Documents");
  EXPECT_EQ(save_folder(), home.path() / "Documents");

  const auto reports = home.path() / "reports";
  std::filesystem::create_directories(reports);
  ScriptedSavePrompt prompt;
  set_save_prompt(&prompt);
  // The scripted answers are used in order: the first prompt picks reports/orders.csv, the second
  // is cancelled (nullopt).
  prompt.answers.push_back({reports / "orders.csv", {}});
  prompt.answers.push_back({std::nullopt, {}});
  int answered = 0;
  save_file(nullptr, save_folder(), "orders.csv", [&](SaveAnswer) { ++answered; });
  // Queued events run before the checks, so an answer delivered through the event loop has arrived
  // by then.
  QCoreApplication::processEvents();
  EXPECT_EQ(save_folder(), reports);
  save_file(nullptr, save_folder(), "orders.csv", [&](SaveAnswer) { ++answered; });
  QCoreApplication::processEvents();
  // The prompt is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  set_save_prompt(nullptr);
  // The callback runs for the cancelled prompt as well, hence 2 and not 1.
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(prompt.asked.at(1).folder, reports);
  EXPECT_EQ(save_folder(), reports) << "a cancelled prompt keeps the folder";
  std::filesystem::remove_all(reports);
  EXPECT_EQ(save_folder(), home.path() / "Documents") << "a removed folder is not a start";
}

}  // namespace
}  // namespace tavix::widgets
