/*
 * Drives DeviceManager against a scripted fake HID backend. The tests pin how it scans interfaces,
 * identifies each mouse by its model-code answer, routes request-and-answer transactions to the
 * selected interface, and keeps unsolicited reports for the notification path. The fixture
 * registers one model reachable by cable (mode 0) and by receiver (mode 1). Scan closes what is
 * open, enumerates, and only then marks the manager ready, since most calls do nothing until
 * ready. Each FakeInterface records its opens, writes, read time-outs and read lengths, so tests
 * check traffic as well as results.
 */
#include "device/device_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "device/fake_hid.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FakeBackend;
using test::FakeInterface;

// One vendor with a wired PID and a receiver PID, both registered below for model type kModel.
constexpr std::uint16_t kVid = 0x1209;
constexpr std::uint16_t kWiredPid = 0x0A5B;
constexpr std::uint16_t kReceiverPid = 0x0A5C;
constexpr std::int32_t kModel = 5;

// A zero-filled report of size bytes (33 by default, the short report) with head copied to its
// start. head must not be longer than size.
Bytes Report(std::initializer_list<std::uint8_t> head, std::size_t size = 33) {
  Bytes b(size, 0);
  std::copy(head.begin(), head.end(), b.begin());
  return b;
}

// A zero request frame carrying the command in byte 1. Accepted answers in these tests carry the
// command back in byte 0 with a zero in byte 1.
protocol::Frame GetRequest(std::uint8_t command) {
  protocol::Frame f{};
  f[1] = command;
  return f;
}

class DeviceManagerTest : public ::testing::Test {
 protected:
  // Retry delays are zeroed so identification retries cost no real time. Read counts and time-outs
  // stay real, and the tests count them.
  DeviceManagerTest() {
    DeviceTimings t;  // real read counts and slices; the fake answers at once anyway
    t.info_retry_delay = 0ms;
    t.upgrade_retry_delay = 0ms;
    dm.SetTimings(t);
    dm.AddCatalogueEntry(kVid, kWiredPid, kModel, 0, "QV01");
    dm.AddCatalogueEntry(kVid, kReceiverPid, kModel, 1, "QV01");
  }

  // Adds a vendor collection (0xFF01/0x0010) with release 0x0105 that answers the information
  // query with code. The returned reference lets a test script it further.
  FakeInterface& Wired(const std::string& path = "wired", const std::string& code = "QV01") {
    FakeInterface& fi = hid->Add(path, kVid, kWiredPid, 0xFF01, 0x0010, 0x0105);
    test::AnswersInfo(fi, code);
    return fi;
  }
  // Adds the same collection on the receiver PID with release 0x0203, but silent: it answers
  // nothing unless a test adds an answer.
  FakeInterface& Receiver(const std::string& path = "receiver") {
    return hid->Add(path, kVid, kReceiverPid, 0xFF01, 0x0010, 0x0203);
  }

  // CloseAll only acts when ready, so the first Scan skips it and a re-scan closes the previous
  // handles before enumerating again.
  void Scan() {
    dm.CloseAll();
    dm.EnumerateDevices();
    dm.SetReady(true);
  }

  // Copies record i by value; at() throws if the scan found fewer records.
  DeviceRecord Record(std::size_t i) { return dm.Devices().at(i); }

  // Declared before dm, which is constructed from it.
  std::shared_ptr<FakeBackend> hid = std::make_shared<FakeBackend>();
  DeviceManager dm{hid};
};

// ---- scan ------------------------------------------------------------------------------

TEST_F(DeviceManagerTest, ScanOpensOnlyAcceptedCatalogueInterfaces) {
  // Only the vendor collection and the generic 0x0001/0x0000 one are accepted. Keyboard, firmware,
  // wrong-usage and foreign interfaces are never opened, while a catalogue interface that fails to
  // open is tried once and left out of the list.
  Wired("vendor");
  test::AnswersInfo(hid->Add("mouse-collection", kVid, kWiredPid, 0x0001, 0x0000), "QV01");
  hid->Add("keyboard-collection", kVid, kWiredPid, 0x0001, 0x0006);
  hid->Add("firmware", kVid, kWiredPid, 0xFFEF, 0x0000);
  hid->Add("vendor-wrong-usage", kVid, kWiredPid, 0xFF01, 0x0001);
  hid->Add("other-vendor", 0x046D, 0xC077, 0xFF01, 0x0010);
  Wired("locked").openable = false;

  Scan();

  for (const char* path : {"keyboard-collection", "firmware", "vendor-wrong-usage", "other-vendor"})
    EXPECT_EQ(hid->At(path).opens, 0) << path;
  EXPECT_EQ(hid->At("locked").opens, 1);
  const auto records = dm.Devices();
  // Records follow enumeration order and carry their index. Both accepted collections answered
  // QV01, so both identify as kModel over a cable.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].path, "vendor");
  EXPECT_EQ(records[1].path, "mouse-collection");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(records[i].index, i);
    EXPECT_EQ(records[i].device_type, kModel);
    EXPECT_EQ(records[i].model_code, "QV01");
    EXPECT_EQ(records[i].connection_mode, 0);
    EXPECT_EQ(records[i].online_state, 1);
  }
  EXPECT_EQ(records[0].release_number, 0x0105u);
  // The stored information answer keeps byte 1 zero and the model code from byte 4 on.
  EXPECT_EQ(records[0].info_answer[1], 0x00);
  EXPECT_EQ(records[0].info_answer[4], 'Q');
}

TEST_F(DeviceManagerTest, ScanSendsTheInformationCommandAsAShortReport) {
  FakeInterface& wired = Wired();
  Scan();
  // The query is 0x10 in byte 1 of a 33-byte report. Every other byte, byte 32 included, is zero
  // for this all-zero request.
  ASSERT_EQ(wired.writes.size(), 1u);
  Bytes expected(33, 0);
  expected[1] = 0x10;
  EXPECT_EQ(wired.writes[0], expected);
}

TEST_F(DeviceManagerTest, CollectionsSharingOneNodeAreOpenedOnce) {
  Wired("/dev/hidraw3");
  // A second collection on the same node path must not open the node again or add a second record.
  hid->Add("/dev/hidraw3", kVid, kWiredPid, 0x0001, 0x0000);
  Scan();
  EXPECT_EQ(dm.Devices().size(), 1u);
  EXPECT_EQ(hid->At("/dev/hidraw3").opens, 1);
}

