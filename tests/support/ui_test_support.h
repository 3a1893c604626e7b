// Small fixtures for driving the toolkit model in tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_host.h"
#include "ui/dui.h"

namespace qv::test {

struct Notification {
  int id = 0;
  int code = 0;
  int value = 0;
  friend bool operator==(const Notification&, const Notification&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Notification& n) {
  return os << "{" << n.id << ", " << n.code << ", " << n.value << "}";
}

// A dialog that records every notification and every posted message it receives.
class RecordingDialog : public DUI::MDialog {
 public:
  struct Message {
    unsigned msg = 0;
    std::int64_t wparam = 0;
    std::int64_t lparam = 0;
    friend bool operator==(const Message&, const Message&) = default;
  };

  int OnMessage(int id, int code, int value) override {
    notifications.push_back({id, code, value});
    return 1;
  }
  std::int64_t OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t lparam) override {
    messages.push_back({msg, wparam, lparam});
    return MDialog::OnWindowMessage(msg, wparam, lparam);
  }
  void OnTimer(int id) override { timers_fired.push_back(id); }

  std::vector<Notification> notifications;
  std::vector<Message> messages;
  std::vector<int> timers_fired;
};

// A scripted host that fails the running test on every unanswered request.
class TestHost : public DUI::ScriptedHost {
 public:
  TestHost() : scope_(*this) {
    SetFailureHandler([](const std::string& m) { ADD_FAILURE() << m; });
  }

 private:
  DUI::ScopedHost scope_;
};

}  // namespace qv::test
