/*
 * Tests the command-line parser. ParseSimSpec turns a comma list of "type:attach" items into
 * simulated devices, and ParseSimEvents turns "time:kind[=value][@type]" items into timed events.
 * ParseGlobalOptions splits argv into a command, its arguments and global flags, filling a
 * GlobalOptions and an error string. Every rejection case checks both a false result and a
 * non-empty error, so a refused parse must always explain itself.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::cli {
namespace {

// Takes the words by value, so inserting the program name as argv[0] leaves the caller's list
// untouched; tests list only the words after the program name.
bool Parse(std::vector<const char*> args, GlobalOptions& out, std::string& error) {
  args.insert(args.begin(), "quorvexctl");
  return ParseGlobalOptions(static_cast<int>(args.size()), args.data(), out, error);
}

TEST(SimSpec, ParsesEveryConnectionForm) {
  std::string error;
  // The space after the first comma must be accepted, and all three attach forms appear in one
  // spec.
  auto devices = ParseSimSpec("120:wired, 121:receiver,122:receiver-off", error);
  ASSERT_TRUE(devices) << error;
  ASSERT_EQ(devices->size(), 3u);
  EXPECT_EQ((*devices)[0].device_type, 120);
  EXPECT_EQ((*devices)[0].attach, SimAttach::kWired);
  EXPECT_EQ((*devices)[1].attach, SimAttach::kReceiver);
  EXPECT_EQ((*devices)[2].device_type, 122);
  EXPECT_EQ((*devices)[2].attach, SimAttach::kReceiverOff);
}

TEST(SimSpec, RejectsMalformedItems) {
  // In order: an empty spec, a missing attach part, a non-numeric type, an unknown attach word, a
  // negative type and empty trailing items.
  for (const char* bad : {"", "120", "abc:wired", "120:bluetooth", "-3:wired", "120:wired,,"}) {
    std::string error;
    EXPECT_FALSE(ParseSimSpec(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(SimEvents, ParsesTimesKindsTargetsAndValues) {
  std::string error;
  // Times are seconds, possibly fractional, turned into milliseconds: 1 gives 1000, 2.5 gives 2500
  // and 0.25 gives 250. "=40" sets the value and "@122" targets device type 122.
  auto events = ParseSimEvents("1:dpi,2.5:off,0.25:on@122,3:battery=40,4:unplug-cable,"
                               "5:plug-cable,6:unplug-receiver,7:plug-receiver",
                               error);
  ASSERT_TRUE(events) << error;
  ASSERT_EQ(events->size(), 8u);
  EXPECT_EQ((*events)[0].at_ms, 1000);
  EXPECT_EQ((*events)[1].at_ms, 2500);
  EXPECT_EQ((*events)[1].kind, SimEventKind::kMouseOff);
  EXPECT_EQ((*events)[2].at_ms, 250);
  EXPECT_EQ((*events)[2].device_type, 122);
  EXPECT_EQ((*events)[3].kind, SimEventKind::kBattery);
  EXPECT_EQ((*events)[3].value, 40);
  EXPECT_EQ((*events)[7].kind, SimEventKind::kPlugReceiver);
}

TEST(SimEvents, RejectsMalformedItems) {
  // These cover a missing time, a non-numeric time, an unknown kind, a battery event with no
  // value, a value on a kind that takes none (dpi=3), a trailing dot, an empty or non-numeric
  // target, and battery levels outside 1 to 100.
  for (const char* bad :
       {"dpi", "x:dpi", "1:jump", "1:battery", "1:battery=300", "1:dpi=3", "1.:dpi", "1:dpi@",
        "1:dpi@x", "1:battery=0", "1:battery=101", "1:battery=-1", "1:battery=200"}) {
    std::string error;
    EXPECT_FALSE(ParseSimEvents(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// Both bounds are inclusive, and a value can be combined with a target.
TEST(SimEvents, BatteryLevelIsAPercentage) {
  std::string error;
  auto events = ParseSimEvents("1:battery=1,2:battery=100@121", error);
  ASSERT_TRUE(events) << error;
  EXPECT_EQ((*events)[0].value, 1);
  EXPECT_EQ((*events)[1].value, 100);
  EXPECT_EQ((*events)[1].device_type, 121);
  EXPECT_FALSE(ParseSimEvents("1:battery=200", error));
  EXPECT_NE(error.find("1 to 100"), std::string::npos) << error;
}

TEST(GlobalOptions, OptionsStandBeforeOrAfterTheCommand) {
  GlobalOptions opts;
  std::string error;
  // Recognised global flags are taken wherever they stand. Unknown words after the command, here
  // "--seconds 3", are kept in order in args for the command to read.
  ASSERT_TRUE(Parse({"watch", "--seconds", "3", "--simulate=120:wired", "--hid-trace"}, opts,
                    error))
      << error;
  EXPECT_EQ(opts.command, "watch");
  EXPECT_TRUE(opts.simulate);
  EXPECT_TRUE(opts.hid_trace);
  ASSERT_EQ(opts.sim_devices.size(), 1u);
  EXPECT_EQ(opts.args, (std::vector<std::string>{"--seconds", "3"}));
}

TEST(GlobalOptions, UsageErrors) {
  // The last case fails only because its event has the unknown kind "fly"; its --simulate is
  // valid.
  const std::vector<std::vector<const char*>> cases = {
      {"--sim-state"},                 // missing file
      {"--sim-state", "f", "list"},    // needs --simulate
      {"--bogus", "list"},             // unknown option before the command
      {"--simulate=1:x", "list"},      // bad spec
      {"--simulate", "--sim-events", "1:fly", "watch"},
  };
  for (const auto& c : cases) {
    GlobalOptions opts;
    std::string error;
    EXPECT_FALSE(Parse(c, opts, error)) << c[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(GlobalOptions, AfterTheMarkEveryWordIsAnArgument) {
  GlobalOptions opts;
  std::string error;
  // After "--", every word, even "--help" and "--simulate", goes into args as is. first_plain_arg
  // is 1 because "rename" (index 0) came before the mark.
  ASSERT_TRUE(
      Parse({"--simulate", "profile", "rename", "--", "2", "--help", "--simulate"}, opts, error))
      << error;
  EXPECT_EQ(opts.command, "profile");
  EXPECT_FALSE(opts.help);
  EXPECT_EQ(opts.args, (std::vector<std::string>{"rename", "2", "--help", "--simulate"}));
  EXPECT_EQ(opts.first_plain_arg, 1u);

  GlobalOptions before;
  // A mark before the command still lets the next word become the command.
  ASSERT_TRUE(Parse({"--", "list"}, before, error)) << error;
  EXPECT_EQ(before.command, "list");
  EXPECT_TRUE(before.args.empty());

  GlobalOptions version;
  ASSERT_TRUE(Parse({"--version"}, version, error)) << error;
  EXPECT_TRUE(version.version);
}

TEST(GlobalOptions, SimStateTakesBothForms) {
  // "--sim-state=path" and "--sim-state path" must give the same result.
  for (auto args : {std::vector<const char*>{"--simulate", "--sim-state=/tmp/a", "info"},
                    std::vector<const char*>{"--simulate", "--sim-state", "/tmp/a", "info"}}) {
    GlobalOptions opts;
    std::string error;
    ASSERT_TRUE(Parse(args, opts, error)) << error;
    EXPECT_EQ(opts.sim_state, "/tmp/a");
    EXPECT_EQ(opts.command, "info");
  }
}

}  // namespace
}  // namespace qv::cli