TEST_F(DeviceManagerTest, CableAndReceiverOnlyTheCableIsQueried) {
  FakeInterface& receiver = Receiver();
  FakeInterface& wired = Wired();
  Scan();

  // The cable already identifies kModel and the receiver can hold only kModel, so the receiver is
  // neither written to nor read.
  EXPECT_TRUE(receiver.writes.empty());
  EXPECT_TRUE(receiver.read_timeouts.empty());
  EXPECT_EQ(wired.writes.size(), 1u);
  ASSERT_EQ(dm.Devices().size(), 2u);
  EXPECT_EQ(Record(0).device_type, 0);  // the receiver, unqueried
  EXPECT_EQ(Record(1).device_type, kModel);

  // Connection mode 0 means the cable is selected, so the transaction goes there and the receiver
  // stays silent.
  dm.SetCurrentDeviceType(kModel);
  EXPECT_EQ(dm.CurrentConnection(), 0);
  auto frame = GetRequest(0x12);
  wired.Push(Report({0x12, 0x00, 0x00, 0x00, 0x03}));
  EXPECT_TRUE(dm.Transact(frame, 33));
  EXPECT_EQ(wired.writes.size(), 2u);
  EXPECT_TRUE(receiver.writes.empty());
}

// A cable silences only the receivers that cannot hold anything but the models already on a
// cable; a receiver that may hold another mouse is asked, or that mouse never shows.
// One scan on its own backend, for tables of scans.
struct ScanRig {
  ScanRig() {
    DeviceTimings t;
    // Two reads per query keep silent interfaces cheap across the whole table.
    t.answer_reads = 2;
    t.info_retry_delay = 0ms;
    dm.SetTimings(t);
    dm.AddCatalogueEntry(kVid, kWiredPid, kModel, 0, "QV01");
    dm.AddCatalogueEntry(kVid, kReceiverPid, kModel, 1, "QV01");
  }
  FakeInterface& Add(const char* path, std::uint16_t pid, const char* code) {
    FakeInterface& fi = hid->Add(path, kVid, pid);
    // An empty code leaves the interface silent, which makes its identification fail.
    if (*code != '\0') test::AnswersInfo(fi, code);
    return fi;
  }
  void Scan() {
    dm.CloseAll();
    dm.EnumerateDevices();
    dm.SetReady(true);
  }
  std::shared_ptr<FakeBackend> hid = std::make_shared<FakeBackend>();
  DeviceManager dm{hid};
};

