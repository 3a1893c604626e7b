// The notifier against a notification service of its own on a private session bus.
#include "gui/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <vector>

#include "gui_support.h"

namespace qv::gui::test {
namespace {

// Answers Notify as a desktop's notification server does, and keeps every call.
class FakeNotifications : public QDBusVirtualObject {
 public:
  // An empty introspection is enough: handleMessage below picks the method by its member name, not
  // by any description of the object.
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Only Notify is claimed; any other member returns false and is left unhandled.
    if (message.member() != "Notify") return false;
    // The arguments are kept in wire order before the reply is chosen, so a refused call is
    // recorded too.
    calls.push_back(message.arguments());
    if (refuse) {
      connection.send(message.createErrorReply(QDBusError::AccessDenied, "refused"));
    } else {
      // Ids count up from next_id, so the first answered Notify reports 7 and the second 8.
      connection.send(message.createReply(QVariant::fromValue<quint32>(next_id++)));
    }
    return true;
  }

  // One entry per Notify received, in arrival order; the tests read the eight arguments by
  // position.
  std::vector<QList<QVariant>> calls;
  quint32 next_id = 7;
  // Set before Serve to make every Notify fail with AccessDenied instead of returning an id.
  bool refuse = false;
};

class DesktopNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    // --print-address writes the new bus address as the first output line, and --nofork keeps the
    // daemon as this QProcess's child, so TearDown can kill it.
    bus_.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address"});
    // Readable output is the only sign that the daemon has started; the line is read with its
    // newline trimmed.
    ASSERT_TRUE(bus_.waitForReadyRead(5000)) << "dbus-daemon did not start";
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    ASSERT_FALSE(address_.isEmpty());
  }
  void TearDown() override {
    // Both named connections are dropped before the daemon dies, so the next test's connectToBus
    // with the same name opens a new connection instead of returning the old one to a dead bus.
    QDBusConnection::disconnectFromBus("notifier-client");
    QDBusConnection::disconnectFromBus("notifier-server");
    if (bus_.state() != QProcess::NotRunning) {
      bus_.kill();
      bus_.waitForFinished(2000);
    }
  }

  QDBusConnection Client() { return QDBusConnection::connectToBus(address_, "notifier-client"); }
  // The service on the bus, as a desktop session has it.
  QDBusConnection Serve() {
    QDBusConnection server = QDBusConnection::connectToBus(address_, "notifier-server");
    // The object is registered before the well-known name is taken, so a caller never finds the
    // name without the path behind it.
    EXPECT_TRUE(server.registerVirtualObject("/org/freedesktop/Notifications", &service_));
    EXPECT_TRUE(server.registerService("org.freedesktop.Notifications"));
    return server;
  }

  // Sends one notice and waits for the answer; returns the id it reported.
  quint32 Send(DesktopNotifier& notifier, const std::string& summary, const std::string& body,
               bool critical) {
    bool answered = false;
    quint32 id = 0;
    // The lambda captures locals by reference; the disconnect below keeps a later Answered from
    // writing into this finished call's stack.
    auto link = QObject::connect(&notifier, &DesktopNotifier::Answered, [&](quint32 got) {
      answered = true;
      id = got;
    });
    notifier.Notify(summary, body, critical);
    // The wait is met only if Answered is emitted, so on a fallback the notifier must emit it with
    // id 0 too.
    EXPECT_TRUE(WaitFor([&] { return answered; }, 5000));
    QObject::disconnect(link);
    return id;
  }

  QProcess bus_;
  QString address_;
  FakeNotifications service_;
};

TEST_F(DesktopNotifierTest, SendsUrgencyAndReplacesTheNoticeBefore) {
  Serve();
  DesktopNotifier notifier(Client());
  int fallbacks = 0;
  notifier.SetFallback([&](const QString&, const QString&, bool) { ++fallbacks; });

  // The answers 7 and 8 come from FakeNotifications counting up from next_id.
  EXPECT_EQ(Send(notifier, "Mouse battery low", "Quorvex Strix Pro has 19 % battery left.", false), 7u);
  EXPECT_EQ(Send(notifier, "Mouse battery almost empty", "9 %", true), 8u);
  ASSERT_EQ(service_.calls.size(), 2u);
  EXPECT_EQ(fallbacks, 0);

  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  const QList<QVariant>& low = service_.calls[0];
  // Eight arguments: expire_timeout -1 asks for the server's default, urgency 1 is normal, and the
  // empty actions list offers no buttons.
  ASSERT_EQ(low.size(), 8);
  EXPECT_EQ(low[0].toString(), "Quorvex");
  EXPECT_EQ(low[1].toUInt(), 0u);
  EXPECT_EQ(low[2].toString(), "example.quorvex.Quorvex");
  EXPECT_EQ(low[3].toString(), "Mouse battery low");
  EXPECT_EQ(low[4].toString(), "Quorvex Strix Pro has 19 % battery left.");
  EXPECT_TRUE(low[5].toStringList().isEmpty());
  EXPECT_EQ(low[7].toInt(), -1);
  const QVariantMap low_hints = qdbus_cast<QVariantMap>(low[6]);
  EXPECT_EQ(low_hints.value("urgency").toUInt(), 1u);
  EXPECT_EQ(low_hints.value("desktop-entry").toString(), "example.quorvex.Quorvex");

  // The second one takes the place of the first, and is urgent.
  const QList<QVariant>& critical = service_.calls[1];
  // replaces_id carries 7, the id from the first answer, and urgency 2 marks the critical notice.
  EXPECT_EQ(critical[1].toUInt(), 7u);
  EXPECT_EQ(qdbus_cast<QVariantMap>(critical[6]).value("urgency").toUInt(), 2u);
}

TEST_F(DesktopNotifierTest, FallsBackWithoutAServiceOrWhenRefused) {
  // Serve has not run yet, so no connection owns the notification name when the first notice is
  // sent.
  DesktopNotifier notifier(Client());
  std::vector<QString> fallen;
  notifier.SetFallback([&](const QString& summary, const QString&, bool) { fallen.push_back(summary); });

  // Nobody on the bus owns the name.
  EXPECT_EQ(Send(notifier, "no service", "", false), 0u);
  // A service that answers with an error.
  service_.refuse = true;
  // refuse is already set, so the service registered here answers with an error.
  Serve();
  EXPECT_EQ(Send(notifier, "refused", "", true), 0u);
  // No session bus at all.
  DesktopNotifier unconnected(QDBusConnection("quorvex-no-bus"));
  unconnected.SetFallback([&](const QString& summary, const QString&, bool) { fallen.push_back(summary); });
  EXPECT_EQ(Send(unconnected, "no bus", "", false), 0u);

  EXPECT_EQ(fallen, (std::vector<QString>{"no service", "refused", "no bus"}));
  // No Notify succeeded, so no id was ever stored.
  EXPECT_EQ(notifier.LastId(), 0u);
}

}  // namespace
}  // namespace qv::gui::test