// A cable silences only the receivers that cannot hold anything but the models already on a
// cable; a receiver that may hold another mouse is asked, or that mouse never shows.
TEST(DeviceManagerScan, ReceiverIsAskedUnlessTheCablesShowEveryModelItCanHold) {
  constexpr std::int32_t kOther = 7;
  constexpr std::int32_t kThird = 8;
  constexpr std::uint16_t kOtherReceiverPid = 0x0A5D;
  constexpr std::uint16_t kThirdReceiverPid = 0x0A5E;
  struct Interface {
    const char* path;
    std::uint16_t pid;
    const char* code;  // what it answers; empty: silent
    bool queried;
    std::int32_t type;
  };
  struct Case {
    const char* name;
    std::vector<CatalogueEntry> more_catalogue;
    std::vector<Interface> interfaces;  // in enumeration order
  };
  // In the first row the receiver's PID holds only kModel, which the cable already showed, so it
  // is the one interface left unqueried. Every other receiver can hold a model no cable has shown,
  // or its cable never answered.
  const std::vector<Case> cases = {
      {"own receiver beside its cable",
       {},
       {{"wired", kWiredPid, "QV01", true, kModel}, {"receiver", kReceiverPid, "QV01", false, 0}}},
      {"another model's receiver beside a cable",
       {{kVid, kOtherReceiverPid, kOther, 1, "QV02"}},
       {{"wired", kWiredPid, "QV01", true, kModel},
        {"receiver", kOtherReceiverPid, "QV02", true, kOther}}},
      {"two receivers of other models around a cable",
       {{kVid, kOtherReceiverPid, kOther, 1, "QV02"}, {kVid, kThirdReceiverPid, kThird, 1, "QV03"}},
       {{"receiver", kOtherReceiverPid, "QV02", true, kOther},
        {"wired", kWiredPid, "QV01", true, kModel},
        {"third", kThirdReceiverPid, "QV03", true, kThird}}},
      {"receiver shared with a model that is not on the cable",
       {{kVid, kReceiverPid, kOther, 1, "QV02"}},
       {{"wired", kWiredPid, "QV01", true, kModel},
        {"receiver", kReceiverPid, "QV02", true, kOther}}},
      {"cable that does not answer",
       {},
       {{"wired", kWiredPid, "", true, 0}, {"receiver", kReceiverPid, "QV01", true, kModel}}},
      {"two cables",
       {{kVid, 0x0A60, kOther, 0, "QV02"}},
       {{"wired", kWiredPid, "QV01", true, kModel}, {"other", 0x0A60, "QV02", true, kOther}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig per row keeps the catalogue and traffic of one case out of the next.
    ScanRig rig;
    for (const CatalogueEntry& e : c.more_catalogue) rig.dm.AddCatalogueEntry(e);
    for (const Interface& i : c.interfaces) rig.Add(i.path, i.pid, i.code);
    rig.Scan();
    const auto records = rig.dm.Devices();
    ASSERT_EQ(records.size(), c.interfaces.size());
    for (std::size_t n = 0; n < records.size(); ++n) {
      const Interface& i = c.interfaces[n];
      EXPECT_EQ(records[n].path, i.path);  // enumeration order, whatever the order of asking
      EXPECT_EQ(records[n].index, static_cast<int>(n));
      // Being queried means at least one write reached the interface.
      EXPECT_EQ(!rig.hid->At(i.path).writes.empty(), i.queried) << i.path;
      EXPECT_EQ(records[n].device_type, i.type) << i.path;
      EXPECT_EQ(records[n].online_state, 1) << i.path;
    }
  }
}

TEST_F(DeviceManagerTest, InterfacesThatCannotBeOpenedAreKeptWithTheLibrarysReason) {
  Wired();
  FakeInterface& locked = Wired("/dev/hidraw5");
  locked.openable = false;
  // This library text must reach OpenFailures unchanged.
  locked.open_error = "Failed to open a device with path '/dev/hidraw5': Permission denied";
  // Its second collection shares the node: one failure, not two.
  hid->Add("/dev/hidraw5", kVid, kWiredPid, 0x0001, 0x0000).openable = false;
  FakeInterface& silent = hid->Add("/dev/hidraw6", kVid, kReceiverPid);
  silent.openable = false;  // the library gave no reason
  hid->Add("/dev/hidraw7", kVid, kWiredPid, 0xFFEF, 0x0000).openable = false;  // not ours to open
  hid->Add("/dev/hidraw8", 0x046D, 0xC077).openable = false;  // not in the catalogue

  Scan();

  // Only the plain wired interface opened. Failures are listed in enumeration order for catalogue
  // interfaces the scan meant to open, and not for firmware or foreign ones.
  EXPECT_EQ(dm.Devices().size(), 1u);
  const std::vector<OpenFailure> expected = {
      {"/dev/hidraw5", kVid, kWiredPid, locked.open_error},
      {"/dev/hidraw6", kVid, kReceiverPid, ""},
  };
  EXPECT_EQ(dm.OpenFailures(), expected);

  // The next scan reports what it met itself.
  locked.openable = true;
  silent.openable = true;
  Scan();
  EXPECT_TRUE(dm.OpenFailures().empty());
  // hidraw5's two collections now give one record and hidraw6 another, beside the first wired
  // interface.
  EXPECT_EQ(dm.Devices().size(), 3u);
}

TEST(OpenFailureMessage, NamesEachNodeWithItsReasonAndPointsToTheUdevRule) {
  // No failures give an empty string.
  EXPECT_EQ(OpenFailureMessage({}), "");
  const std::string one =
      OpenFailureMessage({{"/dev/hidraw5", 0x1209, 0x0A5A, "Permission denied"}});
  // A single failure fits one line: the node, then VID:PID as four uppercase hex digits each, then
  // the reason, followed by the rule file name and both udev rules folders.
  EXPECT_EQ(one.find('\n'), std::string::npos);
  EXPECT_NE(one.find("/dev/hidraw5 (1209:0A5A): Permission denied"), std::string::npos) << one;
  EXPECT_NE(one.find("70-quorvex.rules"), std::string::npos) << one;
  EXPECT_NE(one.find("/etc/udev/rules.d/"), std::string::npos) << one;
  EXPECT_NE(one.find("/usr/lib/udev/rules.d/"), std::string::npos) << one;

  const std::string two = OpenFailureMessage({{"/dev/hidraw5", 0x1209, 0x0A5A, "Permission denied"},
                                              {"/dev/hidraw6", 0x1209, 0x0A5B, ""}});
  // Entries are joined by '; ', and an empty reason drops the ': ' after the identity.
  EXPECT_NE(two.find("/dev/hidraw5 (1209:0A5A): Permission denied; /dev/hidraw6 (1209:0A5B)"),
            std::string::npos)
      << two;
}

TEST_F(DeviceManagerTest, ReceiverWithMouseOffStaysUnidentifiedUntilItConnects) {
  FakeInterface& receiver = Receiver();
  Scan();

  // Two attempts, each waiting the full 50 slices of 30 ms.
  EXPECT_EQ(receiver.writes.size(), 2u);
  ASSERT_EQ(receiver.read_timeouts.size(), 100u);
  EXPECT_EQ(std::count(receiver.read_timeouts.begin(), receiver.read_timeouts.end(), 30), 100);
  // Every one of those reads asks for the 33-byte short report.
  EXPECT_EQ(std::count(receiver.read_lengths.begin(), receiver.read_lengths.end(), 33u), 100);
  EXPECT_EQ(Record(0).device_type, 0);
  EXPECT_FALSE(dm.IsTypeAvailable(kModel));

  dm.SetCurrentDeviceType(kModel);
  // -1: no interface of the current type can be selected, so the Transact below must send nothing.
  EXPECT_EQ(dm.CurrentConnection(), -1);
  const std::size_t traffic = hid->Traffic();
  auto frame = GetRequest(0x12);
  EXPECT_FALSE(dm.Transact(frame, 33));
  EXPECT_EQ(hid->Traffic(), traffic);

  // The mouse is switched on: the receiver reports it and then answers for it.
  receiver.Push(Report({0xC0, 0x01, 0x55, 0x01}));
  test::AnswersInfo(receiver, "QV01");
  protocol::Frame buffer{};
  std::int32_t type = -1;
  // The 0xC0 connection report is returned and makes the manager query the receiver again. This
  // time it answers QV01, so the record gets its type.
  dm.ReadNotification(buffer, type);
  EXPECT_EQ(buffer[0], 0xC0);
  EXPECT_EQ(buffer[1], 0x01);
  EXPECT_EQ(buffer[2], 0x55);
  EXPECT_EQ(type, kModel);
  EXPECT_EQ(receiver.read_timeouts[100], 10);  // the receiver path listens briefly
  EXPECT_EQ(Record(0).device_type, kModel);
  EXPECT_EQ(Record(0).online_state, 1);
  EXPECT_TRUE(dm.IsTypeAvailable(kModel));
  // Connection mode 1: the current model is now reached through the receiver.
  EXPECT_EQ(dm.CurrentConnection(), 1);
  EXPECT_TRUE(dm.SelectCurrent());
}

TEST_F(DeviceManagerTest, ReceiverReportingDisconnectionMarksItOffline) {
  FakeInterface& receiver = Receiver();
  test::AnswersInfo(receiver, "QV01");
  Scan();
  dm.SetCurrentDeviceType(kModel);
  dm.SetOnlineState(kModel, 1, 0);
  dm.ResetCurrentHandle();

  receiver.Push(Report({0xC0, 0x00}));
  protocol::Frame buffer{};
  std::int32_t type = 0;
  // A connection report with byte 1 zero is returned with its type but yields false, and it sets
  // the record offline.
  EXPECT_FALSE(dm.ReadNotification(buffer, type));
  EXPECT_EQ(buffer[0], 0xC0);
  EXPECT_EQ(type, kModel);
  EXPECT_EQ(Record(0).online_state, 0);
  EXPECT_FALSE(dm.IsTypeAvailable(kModel));
}

// ---- identification --------------------------------------------------------------------

TEST_F(DeviceManagerTest, TypeOfFollowsTheCatalogue) {
  // A fresh catalogue with several models per PID, including short and empty codes, to pin
  // TypeOf's rules.
  dm.ClearCatalogue();
  dm.AddCatalogueEntry(kVid, 0x0001, 7, 0, "AAAA");
  dm.AddCatalogueEntry(kVid, 0x0001, 8, 0, "BBBB");
  dm.AddCatalogueEntry(kVid, 0x0002, 9, 0, "CCCC");
  dm.AddCatalogueEntry(kVid, 0x0002, 10, 0, "AB");  // short code after a full one
  dm.AddCatalogueEntry(kVid, 0x0003, 11, 0, "");
  dm.AddCatalogueEntry(kVid, 0x0004, 12, 0, "\xC3\xA9\xC3\xA9\xC3\xA9");  // 3 code points

  struct Case {
    std::uint16_t pid;
    const char* code;
    std::int32_t type;
  } cases[] = {
      {0x0001, "AAAA", 7}, {0x0001, "BBBB", 8}, {0x0001, "bbbb", 0}, {0x0001, "CCCC", 0},
      {0x0001, "", 0},     {0x0002, "CCCC", 101}, {0x0003, "ZZZZ", 101}, {0x0004, "x", 101},
      {0x0009, "AAAA", 0},
  };
  // As the table pins it, an answer must match an entry's code exactly, case included, or it gives
  // 0, and an unknown PID gives 0. When an entry of the PID has a code shorter than four
  // characters, counted as code points, every answer gives 101. That holds even for one matching
  // an earlier full entry, such as CCCC on 0x0002.
  for (const Case& c : cases) EXPECT_EQ(dm.TypeOf(kVid, c.pid, c.code), c.type) << c.pid << c.code;
}

TEST_F(DeviceManagerTest, TwoModelsOnOneIdentityAreToldApartByTheirCode) {
  dm.ClearCatalogue();
  dm.AddCatalogueEntry(kVid, kWiredPid, 5, 0, "AAAA");
  dm.AddCatalogueEntry(kVid, kWiredPid, 6, 0, "BBBB");
  Wired("a", "AAAA");
  FakeInterface& b = Wired("b", "BBBB");
  Wired("c", "CCCC");
  Scan();
  // Two models on one PID are told apart by the code each answers; CCCC matches neither and stays
  // 0.
  EXPECT_EQ(Record(0).device_type, 5);
  EXPECT_EQ(Record(1).device_type, 6);
  EXPECT_EQ(Record(2).device_type, 0);

  dm.SetCurrentDeviceType(6);
  b.Push(Report({0x12, 0x00}));
  auto frame = GetRequest(0x12);
  // Type 6 must route the transaction to b, the interface that answered BBBB: its second write is
  // this request.
  EXPECT_TRUE(dm.Transact(frame, 33));
  EXPECT_EQ(b.writes.size(), 2u);
}

TEST_F(DeviceManagerTest, ShortModelCodeInTheCatalogueGivesType101) {
  dm.ClearCatalogue();
  dm.AddCatalogueEntry(kVid, kWiredPid, 5, 0, "QV");
  Wired("a", "ZZZZ");
  Scan();
  // The catalogue's only entry for the PID has a two-character code, so any answer gives 101.
  EXPECT_EQ(Record(0).device_type, 101);
}

TEST_F(DeviceManagerTest, ModelCodeEndsAtAZeroByteAndWidensHighBytes) {
  dm.ClearCatalogue();
  dm.AddCatalogueEntry(kVid, kWiredPid, 5, 0, "Q\xC3\xA9" "1V");
  FakeInterface& a = hid->Add("a", kVid, kWiredPid);
  // Answers by hand, with the code bytes from offset 4. 0xE9 is a single byte that must be widened
  // to the character U+00E9, whose two UTF-8 bytes the catalogue holds.
  a.on_write = [](const Bytes&, FakeInterface& self) {
    self.Push(Report({0x10, 0x00, 0x00, 0x00, 'Q', 0xE9, '1', 'V'}));
  };
  FakeInterface& z = hid->Add("z", kVid, kWiredPid);
  // A zero at byte 4 ends the code at once, so this interface reads an empty code and stays type
  // 0.
  z.on_write = [](const Bytes&, FakeInterface& self) { self.Push(Report({0x10, 0x00})); };
  Scan();
  EXPECT_EQ(Record(0).device_type, 5);
  EXPECT_EQ(Record(1).model_code, "");
  EXPECT_EQ(Record(1).device_type, 0);
}

// ---- transactions ----------------------------------------------------------------------

class TransactTest : public DeviceManagerTest {
 protected:
  // Scans with one identified cable and selects it, then clears the recorded traffic and the
  // auto-answer. Each test thus sees only its own transaction and scripts every reply.
  void SetUp() override {
    wired = &Wired();
    Scan();
    dm.SetCurrentDeviceType(kModel);
    wired->on_write = nullptr;  // script each answer by hand
    wired->writes.clear();
    wired->read_timeouts.clear();
    wired->read_lengths.clear();
  }
  FakeInterface* wired = nullptr;
};

TEST_F(TransactTest, NotReadyOrNothingSelectedSendsNothing) {
  auto frame = GetRequest(0x12);
  dm.SetReady(false);
  EXPECT_FALSE(dm.Transact(frame, 33));
  dm.SetReady(true);
  // No record of type 42 exists, so nothing can be selected.
  dm.SetCurrentDeviceType(42);
  EXPECT_FALSE(dm.Transact(frame, 33));
  EXPECT_EQ(hid->Traffic(), 0u);
}

TEST_F(TransactTest, RejectsReportsThatCannotHoldTheFrame) {
  std::array<std::uint8_t, 80> big{};
  // Sizes 0, 1, 32, 66 and 80 are refused before any write; the sizes used elsewhere, 33 and 65,
  // are accepted.
  for (std::size_t size : {0u, 1u, 32u, 66u, 80u})
    EXPECT_FALSE(dm.Transact(std::span<std::uint8_t>(big.data(), size))) << size;
  EXPECT_EQ(hid->Traffic(), 0u);
}

TEST_F(TransactTest, WritesChecksummedFrameAndReturnsTheAnswer) {
  protocol::Frame frame{};
  frame[1] = 0x03;
  frame[3] = 0x01;
  frame[4] = 0x25;
  frame[5] = 0xFA;
  frame[6] = 0xFA;
  frame[40] = 0x77;  // beyond a short report: neither sent nor touched
  wired->Push(Report({0x03, 0x00, 0x01, 0x00, 0x09}));

  EXPECT_TRUE(dm.Transact(frame, 33));
  ASSERT_EQ(wired->writes.size(), 1u);
  ASSERT_EQ(wired->writes[0].size(), 33u);
  // Only the first 33 bytes are sent. The checksums these tests expect in byte 32 equal the low
  // byte of the sum of bytes 5 onward: here 0xFA + 0xFA = 0x1F4 gives 0xF4, while bytes 1, 3 and 4
  // do not count.
  EXPECT_EQ(wired->writes[0][32], 0xF4);
  // On success the answer replaces the buffer: the command in byte 0, zero in byte 1, data from
  // byte 4.
  EXPECT_EQ(frame[0], 0x03);
  EXPECT_EQ(frame[1], 0x00);
  EXPECT_EQ(frame[4], 0x09);
  EXPECT_EQ(frame[40], 0x77);
}

TEST_F(TransactTest, AnswerOnThe32ndReadIsAccepted) {
  // 31 empty reads come before the answer. Reading stops at the first answer, so the report pushed
  // after it stays unread.
  wired->PushEmpty(31);
  wired->Push(Report({0x13, 0x00, 0x00, 0x00, 0x23}));
  wired->Push(Report({0x99, 0x00}));  // not read: the wait is over
  auto frame = GetRequest(0x13);
  EXPECT_TRUE(dm.Transact(frame, 33));
  EXPECT_EQ(wired->read_timeouts.size(), 32u);
  EXPECT_EQ(frame[4], 0x23);
}

TEST_F(TransactTest, FiftyEmptyReadsFailAndLeaveTheRequest) {
  for (std::size_t length : {33u, 65u}) {
    wired->read_timeouts.clear();
    wired->read_lengths.clear();
    auto frame = GetRequest(0x02);
    frame[4] = 0x01;
    frame[5] = 0x03;
    auto expected = frame;
    // The frame stays as sent plus its checksum: with only frame[5] = 0x03 among the counted
    // bytes, byte 32 becomes 0x03.
    expected[32] = 0x03;
    EXPECT_FALSE(dm.Transact(frame, length));
    EXPECT_EQ(frame, expected);
    // Both lengths get the same 50 reads of 30 ms, each asking for the report length passed in.
    ASSERT_EQ(wired->read_timeouts.size(), 50u);
    EXPECT_EQ(std::count(wired->read_timeouts.begin(), wired->read_timeouts.end(), 30), 50);
    EXPECT_EQ(std::count(wired->read_lengths.begin(), wired->read_lengths.end(), length), 50);
  }
}

TEST_F(TransactTest, ReportsThatAreNotTheAnswerEndUpInTheBuffer) {
  // Echoes the command, but byte 1 is 0x05, so it is not the answer. Transact fails yet leaves
  // this report in the buffer.
  wired->Push(Report({0x12, 0x05, 0x01}));
  auto frame = GetRequest(0x12);
  EXPECT_FALSE(dm.Transact(frame, 33));
  EXPECT_EQ(frame[0], 0x12);
  EXPECT_EQ(frame[1], 0x05);
  EXPECT_EQ(frame[2], 0x01);
}

TEST_F(TransactTest, FailedWriteLeavesTheBufferAndReadsNothing) {
  // A negative write result makes Transact stop before reading.
  wired->write_result = -1;
  auto frame = GetRequest(0x12);
  frame[5] = 0x02;
  EXPECT_FALSE(dm.Transact(frame, 33));
  EXPECT_EQ(frame[1], 0x12);
  EXPECT_EQ(frame[32], 0x02);  // only the checksum was added
  EXPECT_TRUE(wired->read_timeouts.empty());
}

TEST_F(TransactTest, UnsolicitedReportsAreNeverTheAnswerAndReachTheNotificationHandler) {
  wired->Push(Report({0xC0, 0x00, 0x00, 0x00}));  // byte 1 = 0 looked like an answer
  wired->Push(Report({0xC2, 0x23}));
  wired->Push(Report({0x13, 0x00, 0x00, 0x00, 0x12}));
  auto frame = GetRequest(0x13);
  EXPECT_TRUE(dm.Transact(frame, 33));
  EXPECT_EQ(frame[0], 0x13);
  EXPECT_EQ(frame[4], 0x12);
  // The two unsolicited reports are kept in arrival order, and the answer behind them is still
  // found.
  EXPECT_EQ(dm.KeptReportCount(), 2u);

  protocol::Frame buffer{};
  std::int32_t type = 0;
  // Kept reports are served first, oldest first, with the current type.
  EXPECT_TRUE(dm.ReadNotification(buffer, type));
  EXPECT_EQ(buffer[0], 0xC0);
  EXPECT_EQ(buffer[1], 0x00);
  EXPECT_EQ(type, kModel);
  EXPECT_TRUE(dm.ReadNotification(buffer, type));
  EXPECT_EQ(buffer[0], 0xC2);
  EXPECT_EQ(buffer[1], 0x23);
  EXPECT_EQ(buffer[2], 0x00);  // the rest of the buffer is cleared
  EXPECT_TRUE(wired->read_timeouts.size() == 3u);  // nothing read for the kept ones

  EXPECT_FALSE(dm.ReadNotification(buffer, type));  // now the device itself
  EXPECT_EQ(wired->read_timeouts.back(), 100);
  // A notification read on the device asks for the 65-byte long report with the 100 ms
  // notification time-out.
  EXPECT_EQ(wired->read_lengths.back(), 65u);
}

TEST_F(TransactTest, OnlyAnUnsolicitedReportLeavesTheRequestInTheBuffer) {
  wired->Push(Report({0xC0, 0x00}));
  auto frame = GetRequest(0x12);
  EXPECT_FALSE(dm.Transact(frame, 33));
  // Unlike a report that is merely not the answer, a kept unsolicited report does not overwrite
  // the request.
  EXPECT_EQ(frame[0], 0x00);
  EXPECT_EQ(frame[1], 0x12);
}

TEST_F(TransactTest, KeptReportsAreBoundedAndTheOldestGoFirst) {
  // Forty unsolicited reports numbered 0 to 39 in byte 1; none is an answer.
  for (int i = 0; i < 40; ++i) wired->Push(Report({0xC2, static_cast<std::uint8_t>(i)}));
  auto frame = GetRequest(0x12);
  EXPECT_FALSE(dm.Transact(frame, 33));
  EXPECT_EQ(dm.KeptReportCount(), DeviceManager::kKeptReportLimit);
  protocol::Frame buffer{};
  std::int32_t type = 0;
  ASSERT_TRUE(dm.ReadNotification(buffer, type));
  // With more arrivals than kKeptReportLimit the oldest are dropped, so the first one left is
  // number 40 - limit.
  EXPECT_EQ(buffer[1], 40 - DeviceManager::kKeptReportLimit);
}

TEST_F(TransactTest, GarbageFromTheDeviceNeverOverrunsOrPassesForAnAnswer) {
  wired->reads.push_back({Bytes(200, 0xAB), 200});   // claims more than was asked for
  wired->reads.push_back({Bytes{0x12}, -2});         // one byte: byte 1 stays the command
  wired->reads.push_back({Bytes{}, -1});             // error
  wired->reads.push_back({Bytes{0xC0}, -2});         // truncated connection report
  auto frame = GetRequest(0x12);
  EXPECT_FALSE(dm.Transact(frame, 33));
  EXPECT_EQ(frame[1], 0xAB);  // the last report that was not unsolicited
  // Nothing past the 33 requested bytes is written, even from the 200-byte read.
  for (std::size_t i = 33; i < frame.size(); ++i) ASSERT_EQ(frame[i], 0) << i;

  wired->reads.push_back({Bytes(200, 0xCD), 200});
  protocol::Frame buffer{};
  std::int32_t type = 0;
  while (dm.KeptReportCount() > 0) dm.ReadNotification(buffer, type);
  EXPECT_TRUE(dm.ReadNotification(buffer, type));
  // A notification read copies at most 65 bytes, so the last byte filled is index 64.
  EXPECT_EQ(buffer[64], 0xCD);
}

TEST_F(TransactTest, KeptReportOfAnotherModelIsDropped) {
  dm.AddCatalogueEntry(kVid, 0x0B00, 6, 0, "QV02");
  FakeInterface& other = hid->Add("other", kVid, 0x0B00);
  test::AnswersInfo(other, "QV02");
  test::AnswersInfo(*wired, "QV01");
  // The cable answers QV01 again, so it keeps kModel after the re-scan.
  Scan();  // re-scan with both mice; same paths as before
  dm.SetCurrentDeviceType(kModel);
  wired->on_write = nullptr;
  wired->Push(Report({0xC2, 0x23}));
  auto frame = GetRequest(0x12);
  dm.Transact(frame, 33);
  // The 0xC2 report is kept for kModel.
  ASSERT_EQ(dm.KeptReportCount(), 1u);

  dm.SetCurrentDeviceType(6);
  other.Push(Report({0xC2, 0x31}));
  protocol::Frame buffer{};
  std::int32_t type = 0;
  // After the switch to type 6, the kept kModel report is discarded instead of returned, and the
  // other mouse's report is read.
  EXPECT_TRUE(dm.ReadNotification(buffer, type));
  EXPECT_EQ(buffer[1], 0x31);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(dm.KeptReportCount(), 0u);
}

TEST_F(TransactTest, SelectionIsCachedUntilTheCurrentTypeIsSetAgain) {
  // Caches the wired interface. Marking it offline afterwards does not undo the cached choice.
  dm.SelectCurrent();
  dm.SetOnlineState(kModel, 0, 0);
  wired->Push(Report({0x12, 0x00}));
  auto frame = GetRequest(0x12);
  EXPECT_TRUE(dm.Transact(frame, 33));  // the cached interface is still used

  // A wired record is chosen whatever its online state.
  dm.SetCurrentDeviceType(kModel);
  EXPECT_TRUE(dm.SelectCurrent());
}

// ---- notifications and polling ---------------------------------------------------------

TEST_F(DeviceManagerTest, ReadNotificationNeedsReadyAndUsesTheCurrentInterface) {
  FakeInterface& wired = Wired();
  // Enumerated but not marked ready, so ReadNotification must not touch the device.
  dm.EnumerateDevices();
  dm.SetCurrentDeviceType(kModel);
  wired.read_timeouts.clear();
  protocol::Frame buffer{};
  std::int32_t type = 0;
  EXPECT_FALSE(dm.ReadNotification(buffer, type));
  EXPECT_TRUE(wired.read_timeouts.empty());

  dm.SetReady(true);
  wired.Push(Report({0xC2, 0x23}));
  // The explicit time-out argument reaches the read.
  EXPECT_TRUE(dm.ReadNotification(buffer, type, 10));
  EXPECT_EQ(buffer[1], 0x23);
  EXPECT_EQ(type, kModel);
  EXPECT_EQ(wired.read_timeouts.back(), 10);
}

// ---- waiting for notifications ---------------------------------------------------------

TEST_F(TransactTest, WaitHoldsNoLockAndEndsForAReportATransferOnAnotherThreadKept) {
  wired->waitable = true;  // the wait could sleep for good: only the kept report can end it
  std::atomic<bool> result{false};
  std::atomic<std::int64_t> waited_ms{-1};
  // The waiter blocks in WaitForNotification for up to 10 s, and the main thread's Transact below
  // must still get through.
  std::thread waiter([&] {
    Waker waker;
    const auto start = std::chrono::steady_clock::now();
    result = dm.WaitForNotification(10s, waker);
    waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
  });
  std::this_thread::sleep_for(30ms);
  // The unsolicited report is pushed before the answer, so Transact keeps it, and keeping it is
  // what wakes the waiter.
  wired->Push(Report({0xC2, 0x23}));
  wired->Push(Report({0x13, 0x00}));
  auto frame = GetRequest(0x13);
  EXPECT_TRUE(dm.Transact(frame, 33));  // would block for the whole wait under its lock
  waiter.join();
  EXPECT_TRUE(result);
  // Far below the 10 s limit: the kept report ended the wait.
  EXPECT_LT(waited_ms, 2000);
  protocol::Frame buffer{};
  std::int32_t type = 0;
  // The report that woke the waiter is still kept and can be read.
  EXPECT_TRUE(dm.ReadNotification(buffer, type, 0));
  EXPECT_EQ(buffer[0], 0xC2);

  // A kept report already there ends the wait before it starts.
  wired->Push(Report({0xC0, 0x01}));
  wired->Push(Report({0x13, 0x00}));
  EXPECT_TRUE(dm.Transact(frame, 33));
  Waker waker;
  // The 0xC0 report kept by the Transact above ends this wait at once.
  EXPECT_TRUE(dm.WaitForNotification(10s, waker));
}

TEST_F(TransactTest, WaitOnInterfacesThatCannotWaitLetsTheCallerLookEveryInterval) {
  DeviceTimings t = dm.Timings();
  // These fake interfaces cannot be waited on, so the wait returns true after each look interval
  // and the caller polls.
  t.look_interval = 40ms;
  dm.SetTimings(t);
  Waker waker;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(dm.WaitForNotification(10s, waker));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // ... but never past its own time-out, nor when woken.
  start = std::chrono::steady_clock::now();
  // A time-out shorter than the look interval ends the wait first, still with true.
  EXPECT_TRUE(dm.WaitForNotification(10ms, waker));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 40ms);
  waker.Wake();
  // A pending wake ends the wait with false, and Reset returns true after it.
  EXPECT_FALSE(dm.WaitForNotification(10s, waker));
  EXPECT_TRUE(waker.Reset());
  // Not ready: nothing to watch, so only the time-out ends it.
  dm.SetReady(false);
  start = std::chrono::steady_clock::now();
  // Without ready the wait gives false, and only after the full 60 ms.
  EXPECT_FALSE(dm.WaitForNotification(60ms, waker));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

TEST_F(DeviceManagerTest, ConnectionReportDuringIdentificationIsKeptForLater) {
  FakeInterface& receiver = Receiver();
  int writes = 0;
  // The first query sees only the connection report; the retry gets nothing; the mouse
  // answers the query that the kept report triggers.
  receiver.on_write = [&writes](const Bytes&, FakeInterface& self) {
    ++writes;
    // Write 1 is the scan's first query. It gets only the connection report, which the scan keeps.
    if (writes == 1) self.Push(Report({0xC0, 0x01, 0x40, 0x00}));
    // Write 3 is the query made when the kept report is handled; write 2, the retry, gets nothing.
    if (writes == 3) self.Push(test::InfoAnswer("QV01"));
  };
  Scan();
  // After the failed queries the receiver is unidentified, and the connection report waits in the
  // kept queue.
  EXPECT_EQ(Record(0).device_type, 0);
  EXPECT_EQ(dm.KeptReportCount(), 1u);

  dm.SetCurrentDeviceType(kModel);
  protocol::Frame buffer{};
  std::int32_t type = 0;
  // Handling the kept 0xC0 re-queries the receiver, which now identifies as kModel.
  dm.ReadNotification(buffer, type);
  EXPECT_EQ(buffer[0], 0xC0);
  EXPECT_EQ(buffer[2], 0x40);
  EXPECT_EQ(type, kModel);
  EXPECT_EQ(Record(0).device_type, kModel);
  EXPECT_TRUE(dm.SelectCurrent());
}

TEST_F(DeviceManagerTest, PollConnectionUpdatesTheReceiversOfTheCurrentType) {
  FakeInterface& receiver = Receiver();
  test::AnswersInfo(receiver, "QV01");
  Scan();
  dm.SetCurrentDeviceType(kModel);
  // Clears the scan's reads so the first poll's read is at the front.
  receiver.read_timeouts.clear();

  struct Step {
    Bytes report;
    std::int32_t state;
  } steps[] = {
      {Report({0xC0, 0x00}), 2}, {Report({0xC0, 0x01}), 1}, {Report({0xC0, 0x02}), 2},
      {Bytes{}, 2},  // nothing came: unchanged
      {Report({0x12, 0x00}), 2},
  };
  // Each poll reads the current type's receiver once. A 0xC0 report with byte 1 of 0 or 2 gives
  // state 2 and one with 1 gives 1, while no report or another command leaves the state as it was.
  for (const Step& s : steps) {
    if (!s.report.empty()) receiver.Push(s.report);
    dm.PollConnection();
    EXPECT_EQ(Record(0).online_state, s.state);
  }
  // Polling listens with the short receiver time-out.
  EXPECT_EQ(receiver.read_timeouts.front(), 10);

  receiver.Push(Report({0xC2, 0x12}));
  dm.PollConnection();
  // A non-connection unsolicited report met while polling is kept for the notification path.
  EXPECT_EQ(dm.KeptReportCount(), 1u);

  dm.SetCurrentDeviceType(9);
  const std::size_t reads = receiver.read_timeouts.size();
  dm.PollConnection();
  // Type 9 has no receiver, so polling reads nothing.
  EXPECT_EQ(receiver.read_timeouts.size(), reads);
}

// ---- lists and state -------------------------------------------------------------------

TEST_F(DeviceManagerTest, ListsAndQueriesReflectTypeAndOnlineState) {
  std::vector<DeviceRecord> list;
  // Before any scan, the lists and the release lookup fail.
  EXPECT_FALSE(dm.DevicesOfCurrentType(list));
  std::uint32_t release = 0;
  EXPECT_FALSE(dm.ReleaseOfMode(0, release));

  Receiver();
  Wired();
  dm.EnumerateDevices();
  EXPECT_FALSE(dm.ReleaseOfMode(0, release));  // not ready yet
  dm.SetReady(true);

  EXPECT_TRUE(dm.DevicesOfCurrentType(list));
  EXPECT_EQ(list.size(), 2u);  // type 0: everything, unidentified included
  dm.SetCurrentDeviceType(kModel);
  EXPECT_TRUE(dm.DevicesOfCurrentType(list));
  ASSERT_EQ(list.size(), 1u);
  // With kModel current only identified records count, so the unqueried receiver drops out.
  EXPECT_EQ(list[0].path, "wired");

  // State 2 still counts as available but not as online; state 0 counts as neither.
  dm.SetOnlineState(kModel, 0, 2);
  EXPECT_TRUE(dm.IsTypeAvailable(kModel));
  EXPECT_TRUE(dm.OnlineDevicesOfCurrentType(list));
  EXPECT_TRUE(list.empty());
  dm.SetOnlineState(kModel, 0, 0);
  EXPECT_FALSE(dm.IsTypeAvailable(kModel));

  EXPECT_TRUE(dm.ReleaseOfMode(0, release));
  EXPECT_EQ(release, 0x0105u);
  // Release lookup is by connection mode and works for the unidentified receiver too; no record
  // has mode 2.
  EXPECT_TRUE(dm.ReleaseOfMode(1, release));
  EXPECT_EQ(release, 0x0203u);
  EXPECT_FALSE(dm.ReleaseOfMode(2, release));

  std::uint16_t vid = 0, pid = 0;
  EXPECT_TRUE(dm.CurrentIdentity(vid, pid));
  EXPECT_EQ(vid, kVid);
  EXPECT_EQ(pid, kWiredPid);
  dm.SetCurrentDeviceType(0);  // unidentified interfaces are never selected
  EXPECT_FALSE(dm.CurrentIdentity(vid, pid));
}

TEST_F(DeviceManagerTest, CloseAllClosesOnlyWhenReady) {
  FakeInterface& wired = Wired();
  dm.EnumerateDevices();
  dm.CloseAll();  // not ready: nothing happens
  // Not ready: the handle stays open and the list intact.
  EXPECT_EQ(wired.live_handles, 1);
  EXPECT_EQ(dm.Devices().size(), 1u);

  dm.SetReady(true);
  dm.CloseAll();
  EXPECT_EQ(wired.live_handles, 0);
  EXPECT_TRUE(dm.Devices().empty());
  // CloseAll also drops ready, so ready must be set again after the next enumeration.
  EXPECT_FALSE(dm.IsReady());

  Scan();
  Scan();  // a re-scan never leaks or doubles the list
  // One live handle after two scans: each re-scan closes before reopening.
  EXPECT_EQ(wired.live_handles, 1);
  EXPECT_EQ(dm.Devices().size(), 1u);
}

TEST_F(DeviceManagerTest, RecordsHandedOutSurviveARescan) {
  Wired();
  Scan();
  std::vector<DeviceRecord> list;
  dm.DevicesOfCurrentType(list);
  Scan();
  // Dropping the backend empties the list and clears ready, yet the copies taken earlier keep
  // their contents.
  dm.SetBackend(nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].model_code, "QV01");
  EXPECT_TRUE(dm.Devices().empty());
  EXPECT_FALSE(dm.IsReady());
}

// ---- firmware upgrade ------------------------------------------------------------------

TEST_F(DeviceManagerTest, UpgradeInterfaceIsTheFirstOpenableFirmwareCollection) {
  hid->Add("fw-other", kVid, kReceiverPid, 0xFFEF, 0x0000);
  hid->Add("fw-locked", kVid, kWiredPid, 0xFFEF, 0x0000).openable = false;
  hid->Add("fw-usage", kVid, kWiredPid, 0xFFEF, 0x0001);
  FakeInterface& fw = hid->Add("fw", kVid, kWiredPid, 0xFFEF, 0x0000);
  std::array<std::uint8_t, DeviceManager::kUpgradeReport> report{};
  report[0] = 0x05;

  // No upgrade interface is open yet, so the transfer fails.
  EXPECT_FALSE(dm.UpgradeTransfer(report));
  // Among the firmware collections, only those with usage 0 and this PID count; the locked one is
  // passed over for the next.
  EXPECT_TRUE(dm.OpenUpgradeInterface(kVid, kWiredPid));
  EXPECT_EQ(hid->At("fw-usage").opens, 0);
  EXPECT_EQ(hid->At("fw-other").opens, 0);

  EXPECT_TRUE(dm.UpgradeTransfer(report));
  ASSERT_EQ(fw.writes.size(), 1u);
  EXPECT_EQ(fw.writes[0].size(), 64u);
  EXPECT_EQ(fw.writes[0][0], 0x05);
  // A successful transfer only writes a 64-byte report; it never reads an answer.
  EXPECT_TRUE(fw.read_timeouts.empty());

  // A refused write is tried once more, and only that second write decides: an input report
  // that happens to wait is no proof the report arrived.
  fw.write_result = -1;
  fw.Push(Bytes(64, 0x01));
  EXPECT_FALSE(dm.UpgradeTransfer(report));
  // With both writes refused there are two more writes, no reads, and the queued input report is
  // ignored.
  EXPECT_EQ(fw.writes.size(), 3u);
  EXPECT_TRUE(fw.read_timeouts.empty());
  fw.write_result = -2;
  fw.fail_writes = 1;
  // One refused write followed by an accepted retry succeeds.
  EXPECT_TRUE(dm.UpgradeTransfer(report));
  EXPECT_EQ(fw.writes.size(), 5u);

  EXPECT_FALSE(dm.OpenUpgradeInterface(kVid, 0x7777));
  EXPECT_FALSE(dm.HasUpgradeInterface());
  // A failed open closes the upgrade interface that was open before.
  EXPECT_EQ(fw.live_handles, 0);
}

TEST_F(DeviceManagerTest, UpgradeOpensTheFirmwareInterfaceOfTheSameCabledMouse) {
  // Two identical mice on cables; the other mouse's firmware interface comes first.
  auto place = [](FakeInterface& fi, const std::string& usb) -> FakeInterface& {
    // Tags the interface with the USB device it sits on, which links a command interface to its
    // firmware interface.
    fi.info.usb_device = usb;
    return fi;
  };
  FakeInterface& other_fw = place(hid->Add("b-fw", kVid, kWiredPid, 0xFFEF, 0x0000), "usb-b");
  FakeInterface& mine = place(Wired("a-cmd"), "usb-a");
  FakeInterface& mine_fw = place(hid->Add("a-fw", kVid, kWiredPid, 0xFFEF, 0x0000), "usb-a");
  place(Wired("b-cmd"), "usb-b");
  Scan();
  dm.SetCurrentDeviceType(kModel);
  // kOpened comes only for the firmware interface on the same USB device as the selected cable,
  // skipping b-fw although it is enumerated first.
  ASSERT_EQ(dm.OpenUpgradeOfCurrent(), DeviceManager::UpgradeOpen::kOpened);
  std::array<std::uint8_t, DeviceManager::kUpgradeReport> report{};
  report[0] = 0x05;
  EXPECT_TRUE(dm.UpgradeTransfer(report));
  EXPECT_EQ(other_fw.opens, 0);
  EXPECT_EQ(mine_fw.writes.size(), 1u);

  // A device whose place is unknown is not guessed at.
  mine.info.usb_device.clear();
  // With the place unknown no interface is chosen, and the one opened before is closed.
  EXPECT_EQ(dm.OpenUpgradeOfCurrent(), DeviceManager::UpgradeOpen::kNoInterface);
  EXPECT_FALSE(dm.HasUpgradeInterface());
}

TEST_F(DeviceManagerTest, UpgradeRefusesAMouseBehindItsReceiver) {
  FakeInterface& receiver = Receiver();
  receiver.info.usb_device = "usb-r";
  test::AnswersInfo(receiver, "QV01");
  hid->Add("r-fw", kVid, kReceiverPid, 0xFFEF, 0x0000).info.usb_device = "usb-r";
  Scan();
  dm.SetCurrentDeviceType(kModel);
  // The current mouse is reached through its receiver, so the receiver's firmware interface is not
  // opened.
  EXPECT_EQ(dm.OpenUpgradeOfCurrent(), DeviceManager::UpgradeOpen::kNotCable);
  EXPECT_EQ(hid->At("r-fw").opens, 0);
  dm.SetCurrentDeviceType(0);
  // Type 0 selects no device.
  EXPECT_EQ(dm.OpenUpgradeOfCurrent(), DeviceManager::UpgradeOpen::kNoDevice);
}

// ---- device changes --------------------------------------------------------------------

TEST_F(DeviceManagerTest, ArrivalIsAcceptedOnlyForAnOpenableInterfaceWeTalkTo) {
  hid->Add("/dev/hidraw1", kVid, kWiredPid, 0x0001, 0x0006, 0x0100, 0);
  hid->Add("/dev/hidraw2", kVid, kWiredPid, 0xFF01, 0x0010, 0x0100, 1);
  hid->Add("/dev/hidraw3", kVid, kReceiverPid, 0xFF01, 0x0010, 0x0100, 1).openable = false;
  hid->Add("/dev/hidraw4", kVid, kWiredPid, 0xFFEF, 0x0000, 0x0100, 2);

  struct Case {
    const char* name;
    const char* path;
    bool accepted;
  } cases[] = {
      {"HID#VID_1209&PID_0A5B&MI_01#hidraw2", "/dev/hidraw2", true},
      {"hid#vid_1209&pid_0a5b&mi_01#hidraw2", "/dev/hidraw2", true},
      {"HID#VID_1209&PID_0A5B&MI_00#hidraw1", "/dev/hidraw1", false},  // keyboard collection
      {"HID#VID_1209&PID_0A5B&MI_02#hidraw4", "/dev/hidraw4", false},  // firmware collection
      {"HID#VID_1209&PID_0A5C&MI_01#hidraw3", "/dev/hidraw3", false},  // cannot be opened
      {"HID#VID_1209&PID_0A5B&MI_01#hidraw9", "/dev/hidraw9", false},  // gone again
      {"HID#VID_046D&PID_C077&MI_00#hidraw5", "/dev/hidraw5", false},  // not ours
      {"\\\\?\\HID#VID_1209&PID_0A5B&MI_01#7&1a2b", "", true},        // no path: by MI_
      {"\\\\?\\HID#VID_1209&PID_0A5B&MI_00#7&1a2b", "", false},
      {"\\\\?\\HID#VID_1209&PID_0A5B#7&1a2b", "", true},
  };
  // A name with a path must match an enumerated interface that is an accepted, openable
  // collection. A name without a path is decided by its MI_ number alone: MI_01 or no number is
  // accepted, MI_00 refused.
  for (const Case& c : cases) EXPECT_EQ(dm.IsAcceptedArrival(c.name, c.path), c.accepted) << c.name;
  EXPECT_EQ(hid->At("/dev/hidraw2").live_handles, 0);  // the probe closes again
}

// ---- real timing -----------------------------------------------------------------------

TEST(DeviceManagerTimings, DefaultsAreTheDevicesRealTiming) {
  // A manager built without a backend still carries the real default timings.
  const DeviceTimings t = DeviceManager().Timings();
  EXPECT_EQ(t.answer_reads, 50);
  EXPECT_EQ(t.answer_read_timeout_ms, 30);
  EXPECT_EQ(t.info_retry_delay, 500ms);
  EXPECT_EQ(t.notification_timeout_ms, 100);
  EXPECT_EQ(t.receiver_read_timeout_ms, 10);
  EXPECT_EQ(t.upgrade_retry_delay, 3ms);
}

TEST(DeviceManagerWithoutBackend, FindsNothingAndStaysUsable) {
  // Without a backend every call fails without harm: nothing is found, nothing is sent, and there
  // is no connection.
  DeviceManager dm;
  dm.AddCatalogueEntry(kVid, kWiredPid, kModel, 0, "QV01");
  dm.EnumerateDevices();
  dm.SetReady(true);
  dm.SetCurrentDeviceType(kModel);
  protocol::Frame frame{};
  std::int32_t type = 0;
  EXPECT_TRUE(dm.Devices().empty());
  EXPECT_FALSE(dm.Transact(frame, 33));
  EXPECT_FALSE(dm.ReadNotification(frame, type));
  EXPECT_FALSE(dm.OpenUpgradeInterface(kVid, kWiredPid));
  EXPECT_FALSE(dm.IsAcceptedArrival("VID_1209&PID_0A5B", ""));
  EXPECT_EQ(dm.CurrentConnection(), -1);
}

}  // namespace
}  // namespace qv
